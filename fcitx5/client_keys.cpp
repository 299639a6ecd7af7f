/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#include "client_keys.h"

#include <fcitx-utils/stringutils.h>
#include <fcitx/addonmanager.h>
#include <fcitx/focusgroup.h>
#include <xcb_public.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <string>
#include <string_view>

namespace fcitx {

KeySym clientKeySym(Instance* instance, InputContext& ic, const Key& key) {
  constexpr std::string_view kX11 = "x11:";
  if (key.code() == 0 || std::string_view(ic.frontend()) != "xim" || !ic.focusGroup() ||
      !stringutils::startsWith(ic.focusGroup()->display(), kX11)) {
    return key.sym();
  }
  auto* xcb = instance ? instance->addonManager().addon("xcb") : nullptr;
  xkb_state* server =
      xcb ? xcb->call<IXCBModule::xkbState>(ic.focusGroup()->display().substr(kX11.size()))
          : nullptr;
  if (!server) {
    return key.sym();
  }
  const std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(
      xkb_state_new(xkb_state_get_keymap(server)), xkb_state_unref);
  if (!state) {
    return key.sym();
  }
  // The X core state: Shift, Lock, Control and Mod1 to Mod5 in its low
  // byte, the group in bits 13 and 14; an X keymap keeps the modifiers in
  // that order.
  const auto bits = static_cast<uint32_t>(key.states());
  xkb_state_update_mask(state.get(), bits & 0xff, 0, 0, 0, 0, (bits >> 13) & 3);
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(state.get(), key.code());
  return sym == XKB_KEY_NoSymbol ? key.sym() : static_cast<KeySym>(sym);
}

}  // namespace fcitx
