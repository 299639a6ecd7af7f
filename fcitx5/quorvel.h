/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#ifndef QUORVEL_FCITX5_QUORVEL_H
#define QUORVEL_FCITX5_QUORVEL_H

#include <fcitx-utils/signals.h>
#include <fcitx/action.h>
#include <fcitx/addonfactory.h>
#include <fcitx/addonmanager.h>
#include <fcitx/inputcontextproperty.h>
#include <fcitx/inputmethodengine.h>
#include <fcitx/instance.h>

#include <memory>

#include "quorvel_config.h"
#include "quorvel_state.h"

namespace fcitx {

class ConfigStore;
class QuorvelSettings;
class QuorvelStatusMenu;

// Routes key and focus events to the state of their input context, and keeps the status area's
// toggle and menu current.
class QuorvelEngine : public InputMethodEngineV2 {
 public:
  explicit QuorvelEngine(Instance* instance);
  ~QuorvelEngine() override;

  void keyEvent(const InputMethodEntry& entry, KeyEvent& event) override;
  void activate(const InputMethodEntry& entry, InputContextEvent& event) override;
  void deactivate(const InputMethodEntry& entry, InputContextEvent& event) override;
  void reset(const InputMethodEntry& entry, InputContextEvent& event) override;

  const Configuration* getConfig() const override;
  void setConfig(const RawConfig& config) override;
  void reloadConfig() override;

 private:
  QuorvelState* stateFor(InputContext* ic);
  void updateStatusAction(InputContext* ic, QuorvelState* state);
  void onToggleAction(InputContext* ic);

  Instance* instance_;
  std::shared_ptr<ConfigStore> configStore_;
  // Makes one QuorvelState per input context under the name "quorvel-state", and stateFor reads it
  // back.
  LambdaInputContextPropertyFactory<QuorvelState> factory_;
  std::unique_ptr<SimpleAction> toggleAction_;
  // Connected to toggleAction_'s Activated signal, and disconnected in the destructor before the
  // action is destroyed.
  ScopedConnection toggleConnection_;
  std::unique_ptr<QuorvelSettings> settings_;
  std::unique_ptr<QuorvelStatusMenu> menu_;
  // The store generation the menu last showed. A different value makes updateStatusAction refresh
  // the menu.
  uint64_t menuGeneration_ = 0;
  // Filled from the configuration in force each time it is asked for.
  mutable QuorvelPageConfig page_;
};

// Builds one QuorvelEngine for the instance of the addon manager it is given.
class QuorvelFactory : public AddonFactory {
 public:
  AddonInstance* create(AddonManager* manager) override;
};

}  // namespace fcitx

#endif
