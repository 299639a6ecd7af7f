// The type and config commands as a user runs them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "run_tool.hpp"

namespace {

using quorvel_tool_test::one_error_line;
using quorvel_tool_test::run_tool;
using quorvel_tool_test::scratch_dir;
using quorvel_tool_test::write_file;

struct TypeCase {
  const char* name;
  std::vector<std::string> args;
  const char* keys;
  const char* text;
};

class TypeTest : public testing::TestWithParam<TypeCase> {};

// Every case runs once with --mode preedit and once with --mode replace, and both runs must give
// the same text, status 0 and nothing on standard error; the mode name is streamed into each
// failure message so the failing run can be told apart.
TEST_P(TypeTest, PrintsTheFieldText) {
  const auto& c = GetParam();
  for (const char* mode : {"preedit", "replace"}) {
    auto args = std::vector<std::string>{"type", "--mode", mode};
    // The case's own arguments go after "type --mode <mode>", so each case only lists what it
    // adds, such as --input-method or --english-words.
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The case's keys go to run_tool as the second argument, next to the argument list; key names
    // in angle brackets such as <BS>, <Left> and <Esc> are part of that text.
    const auto run = run_tool(args, c.keys);
    EXPECT_EQ(run.status, 0) << mode;
    EXPECT_EQ(run.out, c.text) << mode;
    EXPECT_EQ(run.err, "") << mode;
  }
}

// Each case's name becomes its test name through the lambda, so names must stay unique and use
// only letters, digits and underscores, as gtest requires. Worked example: "ab<Home>c<End>d" types
// ab, jumps to the start for c, then to the end for d, giving "cabd". Without --english-words,
// "afar" turns into "ẩ", but with the flag it stays as typed, while "been" becomes "bên" either
// way.
INSTANTIATE_TEST_SUITE_P(
    Keys, TypeTest,
    testing::Values(
        TypeCase{"telex", {}, "Tieengs Vieetj\n", "Tiếng Việt\n"},
        TypeCase{"vni", {"--input-method", "vni"}, "Tie61ng Vie65t\n", "Tiếng Việt\n"},
        TypeCase{"viqr", {"--input-method", "viqr"}, "Tie^'ng Vie^.t\n", "Tiếng Việt\n"},
        TypeCase{"english_kept", {}, "hello world\n", "hello world\n"},
        TypeCase{"english_words_off", {}, "afar mass been\n", "ẩ mas bên\n"},
        TypeCase{"english_words_on", {"--english-words"}, "afar mass been\n", "afar mass bên\n"},
        // The word still open at the end of input is flushed into the text.
        TypeCase{"flush_at_end", {}, "xin chaof", "xin chào"},
        TypeCase{"backspace_drops_letter_with_tone", {}, "mas<BS>\n", "m\n"},
        TypeCase{"backspace_twice", {}, "xin chaof<Backspace><BS>\n", "xin ch\n"},
        TypeCase{"escape_gives_raw_keys", {}, "mas<Esc>\n", "mas\n"},
        TypeCase{"newline_is_enter", {}, "mootj\nhai", "một\nhai"},
        // Left commits the word and moves the caret; the next word goes in
        // before "b" and Enter splits the line there.
        TypeCase{"arrow_moves_cursor", {}, "ab<Left>c\n", "ac\nb"},
        TypeCase{"home_and_end", {}, "ab<Home>c<End>d", "cabd"},
        TypeCase{"delete_after_cursor", {}, "abc<Left><Left><Del>", "ac"},
        TypeCase{"literal_angle_brackets", {}, "a<lt>b <x> <\n", "a<b <x> <\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// The settings come from a config file, and a command-line option beats the file; both the
// "--input-method=telex" and the "--input-method telex" spellings are used.
TEST(TypeConfig, ConfigFileAppliesAndInputMethodOverridesIt) {
  const auto config = scratch_dir() / "vni.json";
  // The same path is rewritten three times in this test, so each later write_file replaces the
  // whole earlier document.
  write_file(config, R"({"input_method": "vni"})");
  EXPECT_EQ(run_tool({"type", "--config", config.string()}, "Vie65t\n").out, "Việt\n");
  // Telex takes no digits, so the keys stay as typed.
  EXPECT_EQ(run_tool({"type", "--config", config.string(), "--input-method=telex"}, "Vie65t\n").out,
            "Vie65t\n");

  // Only Telex has a key that stands for ư alone.
  write_file(config, R"({"w_as_u": true})");
  // The file now sets only w_as_u, so the input method is the default one; "config defaults" shows
  // that default is telex.
  EXPECT_EQ(run_tool({"type", "--config", config.string()}, "wa nhw\n").out, "ưa như\n");
  EXPECT_EQ(
      run_tool({"type", "--config", config.string(), "--input-method", "simple_telex"}, "wa nhw\n")
          .out,
      "wa nhw\n");

  // Setting english_words in the file keeps "afar" as typed, matching what the --english-words
  // flag does in the type cases.
  write_file(config, R"({"english_words": true})");
  EXPECT_EQ(run_tool({"type", "--config", config.string()}, "afar\n").out, "afar\n");
}

// status is the expected exit code. In these cases, mistakes in the arguments give 2, and a config
// file that cannot be read gives 1.
struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  int status;
};

class ErrorTest : public testing::TestWithParam<ErrorCase> {};

// Every case gets the same "abc\n" keys. The run must print nothing on standard output and exactly
// one line on standard error, as judged by one_error_line.
TEST_P(ErrorTest, OneLineOnStandardError) {
  const auto& c = GetParam();
  const auto run = run_tool(c.args, "abc\n");
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(one_error_line(run.err)) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ErrorTest,
    testing::Values(ErrorCase{"unknown_command", {"frobnicate"}, 2},
                    ErrorCase{"unknown_input_method", {"type", "--input-method", "foo"}, 2},
                    ErrorCase{"unknown_mode", {"type", "--mode", "fancy"}, 2},
                    ErrorCase{"missing_value", {"type", "--mode"}, 2},
                    ErrorCase{"stray_argument", {"type", "extra"}, 2},
                    ErrorCase{"missing_config", {"type", "--config", "/nonexistent/q.json"}, 1},
                    ErrorCase{"config_without_subcommand", {"config"}, 2},
                    ErrorCase{"config_unknown_subcommand", {"config", "show"}, 2},
                    ErrorCase{"config_check_without_file", {"config", "check"}, 2},
                    ErrorCase{"config_check_missing_file", {"config", "check", "/nonexistent"}, 1}),
    [](const auto& test) { return std::string(test.param.name); });

// The same rejected file goes through both "type --config" and "config check", and each must exit
// with status 1 and name the file.
TEST(TypeConfig, RejectedConfigFileIsNamedWithTheReason) {
  const auto config = scratch_dir() / "bad.json";
  write_file(config, R"({"spell_check": 1})");
  for (const auto& args : {std::vector<std::string>{"type", "--config", config.string()},
                           std::vector<std::string>{"config", "check", config.string()}}) {
    const auto run = run_tool(args, "abc\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(one_error_line(run.err)) << run.err;
    const std::string prefix = "quorvel: " + config.string() + ": ";
    // If the prefix is missing, ASSERT_TRUE returns from the whole test, so the second argument
    // list is not run.
    ASSERT_TRUE(run.err.starts_with(prefix)) << run.err;
    // Requiring more than one character after the prefix allows for a trailing newline but still
    // needs at least one character of reason.
    EXPECT_GT(run.err.size(), prefix.size() + 1) << "no reason given";
  }
}

// Each document overwrites the same c.json. Trailing text after the object, non-JSON text, an
// unknown tone_style value and a key given twice must all fail, with status 1, no output and a
// message. An accepted document prints "OK\n" with nothing on standard error.
TEST(TypeConfig, ConfigCheckAcceptsAndRejectsWholeDocuments) {
  const auto dir = scratch_dir();
  const std::vector<std::pair<std::string, bool>> documents = {
      {"{}", true},
      {R"({"input_method": "vni", "macros": {"vn": "Việt Nam"}})", true},
      {"{} x", false},
      {"not json", false},
      {R"({"tone_style": "Old"})", false},
      {R"({"input_method": "telex", "input_method": "vni"})", false},
  };
  for (const auto& [document, accepted] : documents) {
    write_file(dir / "c.json", document);
    const auto run = run_tool({"config", "check", (dir / "c.json").string()});
    EXPECT_EQ(run.status, accepted ? 0 : 1) << document;
    EXPECT_EQ(run.out, accepted ? "OK\n" : "") << document;
    EXPECT_EQ(run.err.empty(), accepted) << document;
  }
}

TEST(TypeConfig, DefaultsArePrettyInEngineOrderAndCheckOk) {
  const auto run = run_tool({"config", "defaults"});
  // ASSERT_EQ stops the test here, because the output checks below only make sense for a run that
  // succeeded.
  ASSERT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with("{\n  \"input_method\": \"telex\",\n  \"tone_style\": \"new\","))
      << run.out.substr(0, 80);
  // ordered_json keeps the keys in printed order, so back() is the last key. parse throws on
  // output that is not valid JSON, which fails the test.
  const auto json = nlohmann::ordered_json::parse(run.out);
  // The defaults hold 23 top-level keys and 26 app_profiles entries; adding or removing a setting
  // means changing these counts.
  ASSERT_EQ(json.size(), 23u);
  EXPECT_EQ(json.back(), 1);  // schema_version comes last
  EXPECT_EQ(json["app_profiles"].size(), 26u);
  EXPECT_EQ(json["unicode_form"], "NFC");

  const auto file = scratch_dir() / "defaults.json";
  write_file(file, run.out);
  // The defaults, written out as they are printed, must pass config check, so the printed form and
  // the checker have to agree.
  EXPECT_EQ(run_tool({"config", "check", file.string()}).out, "OK\n");
}

// Each command's --help prints usage on standard output with status 0; args[0] labels the failing
// command.
TEST(TypeConfig, HelpEverywhere) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"},
                                                                {"type", "--help"},
                                                                {"config", "--help"},
                                                                {"convert", "--help"},
                                                                {"detect", "--help"},
                                                                {"charsets", "--help"},
                                                                {"case", "--help"},
                                                                {"strip", "--help"},
                                                                {"emoji", "--help"}}) {
    const auto run = run_tool(args);
    EXPECT_EQ(run.status, 0) << args[0];
    EXPECT_TRUE(run.out.starts_with("Usage: quorvel")) << args[0];
    EXPECT_EQ(run.err, "") << args[0];
  }
  // Running with no arguments counts as a usage error, so the usage goes to standard error with
  // status 2 instead.
  const auto bare = run_tool({});
  EXPECT_EQ(bare.status, 2);
  EXPECT_TRUE(bare.err.starts_with("Usage: quorvel"));
}

}  // namespace
