/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#ifndef QUORVEL_FCITX5_QUORVEL_CONFIG_H
#define QUORVEL_FCITX5_QUORVEL_CONFIG_H

#include <fcitx-config/configuration.h>
#include <fcitx-config/enum.h>
#include <fcitx-config/option.h>
#include <fcitx-utils/i18n.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fcitx {

// The names are what fcitx5-configtool shows, translated.
enum class TypingMethod { Telex, SimpleTelex, VNI, VIQR };
// Stored as "new" or "old" in the configuration, and any other value reads as New. pagePatch
// writes it back only when the page changed it.
enum class ToneStyleChoice { New, Old };
// Stored as "NFC" or "NFD", and any other value reads as NFC. The choice reaches the configuration
// only through pagePatch.
enum class UnicodeFormChoice { NFC, NFD };
// Gives each enum value, in order, a translatable name, and defines TypingMethodI18NAnnotation,
// which the inputMethod option below uses. The four names must stay in step with the four values
// and with kTypingMethodIds. A value added here without an identifier there would index past the
// end in pagePatch.
FCITX_CONFIG_ENUM_NAME_WITH_I18N(TypingMethod, N_("Telex"), N_("Simple Telex"), N_("VNI"),
                                 N_("VIQR"));
// The same for the tone style: the first name belongs to New and the second to Old. The example
// words show how each choice places the tone mark.
FCITX_CONFIG_ENUM_NAME_WITH_I18N(ToneStyleChoice, N_("New (hoà, thuỷ)"), N_("Old (hòa, thủy)"));
// The first name belongs to NFC and the second to NFD, matching the enum's order. The result is
// the UnicodeFormChoiceI18NAnnotation used by unicodeForm below.
FCITX_CONFIG_ENUM_NAME_WITH_I18N(UnicodeFormChoice, N_("Precomposed (NFC)"),
                                 N_("Decomposed (NFD)"));

// The configuration's identifiers of the typing methods, in enum order.
inline constexpr const char* kTypingMethodIds[] = {"telex", "simple_telex", "vni", "viqr"};

// One row of the page's macro list. loadPage fills the rows sorted by abbreviation, so the page
// lists them in a fixed order. A row with an empty abbreviation is left out of the patch, and rows
// that share an abbreviation keep only the last expansion.
FCITX_CONFIGURATION(MacroEntry,
                    Option<std::string> abbreviation{this, "Abbreviation", _("Abbreviation")};
                    Option<std::string> expansion{this, "Expansion", _("Expansion")};);

// The configuration file, for the page's link to it.
std::string configFileUri();

// The configuration page: every global key a person sets. Application
// profiles stay in the file.
FCITX_CONFIGURATION(
    QuorvelPageConfig,
    OptionWithAnnotation<TypingMethod, TypingMethodI18NAnnotation> inputMethod{
        this, "InputMethod", _("Typing method"), TypingMethod::Telex};
    OptionWithAnnotation<ToneStyleChoice, ToneStyleChoiceI18NAnnotation> toneStyle{
        this, "ToneStyle", _("Tone placement"), ToneStyleChoice::New};
    Option<bool> spellCheck{this, "SpellCheck",
                            _("Check spelling (a word that cannot be Vietnamese stays as typed)"),
                            true};
    Option<bool> wAsU{this, "WAsU", _("w alone types ư"), false};
    Option<bool> bracketKeys{this, "BracketKeys", _("[ and ] type ơ and ư"), false};
    Option<bool> quickTelex{this, "QuickTelex", _("Quick Telex (cc → ch, gg → gi, nn → ng …)"),
                            false};
    Option<bool> allowCodaK{this, "AllowCodaK", _("Allow k as a final consonant (Đắk)"), false};
    Option<bool> macroEnabled{this, "MacroEnabled", _("Expand macros"), true};
    Option<bool> macroDigits{this, "MacroDigits", _("Macros may contain digits"), false};
    Option<bool> macroUndo{this, "MacroUndo",
                           _("Backspace after an expansion brings the abbreviation back"), true};
    Option<bool> macroInOffMode{this, "MacroInOffMode", _("Expand macros while Vietnamese is off"),
                                false};
    OptionWithAnnotation<std::vector<MacroEntry>, ListDisplayOptionAnnotation> macros{
        this,
        "Macros",
        _("Macros (abbreviation → expansion)"),
        {},
        {},
        {},
        ListDisplayOptionAnnotation("Abbreviation")};
    Option<bool> autoCapitalize{this, "AutoCapitalize",
                                _("Capitalise the first word of a sentence"), false};
    Option<bool> smartCaps{this, "SmartCaps",
                           _("Words that start with two capitals stay as typed (USA)"), false};
    Option<bool> editPreviousWord{this, "EditPreviousWord", _("Edit the word before the cursor"),
                                  true};
    Option<bool> restoreAfterSpace{this, "RestoreAfterSpace",
                                   _("Backspace after a space reopens the word"), true};
    Option<bool> englishWords{this, "EnglishWords",
                              _("English words come back as typed at the end of the word"), false};
    OptionWithAnnotation<UnicodeFormChoice, UnicodeFormChoiceI18NAnnotation> unicodeForm{
        this, "UnicodeForm", _("Unicode form of the text"), UnicodeFormChoice::NFC};
    Option<bool> defaultVietnamese{this, "DefaultVietnamese", _("Vietnamese on by default"), true};
    Option<std::vector<std::string>> excludedApps{this, "ExcludedApps",
                                                  _("Applications where Vietnamese starts off")};
    ExternalOption appProfiles{this, "AppProfiles",
                               _("Application profiles: edit config.json by hand"),
                               configFileUri()};);

// The page showing a configuration record (every key present).
void loadPage(QuorvelPageConfig& page, const nlohmann::json& record);
// The keys whose values differ between two pages, as a configuration patch.
nlohmann::json pagePatch(const QuorvelPageConfig& before, const QuorvelPageConfig& after);

}  // namespace fcitx

#endif
