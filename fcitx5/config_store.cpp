/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#include "config_store.h"

#include <fcitx-utils/log.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace fcitx {

namespace {

// An unset variable and an empty one both give an empty string, so callers move on to their next
// choice.
std::string envValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// References into one of the store's two sets of fields, so that poll updates the configuration or
// the word list in place.
struct WatchedFile {
  const std::string& path;
  std::string& text;
  uint64_t& generation;
  std::filesystem::file_time_type& mtime;
  bool& errorLogged;
  // Set while the text was put there in memory; null for the word list.
  bool* inMemory = nullptr;
};

// The last-write time recorded for a file that did not exist.
constexpr auto kMissing = std::filesystem::file_time_type::min();

// The cannot-stat and cannot-read texts are logged once, until a successful read or a missing file
// clears the flag. The removed and loaded texts are logged on each change of content.
struct Messages {
  const char* removed;
  const char* cannotStat;
  const char* loaded;
  const char* cannotRead;
};

constexpr Messages configMessages{
    "quorvel: config removed, using defaults", "quorvel: cannot stat config path=",
    "quorvel: config reloaded path=", "quorvel: cannot read config path="};
constexpr Messages userWordsMessages{
    "quorvel: user_words removed", "quorvel: cannot stat user_words path=",
    "quorvel: user_words loaded path=", "quorvel: cannot read user_words path="};

// Re-reads the file when its last-write time changed, or on force. The generation grows only when
// the content really differs.
void poll(WatchedFile file, const Messages& messages, bool force) {
  std::error_code ec;
  auto time = std::filesystem::last_write_time(file.path, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) {
      // The file was already missing when the text was kept in memory, so nothing has changed
      // since.
      if (file.inMemory && *file.inMemory && file.mtime == kMissing) {
        return;  // still no file: the text kept in memory stands
      }
      if (file.inMemory) {
        *file.inMemory = false;
      }
      if (!file.text.empty()) {
        file.text.clear();
        ++file.generation;
        FCITX_INFO() << messages.removed;
      }
      // So a later error is logged again.
      file.errorLogged = false;
    } else if (!file.errorLogged) {
      file.errorLogged = true;
      FCITX_WARN() << messages.cannotStat << file.path << " error=" << ec.message();
    }
    return;
  }
  // Example: after keepInMemory recorded time T, a forced poll with the file still at T returns
  // here. Without text in memory, the same forced poll reads the file again.
  const bool keep = !force || (file.inMemory && *file.inMemory);
  if (keep && time == file.mtime) {
    return;
  }
  std::string content;
  if (!ConfigStore::readFile(file.path, content)) {
    // mtime stays, so the next poll tries again.
    if (!file.errorLogged) {
      file.errorLogged = true;
      FCITX_WARN() << messages.cannotRead << file.path;
    }
    return;
  }
  file.errorLogged = false;
  // The time is recorded only after a successful read. Content equal to the current text still
  // clears inMemory, as the file now agrees with it.
  file.mtime = time;
  if (file.inMemory) {
    *file.inMemory = false;
  }
  if (content == file.text) {
    return;
  }
  file.text = std::move(content);
  ++file.generation;
  FCITX_INFO() << messages.loaded << file.path << " bytes=" << file.text.size()
               << " generation=" << file.generation;
}

// Example: a check 0.4 s after the last one is skipped, and one 0.6 s after it polls.
bool pollDue(std::chrono::steady_clock::time_point now,
             std::chrono::steady_clock::time_point last) {
  return now - last > std::chrono::nanoseconds(499999999);
}

}  // namespace

// userWordsPath_ is derived from path_, not from the moved parameter, which works because path_ is
// declared before it.
ConfigStore::ConfigStore(std::string path)
    : path_(path.empty() ? defaultPath() : std::move(path)),
      userWordsPath_(defaultUserWordsPath(path_)) {
  refresh(true);
}

// Empty when none of the three variables is set, which leaves the store without a configuration
// file.
std::string ConfigStore::defaultPath() {
  if (auto config = envValue("QUORVEL_CONFIG"); !config.empty()) {
    return config;
  }
  if (auto xdg = envValue("XDG_CONFIG_HOME"); !xdg.empty()) {
    return xdg + "/quorvel/config.json";
  }
  if (auto home = envValue("HOME"); !home.empty()) {
    return home + "/.config/quorvel/config.json";
  }
  return {};
}

// Example: a configuration at D/config.json gives D/user_words.txt.
std::string ConfigStore::defaultUserWordsPath(const std::string& configPath) {
  if (auto words = envValue("QUORVEL_USER_WORDS"); !words.empty()) {
    return words;
  }
  if (configPath.empty()) {
    return {};
  }
  return (std::filesystem::path(configPath).parent_path() / "user_words.txt").string();
}

// out is left untouched on any failure: an empty path, a directory, or an open or read error.
bool ConfigStore::readFile(const std::string& path, std::string& out) {
  std::error_code ec;
  if (path.empty() || std::filesystem::is_directory(path, ec)) {
    return false;
  }
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in) {
    return false;
  }
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    return false;
  }
  out = std::move(content);
  return true;
}

// The word list keeps its own schedule, so a call that skips the configuration may still reload
// it.
void ConfigStore::refresh(bool force) {
  auto now = Clock::now();
  refreshUserWords(force);
  if (!force && !pollDue(now, lastCheck_)) {
    return;
  }
  lastCheck_ = now;
  if (path_.empty()) {
    return;
  }
  // inMemory_ is passed so that text taken by save or keepInMemory survives a forced reload.
  poll({path_, text_, generation_, mtime_, errorLogged_, &inMemory_}, configMessages, force);
}

namespace {

std::string errnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Writes text beside target and renames it over target. Returns an error
// text, empty on success.
std::string writeAtomically(const std::filesystem::path& target, const std::string& text) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    return ec.message();
  }
  struct stat existing {};
  // The permission bits of an existing file are copied to the temporary file below, so a replace
  // keeps the file's mode.
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  // mkstemp fills in the X's in place, so tmp then holds the name that is later renamed or
  // unlinked.
  std::string tmp = target.string() + ".XXXXXX";
  // mkstemp creates the file with mode 0600.
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    return errnoText(errno);
  }
  std::string error;
  if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) {
    error = errnoText(errno);
  }
  // write may store fewer bytes than asked. EINTR retries, while a zero return or any other error
  // stops the loop.
  for (size_t done = 0; error.empty() && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      error = n == 0 ? std::string("nothing written") : errnoText(errno);
    }
  }
  // The content must reach the disk before the rename makes it the target.
  if (error.empty() && ::fsync(fd) != 0) {
    error = errnoText(errno);
  }
  if (::close(fd) != 0 && error.empty()) {
    error = errnoText(errno);
  }
  if (error.empty() && ::rename(tmp.c_str(), target.c_str()) != 0) {
    error = errnoText(errno);
  }
  // The target is left as it was, and the temporary file is removed.
  if (!error.empty()) {
    ::unlink(tmp.c_str());
    return error;
  }
  // The rename itself reaches the disk with the directory.
  const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace

// Both a missing path and a failed write still make text current, through keepInMemory.
bool ConfigStore::save(const std::string& text) {
  namespace fs = std::filesystem;
  if (path_.empty()) {
    keepInMemory(text);
    return false;
  }
  // A link (a dotfiles repository, say) keeps pointing at the file.
  std::error_code ec;
  fs::path target = path_;
  // Renaming onto the link itself would replace it with a plain file. If resolving fails, path_ is
  // written instead.
  if (fs::is_symlink(target, ec)) {
    target = fs::weakly_canonical(target, ec);
    if (ec) {
      target = path_;
    }
  }
  if (auto error = writeAtomically(target, text); !error.empty()) {
    FCITX_WARN() << "quorvel: cannot write config, change kept in memory only path=" << path_
                 << " error=" << error;
    keepInMemory(text);
    return false;
  }
  // Recording the new time keeps the next poll from counting this save as an outside change.
  auto time = fs::last_write_time(path_, ec);
  mtime_ = ec ? kMissing : time;
  errorLogged_ = false;
  inMemory_ = false;
  if (text != text_) {
    text_ = text;
    ++generation_;
  }
  FCITX_INFO() << "quorvel: config saved path=" << path_ << " bytes=" << text_.size()
               << " generation=" << generation_;
  return true;
}

// The current file time, or kMissing without a path or a file, lets poll keep the text until that
// time changes.
void ConfigStore::keepInMemory(const std::string& text) {
  std::error_code ec;
  auto time = path_.empty() ? kMissing : std::filesystem::last_write_time(path_, ec);
  mtime_ = ec ? kMissing : time;
  inMemory_ = true;
  if (text != text_) {
    text_ = text;
    ++generation_;
  }
}

// There is no inMemory flag here, so a forced call always reads the word list again.
void ConfigStore::refreshUserWords(bool force) {
  if (userWordsPath_.empty()) {
    return;
  }
  auto now = Clock::now();
  if (!force && !pollDue(now, userWordsLastCheck_)) {
    return;
  }
  userWordsLastCheck_ = now;
  poll({userWordsPath_, userWords_, userWordsGeneration_, userWordsMtime_, userWordsErrorLogged_},
       userWordsMessages, force);
}

}  // namespace fcitx
