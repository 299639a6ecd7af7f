/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#include "config_store.h"

#include <fcitx-utils/log.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "log_count.h"

namespace fs = std::filesystem;

namespace {

// PathsFollowTheEnvironment indexes this array by position with a case's config, userWords, xdg
// and home fields, so the order must stay as it is.
const char* const kEnvNames[] = {"QUORVEL_CONFIG", "QUORVEL_USER_WORDS", "XDG_CONFIG_HOME", "HOME"};

// Saves and restores the variables the store reads, and captures the log.
class StoreEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    // Records each variable, or its absence, and then unsets it so the host's environment cannot
    // steer the paths. The directory name carries the process id and the test name, so separate
    // runs and separate tests never share files.
    for (const char* name : kEnvNames) {
      const char* value = std::getenv(name);
      saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    dir_ = fs::temp_directory_path() /
           ("quorvel-store-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fcitx::Log::setLogStream(log_);
  }
  void TearDown() override {
    fcitx::Log::setLogStream(std::cerr);
    fs::remove_all(dir_);
    // Restores the variables in the order they were saved, unsetting any that were absent before.
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        setenv(kEnvNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kEnvNames[i]);
      }
    }
  }

  static void write(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }
  // Moves the last-write time so that a rewrite is seen as a change even
  // when the file system clock is coarse.
  static void touch(const fs::path& path, int seconds) {
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
  }
  // Counts matches of needle in the log captured since SetUp.
  size_t logCount(const std::string& needle) const { return fcitx::countInLog(log_.str(), needle); }

  fs::path dir_;
  std::ostringstream log_;
  std::vector<std::optional<std::string>> saved_;
};

struct PathCase {
  const char* config;
  const char* userWords;
  const char* xdg;
  const char* home;
  const char* expectedConfig;
  const char* expectedWords;
};

TEST_F(StoreEnv, PathsFollowTheEnvironment) {
  // Worked cases: QUORVEL_CONFIG "/c/my.json" puts the word list beside it at "/c/user_words.txt".
  // An empty QUORVEL_CONFIG or XDG_CONFIG_HOME counts as unset and falls through to the next
  // source. With nothing set, both paths are empty. QUORVEL_USER_WORDS wins even when there is no
  // config path.
  const PathCase cases[] = {
      {nullptr, nullptr, nullptr, nullptr, "", ""},
      {"/c/my.json", nullptr, "/x", "/h", "/c/my.json", "/c/user_words.txt"},
      {"", nullptr, "/x", "/h", "/x/quorvel/config.json", "/x/quorvel/user_words.txt"},
      {nullptr, nullptr, "/x", nullptr, "/x/quorvel/config.json", "/x/quorvel/user_words.txt"},
      {nullptr, nullptr, "", "/h", "/h/.config/quorvel/config.json",
       "/h/.config/quorvel/user_words.txt"},
      {nullptr, "/w/list.txt", nullptr, "/h", "/h/.config/quorvel/config.json", "/w/list.txt"},
      {nullptr, "", nullptr, "", "", ""},
      {nullptr, "/w/list.txt", nullptr, nullptr, "", "/w/list.txt"},
  };
  for (const auto& c : cases) {
    const char* values[] = {c.config, c.userWords, c.xdg, c.home};
    for (size_t i = 0; i < 4; ++i) {
      if (values[i]) {
        setenv(kEnvNames[i], values[i], 1);
      } else {
        unsetenv(kEnvNames[i]);
      }
    }
    const std::string path = fcitx::ConfigStore::defaultPath();
    EXPECT_EQ(path, c.expectedConfig);
    // The word list's default path is derived from the config path passed in.
    EXPECT_EQ(fcitx::ConfigStore::defaultUserWordsPath(path), c.expectedWords) << "config " << path;
  }
}

TEST_F(StoreEnv, WithoutPathsNothingIsRead) {
  // An empty path reads nothing, stays at generation 0 and logs nothing, even on a forced refresh.
  fcitx::ConfigStore store("");
  store.refresh(true);
  EXPECT_EQ(store.path(), "");
  EXPECT_EQ(store.userWordsPath(), "");
  EXPECT_EQ(store.generation(), 0u);
  EXPECT_EQ(log_.str(), "");
}

TEST_F(StoreEnv, ReadsBytesAsTheyAre) {
  // The leading bytes are kept: text() returns the file exactly, with no stripping.
  const std::string content = "\xEF\xBB\xBF{\"spell_check\":false}\n";
  write(dir_ / "config.json", content);
  fcitx::ConfigStore store((dir_ / "config.json").string());
  EXPECT_EQ(store.text(), content);
  // Construction reads the file once, which is generation 1, and logs the byte count.
  EXPECT_EQ(store.generation(), 1u);
  EXPECT_EQ(logCount("quorvel: config reloaded path=" + (dir_ / "config.json").string() +
                     " bytes=" + std::to_string(content.size()) + " generation=1"),
            1u);
}

TEST_F(StoreEnv, PollsAreThrottled) {
  write(dir_ / "config.json", "{}");
  fcitx::ConfigStore store((dir_ / "config.json").string());
  const auto start = std::chrono::steady_clock::now();
  store.refresh(false);
  write(dir_ / "config.json", "{\"a\":1}");
  touch(dir_ / "config.json", 5);
  store.refresh(false);
  // The unforced refresh is checked only when the test ran within 400 ms, since the throttle's
  // window is a matter of time. The forced refresh below always sees the change, and that gives
  // generation 2.
  const bool quick = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(400);
  if (quick) {
    EXPECT_EQ(store.text(), "{}");
  }
  store.refresh(true);
  EXPECT_EQ(store.text(), "{\"a\":1}");
  EXPECT_EQ(store.generation(), 2u);
}

// The configuration file and the word list follow the same rules.
struct FileKind {
  const char* name;
  const char* label;
};

class WatchedFileTest : public StoreEnv, public ::testing::WithParamInterface<FileKind> {
 protected:
  // The word list is found as user_words.txt beside config.json, because SetUp unset
  // QUORVEL_USER_WORDS.
  fs::path file() const {
    return dir_ / (std::string(GetParam().name) == "config" ? "config.json" : "user_words.txt");
  }
  std::string text(const fcitx::ConfigStore& store) const {
    return std::string(GetParam().name) == "config" ? store.text() : store.userWords();
  }
  uint64_t generation(const fcitx::ConfigStore& store) const {
    return std::string(GetParam().name) == "config" ? store.generation()
                                                    : store.userWordsGeneration();
  }
  std::string message(const std::string& what) const {
    return "quorvel: " + what + " " + GetParam().label;
  }
  fcitx::ConfigStore makeStore() const {
    return fcitx::ConfigStore((dir_ / "config.json").string());
  }
};

// Rewriting the same bytes with a newer write time neither bumps the generation nor logs, so a
// change means different content, not just a new time.
TEST_P(WatchedFileTest, SameContentKeepsTheGeneration) {
  write(file(), "one");
  auto store = makeStore();
  ASSERT_EQ(text(store), "one");
  const auto logged = log_.str();
  write(file(), "one");
  touch(file(), 5);
  store.refresh(true);
  store.refresh(true);
  EXPECT_EQ(generation(store), 1u);
  EXPECT_EQ(log_.str(), logged);

  write(file(), "two");
  touch(file(), 10);
  store.refresh(true);
  EXPECT_EQ(text(store), "two");
  EXPECT_EQ(generation(store), 2u);
}

// Removal moves the generation from 1 to 2 once, and the text reads empty. The second refresh
// finds nothing new.
TEST_P(WatchedFileTest, RemovalIsOneNewGeneration) {
  write(file(), "one");
  auto store = makeStore();
  fs::remove(file());
  store.refresh(true);
  store.refresh(true);
  EXPECT_EQ(text(store), "");
  EXPECT_EQ(generation(store), 2u);
  const std::string removed = std::string(GetParam().name) == "config"
                                  ? "quorvel: config removed, using defaults"
                                  : "quorvel: user_words removed";
  EXPECT_EQ(logCount(removed), 1u);

  // Missing from the start: nothing to report.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  auto fresh = makeStore();
  fresh.refresh(true);
  // A file that was never there is no change: the generation stays 0 and no removal is logged.
  EXPECT_EQ(generation(fresh), 0u);
  EXPECT_EQ(logCount(removed), 1u);
}

TEST_P(WatchedFileTest, ReadErrorIsLoggedOncePerRun) {
  write(file(), "one");
  auto store = makeStore();
  fs::remove(file());
  // With a directory in the file's place, each refresh fails to read. Moving its write time makes
  // every refresh try again.
  fs::create_directory(file());  // stats fine, cannot be read
  for (int i = 0; i < 3; ++i) {
    touch(file(), 5 * (i + 1));
    store.refresh(true);
  }
  const std::string cannotRead = message("cannot read") + " path=" + file().string();
  EXPECT_EQ(logCount(cannotRead), 1u);
  EXPECT_EQ(text(store), "one") << "previous text stays in force";

  fs::remove(file());
  write(file(), "two");
  store.refresh(true);
  EXPECT_EQ(text(store), "two");
  fs::remove(file());
  fs::create_directory(file());
  store.refresh(true);
  // A successful read in between ends the run of failures, so the next failure is logged again.
  EXPECT_EQ(logCount(cannotRead), 2u) << "a new run of failures";
}

TEST_P(WatchedFileTest, StatErrorIsLoggedOnce) {
  // A regular file used as a parent directory makes stat of any path under it fail. In the config
  // case the word list points at a missing file in dir_, so only the config path errs; in the
  // other case only the word list does.
  write(dir_ / "blocker", "");
  const auto path = dir_ / "blocker" / "config.json";
  if (std::string(GetParam().name) == "config") {
    setenv("QUORVEL_USER_WORDS", (dir_ / "none.txt").c_str(), 1);
  } else {
    setenv("QUORVEL_USER_WORDS", (dir_ / "blocker" / "w.txt").c_str(), 1);
  }
  fcitx::ConfigStore store(path.string());
  store.refresh(true);
  store.refresh(true);
  const std::string watched = std::string(GetParam().name) == "config"
                                  ? path.string()
                                  : (dir_ / "blocker" / "w.txt").string();
  // Two refreshes, one log line.
  EXPECT_EQ(logCount(message("cannot stat") + " path=" + watched + " error="), 1u) << log_.str();
}

INSTANTIATE_TEST_SUITE_P(Files, WatchedFileTest,
                         ::testing::Values(FileKind{"config", "config"},
                                           FileKind{"user_words", "user_words"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(StoreEnv, SaveReplacesTheFileAndIsNoOutsideChange) {
  // The directories "new/quorvel" do not exist yet, so save must create them.
  const fs::path path = dir_ / "new" / "quorvel" / "config.json";
  fcitx::ConfigStore store(path.string());
  ASSERT_TRUE(store.save("{\"input_method\": \"vni\"}\n"));
  EXPECT_EQ(store.text(), "{\"input_method\": \"vni\"}\n");
  EXPECT_EQ(store.generation(), 1u);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), store.text());
  // A new file is created with owner read and write only.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Nothing but the file itself is left in its directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), {}), 1);
  // A refresh after the store's own save is no new generation and logs no reload.
  store.refresh(true);
  EXPECT_EQ(store.generation(), 1u);
  EXPECT_EQ(logCount("quorvel: config reloaded"), 0u);

  // An existing file keeps its mode, and a link keeps pointing at it.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::path link = dir_ / "link.json";
  fs::create_symlink(path, link);
  fcitx::ConfigStore linked(link.string());
  ASSERT_TRUE(linked.save("{}"));
  EXPECT_TRUE(fs::is_symlink(link));
  std::ifstream again(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "{}");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Text kept in memory (a file that cannot be written, or one left alone)
// stands through forced polls until the file itself changes.
TEST_F(StoreEnv, TextKeptInMemoryStandsUntilTheFileChanges) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nothing: no file
    bool viaFailedSave;
  };
  // A file that was never there, a file that does not parse, and a path whose parent is a regular
  // file, so save fails.
  for (const auto& c :
       {Case{"no file", std::nullopt, false}, Case{"unparsable file", std::string("{,"), false},
        Case{"unwritable place", std::nullopt, true}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::path path = dir_ / "config.json";
    if (c.viaFailedSave) {
      write(dir_ / "blocker", "");
      path = dir_ / "blocker" / "config.json";
    }
    if (c.file) {
      write(path, *c.file);
    }
    fcitx::ConfigStore store(path.string());
    const uint64_t before = store.generation();
    if (c.viaFailedSave) {
      // The failed save is logged, yet its text still stands in memory as a new generation, as the
      // checks below show.
      EXPECT_FALSE(store.save("{\"spell_check\": false}"));
      EXPECT_EQ(logCount("quorvel: cannot write config"), 1u);
    } else {
      store.keepInMemory("{\"spell_check\": false}");
    }
    EXPECT_EQ(store.generation(), before + 1);
    // Forced refreshes fall back neither to the unparsable file nor to the missing file's empty
    // text.
    store.refresh(true);
    store.refresh(true);
    EXPECT_EQ(store.text(), "{\"spell_check\": false}");
    EXPECT_EQ(store.generation(), before + 1);
    // Only a real change to the file (new content and a later write time) replaces the text kept
    // in memory. The failed-save case skips this because its path cannot hold a file.
    if (!c.viaFailedSave) {
      write(path, "{\"tone_style\": \"old\"}");
      touch(path, 5);
      store.refresh(true);
      EXPECT_EQ(store.text(), "{\"tone_style\": \"old\"}");
    }
  }
}

}  // namespace
