#!/usr/bin/python3
"""The configuration page through the real Fcitx5 daemon's D-Bus controller.

Starts a private X server, session bus and fcitx5 with the addon installed
from a build tree, types into a real GTK window, and checks that GetConfig
lists every option of the page and that SetConfig changes the typing method
of the next word typed in the window and the configuration file.

Usage: config_dbus.py BUILD_DIR
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_OPTIONS = [
    "InputMethod", "ToneStyle", "SpellCheck", "WAsU", "BracketKeys", "QuickTelex",
    "AllowCodaK", "MacroEnabled", "MacroDigits", "MacroUndo", "MacroInOffMode", "Macros",
    "AutoCapitalize", "SmartCaps", "EditPreviousWord", "RestoreAfterSpace", "UnicodeForm",
    "DefaultVietnamese", "ExcludedApps",
]

procs = []


def stop_all():
    for p in reversed(procs):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
    procs.clear()


def start(cmd, env, log):
    p = subprocess.Popen(cmd, env=env, stdout=log, stderr=subprocess.STDOUT,
                         stdin=subprocess.DEVNULL)
    procs.append(p)
    return p


def wait_for(what, check, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    raise RuntimeError("timed out waiting for " + what)


def free_display():
    for n in range(90, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    raise RuntimeError("no free X display")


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


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    work = tempfile.mkdtemp(prefix="quorvel-e2e-config-")
    log = open(os.path.join(work, "log.txt"), "w")
    ok = False
    try:
        stage = os.path.join(work, "stage")
        subprocess.run(["cmake", "--install", build, "--component", "fcitx5"], check=True,
                       env=dict(os.environ, DESTDIR=stage), stdout=log, stderr=subprocess.STDOUT)
        addon_dirs = [os.path.dirname(p) for p in
                      subprocess.run(["find", stage, "-name", "libquorvel.so"], check=True,
                                     capture_output=True, text=True).stdout.split()]
        data_dirs = [os.path.dirname(os.path.dirname(os.path.dirname(p))) for p in
                     subprocess.run(["find", stage, "-path", "*fcitx5/addon/quorvel.conf"],
                                    check=True, capture_output=True, text=True).stdout.split()]
        system_addons = os.path.dirname(
            subprocess.run(["find", "/usr/lib", "-name", "libclassicui.so"], capture_output=True,
                           text=True).stdout.split()[0])

        home = os.path.join(work, "home")
        config = os.path.join(home, ".config")
        os.makedirs(os.path.join(config, "fcitx5"))
        with open(os.path.join(config, "fcitx5", "profile"), "w") as f:
            f.write("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=quorvel\n\n"
                    "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                    "[Groups/0/Items/1]\nName=quorvel\nLayout=\n\n"
                    "[GroupOrder]\n0=Default\n")
        with open(os.path.join(config, "fcitx5", "config"), "w") as f:
            f.write("[Hotkey/AltTriggerKeys]\n\n[Behavior]\nActiveByDefault=True\n")
        quorvel_config = os.path.join(config, "quorvel", "config.json")
        os.makedirs(os.path.dirname(quorvel_config))
        with open(quorvel_config, "w") as f:
            f.write('{"input_method": "telex", "app_profiles": {"myapp": {"wait_ack": true}}}\n')

        display = free_display()
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QUORVEL_", "DBUS_", "XDG_", "GTK_", "QT_"))}
        env.update(HOME=home, XDG_CONFIG_HOME=config, DISPLAY=f":{display}",
                   XDG_DATA_DIRS=":".join(data_dirs + ["/usr/local/share", "/usr/share"]),
                   FCITX_ADDON_DIRS=":".join(addon_dirs + [system_addons]),
                   GTK_IM_MODULE="fcitx", QT_IM_MODULE="fcitx", XMODIFIERS="@im=fcitx",
                   LANG="C.UTF-8", NO_AT_BRIDGE="1")
        start(["Xvfb", f":{display}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"], env, log)
        wait_for("the X server", lambda: os.path.exists(f"/tmp/.X11-unix/X{display}"))
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], env=env, capture_output=True, text=True,
                             check=True).stdout.split()
        env["DBUS_SESSION_BUS_ADDRESS"] = bus[0]
        bus_pid = int(bus[1])
        try:
            fcitx_log_path = os.path.join(work, "fcitx5.log")
            fcitx_log = open(fcitx_log_path, "w")
            start(["fcitx5", "--disable=wayland,waylandim", "--verbose=default=5"], env, fcitx_log)
            wait_for("fcitx5 to list its input methods",
                     lambda: "Found" in open(fcitx_log_path).read()
                     and "quorvel" in open(fcitx_log_path).read(), 60)
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = env["DBUS_SESSION_BUS_ADDRESS"]
            from gi.repository import Gio, GLib

            controller = Gio.DBusProxy.new_for_bus_sync(
                Gio.BusType.SESSION, Gio.DBusProxyFlags.DO_NOT_AUTO_START, None,
                "org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1", None)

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

            text_file = os.path.join(work, "text.txt")
            window = start([sys.executable, os.path.join(HERE, "text_window.py"), text_file,
                            "quorvel-e2e-config"], env, log)

            def window_id():
                r = subprocess.run(["xdotool", "search", "--name", "quorvel-e2e-config"], env=env,
                                   capture_output=True, text=True)
                return r.stdout.split()[0] if r.returncode == 0 and r.stdout.split() else None

            wid = wait_for("the window", window_id)

            def read_text():
                if os.path.exists(text_file):
                    os.remove(text_file)
                window.send_signal(signal.SIGUSR1)
                wait_for("the window's text", lambda: os.path.exists(text_file), 10)
                return open(text_file, encoding="utf-8").read()

            def type_keys(keys):
                subprocess.run(["xdotool", "type", "--delay", "40", keys], env=env, check=True)
                time.sleep(0.5)

            # A probe word shows that the input method types into the window.
            def probe():
                subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=env)
                time.sleep(0.3)
                type_keys("dd ")
                return "đ " in read_text()

            wait_for("Quorvel to type into the window", probe, 30)
            type_keys("vieetj ")
            controller.call_sync(
                "SetConfig",
                GLib.Variant("(sv)", ("fcitx://config/addon/quorvel",
                                      GLib.Variant("a{sv}", {"InputMethod": GLib.Variant("s",
                                                                                        "VNI")}))),
                Gio.DBusCallFlags.NONE, 10000, None)
            type_keys("vie65t nam ")
            text = read_text()
            start_at = text.rfind("đ ") + 2
            expected = "việt việt nam "
            actual = text[start_at:]
            if actual != expected:
                raise AssertionError("the window's text differs:\n" + words_diff(expected, actual)
                                     + f"\n  whole text: {text!r}")
            written = json.load(open(quorvel_config, encoding="utf-8"))
            if written.get("input_method") != "vni" or written.get("app_profiles") != {
                    "myapp": {"wait_ack": True}}:
                raise AssertionError(f"the file holds {written}")
            ok = True
        finally:
            stop_all()
            os.kill(bus_pid, signal.SIGTERM)
    except Exception as error:  # noqa: BLE001
        traceback.print_exc()
        print(f"config_dbus: {error}", file=sys.stderr)
        for name in ("log.txt", "fcitx5.log"):
            path = os.path.join(work, name)
            if os.path.exists(path):
                print(f"---- {name} ----\n" + open(path, errors="replace").read()[-6000:],
                      file=sys.stderr)
    finally:
        stop_all()
        log.close()
        shutil.rmtree(work, ignore_errors=True)
    print(f"config_dbus: {1 if ok else 0} passed, {0 if ok else 1} failed")
    return 0 if ok else 1


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: (stop_all(), sys.exit(1)))
    sys.exit(main())
