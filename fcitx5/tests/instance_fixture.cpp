/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#include "instance_fixture.h"

#include <fcitx-utils/log.h>
#include <fcitx-utils/testing.h>
#include <fcitx/addonmanager.h>
#include <fcitx/inputmethodgroup.h>
#include <fcitx/inputmethodmanager.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace quorvel_test {

namespace {

// Gives each test a running Fcitx5 instance with only the test frontend, the test UI, the test
// input method and the Quorvel addon enabled, inside a fresh temporary directory whose config path
// is exported before startup. Tests queue steps with step, waitUntil, waitIdle and waitMs, and run
// then drives the event loop. Each second run calls the front step and pops it once it returns
// true, so no step starts until the wait before it is met. Commits, the captured log and the
// contexts live until TearDown. envOr returns a variable's value only when it is set and
// non-empty.
std::string envOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

}  // namespace

void InstanceTest::SetUp() {
  // The pid and the test name keep parallel test processes and consecutive tests apart. remove_all
  // clears anything left by an earlier run with the same pid and name.
  dir_ =
      fs::temp_directory_path() / ("quorvel-fcitx5-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  setenv("QUORVEL_CONFIG", configPath().c_str(), 1);
  // Unset so a value from the surrounding environment cannot reach the instance.
  unsetenv("QUORVEL_USER_WORDS");

  fcitx::setupTestingEnvironment(
      dir_.string(), {envOr("QUORVEL_TEST_ADDON_DIR", QUORVEL_ADDON_DIR), QUORVEL_FCITX_ADDON_DIR},
      {envOr("QUORVEL_TEST_DATA_DIR", QUORVEL_TEST_DATA_DIR)});
  fcitx::Log::setLogRule("default=5");
  // Logs at level 5 into log_, so logCount can count lines and a failed test can print the whole
  // log.
  fcitx::Log::setLogStream(log_);

  // Hook for subclasses. It runs after the directory and QUORVEL_CONFIG are set and before the
  // instance reads anything.
  beforeInstance();

  // Static, so the mutable char arrays handed to Instance as argv stay alive for the whole test.
  static char arg0[] = "quorvel_fcitx5_test";
  static char arg1[] = "--disable=all";
  static char arg2[] = "--enable=testim,testfrontend,testui,quorvel";
  static char* argv[] = {arg0, arg1, arg2};
  instance_ = std::make_unique<fcitx::Instance>(3, argv);
  instance_->addonManager().registerDefaultLoader(nullptr);
  instance_->initialize();

  // The group is copied, edited and set back. Because the list is cleared first, keyboard-us and
  // quorvel are its only methods.
  auto group = instance_->inputMethodManager().currentGroup();
  group.inputMethodList().clear();
  group.inputMethodList().emplace_back("keyboard-us");
  group.inputMethodList().emplace_back("quorvel");
  group.setDefaultInputMethod("");
  instance_->inputMethodManager().setGroup(group);
  ASSERT_NE(instance_->inputMethodManager().entry("quorvel"), nullptr)
      << "the Quorvel input method is not listed\n"
      << log_.str();

  // Records every committed string, in order, in the PreInputMethod phase.
  watchers_.push_back(instance_->watchEvent(
      fcitx::EventType::InputContextCommitString, fcitx::EventWatcherPhase::PreInputMethod,
      [this](fcitx::Event& event) {
        commits_.push_back(static_cast<fcitx::CommitStringEvent&>(event).text());
      }));
}

void InstanceTest::TearDown() {
  // Steps and watchers hold callbacks into the contexts and the instance, so they go first. The
  // contexts go before the instance whose manager they use.
  steps_.clear();
  watchers_.clear();
  contexts_.clear();
  instance_.reset();
  fcitx::Log::setLogStream(std::cerr);
  if (HasFailure()) {
    std::cerr << "---- Fcitx5 log of the failed test ----\n" << log_.str();
  }
  fs::remove_all(dir_);
}

// Wraps an action as a step that is done after one call, so run pops it and moves on within the
// same tick.
void InstanceTest::step(std::function<void()> action) {
  steps_.push_back([action = std::move(action)]() {
    action();
    return true;
  });
}

void InstanceTest::waitUntil(std::function<bool()> done) { steps_.push_back(std::move(done)); }

void InstanceTest::waitIdle(RecordingContext* ic) {
  waitUntil([this, ic]() { return !state(ic)->outputPending() && ic->settled(); });
}

// A step fills in the start time when the queue reaches it. The wait therefore counts from the end
// of the earlier steps, not from this call. The shared_ptr lets both lambdas see the same value.
void InstanceTest::waitMs(int ms) {
  auto start = std::make_shared<std::chrono::steady_clock::time_point>();
  step([start]() { *start = std::chrono::steady_clock::now(); });
  waitUntil([start, ms]() {
    return std::chrono::steady_clock::now() - *start >= std::chrono::milliseconds(ms);
  });
}

void InstanceTest::run() {
  auto& loop = instance_->eventLoop();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // A one-shot timer rearmed each second. Each tick runs steps until one returns false. An empty
  // queue exits the loop; after 120 seconds the rest is dropped and the test fails.
  auto ticker =
      loop.addTimeEvent(CLOCK_MONOTONIC, fcitx::now(CLOCK_MONOTONIC) + 1000, 1000,
                        [this, &loop, deadline](fcitx::EventSourceTime* source, uint64_t) {
                          while (!steps_.empty() && steps_.front()()) {
                            steps_.pop_front();
                          }
                          if (steps_.empty()) {
                            loop.exit();
                            return true;
                          }
                          if (std::chrono::steady_clock::now() > deadline) {
                            ADD_FAILURE() << "steps did not finish; " << steps_.size() << " left";
                            steps_.clear();
                            loop.exit();
                            return true;
                          }
                          source->setNextInterval(1000);
                          source->setOneShot();
                          return true;
                        });
  loop.exec();
}

// contexts_ owns each context until TearDown. Each context is focused and switched to quorvel
// before it is returned.
RecordingContext* InstanceTest::makeContext(const std::string& program,
                                            fcitx::CapabilityFlags flags) {
  contexts_.push_back(std::make_unique<RecordingContext>(instance_->inputContextManager(),
                                                         instance_->eventLoop(), program, flags));
  auto* ic = contexts_.back().get();
  activate(ic);
  return ic;
}

void InstanceTest::activate(RecordingContext* ic) {
  ic->focusIn();
  instance_->setCurrentInputMethod(ic, "quorvel", true);
}

fcitx::QuorvelState* InstanceTest::state(fcitx::InputContext* ic) {
  auto* property = ic->property("quorvel-state");
  // EXPECT rather than ASSERT, because ASSERT cannot return a value. A missing property is
  // reported and null is still returned.
  EXPECT_NE(property, nullptr);
  return static_cast<fcitx::QuorvelState*>(property);
}

// Writes into the test directory, truncating any earlier file. The inner scope closes the stream
// before the time is set. Each write moves the time one more second ahead of now.
void InstanceTest::writeFile(const std::string& name, const std::string& content) {
  const auto path = dir_ / name;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }
  // A fresh last-write time, however coarse the file system clock.
  fs::last_write_time(path,
                      fs::file_time_type::clock::now() + std::chrono::seconds(++fileVersion_));
}

size_t InstanceTest::logCount(const std::string& needle) const {
  return fcitx::countInLog(log_.str(), needle);
}

}  // namespace quorvel_test
