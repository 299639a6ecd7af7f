/*
 * Loads the built-in app profile document once and answers two questions from it: which id an
 * application name stands for, and which profile applies to that id. An id is reduced from paths,
 * bundle names, desktop file names and reverse-domain names, then mapped through the built-in
 * aliases. resolve_profile takes the configured profile for that id and lets the built-in limits
 * override three of its fields.
 */
#include "qvl_engine/profiles.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "config_json.hpp"
#include "embedded/app_profiles_json.hpp"
#include "qvl_core/internal_error.hpp"
#include "qvl_unicode/unicode.hpp"

namespace qvl_engine::ports {

using detail::Json;

namespace {

[[noreturn]] void invalid_document() {
  throw qvl_core::InternalError("app_profiles.json không hợp lệ");
}

// Trims by code point rather than by byte, using qvl_unicode's white-space test; end marks the
// byte after the last non-space, so an all-space string gives an empty view.
std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const auto d = qvl_unicode::decode_at(s, begin);
    if (!qvl_unicode::is_white_space(d.cp)) break;
    begin += d.length;
  }
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < s.size();) {
    const auto d = qvl_unicode::decode_at(s, pos);
    pos += d.length;
    if (!qvl_unicode::is_white_space(d.cp)) end = pos;
  }
  return s.substr(begin, end - begin);
}

bool remove_suffix(std::string& s, std::string_view suffix) {
  if (!std::string_view(s).ends_with(suffix)) return false;
  s.resize(s.size() - suffix.size());
  return true;
}

}  // namespace

AppProfileData parse_app_profile_data(std::string_view json) {
  // With allow_exceptions false, bad JSON yields a discarded value that fails the object test. The
  // root must hold aliases and profiles, optionally limits, and nothing else.
  const Json root = Json::parse(json.begin(), json.end(), nullptr, false);
  if (!root.is_object() || !root.contains("aliases") || !root.contains("profiles") ||
      root.size() != (root.contains("limits") ? 3u : 2u)) {
    invalid_document();
  }
  const Json& aliases = root["aliases"];
  const Json& profiles = root["profiles"];
  const Json limits = root.value("limits", Json::object());
  if (!aliases.is_object() || !profiles.is_object() || !limits.is_object()) invalid_document();
  AppProfileData data;
  for (const auto& [name, target] : aliases.get_ref<const Json::object_t&>()) {
    if (!target.is_string()) invalid_document();
    data.aliases.emplace(name, target.get_ref<const std::string&>());
  }
  const auto read_profiles = [](const Json& object, auto& out) {
    std::string error;
    for (const auto& [name, value] : object.get_ref<const Json::object_t&>()) {
      AppProfile p;
      // Any bad alias, profile or section throws; the built-in document is never partly read.
      if (!detail::read_app_profile(value, p, error)) invalid_document();
      out.emplace(name, std::move(p));
    }
  };
  read_profiles(profiles, data.profiles);
  read_profiles(limits, data.limits);
  return data;
}

const AppProfileData& builtin_app_profile_data() {
  // Parsed on first use and shared from then on; the two functions below hand out copies.
  static const AppProfileData data = parse_app_profile_data(quorvel_embedded::app_profiles_json());
  return data;
}

std::unordered_map<std::string, std::string> app_aliases() {
  return builtin_app_profile_data().aliases;
}

std::unordered_map<std::string, AppProfile> default_app_profiles() {
  return builtin_app_profile_data().profiles;
}

std::string normalize_app_id(std::optional<std::string_view> app_id) {
  if (!app_id) return {};
  std::string id = qvl_unicode::to_lower(trim_white_space(*app_id));
  for (char& c : id) {
    if (c == '\\') c = '/';
  }
  if (const auto slash = id.rfind('/'); slash != std::string::npos) id.erase(0, slash + 1);
  // Each suffix at most once, in this order: "x.app.exe" loses both.
  remove_suffix(id, ".exe");
  remove_suffix(id, ".app");
  remove_suffix(id, ".desktop");
  // A colon and everything after it go, so "term:2" becomes "term".
  if (const auto colon = id.find(':'); colon != std::string::npos) id.resize(colon);
  // Reverse-domain identifiers (org.gnome.Terminal) keep their last part.
  static constexpr std::array<std::string_view, 5> DOMAINS = {"io", "com", "org", "net", "app"};
  const std::string_view head = std::string_view(id).substr(0, id.find('.'));
  const auto last_dot = id.rfind('.');
  // e.g. "org.gnome.terminal.desktop" loses ".desktop" and keeps "terminal"; "com.foo" becomes
  // "foo", while "foo.bar" stays as it is.
  if (last_dot != std::string::npos &&
      std::find(DOMAINS.begin(), DOMAINS.end(), head) != DOMAINS.end()) {
    id.erase(0, last_dot + 1);
  }
  const auto& aliases = builtin_app_profile_data().aliases;
  // The alias target is returned as stored, without being normalised again.
  if (const auto it = aliases.find(id); it != aliases.end()) return it->second;
  return id;
}

AppProfile resolve_profile(const Config& config, std::optional<std::string_view> app_id) {
  const std::string id = normalize_app_id(app_id);
  // No app means a default profile with no limits applied.
  if (id.empty()) return {};
  AppProfile profile;
  if (const auto it = config.app_profiles.find(id); it != config.app_profiles.end()) {
    profile = it->second;
  }
  const auto& limits = builtin_app_profile_data().limits;
  if (const auto it = limits.find(id); it != limits.end()) {
    const AppProfile& limit = it->second;
    // Only these three fields have limits, and a set limit beats the user's value.
    if (limit.output_mode) profile.output_mode = limit.output_mode;
    if (limit.edit_previous_word) profile.edit_previous_word = limit.edit_previous_word;
    if (limit.restore_after_space) profile.restore_after_space = limit.restore_after_space;
  }
  return profile;
}

}  // namespace qvl_engine::ports
