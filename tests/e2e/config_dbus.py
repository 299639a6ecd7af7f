#!/usr/bin/python3
"""The configuration page through the real Fcitx5 daemon's D-Bus controller.

Checks that GetConfig lists every option of the page, both for the addon and
for the input method, and that SetConfig changes the typing method of the
next word typed in a real GTK window and the configuration file, keeping the
file's application profiles.

Usage: config_dbus.py BUILD_DIR
"""
import json
import os
import signal
import sys
import time
import traceback

from desktop import private_desktop, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_OPTIONS = [
    "InputMethod", "ToneStyle", "SpellCheck", "WAsU", "BracketKeys", "QuickTelex",
    "AllowCodaK", "MacroEnabled", "MacroDigits", "MacroUndo", "MacroInOffMode", "Macros",
    "AutoCapitalize", "SmartCaps", "EditPreviousWord", "RestoreAfterSpace", "EnglishWords",
    "UnicodeForm", "DefaultVietnamese", "ExcludedApps",
]
PROFILES = {"myapp": {"wait_ack": True}}


def words_diff(expected, actual):
    e, a = expected.split(" "), actual.split(" ")
    lines = []
    for i in range(max(len(e), len(a))):
        ew = e[i] if i < len(e) else "(none)"
        aw = a[i] if i < len(a) else "(none)"
        if ew != aw:
            context = " ".join(e[max(0, i - 2):i])
            lines.append(f"  word {i}: expected {ew!r}, got {aw!r} after {context!r}")
    return "\n".join(lines)


def check(desktop):
    from gi.repository import Gio, GLib

    controller = desktop.controller()

    def option_names(uri):
        _, description = controller.call_sync(
            "GetConfig", GLib.Variant("(s)", (uri,)), Gio.DBusCallFlags.NONE, 10000,
            None).unpack()
        # The page's own type comes first in the description.
        return [option[0] for option in description[0][1]]

    for uri in ("fcitx://config/addon/quorvel", "fcitx://config/inputmethod/quorvel"):
        names = option_names(uri)
        missing = [name for name in PAGE_OPTIONS if name not in names]
        if missing:
            raise AssertionError(f"{uri} lacks {missing}; it lists {names}")

    text_file = os.path.join(desktop.root, "text.txt")
    window = desktop.procs.start("gtk3", [sys.executable, os.path.join(HERE, "apps", "gtk_text.py"),
                                          text_file], desktop.env)
    wid = desktop.window_id("qv-gtk")

    def read_text():
        if os.path.exists(text_file):
            os.remove(text_file)
        window.send_signal(signal.SIGUSR1)
        wait_for("the window's text", lambda: os.path.exists(text_file), 10)
        with open(text_file, encoding="utf-8") as f:
            return f.read()

    def type_keys(keys):
        desktop.run(["xdotool", "type", "--delay", "40", keys], check=True)
        time.sleep(0.5)

    # A probe word shows that the input method types into the window.
    def probe():
        desktop.run(["xdotool", "windowfocus", "--sync", wid])
        time.sleep(0.3)
        type_keys("dd ")
        return "đ " in read_text()

    wait_for("Quorvel to type into the window", probe, 30)
    type_keys("vieetj ")
    page = GLib.Variant("a{sv}", {"InputMethod": GLib.Variant("s", "VNI")})
    controller.call_sync("SetConfig",
                         GLib.Variant("(sv)", ("fcitx://config/addon/quorvel", page)),
                         Gio.DBusCallFlags.NONE, 10000, None)
    type_keys("vie65t nam ")
    text = read_text()
    expected = "việt việt nam "
    actual = text[text.rfind("đ ") + 2:]
    if actual != expected:
        raise AssertionError("the window's text differs:\n" + words_diff(expected, actual)
                             + f"\n  whole text: {text!r}")
    with open(desktop.config_path(), encoding="utf-8") as f:
        written = json.load(f)
    if written.get("input_method") != "vni" or written.get("app_profiles") != PROFILES:
        raise AssertionError(f"the file holds {written}")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    config = {"input_method": "telex", "app_profiles": PROFILES}
    ok = False
    try:
        with private_desktop(build, config) as desktop:
            try:
                check(desktop)
                ok = True
            except Exception:  # noqa: BLE001
                traceback.print_exc()
                print("---- fcitx5.log ----\n" + desktop.log_text()[-6000:], file=sys.stderr)
    except Exception:  # noqa: BLE001
        traceback.print_exc()
    print(f"config_dbus: {1 if ok else 0} passed, {0 if ok else 1} failed")
    return 0 if ok else 1


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
