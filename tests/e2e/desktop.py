"""A private desktop: an X server (Xvfb), a session bus and the real fcitx5
daemon loading the Quorvel addon from a staged install. The real-application
suite, the configuration check over D-Bus and the screenshots all run on it.
"""
import contextlib
import glob
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time


class SetupError(Exception):
    """Something around the typing failed; the case cannot give a verdict."""


def wait_for(what, check, timeout, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(step)
    raise SetupError("timed out waiting for " + what)


class Processes:
    """Every process the suite starts, ended in reverse order by PID."""

    def __init__(self):
        self.procs = []

    def start(self, name, argv, env, log=None, **kw):
        out = open(log, "ab") if log else subprocess.DEVNULL
        proc = subprocess.Popen(argv, env=env, stdout=out, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, start_new_session=True, **kw)
        self.procs.append((name, proc))
        return proc

    def stop(self, proc):
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                proc.wait(timeout=5)
        self.procs = [(n, p) for n, p in self.procs if p is not proc]

    def stop_all(self):
        for _, proc in reversed(list(self.procs)):
            self.stop(proc)


class Desktop:
    """The X server, the session bus and Fcitx5 with one input method
    active (quorvel, or keyboard-us for the plain keyboard's evidence)."""

    def __init__(self, root, stage, procs, input_method, quorvel_config, window_manager=False):
        self.root, self.stage, self.procs = root, stage, procs
        self.input_method = input_method
        self.quorvel_config = quorvel_config
        self.window_manager = window_manager
        self.env = None
        self.fcitx = None
        self.log = os.path.join(root, "fcitx5.log")

    def start(self):
        home = os.path.join(self.root, "home")
        config = os.path.join(home, ".config")
        os.makedirs(os.path.join(config, "fcitx5", "conf"), exist_ok=True)
        os.makedirs(os.path.join(config, "quorvel"), exist_ok=True)
        display = next(n for n in range(91, 400) if not os.path.exists(f"/tmp/.X11-unix/X{n}")
                       and not os.path.exists(f"/tmp/.X{n}-lock"))
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "GTK_", "QT_", "WAYLAND", "QUORVEL_"))}
        libdirs = [os.path.dirname(p) for p in find(self.stage, "libquorvel.so")]
        datadirs = [os.path.dirname(os.path.dirname(os.path.dirname(p)))
                    for p in find(self.stage, "quorvel.conf") if "/addon/" in p]
        if not libdirs or not datadirs:
            raise SystemExit(f"e2e: no staged addon under {self.stage}")
        env.update(HOME=home, XDG_CONFIG_HOME=config, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"),
                   XDG_RUNTIME_DIR=os.path.join(self.root, "run"), DISPLAY=f":{display}",
                   LANG="C.UTF-8", LC_ALL="C.UTF-8", GTK_IM_MODULE="fcitx", QT_IM_MODULE="fcitx",
                   XMODIFIERS="@im=fcitx", NO_AT_BRIDGE="1",
                   FCITX_ADDON_DIRS=":".join(libdirs + system_addon_dirs()),
                   XDG_DATA_DIRS=":".join(datadirs + ["/usr/local/share", "/usr/share"]))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.env = env
        self.procs.start("Xvfb", ["Xvfb", f":{display}", "-screen", "0", "1280x800x24",
                                  "-nolisten", "tcp"], env)
        wait_for("Xvfb", lambda: os.path.exists(f"/tmp/.X11-unix/X{display}"), 20)
        self.procs.start("dbus", ["dbus-daemon", "--session", "--nofork",
                                  "--address=unix:path=" + os.path.join(self.root, "bus.sock")], env)
        wait_for("session bus", lambda: os.path.exists(os.path.join(self.root, "bus.sock")), 20)
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.root, "bus.sock")
        if self.window_manager:
            self.start_window_manager()
        self.write_profile(config)
        self.write_quorvel_config(self.quorvel_config)
        for attempt in range(3):
            try:
                self.start_fcitx()
                return
            except SetupError as e:
                print(f"e2e: fcitx5 start failed ({e}), retrying", flush=True)
                if self.fcitx:
                    self.procs.stop(self.fcitx)
        raise SetupError("fcitx5 did not start")

    def start_window_manager(self):
        """Firefox passes keys to an input method only in a window that a
        window manager activated."""
        for attempt in range(3):
            wm = self.procs.start("openbox", ["openbox", "--sm-disable"], self.env,
                                  log=os.path.join(self.root, "openbox.log"))
            wait_for("the window manager", lambda: wm.poll() is not None or "window id" in
                     subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                    capture_output=True, text=True, timeout=10).stdout, 20, 0.2)
            if wm.poll() is None:
                return
            print("e2e: openbox exited, retrying", flush=True)
            time.sleep(1)
        raise SetupError("openbox did not start")

    def write_profile(self, config):
        im = self.input_method
        with open(os.path.join(config, "fcitx5", "profile"), "w") as f:
            f.write("[Groups/0]\nName=Default\nDefault Layout=us\n"
                    f"DefaultIM={im}\n\n[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n")
            if im != "keyboard-us":
                f.write(f"[Groups/0/Items/1]\nName={im}\nLayout=\n\n")
            f.write("[GroupOrder]\n0=Default\n")
        with open(os.path.join(config, "fcitx5", "config"), "w") as f:
            # A lone left Shift must not switch the input method off.
            f.write("[Hotkey]\nEnumerateWithTriggerKeys=True\n\n[Hotkey/TriggerKeys]\n"
                    "0=Control+space\n\n[Hotkey/AltTriggerKeys]\n\n[Behavior]\n"
                    f"ActiveByDefault={'True' if im != 'keyboard-us' else 'False'}\n"
                    "ShareInputState=No\nShowInputMethodInformation=False\n")

    def write_quorvel_config(self, conf):
        path = self.config_path()
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            json.dump(conf, f, ensure_ascii=False)
        os.replace(path + ".tmp", path)

    def start_fcitx(self):
        if os.path.exists(self.log):
            os.remove(self.log)
        self.fcitx = self.procs.start(
            # Its key trace shows which keys reached it (presses_received).
            "fcitx5", ["fcitx5", "-r",
                       "--disable=wayland,waylandim,kimpanel,notificationitem,clipboard",
                       "--verbose=key_trace=5"],
            self.env, log=self.log)
        wait_for("fcitx5 to find its input methods",
                 lambda: "input method(s)" in self.log_text() or self.fcitx.poll() is not None, 30)
        # Nothing may be asked of it on D-Bus before it has set up its groups.
        last, since = None, time.monotonic()
        while time.monotonic() - since < 1.0:
            text = self.log_text()
            if text != last:
                last, since = text, time.monotonic()
            time.sleep(0.1)
        if self.fcitx.poll() is not None:
            raise SetupError("fcitx5 exited")

    def log_text(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def debug_info(self):
        try:
            out = subprocess.run(
                ["dbus-send", "--session", "--print-reply=literal", "--dest=org.fcitx.Fcitx5",
                 "/controller", "org.fcitx.Fcitx.Controller1.DebugInfo"],
                env=self.env, capture_output=True, text=True, timeout=5)
            return out.stdout
        except subprocess.TimeoutExpired:
            return ""

    def xdotool(self, *args, timeout=30):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=timeout)


    def run(self, argv, **kwargs):
        return subprocess.run(argv, env=self.env, **kwargs)

    def window_id(self, name, timeout=40):
        """The newest window whose name matches."""
        def search():
            try:
                r = self.xdotool("search", "--name", name, timeout=5)
            except subprocess.TimeoutExpired:
                return None
            ids = r.stdout.split()
            return ids[-1] if r.returncode == 0 and ids else None
        return wait_for(f"the window {name}", search, timeout, 0.2)

    def config_path(self):
        return os.path.join(self.env["XDG_CONFIG_HOME"], "quorvel", "config.json")

    def controller(self):
        """Fcitx5's D-Bus controller, through GLib."""
        from gi.repository import Gio

        connection = Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        return Gio.DBusProxy.new_sync(connection, Gio.DBusProxyFlags.DO_NOT_AUTO_START, None,
                                      "org.fcitx.Fcitx5", "/controller",
                                      "org.fcitx.Fcitx.Controller1", None)

    def screenshot(self, path, geometry=None):
        argv = ["import", "-window", "root"]
        if geometry:
            argv += ["-crop", geometry]
        self.run(argv + [path], check=True)


def system_addon_dirs():
    return sorted({os.path.dirname(p) for p in
                   glob.glob("/usr/lib/*/fcitx5/libdbusfrontend.so") +
                   glob.glob("/usr/lib/fcitx5/libdbusfrontend.so")})


def find(root, name):
    return [os.path.join(d, name) for d, _, files in os.walk(root) if name in files]


@contextlib.contextmanager
def private_desktop(build_dir, quorvel_config):
    """A desktop for one check, with the addon of a build tree and Quorvel
    active; everything it started is stopped and its files removed on exit."""
    root = tempfile.mkdtemp(prefix="quorvel-desktop-")
    procs = Processes()
    try:
        stage = os.path.join(root, "stage")
        subprocess.run(["cmake", "--install", os.path.abspath(build_dir), "--component",
                        "fcitx5"], check=True, env=dict(os.environ, DESTDIR=stage),
                       stdout=subprocess.DEVNULL)
        desktop = Desktop(root, stage, procs, "quorvel", quorvel_config)
        desktop.start()
        wait_for("the addon to load", lambda: "Loaded addon quorvel" in desktop.log_text(), 30)
        yield desktop
    finally:
        procs.stop_all()
        shutil.rmtree(root, ignore_errors=True)
