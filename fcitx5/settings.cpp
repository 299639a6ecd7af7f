/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#include "settings.h"

#include <fcitx-utils/log.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config_store.h"

namespace fcitx {

namespace {

using OrderedJson = nlohmann::ordered_json;

// The record's keys in the order the engine writes them.
const std::vector<std::string>& keyOrder() {
  static const std::vector<std::string> order = [] {
    std::vector<std::string> keys;
    QvlSession* session = qvl_session_new(nullptr, QVL_OUTPUT_PREEDIT);
    if (const char* json = qvl_config_json(session)) {
      const auto record = OrderedJson::parse(json);
      for (const auto& item : record.items()) {
        keys.push_back(item.key());
      }
    }
    qvl_session_free(session);
    return keys;
  }();
  return order;
}

std::string configJson(QvlSession* session) {
  const char* json = qvl_config_json(session);
  return json ? json : "{}";
}

// The file text after setting the patch's keys in the document text: known
// keys in the record's order, other keys after them as they were, two-space
// indentation. Nothing when the text is no JSON object.
std::optional<std::string> patchedDocument(const std::string& text, const nlohmann::json& patch) {
  OrderedJson document = OrderedJson::object();
  if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
    document = OrderedJson::parse(text, nullptr, false);
    if (!document.is_object()) {
      return std::nullopt;
    }
  }
  for (const auto& [key, value] : patch.items()) {
    document[key] = OrderedJson::parse(value.dump());
  }
  OrderedJson ordered = OrderedJson::object();
  for (const auto& key : keyOrder()) {
    if (auto it = document.find(key); it != document.end()) {
      ordered[key] = std::move(*it);
      document.erase(it);
    }
  }
  for (auto& [key, value] : document.items()) {
    ordered[key] = std::move(value);
  }
  return ordered.dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n";
}

}  // namespace

QuorvelSettings::QuorvelSettings(std::shared_ptr<ConfigStore> store)
    : store_(std::move(store)), session_(qvl_session_new(nullptr, QVL_OUTPUT_PREEDIT)) {}

QuorvelSettings::~QuorvelSettings() { qvl_session_free(session_); }

void QuorvelSettings::sync() {
  if (store_->generation() == generation_ && !current_.is_null()) {
    return;
  }
  generation_ = store_->generation();
  const std::string& text = store_->text();
  // A text that does not parse leaves the record as it was, as in the
  // running sessions.
  if (QvlSession* next =
          qvl_session_new(text.empty() ? nullptr : text.c_str(), QVL_OUTPUT_PREEDIT)) {
    qvl_session_free(session_);
    session_ = next;
  }
  current_ = nlohmann::json::parse(configJson(session_));
}

const nlohmann::json& QuorvelSettings::current() {
  store_->refresh(false);
  sync();
  return current_;
}

bool QuorvelSettings::change(const nlohmann::json& patch) {
  // A hand edit not yet seen is the base of the change, not lost under it.
  store_->refresh(true);
  sync();
  const std::string patchText = patch.dump();
  QvlSession* next = qvl_session_new(configJson(session_).c_str(), QVL_OUTPUT_PREEDIT);
  if (!next || !qvl_set_config_json(next, patchText.c_str())) {
    qvl_session_free(next);
    FCITX_WARN() << "quorvel: configuration change rejected patch=" << patchText;
    return false;
  }
  auto record = nlohmann::json::parse(configJson(next));
  qvl_session_free(next);
  // The running sessions keep their own on/off memory per application.
  if (!patch.contains("app_modes")) {
    record.erase("app_modes");
  }
  const std::string inMemory = record.dump();

  std::string file;
  const bool exists = ConfigStore::readFile(store_->path(), file);
  std::optional<std::string> written;
  std::string reason;
  std::error_code ec;
  if (!exists && std::filesystem::exists(store_->path(), ec)) {
    reason = "cannot read it";  // replacing it would lose what it holds
  } else if (exists && file.find_first_not_of(" \t\r\n") != std::string::npos) {
    if (const char* error = qvl_config_check(session_, file.c_str())) {
      reason = error;
    }
  }
  if (reason.empty()) {
    written = patchedDocument(exists ? file : std::string(), patch);
    if (!written) {
      reason = "not a JSON object";
    } else if (const char* error = qvl_config_check(session_, written->c_str())) {
      reason = error;
    }
  }
  if (!reason.empty()) {
    FCITX_WARN() << "quorvel: config file left alone, change kept in memory only path="
                 << store_->path() << " error=" << reason;
    store_->keepInMemory(inMemory);
  } else {
    store_->save(*written);
  }
  sync();
  return true;
}

}  // namespace fcitx
