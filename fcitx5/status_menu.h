/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#ifndef QUORVEL_FCITX5_STATUS_MENU_H
#define QUORVEL_FCITX5_STATUS_MENU_H

#include <fcitx/action.h>
#include <fcitx/inputcontext.h>
#include <fcitx/menu.h>
#include <fcitx/userinterfacemanager.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fcitx {

class QuorvelSettings;

// The status area's menus of the typing method and of the main switches.
// Every item shows the configuration in force; choosing one changes the
// configuration file.
class QuorvelStatusMenu {
 public:
  QuorvelStatusMenu(UserInterfaceManager& ui, QuorvelSettings& settings);
  ~QuorvelStatusMenu();
  QuorvelStatusMenu(const QuorvelStatusMenu&) = delete;
  QuorvelStatusMenu& operator=(const QuorvelStatusMenu&) = delete;

  // The two menu actions, in the order they go into the status area.
  std::vector<Action*> actions() const;
  // Redraws every item for ic.
  void update(InputContext* ic);

 private:
  // An action whose text, check mark and effect are functions.
  class Item : public Action {
   public:
    Item(std::function<std::string()> text, std::string icon, std::function<bool()> checked,
         std::function<void()> choose);
    std::string shortText(InputContext*) const override { return text_(); }
    std::string icon(InputContext*) const override { return icon_; }
    bool isChecked(InputContext*) const override { return checked_ && checked_(); }
    void activate(InputContext* ic) override;

    QuorvelStatusMenu* owner = nullptr;

   private:
    std::function<std::string()> text_;
    std::string icon_;
    std::function<bool()> checked_;
    std::function<void()> choose_;
  };

  Item& add(const std::string& name, std::unique_ptr<Item> item);

  UserInterfaceManager& ui_;
  QuorvelSettings& settings_;
  Menu methodMenu_;
  Menu optionsMenu_;
  std::vector<std::unique_ptr<Item>> items_;
  Item* methodAction_ = nullptr;
  Item* optionsAction_ = nullptr;
};

}  // namespace fcitx

#endif
