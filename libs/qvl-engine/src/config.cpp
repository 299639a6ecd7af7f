/*
 * Reads and writes the engine's JSON settings. A streaming tree builder turns text into a tree: it
 * drops keys that no table knows and, when asked, rejects repeated keys. Two tables of field rows,
 * one for Config and one for AppProfile, give each key its reader, its writer and the wording of
 * its error. Reading fills a fresh Config that starts from defaults and hands it back only when
 * every known key checks out, while writing walks the same tables, so output follows table order.
 * A patch is parsed the same way, laid over the current settings turned into a tree, and the whole
 * result is read again, so it obeys every rule a full document does.
 */
#include "qvl_engine/config.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "config_json.hpp"
#include "qvl_engine/profiles.hpp"

namespace qvl_engine::ports {

using detail::DuplicateKeys;
using detail::Json;
using vi_syllable::ToneStyle;

// Any value other than Replace prints as "preedit"; the parse functions below take back exactly
// these spellings.
std::string_view to_string(OutputMode mode) noexcept {
  return mode == OutputMode::Replace ? "replace" : "preedit";
}

std::string_view to_string(UnicodeForm form) noexcept {
  return form == UnicodeForm::NFD ? "NFD" : "NFC";
}

std::string_view to_string(ToneStyle style) noexcept {
  return style == ToneStyle::Old ? "old" : "new";
}

// Matching is exact and case-sensitive: "Replace" or " replace" gives nullopt, which the readers
// turn into an "expected" error.
std::optional<OutputMode> parse_output_mode(std::string_view text) noexcept {
  if (text == "preedit") return OutputMode::Preedit;
  if (text == "replace") return OutputMode::Replace;
  return std::nullopt;
}

std::optional<UnicodeForm> parse_unicode_form(std::string_view text) noexcept {
  if (text == "NFC") return UnicodeForm::NFC;
  if (text == "NFD") return UnicodeForm::NFD;
  return std::nullopt;
}

std::optional<ToneStyle> parse_tone_style(std::string_view text) noexcept {
  if (text == "old") return ToneStyle::Old;
  if (text == "new") return ToneStyle::New;
  return std::nullopt;
}

namespace {

// Counts every open object and array, skipped ones included, so an unknown key cannot hide deeper
// nesting; opening the 129th level fails.
constexpr std::size_t MAX_DEPTH = 128;

// Strings set by code rather than read may hold ill-formed UTF-8; writing
// must not fail on them, so they come out with U+FFFD.
void append_json(std::string& out, const Json& value) {
  // Scalars need no escaping; skipping dump() saves its allocations.
  switch (value.type()) {
    case Json::value_t::null:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    // Unsigned integers, the type every u32 field is written as, take the short way; signed
    // integers and floats fall through to dump().
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    default:
      // Compact output (indent -1), with non-ASCII text kept as UTF-8 rather than escaped;
      // strings, arrays and objects always come here.
      out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

// Numbers keep their source type in the tree: only a non-negative integer
// literal is number_unsigned, so 1.0, 1e0 and -0 never pass.
bool read_u32(const Json& v, std::uint32_t& out) {
  if (!v.is_number_unsigned()) return false;
  const auto n = v.get<std::uint64_t>();
  // Values above 4294967295 fail here instead of wrapping: 4294967296 returns false and leaves out
  // as it was.
  if (n > std::numeric_limits<std::uint32_t>::max()) return false;
  out = static_cast<std::uint32_t>(n);
  return true;
}

template <class E>
Json enum_json(E value) {
  return Json(std::string(to_string(value)));
}

template <class E>
bool read_enum(const Json& v, std::optional<E> (*parse)(std::string_view) noexcept, E& out) {
  if (!v.is_string()) return false;
  const auto e = parse(v.get_ref<const std::string&>());
  if (!e) return false;
  out = *e;
  return true;
}

// ---- AppProfile fields, in writing order --------------------------------

struct ProfileField {
  std::string_view name;
  // The phrase placed after "expected" when a value is bad, giving for example "wait_ack":
  // expected a boolean.
  std::string_view expected;
  // Gives the field's value as a tree node for writing.
  Json (*to_json)(const AppProfile&);
  // Reads one value into the profile and returns false when its type or range is wrong.
  bool (*read)(const Json&, AppProfile&);
};

template <auto M>
Json opt_json(const AppProfile& p) {
  // An empty optional writes null, so every profile field is present in the output; enums go out
  // by name and other values as they are.
  const auto& v = p.*M;
  if (!v) return Json(nullptr);
  using T = std::decay_t<decltype(*v)>;
  if constexpr (std::is_enum_v<T>) {
    return enum_json(*v);
  } else {
    return Json(*v);
  }
}

template <auto M>
Json plain_json(const AppProfile& p) {
  return Json(p.*M);
}

template <auto M>
bool read_opt_bool(const Json& v, AppProfile& p) {
  // JSON null clears the optional, the same state opt_json writes as null, so a written profile
  // reads back unchanged.
  if (v.is_null()) {
    (p.*M).reset();
    return true;
  }
  if (!v.is_boolean()) return false;
  p.*M = v.get<bool>();
  return true;
}

template <auto M>
bool read_opt_string(const Json& v, AppProfile& p) {
  if (v.is_null()) {
    (p.*M).reset();
    return true;
  }
  if (!v.is_string()) return false;
  p.*M = v.get_ref<const std::string&>();
  return true;
}

template <auto M, auto Parse>
bool read_opt_enum(const Json& v, AppProfile& p) {
  if (v.is_null()) {
    (p.*M).reset();
    return true;
  }
  // A scratch value of the optional's value_type holds the result, so the member changes only
  // after the parse succeeds.
  typename std::decay_t<decltype(p.*M)>::value_type e{};
  if (!read_enum(v, Parse, e)) return false;
  p.*M = e;
  return true;
}

template <auto M>
bool read_profile_u32(const Json& v, AppProfile& p) {
  // When the value is not an unsigned integer or is too large, the member is left as it was and
  // false is returned.
  return read_u32(v, p.*M);
}

bool read_wait_ack(const Json& v, AppProfile& p) {
  // wait_ack is a plain bool, so null is refused here, unlike the optional fields.
  if (!v.is_boolean()) return false;
  p.wait_ack = v.get<bool>();
  return true;
}

// Row order is the key order AppProfile::write emits. A field without a row is neither read nor
// written, and the tree builder drops its key while parsing.
const ProfileField PROFILE_FIELDS[] = {
    {"output_mode", "\"preedit\", \"replace\" or null", &opt_json<&AppProfile::output_mode>,
     &read_opt_enum<&AppProfile::output_mode, &parse_output_mode>},
    {"backspace_delay_ms", "an integer in 0…4294967295",
     &plain_json<&AppProfile::backspace_delay_ms>,
     &read_profile_u32<&AppProfile::backspace_delay_ms>},
    {"delay_per_char_ms", "an integer in 0…4294967295", &plain_json<&AppProfile::delay_per_char_ms>,
     &read_profile_u32<&AppProfile::delay_per_char_ms>},
    {"wait_ack", "a boolean", &plain_json<&AppProfile::wait_ack>, &read_wait_ack},
    {"edit_previous_word", "a boolean or null", &opt_json<&AppProfile::edit_previous_word>,
     &read_opt_bool<&AppProfile::edit_previous_word>},
    {"restore_after_space", "a boolean or null", &opt_json<&AppProfile::restore_after_space>,
     &read_opt_bool<&AppProfile::restore_after_space>},
    {"vietnamese", "a boolean or null", &opt_json<&AppProfile::vietnamese>,
     &read_opt_bool<&AppProfile::vietnamese>},
    {"input_method", "a string or null", &opt_json<&AppProfile::input_method>,
     &read_opt_string<&AppProfile::input_method>},
    {"tone_style", "\"old\", \"new\" or null", &opt_json<&AppProfile::tone_style>,
     &read_opt_enum<&AppProfile::tone_style, &parse_tone_style>},
    {"spell_check", "a boolean or null", &opt_json<&AppProfile::spell_check>,
     &read_opt_bool<&AppProfile::spell_check>},
    {"charset", "a string or null", &opt_json<&AppProfile::charset>,
     &read_opt_string<&AppProfile::charset>},
};

// Linear search over a short table; nullptr marks a name that the reader ignores and the builder
// skips.
const ProfileField* find_profile_field(std::string_view name) {
  for (const auto& f : PROFILE_FIELDS) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// Every row is written, unset optionals as null, so the tree reads back through read_app_profile.
Json profile_to_json(const AppProfile& p) {
  Json out = Json::object();
  for (const auto& f : PROFILE_FIELDS) out[std::string(f.name)] = f.to_json(p);
  return out;
}

// ---- Config fields, in writing order -------------------------------------

struct ConfigField {
  std::string_view name;
  std::string_view expected;
  Json (*to_json)(const Config&);
  bool (*read)(const Json&, Config&);
};

template <auto M>
Json member_json(const Config& c) {
  return Json(c.*M);
}

template <auto M>
Json member_enum_json(const Config& c) {
  return enum_json(c.*M);
}

template <auto M>
bool read_bool(const Json& v, Config& c) {
  if (!v.is_boolean()) return false;
  c.*M = v.get<bool>();
  return true;
}

bool read_input_method(const Json& v, Config& c) {
  if (!v.is_string()) return false;
  c.input_method = v.get_ref<const std::string&>();
  return true;
}

template <auto M, auto Parse>
bool read_config_enum(const Json& v, Config& c) {
  return read_enum(v, Parse, c.*M);
}

bool read_schema_version(const Json& v, Config& c) { return read_u32(v, c.schema_version); }

bool read_macros(const Json& v, Config& c) {
  // The map is built apart and moved in at the end, so one non-string value leaves c.macros as it
  // was; a good object replaces the old map whole and never merges into it.
  if (!v.is_object()) return false;
  std::unordered_map<std::string, std::string> macros;
  macros.reserve(v.size());
  for (const auto& [key, value] : v.get_ref<const Json::object_t&>()) {
    if (!value.is_string()) return false;
    macros.emplace(key, value.get_ref<const std::string&>());
  }
  c.macros = std::move(macros);
  return true;
}

bool read_app_modes(const Json& v, Config& c) {
  // Same build-then-move pattern as read_macros: {"x": 1} fails and keeps the old modes.
  if (!v.is_object()) return false;
  std::unordered_map<std::string, bool> modes;
  modes.reserve(v.size());
  for (const auto& [key, value] : v.get_ref<const Json::object_t&>()) {
    if (!value.is_boolean()) return false;
    modes.emplace(key, value.get<bool>());
  }
  c.app_modes = std::move(modes);
  return true;
}

bool read_excluded_apps(const Json& v, Config& c) {
  // Order and repeats are kept as given; only the element type is checked.
  if (!v.is_array()) return false;
  std::vector<std::string> apps;
  apps.reserve(v.size());
  for (const auto& value : v) {
    if (!value.is_string()) return false;
    apps.push_back(value.get_ref<const std::string&>());
  }
  c.excluded_apps = std::move(apps);
  return true;
}

// User entries replace built-in ones whole; unnamed built-ins stay.
bool read_app_profiles(const Json& v, Config& c) {
  if (!v.is_object()) return false;
  // Starts from the built-in set each time, so user entries are laid over the defaults, not over
  // what c held before.
  auto profiles = default_app_profiles();
  // The per-profile message is thrown away; read_config_tree works it out again when this read
  // fails.
  std::string ignored;
  for (const auto& [name, value] : v.get_ref<const Json::object_t&>()) {
    AppProfile p;
    if (!detail::read_app_profile(value, p, ignored)) return false;
    profiles.insert_or_assign(name, std::move(p));
  }
  c.app_profiles = std::move(profiles);
  return true;
}

Json app_profiles_json(const Config& c) {
  Json out = Json::object();
  for (const auto& [name, p] : c.app_profiles) out[name] = profile_to_json(p);
  return out;
}

constexpr std::string_view BOOL = "a boolean";

// Row order fixes the key order Config::write emits; reading follows the tree's own key order
// instead.
const ConfigField CONFIG_FIELDS[] = {
    {"input_method", "a string", &member_json<&Config::input_method>, &read_input_method},
    {"tone_style", "\"old\" or \"new\"", &member_enum_json<&Config::tone_style>,
     &read_config_enum<&Config::tone_style, &parse_tone_style>},
    {"spell_check", BOOL, &member_json<&Config::spell_check>, &read_bool<&Config::spell_check>},
    {"w_as_u", BOOL, &member_json<&Config::w_as_u>, &read_bool<&Config::w_as_u>},
    {"bracket_keys", BOOL, &member_json<&Config::bracket_keys>, &read_bool<&Config::bracket_keys>},
    {"quick_telex", BOOL, &member_json<&Config::quick_telex>, &read_bool<&Config::quick_telex>},
    {"allow_coda_k", BOOL, &member_json<&Config::allow_coda_k>, &read_bool<&Config::allow_coda_k>},
    {"macro_enabled", BOOL, &member_json<&Config::macro_enabled>,
     &read_bool<&Config::macro_enabled>},
    {"macro_digits", BOOL, &member_json<&Config::macro_digits>, &read_bool<&Config::macro_digits>},
    {"macro_undo", BOOL, &member_json<&Config::macro_undo>, &read_bool<&Config::macro_undo>},
    {"macro_in_off_mode", BOOL, &member_json<&Config::macro_in_off_mode>,
     &read_bool<&Config::macro_in_off_mode>},
    {"macros", "an object of strings", &member_json<&Config::macros>, &read_macros},
    {"auto_capitalize", BOOL, &member_json<&Config::auto_capitalize>,
     &read_bool<&Config::auto_capitalize>},
    {"excluded_apps", "an array of strings", &member_json<&Config::excluded_apps>,
     &read_excluded_apps},
    {"app_modes", "an object of booleans", &member_json<&Config::app_modes>, &read_app_modes},
    {"default_vietnamese", BOOL, &member_json<&Config::default_vietnamese>,
     &read_bool<&Config::default_vietnamese>},
    {"edit_previous_word", BOOL, &member_json<&Config::edit_previous_word>,
     &read_bool<&Config::edit_previous_word>},
    {"app_profiles", "an object of profile objects", &app_profiles_json, &read_app_profiles},
    {"restore_after_space", BOOL, &member_json<&Config::restore_after_space>,
     &read_bool<&Config::restore_after_space>},
    {"smart_caps", BOOL, &member_json<&Config::smart_caps>, &read_bool<&Config::smart_caps>},
    {"english_words", BOOL, &member_json<&Config::english_words>,
     &read_bool<&Config::english_words>},
    {"unicode_form", "\"NFC\" or \"NFD\"", &member_enum_json<&Config::unicode_form>,
     &read_config_enum<&Config::unicode_form, &parse_unicode_form>},
    {"schema_version", "an integer in 0…4294967295", &member_json<&Config::schema_version>,
     &read_schema_version},
};

const ConfigField* find_config_field(std::string_view name) {
  for (const auto& f : CONFIG_FIELDS) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

Json config_to_json(const Config& c) {
  Json out = Json::object();
  for (const auto& f : CONFIG_FIELDS) out[std::string(f.name)] = f.to_json(c);
  return out;
}

bool read_config_tree(const Json& root, Config& out, std::string& error) {
  // Fields start at Config's defaults and keys absent from root keep them. root must be an object,
  // which parse_config_tree and config_to_json both produce. out is assigned only once every known
  // key has read cleanly.
  Config c;
  for (const auto& [key, value] : root.get_ref<const Json::object_t&>()) {
    const ConfigField* f = find_config_field(key);
    // Unknown keys are passed over, so a tree built elsewhere may carry extra members.
    if (f == nullptr) continue;
    if (!f->read(value, c)) {
      // A faulty profile says which of its fields is wrong.
      if (f->name == "app_profiles" && value.is_object()) {
        for (const auto& [name, p] : value.get_ref<const Json::object_t&>()) {
          AppProfile ignored;
          // Reads each profile again on its own to name the first bad one, e.g. app_profiles
          // "term": "wait_ack": expected a boolean; error first holds the profile's own message
          // and is then prefixed.
          if (!detail::read_app_profile(p, ignored, error)) {
            error = "app_profiles \"" + name + "\": " + error;
            return false;
          }
        }
      }
      // Reached for every other field, and for app_profiles when it is not an object: e.g.
      // "spell_check": expected a boolean.
      error = "\"" + key + "\": expected " + std::string(f->expected);
      return false;
    }
  }
  out = std::move(c);
  return true;
}

// Builds the tree from the parser's events. The parser itself is iterative;
// this builder keeps its own stack, so no depth of input recurses.
class TreeBuilder final : public nlohmann::json_sax<Json> {
 public:
  TreeBuilder(DuplicateKeys duplicates, Json& root) : duplicates_(duplicates), root_(root) {}

  const std::string& error() const noexcept { return error_; }

  // Each scalar event becomes one node that put() places, or drops when it belongs to a skipped
  // key.
  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }
  bool start_object(std::size_t) override { return open(Json::value_t::object); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::value_t::array); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override;
  // Keeps the first message; returning false stops the parser.
  bool parse_error(std::size_t, const std::string&, const Json::exception& ex) override {
    if (error_.empty()) error_ = ex.what();
    return false;
  }

 private:
  // Where an object sits decides which keys it knows and checks twice.
  enum class Kind : std::uint8_t { Root, Profiles, Profile, Other };
  // An object or array still open, with a pointer to its place in the tree. The pointer stays
  // valid because its parent gains no new child until this one has closed.
  struct Open {
    Json* value;
    Kind kind;
  };

  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // A value of an unknown key is consumed without being kept.
  bool skipping() {
    // Inside a skipped container everything is dropped. Outside one, only the single value right
    // after a skipped key is dropped, and that use spends the flag.
    if (skip_depth_ > 0) return true;
    if (skip_next_) {
      skip_next_ = false;
      return true;
    }
    return false;
  }

  Json* place(Json&& v) {
    // The first container becomes root_. Inside an array the value is appended; inside an object
    // it fills the slot that key() just made.
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& top = *stack_.back().value;
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }

  bool put(Json&& v) {
    if (skipping()) return true;
    // A bare scalar as the whole document is refused before anything is placed.
    if (stack_.empty()) return fail("the document must be a JSON object");
    place(std::move(v));
    return true;
  }

  bool open(Json::value_t type) {
    if (++depth_ > MAX_DEPTH) return fail("nesting deeper than 128 levels");
    // A container under a skipped key starts skip_depth_ at 1, and its own nested containers raise
    // it further.
    if (skipping()) {
      ++skip_depth_;
      return true;
    }
    if (stack_.empty() && type != Json::value_t::object) {
      return fail("the document must be a JSON object");
    }
    Kind kind = Kind::Root;
    // A container inside an array is always Other. One under a key takes the kind key() chose,
    // e.g. the object under "app_profiles" becomes Profiles.
    if (!stack_.empty()) kind = stack_.back().value->is_array() ? Kind::Other : next_kind_;
    Json* value = place(Json(type));
    stack_.push_back({value, kind});
    return true;
  }

  bool close() {
    // Depth falls for every container, but a skipped one only lowers skip_depth_, because it was
    // never pushed.
    --depth_;
    if (skip_depth_ > 0) {
      --skip_depth_;
    } else {
      stack_.pop_back();
    }
    return true;
  }

  DuplicateKeys duplicates_;
  Json& root_;
  std::vector<Open> stack_;
  // The member made by the last key(); place() writes an object's next value here.
  Json* slot_ = nullptr;
  // The kind that the container following the current key will get.
  Kind next_kind_ = Kind::Other;
  std::size_t depth_ = 0;
  std::size_t skip_depth_ = 0;
  // Set by key() for an unknown field, and spent by the next value or container.
  bool skip_next_ = false;
  std::string error_;
};

// At the root and inside a profile, unknown names are skipped and known ones are checked for
// repeats. App names under app_profiles, and keys at any deeper level, are kept without a check,
// and a later repeat overwrites the earlier value through operator[].
bool TreeBuilder::key(string_t& k) {
  if (skip_depth_ > 0) return true;
  const Open& top = stack_.back();
  bool checked = false;
  switch (top.kind) {
    case Kind::Root:
      if (find_config_field(k) == nullptr) {
        skip_next_ = true;
        return true;
      }
      next_kind_ = k == "app_profiles" ? Kind::Profiles : Kind::Other;
      checked = true;
      break;
    case Kind::Profiles:
      next_kind_ = Kind::Profile;
      break;
    case Kind::Profile:
      if (find_profile_field(k) == nullptr) {
        skip_next_ = true;
        return true;
      }
      next_kind_ = Kind::Other;
      checked = true;
      break;
    case Kind::Other:
      next_kind_ = Kind::Other;
      break;
  }
  // Under Reject, {"spell_check":true,"spell_check":false} fails with "spell_check" given twice;
  // under LaterWins the second value replaces the first.
  if (checked && duplicates_ == DuplicateKeys::Reject && top.value->contains(k)) {
    return fail("\"" + k + "\" given twice");
  }
  slot_ = &(*top.value)[std::move(k)];
  return true;
}

}  // namespace

namespace detail {

// On failure, error holds one message and root may hold a partly built tree.
bool parse_config_tree(std::string_view text, DuplicateKeys duplicates, Json& root,
                       std::string& error) {
  // The parser would skip a byte order mark; the format allows only JSON
  // whitespace around the value.
  if (text.starts_with("\xEF\xBB\xBF")) {
    error = "byte order mark before the document";
    return false;
  }
  // The parser takes a NUL byte for the end of the input, which would let
  // anything after it through. Raw U+0000 is never valid JSON.
  if (text.find('\0') != std::string_view::npos) {
    error = "raw U+0000 in the document";
    return false;
  }
  TreeBuilder builder(duplicates, root);
  const bool ok =
      Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true, false);
  if (!ok) {
    // Falls back to a generic message when the builder recorded none.
    error = builder.error().empty() ? "invalid JSON" : builder.error();
    return false;
  }
  if (!root.is_object()) {
    error = "the document must be a JSON object";
    return false;
  }
  return true;
}

// Starts from a default AppProfile, so absent keys stay unset; unknown keys are ignored, and the
// first bad field ends the read with out untouched.
bool read_app_profile(const Json& value, AppProfile& out, std::string& error) {
  if (!value.is_object()) {
    error = "expected an object";
    return false;
  }
  AppProfile p;
  for (const auto& [key, v] : value.get_ref<const Json::object_t&>()) {
    const ProfileField* f = find_profile_field(key);
    if (f == nullptr) continue;
    if (!f->read(v, p)) {
      error = "\"" + key + "\": expected " + std::string(f->expected);
      return false;
    }
  }
  out = std::move(p);
  return true;
}

}  // namespace detail

// Written by hand so that keys keep table order; the size check puts a comma before every field
// except the first, as in {"output_mode":…,"backspace_delay_ms":…}.
std::string AppProfile::write() const {
  std::string out = "{";
  for (const auto& f : PROFILE_FIELDS) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += f.name;
    out += "\":";
    append_json(out, f.to_json(*this));
  }
  out += '}';
  return out;
}

// The defaults include the built-in app profiles, so a document without app_profiles reads back
// with them.
Config::Config() : app_profiles(default_app_profiles()) {}

ConfigResult Config::read(std::string_view json) {
  ConfigResult result;
  Json root;
  if (!detail::parse_config_tree(json, DuplicateKeys::Reject, root, result.error)) return result;
  Config c;
  if (!read_config_tree(root, c, result.error)) return result;
  result.config = std::move(c);
  return result;
}

std::string Config::write() const {
  std::string out = "{";
  for (const auto& f : CONFIG_FIELDS) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += f.name;
    out += "\":";
    if (f.name != "app_profiles") {
      append_json(out, f.to_json(*this));
      continue;
    }
    // Profiles keep their own field order, so they are not dumped as a tree.
    std::vector<const std::pair<const std::string, AppProfile>*> entries;
    entries.reserve(app_profiles.size());
    for (const auto& entry : app_profiles) entries.push_back(&entry);
    // Names are sorted bytewise, so the output does not depend on the hash map's iteration order.
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    out += '{';
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) out += ',';
      // The name goes through append_json so that quotes and control characters in it are escaped.
      append_json(out, Json(entries[i]->first));
      out += ':';
      out += entries[i]->second.write();
    }
    out += '}';
  }
  out += '}';
  return out;
}

// Leaves *this unchanged and returns a new Config; a key repeated in the patch takes its last
// value.
ConfigResult Config::apply_json_patch(std::string_view patch) const {
  ConfigResult result;
  Json changes;
  if (!detail::parse_config_tree(patch, DuplicateKeys::LaterWins, changes, result.error)) {
    return result;
  }
  // Whole values replace whole values; nothing merges below the top level.
  Json merged = config_to_json(*this);
  // e.g. {"macros":{"a":"b"}} drops every other macro. An app_profiles object replaces the current
  // user profiles, and read_app_profiles then lays it over the built-ins again.
  for (auto& [key, value] : changes.get_ref<Json::object_t&>()) merged[key] = std::move(value);
  Config c;
  // The merged tree is read like a full document, so {"spell_check":null} fails with
  // "spell_check": expected a boolean.
  if (!read_config_tree(merged, c, result.error)) return result;
  result.config = std::move(c);
  return result;
}

}  // namespace qvl_engine::ports
