"""A private desktop for tests and screenshots: Xvfb, a session bus and the
real fcitx5 daemon with the Quorvel addon installed from a build tree."""
import os
import shutil
import signal
import subprocess
import tempfile
import time


def wait_for(what, check, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    raise RuntimeError("timed out waiting for " + what)


def _free_display():
    for n in range(90, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    raise RuntimeError("no free X display")


def _find(root, *args):
    return subprocess.run(["find", root, *args], check=True, capture_output=True,
                          text=True).stdout.split()


class FcitxSession:
    """Use as a context manager; everything started is stopped on exit."""

    def __init__(self, build_dir, quorvel_config, fcitx_config="", lang="C.UTF-8"):
        self.build_dir = os.path.abspath(build_dir)
        self.quorvel_config_text = quorvel_config
        self.fcitx_config = fcitx_config
        self.lang = lang
        self.procs = []
        self.bus_pid = None

    def __enter__(self):
        self.work = tempfile.mkdtemp(prefix="qvl-config-page-")
        self.log = open(os.path.join(self.work, "log.txt"), "w")
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        stage = os.path.join(self.work, "stage")
        subprocess.run(["cmake", "--install", self.build_dir, "--component", "fcitx5"],
                       check=True, env=dict(os.environ, DESTDIR=stage), stdout=self.log,
                       stderr=subprocess.STDOUT)
        addon_dirs = [os.path.dirname(p) for p in _find(stage, "-name", "libquorvel.so")]
        share = [os.path.dirname(os.path.dirname(os.path.dirname(p)))
                 for p in _find(stage, "-path", "*fcitx5/addon/quorvel.conf")]
        system_addons = os.path.dirname(_find("/usr/lib", "-name", "libclassicui.so")[0])

        home = os.path.join(self.work, "home")
        config = os.path.join(home, ".config")
        os.makedirs(os.path.join(config, "fcitx5"))
        with open(os.path.join(config, "fcitx5", "profile"), "w") as f:
            f.write("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=quorvel\n\n"
                    "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                    "[Groups/0/Items/1]\nName=quorvel\nLayout=\n\n"
                    "[GroupOrder]\n0=Default\n")
        with open(os.path.join(config, "fcitx5", "config"), "w") as f:
            # A lone Shift must not switch the input method while keys are synthetic.
            f.write("[Hotkey/AltTriggerKeys]\n\n[Behavior]\nActiveByDefault=True\n"
                    + self.fcitx_config)
        self.quorvel_config = os.path.join(config, "quorvel", "config.json")
        os.makedirs(os.path.dirname(self.quorvel_config))
        with open(self.quorvel_config, "w") as f:
            f.write(self.quorvel_config_text)

        display = _free_display()
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QUORVEL_", "DBUS_", "XDG_", "GTK_", "QT_", "LC_"))}
        env.update(HOME=home, XDG_CONFIG_HOME=config, DISPLAY=f":{display}",
                   XDG_DATA_DIRS=":".join(share + ["/usr/local/share", "/usr/share"]),
                   FCITX_ADDON_DIRS=":".join(addon_dirs + [system_addons]),
                   GTK_IM_MODULE="fcitx", QT_IM_MODULE="fcitx", XMODIFIERS="@im=fcitx",
                   LANG=self.lang, NO_AT_BRIDGE="1")
        self.env = env
        self.start(["Xvfb", f":{display}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"])
        wait_for("the X server", lambda: os.path.exists(f"/tmp/.X11-unix/X{display}"))
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], env=env, capture_output=True, text=True,
                             check=True).stdout.split()
        env["DBUS_SESSION_BUS_ADDRESS"] = bus[0]
        self.bus_pid = int(bus[1])
        self.fcitx_log = os.path.join(self.work, "fcitx5.log")
        self.start(["fcitx5", "--disable=wayland,waylandim", "--verbose=default=5"],
                   open(self.fcitx_log, "w"))
        # Asking anything before the input methods are listed can reset the group.
        wait_for("fcitx5 to list its input methods",
                 lambda: "Found" in self.read_log() and "Loaded addon quorvel" in self.read_log(),
                 60)

    def read_log(self):
        with open(self.fcitx_log, errors="replace") as f:
            return f.read()

    def start(self, cmd, log=None):
        p = subprocess.Popen(cmd, env=self.env, stdout=log or self.log, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def run(self, cmd, **kwargs):
        return subprocess.run(cmd, env=self.env, **kwargs)

    def controller(self):
        from gi.repository import Gio

        connection = Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        return Gio.DBusProxy.new_sync(connection, Gio.DBusProxyFlags.DO_NOT_AUTO_START, None,
                                      "org.fcitx.Fcitx5", "/controller",
                                      "org.fcitx.Fcitx.Controller1", None)

    def window_id(self, name, timeout=30):
        def search():
            r = self.run(["xdotool", "search", "--name", name], capture_output=True, text=True)
            return r.stdout.split()[0] if r.returncode == 0 and r.stdout.split() else None

        return wait_for("the window " + name, search, timeout)

    def screenshot(self, path, geometry=None):
        cmd = ["import", "-window", "root"]
        if geometry:
            cmd += ["-crop", geometry]
        self.run(cmd + [path], check=True)

    def dump_logs(self):
        out = []
        for name in ("log.txt", "fcitx5.log"):
            path = os.path.join(self.work, name)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    out.append(f"---- {name} ----\n" + f.read()[-6000:])
        return "\n".join(out)

    def __exit__(self, *exc):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self.procs.clear()
        if self.bus_pid:
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            self.bus_pid = None
        self.log.close()
        shutil.rmtree(self.work, ignore_errors=True)
        return False
