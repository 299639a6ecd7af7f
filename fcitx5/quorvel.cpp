/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#include "quorvel.h"

#include <fcitx-utils/i18n.h>
#include <fcitx-utils/log.h>
#include <fcitx/inputcontext.h>
#include <fcitx/inputcontextmanager.h>
#include <fcitx/statusarea.h>
#include <fcitx/userinterfacemanager.h>

#include "config_store.h"
#include "settings.h"
#include "status_menu.h"

namespace fcitx {

// Each input context gets its own QuorvelState from factory_, and all of them share configStore_.
// The store loads its files when it is built, before the factory makes any state.
QuorvelEngine::QuorvelEngine(Instance* instance)
    : instance_(instance),
      configStore_(std::make_shared<ConfigStore>(std::string())),
      factory_([this](InputContext& ic) {
        return new QuorvelState(instance_->eventLoop(), &ic, configStore_, instance_);
      }),
      toggleAction_(std::make_unique<SimpleAction>()),
      settings_(std::make_unique<QuorvelSettings>(configStore_)) {
  registerDomain(FCITX_GETTEXT_DOMAIN, FCITX_INSTALL_LOCALEDIR);
  if (!instance_->inputContextManager().registerProperty("quorvel-state", &factory_)) {
    FCITX_ERROR() << "quorvel: cannot register input context state";
  }
  toggleAction_->setIcon("quorvel");
  toggleAction_->setShortText("Việt");
  toggleAction_->setLongText("Quorvel: bật/tắt tiếng Việt");
  // connect looks the signal up by name and gives an empty connection
  // when the action has none.
  toggleConnection_ = toggleAction_->connect<SimpleAction::Activated>(
      [this](InputContext* ic) { onToggleAction(ic); });
  // Trays and panels show only actions they can find by name.
  auto& ui = instance_->userInterfaceManager();
  if (!ui.registerAction("quorvel-toggle", toggleAction_.get())) {
    FCITX_WARN() << "quorvel: cannot register status action name=quorvel-toggle";
  }
  menu_ = std::make_unique<QuorvelStatusMenu>(ui, *settings_);
  // Taken after the menu is built, so updateStatusAction refreshes the menu only on a later
  // change.
  menuGeneration_ = configStore_->generation();
}

QuorvelEngine::~QuorvelEngine() {
  // The menu goes first. The action is unregistered before it is destroyed, so the manager no
  // longer refers to it.
  menu_.reset();
  instance_->userInterfaceManager().unregisterAction(toggleAction_.get());
  toggleConnection_.disconnect();
  toggleAction_.reset();
}

// Null for a null context or a failed registration, and every caller then returns without acting.
QuorvelState* QuorvelEngine::stateFor(InputContext* ic) {
  // An unregistered factory has no slot in the context.
  if (!ic || !factory_.registered()) {
    return nullptr;
  }
  return ic->propertyFor(&factory_);
}

void QuorvelEngine::keyEvent(const InputMethodEntry&, KeyEvent& event) {
  auto* ic = event.inputContext();
  auto* state = stateFor(ic);
  if (!state) {
    return;
  }
  state->keyEvent(event);
  // A key can switch Vietnamese on or off, so the label is checked after each key.
  updateStatusAction(ic, state);
}

void QuorvelEngine::activate(const InputMethodEntry&, InputContextEvent& event) {
  auto* ic = event.inputContext();
  auto* state = stateFor(ic);
  if (!state) {
    return;
  }
  state->activate(ic->program());
  ic->statusArea().addAction(StatusGroup::InputMethod, toggleAction_.get());
  // deactivate removes this same set of actions.
  for (auto* action : menu_->actions()) {
    ic->statusArea().addAction(StatusGroup::InputMethod, action);
  }
  updateStatusAction(ic, state);
}

void QuorvelEngine::deactivate(const InputMethodEntry&, InputContextEvent& event) {
  auto* ic = event.inputContext();
  auto* state = stateFor(ic);
  if (!state) {
    return;
  }
  ic->statusArea().removeAction(toggleAction_.get());
  for (auto* action : menu_->actions()) {
    ic->statusArea().removeAction(action);
  }
  state->deactivate(event);
}

void QuorvelEngine::reset(const InputMethodEntry&, InputContextEvent& event) {
  auto* ic = event.inputContext();
  auto* state = stateFor(ic);
  if (!state) {
    return;
  }
  state->reset();
  updateStatusAction(ic, state);
}

void QuorvelEngine::onToggleAction(InputContext* ic) {
  auto* state = stateFor(ic);
  // The toggle is ignored while the state reports output still on its way.
  if (!state || state->outputPending()) {
    return;
  }
  state->toggleVietnamese();
  updateStatusAction(ic, state);
}

void QuorvelEngine::updateStatusAction(InputContext* ic, QuorvelState* state) {
  // A hand edit or a change from the page shows in the menu too.
  if (configStore_->generation() != menuGeneration_) {
    menuGeneration_ = configStore_->generation();
    menu_->update(ic);
  }
  const bool enabled = state->enabled();
  const std::string label = enabled ? "Việt" : "Anh";
  // Example: enabled shows "Việt" checked, and disabled shows "Anh" unchecked. An update is sent
  // only when this context shows something else.
  if (toggleAction_->shortText(ic) == label && toggleAction_->isChecked(ic) == enabled) {
    return;
  }
  toggleAction_->setShortText(label);
  toggleAction_->setChecked(enabled);
  toggleAction_->update(ic);
}

const Configuration* QuorvelEngine::getConfig() const {
  // page_ is refilled on every call, so the page shows edits made to the file meanwhile.
  loadPage(page_, settings_->current());
  return &page_;
}

void QuorvelEngine::setConfig(const RawConfig& config) {
  QuorvelPageConfig before;
  loadPage(before, settings_->current());
  // after starts as a copy of before, so the patch holds only what the page changed. For example,
  // clearing spell checking alone gives {"spell_check": false}.
  QuorvelPageConfig after = before;
  after.load(config, true);
  const auto patch = pagePatch(before, after);
  // An unchanged page leads to no change call.
  if (!patch.empty()) {
    settings_->change(patch);
  }
}

void QuorvelEngine::reloadConfig() {
  // Forced, so the file is read again even when its last-write time is unchanged, unless text kept
  // in memory still matches that time.
  configStore_->refresh(true);
  settings_->current();
}

AddonInstance* QuorvelFactory::create(AddonManager* manager) {
  return new QuorvelEngine(manager->instance());
}

}  // namespace fcitx

FCITX_ADDON_FACTORY(fcitx::QuorvelFactory);
