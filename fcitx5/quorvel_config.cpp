/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#include "quorvel_config.h"

#include <iterator>
#include <map>

#include "config_store.h"

namespace fcitx {

namespace {

using BoolOption = Option<bool> QuorvelPageConfig::*;

// The page's switches and their configuration keys.
constexpr std::pair<const char*, BoolOption> kSwitches[] = {
    {"spell_check", &QuorvelPageConfig::spellCheck},
    {"w_as_u", &QuorvelPageConfig::wAsU},
    {"bracket_keys", &QuorvelPageConfig::bracketKeys},
    {"quick_telex", &QuorvelPageConfig::quickTelex},
    {"allow_coda_k", &QuorvelPageConfig::allowCodaK},
    {"macro_enabled", &QuorvelPageConfig::macroEnabled},
    {"macro_digits", &QuorvelPageConfig::macroDigits},
    {"macro_undo", &QuorvelPageConfig::macroUndo},
    {"macro_in_off_mode", &QuorvelPageConfig::macroInOffMode},
    {"auto_capitalize", &QuorvelPageConfig::autoCapitalize},
    {"smart_caps", &QuorvelPageConfig::smartCaps},
    {"edit_previous_word", &QuorvelPageConfig::editPreviousWord},
    {"restore_after_space", &QuorvelPageConfig::restoreAfterSpace},
    {"default_vietnamese", &QuorvelPageConfig::defaultVietnamese},
    {"english_words", &QuorvelPageConfig::englishWords},
};

// Example: "spell_check": "yes" makes get<bool> throw, so the fallback is returned. The same
// happens for a missing key and for a record that is not an object.
template <typename T>
T valueOr(const nlohmann::json& record, const char* key, T fallback) {
  auto it = record.find(key);
  if (it == record.end()) {
    return fallback;
  }
  try {
    return it->get<T>();
  } catch (const nlohmann::json::exception&) {
    return fallback;
  }
}

// Rows with the same abbreviation collapse to the last one, and the object's keys are sorted, so
// row order never shows in a comparison.
nlohmann::json macroObject(const std::vector<MacroEntry>& entries) {
  nlohmann::json object = nlohmann::json::object();
  for (const auto& entry : entries) {
    // A row left without an abbreviation cannot be typed.
    if (!entry.abbreviation->empty()) {
      object[*entry.abbreviation] = *entry.expansion;
    }
  }
  return object;
}

}  // namespace

std::string configFileUri() { return "file://" + ConfigStore::defaultPath(); }

void loadPage(QuorvelPageConfig& page, const nlohmann::json& record) {
  // An identifier that matches no entry of kTypingMethodIds leaves Telex. Otherwise the enum value
  // is the index of the match, so "vni" gives VNI.
  const auto method = valueOr<std::string>(record, "input_method", "telex");
  page.inputMethod.setValue(TypingMethod::Telex);
  for (size_t i = 0; i < std::size(kTypingMethodIds); ++i) {
    if (method == kTypingMethodIds[i]) {
      page.inputMethod.setValue(static_cast<TypingMethod>(i));
    }
  }
  // Any value but "old" counts as the new style, just as any value but "NFD" counts as NFC below.
  page.toneStyle.setValue(valueOr<std::string>(record, "tone_style", "new") == "old"
                              ? ToneStyleChoice::Old
                              : ToneStyleChoice::New);
  page.unicodeForm.setValue(valueOr<std::string>(record, "unicode_form", "NFC") == "NFD"
                                ? UnicodeFormChoice::NFD
                                : UnicodeFormChoice::NFC);
  for (const auto& [key, option] : kSwitches) {
    (page.*option).setValue(valueOr<bool>(record, key, (page.*option).defaultValue()));
  }
  // Sorted, so that the page lists the same macros in the same order.
  const auto macros = valueOr<std::map<std::string, std::string>>(record, "macros", {});
  // A "macros" value that is not an object of strings throws in get, and gives no rows.
  std::vector<MacroEntry> entries;
  for (const auto& [abbreviation, expansion] : macros) {
    MacroEntry entry;
    entry.abbreviation.setValue(abbreviation);
    entry.expansion.setValue(expansion);
    entries.push_back(std::move(entry));
  }
  page.macros.setValue(std::move(entries));
  // A list holding anything but strings likewise falls back to no excluded applications.
  page.excludedApps.setValue(valueOr<std::vector<std::string>>(record, "excluded_apps", {}));
}

// Only keys whose values differ appear, so an unchanged page gives an empty object.
nlohmann::json pagePatch(const QuorvelPageConfig& before, const QuorvelPageConfig& after) {
  nlohmann::json patch = nlohmann::json::object();
  if (*before.inputMethod != *after.inputMethod) {
    // The enum value indexes kTypingMethodIds, which relies on both keeping the same order.
    patch["input_method"] = kTypingMethodIds[static_cast<size_t>(*after.inputMethod)];
  }
  if (*before.toneStyle != *after.toneStyle) {
    patch["tone_style"] = *after.toneStyle == ToneStyleChoice::Old ? "old" : "new";
  }
  if (*before.unicodeForm != *after.unicodeForm) {
    patch["unicode_form"] = *after.unicodeForm == UnicodeFormChoice::NFD ? "NFD" : "NFC";
  }
  // Each switch is compared through its member pointer and written under its key from kSwitches.
  for (const auto& [key, option] : kSwitches) {
    if (*(before.*option) != *(after.*option)) {
      patch[key] = *(after.*option);
    }
  }
  // Compared as objects, so reordering rows or adding one without an abbreviation makes no patch.
  // When the macros differ, the whole object is sent.
  if (macroObject(*before.macros) != macroObject(*after.macros)) {
    patch["macros"] = macroObject(*after.macros);
  }
  if (*before.excludedApps != *after.excludedApps) {
    patch["excluded_apps"] = *after.excludedApps;
  }
  return patch;
}

}  // namespace fcitx
