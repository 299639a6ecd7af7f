/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#include "status_menu.h"

#include <fcitx-utils/i18n.h>
#include <fcitx-utils/log.h>

#include <iterator>
#include <utility>

#include "quorvel_config.h"
#include "settings.h"

namespace fcitx {

namespace {

// Labels of the typing methods, in the order of the configuration page.
constexpr const char* kMethodLabels[] = {N_("Telex"), N_("Simple Telex"), N_("VNI"), N_("VIQR")};
// Action names registered with the UI manager. Both this array and kMethodLabels are indexed by
// position in kTypingMethodIds, so the three must line up entry for entry.
constexpr const char* kMethodNames[] = {"quorvel-method-telex", "quorvel-method-simple-telex",
                                        "quorvel-method-vni", "quorvel-method-viqr"};

// One checkable option in the Options menu: the registered action name, the untranslated label,
// and the top-level configuration key it reads and writes.
struct Switch {
  const char* name;
  const char* label;
  const char* key;
  // For a key that is no boolean: the value that checks the item and the
  // value that unchecks it.
  const char* on = nullptr;
  const char* off = nullptr;
};

// Boolean keys show checked when their value is true. tone_style shows checked when it is "old",
// and choosing the item writes "old" or "new".
constexpr Switch kSwitches[] = {
    {"quorvel-spell-check", N_("Spell check"), "spell_check"},
    {"quorvel-old-tone-style", N_("Old tone style (hòa, thủy)"), "tone_style", "old", "new"},
    {"quorvel-macros", N_("Macros"), "macro_enabled"},
    {"quorvel-auto-capitalize", N_("Auto-capitalisation"), "auto_capitalize"},
    {"quorvel-edit-previous-word", N_("Edit previous word"), "edit_previous_word"},
    {"quorvel-english-words", N_("English words"), "english_words"},
};

}  // namespace

QuorvelStatusMenu::Item::Item(std::function<std::string()> text, std::string icon,
                              std::function<bool()> checked, std::function<void()> choose)
    : text_(std::move(text)),
      icon_(std::move(icon)),
      checked_(std::move(checked)),
      choose_(std::move(choose)) {
  // The two menu heads pass nullptr for checked, so they are not checkable, and isChecked reports
  // false for them.
  setCheckable(static_cast<bool>(checked_));
}

void QuorvelStatusMenu::Item::activate(InputContext* ic) {
  // The menu heads have no choose function, so activating one changes nothing and redraws nothing.
  if (!choose_) {
    return;
  }
  choose_();
  // Redraws every item of the owning menu for ic, so the check marks and the method head's label
  // show the record just written.
  if (owner) {
    owner->update(ic);
  }
}

QuorvelStatusMenu::QuorvelStatusMenu(UserInterfaceManager& ui, QuorvelSettings& settings)
    : ui_(ui), settings_(settings) {
  // Reads the record in force on every call and falls back to "telex" when input_method is missing
  // or is not a string.
  auto currentMethod = [this]() -> std::string {
    const auto& record = settings_.current();
    const auto it = record.find("input_method");
    return it != record.end() && it->is_string() ? it->get<std::string>() : "telex";
  };
  // The head's text is the translated label of the current method. An id not found in
  // kTypingMethodIds is shown as it stands.
  methodAction_ =
      &add("quorvel-input-method", std::make_unique<Item>(
                                       [currentMethod]() -> std::string {
                                         const std::string id = currentMethod();
                                         for (size_t i = 0; i < std::size(kTypingMethodIds); ++i) {
                                           if (id == kTypingMethodIds[i]) {
                                             return _(kMethodLabels[i]);
                                           }
                                         }
                                         return id;
                                       },
                                       "input-keyboard", nullptr, nullptr));
  methodAction_->setMenu(&methodMenu_);
  // Each method item shows checked when its id is the current one. Choosing it patches only
  // input_method, which settings_.change saves to the file or keeps in memory.
  for (size_t i = 0; i < std::size(kTypingMethodIds); ++i) {
    const char* id = kTypingMethodIds[i];
    auto& item = add(kMethodNames[i], std::make_unique<Item>(
                                          [i]() -> std::string { return _(kMethodLabels[i]); }, "",
                                          [currentMethod, id]() { return currentMethod() == id; },
                                          [this, id]() {
                                            settings_.change({{"input_method", id}});
                                          }));
    methodMenu_.addAction(&item);
  }

  optionsAction_ =
      &add("quorvel-options", std::make_unique<Item>([]() -> std::string { return _("Options"); },
                                                     "preferences-system", nullptr, nullptr));
  optionsAction_->setMenu(&optionsMenu_);
  for (const auto& s : kSwitches) {
    // A missing key shows unchecked. A non-boolean value under a boolean switch also reads as
    // unchecked, because it is compared with true.
    auto checked = [this, s]() {
      const auto& record = settings_.current();
      const auto it = record.find(s.key);
      if (it == record.end()) {
        return false;
      }
      return s.on ? *it == s.on : *it == true;
    };
    // Flips the state read afresh from the record. For example, tone_style "new" gives checked()
    // false, so on is true and the patch writes "old".
    auto choose = [this, s, checked]() {
      const bool on = !checked();
      nlohmann::json value = s.on ? nlohmann::json(on ? s.on : s.off) : nlohmann::json(on);
      settings_.change({{s.key, value}});
    };
    auto& item = add(s.name, std::make_unique<Item>([s]() -> std::string { return _(s.label); }, "",
                                                    checked, choose));
    optionsMenu_.addAction(&item);
  }
}

// Unregisters each item registered in add before items_ destroys the items.
QuorvelStatusMenu::~QuorvelStatusMenu() {
  for (auto& item : items_) {
    ui_.unregisterAction(item.get());
  }
}

// Sets the owner so that activate can redraw. A failed registration is only logged: the item is
// still kept and returned so that a menu can hold it. The returned reference stays valid as items_
// grows, because the vector moves only the unique_ptrs.
QuorvelStatusMenu::Item& QuorvelStatusMenu::add(const std::string& name,
                                                std::unique_ptr<Item> item) {
  item->owner = this;
  if (!ui_.registerAction(name, item.get())) {
    FCITX_WARN() << "quorvel: cannot register status action name=" << name;
  }
  items_.push_back(std::move(item));
  return *items_.back();
}

// The method menu goes first, then the options menu.
std::vector<Action*> QuorvelStatusMenu::actions() const { return {methodAction_, optionsAction_}; }

void QuorvelStatusMenu::update(InputContext* ic) {
  for (auto& item : items_) {
    item->update(ic);
  }
}

}  // namespace fcitx
