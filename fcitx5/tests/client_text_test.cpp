/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#include "client_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using fcitx::ClientText;
using Effect = ClientText::KeyEffect;
// One millisecond in the model's microsecond clock, far shorter than the quiet time.
constexpr uint64_t kSoon = 1'000;
constexpr uint64_t kQuiet = ClientText::kQuietUs;

// A model that trusts line as the application's line before the cursor.
ClientText settledOn(const std::string& line, uint64_t& now) {
  // Setting the clock to kQuiet makes this first report count as quiet, so the model settles at
  // once, as the check asserts.
  ClientText model;
  now = kQuiet;
  model.report(line, now);
  EXPECT_TRUE(model.settled());
  return model;
}

TEST(ClientText, CommitsAndDeletionsKeepTheModelTrusted) {
  uint64_t now = 0;
  ClientText model = settledOn("xin ", now);
  model.committed("chào", now += kSoon);
  model.report(std::string("xin "), now += kSoon);  // late: the commit is on its way
  EXPECT_TRUE(model.settled());
  EXPECT_EQ(*model.line(), "xin chào");
  // Deletion counts characters, not bytes: two deletions remove "o" and "à" from "xin chào",
  // leaving "xin ch".
  model.deleted(2, now += kSoon);
  EXPECT_EQ(*model.line(), "xin ch");
  // After a commit that contains a newline, the model keeps only the text after the last newline.
  model.committed("ữ\nmới", now += kSoon);
  EXPECT_EQ(*model.line(), "mới") << "only the line before the cursor is kept";
  // "mới" has three characters, so deleting four reaches back before the start of the known line.
  model.deleted(4, now += kSoon);
  EXPECT_FALSE(model.settled()) << "a deletion beyond what is known";
}

TEST(ClientText, AKeyTheApplicationHandlesWaitsForAReportThatShowsIt) {
  struct Case {
    const char* name;
    Effect effect;
    const char* character;
    std::optional<std::string> confirming;
  };
  // Each confirming line is what "xin" becomes after the key. An arrow key (Unknown) has no
  // predictable result, so no report can be taken as showing it.
  const Case cases[] = {
      {"Enter", Effect::NewLine, "", std::string("")},
      {"character", Effect::Character, ",", std::string("xin,")},
      {"Backspace", Effect::Backspace, "", std::string("xi")},
      {"arrow", Effect::Unknown, "", std::nullopt},
  };
  for (const auto& c : cases) {
    uint64_t now = 0;
    ClientText model = settledOn("xin", now);
    model.keyHandledByApplication(c.effect, c.character, now += kSoon);
    EXPECT_FALSE(model.settled()) << c.name;
    EXPECT_TRUE(model.awaitingKey()) << c.name;
    EXPECT_EQ(model.reportWillShowKey(), c.confirming.has_value()) << c.name;
    // A report still equal to the line before the key cannot show the key, so the model stays
    // unsettled.
    model.report(std::string("xin"), now += kSoon);
    EXPECT_FALSE(model.settled()) << c.name << ": a report from before the key";
    if (c.confirming) {
      model.report(c.confirming, now += kSoon);
      EXPECT_TRUE(model.settled()) << c.name;
      EXPECT_FALSE(model.reportWillShowKey()) << c.name << ": it has shown";
      EXPECT_EQ(*model.line(), *c.confirming) << c.name;
    }
  }
}

TEST(ClientText, AReportThatCannotTellIsTakenOnlyAfterQuietTime) {
  uint64_t now = 0;
  // Enter on an empty line: the line reads "" before and after the key.
  ClientText model = settledOn("", now);
  model.keyHandledByApplication(Effect::NewLine, "", now += kSoon);
  // The line reads "" both before and after the key, so no report can prove the key has shown;
  // only a report after kQuiet more time is taken.
  EXPECT_FALSE(model.reportWillShowKey());
  model.report(std::string(""), now += kSoon);
  EXPECT_FALSE(model.settled());
  model.report(std::string(""), now += kQuiet);
  EXPECT_TRUE(model.settled());

  // The application reset the context (a click elsewhere): even a model that
  // agreed with the last report waits for a new one.
  model.reset(now += kSoon);
  model.report(std::string("khác"), now += kSoon);
  EXPECT_FALSE(model.settled());
  model.report(std::string("khác"), now += kQuiet);
  ASSERT_TRUE(model.settled());
  EXPECT_EQ(*model.line(), "khác");
}

}  // namespace
