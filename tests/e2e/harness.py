#!/usr/bin/python3
"""Types Vietnamese into real applications through a real Fcitx5.

A private X server (Xvfb), a private session bus and a Fcitx5 that loads the
addon from a staged install; the keys go in through xdotool (XTEST, like a
keyboard) and every application's text is read back and compared, character
for character, with what the typist expects. Setup may retry (Fcitx5 start,
focus); typing never does.
"""
import argparse
import difflib
import io
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
APPS = os.path.join(HERE, "apps")
PY = "/usr/bin/python3"  # Debian's, with python3-gi and python3-pyqt5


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


# Keys for Vietnamese text.

TONE_KEYS = {"telex": {"\u0301": "s", "\u0300": "f", "\u0309": "r", "\u0303": "x", "\u0323": "j"},
             "vni": {"\u0301": "1", "\u0300": "2", "\u0309": "3", "\u0303": "4", "\u0323": "5"}}
SHAPE_KEYS = {"telex": {"\u0302": None, "\u0306": "w", "\u031b": "w"},
              "vni": {"\u0302": "6", "\u0306": "8", "\u031b": "7"}}
WORD = re.compile(r"[^\W\d_]+")


def word_keys(word, method):
    """The keys a typist presses for one word: shapes after their letter,
    the tone at the end."""
    keys, tone = [], ""
    for ch in word:
        if ch in "đĐ":
            keys.append(("d" if ch == "đ" else "D") + ("d" if method == "telex" else "9"))
            continue
        base, *marks = unicodedata.normalize("NFD", ch)
        keys.append(base)
        for mark in marks:
            if mark in TONE_KEYS[method]:
                tone = TONE_KEYS[method][mark]
            else:
                shape = SHAPE_KEYS[method][mark]
                keys.append(base.lower() if shape is None else shape)
    return "".join(keys) + tone


def text_keys(text, method):
    return WORD.sub(lambda m: word_keys(m.group(0), method), text)


# Comparing texts.

TOKEN = re.compile(r"\S+|\n")


def compare(expected, actual, label, out=sys.stdout):
    """Prints every differing word with its context; returns the number of
    expected words that did not come out right."""
    if expected == actual:
        return 0
    exp, act = TOKEN.findall(expected), TOKEN.findall(actual)
    matcher = difflib.SequenceMatcher(None, exp, act, autojunk=False)
    wrong = 0
    shown = 0
    show = lambda toks: " ".join("⏎" if t == "\n" else t for t in toks)  # noqa: E731
    for op, i1, i2, j1, j2 in matcher.get_opcodes():
        if op == "equal":
            continue
        wrong += max(i2 - i1, j2 - j1, 1)
        if shown < 40:
            shown += 1
            print(f"  {label}: expected …{show(exp[max(0, i1 - 4):i1])} [{show(exp[i1:i2])}] "
                  f"{show(exp[i2:i2 + 3])}…", file=out)
            print(f"  {' ' * len(label)}       got …{show(act[max(0, j1 - 4):j1])} "
                  f"[{show(act[j1:j2])}] {show(act[j2:j2 + 3])}…", file=out)
    if wrong == 0:
        # Same words, different spacing.
        pos = next(i for i, (a, b) in enumerate(zip(expected + "\0", actual + "\1")) if a != b)
        print(f"  {label}: spacing differs at {pos}: expected {expected[pos - 20:pos + 20]!r} "
              f"got {actual[pos - 20:pos + 20]!r}", file=out)
        wrong = 1
    return wrong


# The desktop: X server, session bus, Fcitx5.

class Desktop:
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
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "GTK_",
                                                                          "QT_", "WAYLAND"))}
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
        path = os.path.join(self.env["XDG_CONFIG_HOME"], "quorvel", "config.json")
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


def system_addon_dirs():
    import glob
    return sorted({os.path.dirname(p) for p in
                   glob.glob("/usr/lib/*/fcitx5/libdbusfrontend.so") +
                   glob.glob("/usr/lib/fcitx5/libdbusfrontend.so")})


def find(root, name):
    return [os.path.join(d, name) for d, _, files in os.walk(root) if name in files]


# Target windows.

class App:
    title = None
    # Text reaches the place it is read from only when Enter ends its line.
    line_buffered = False
    # A field of one line (a URL bar): Enter would leave it.
    single_line = False
    window_manager = False
    # A word can be reopened after it was typed: not where the application's
    # built-in limits forbid it, whatever the suite's profiles ask.
    reopens = True
    # Reading or clearing the text types keys (a URL bar copied to the
    # clipboard).
    reads_by_keys = False
    # Each key rate runs in a new instance of the application.
    group_per_rate = False
    # The output modes in which a click inside a word keeps the word where it
    # was shown (see DEVELOPERS.md): the click cases run in those.
    click_modes = ()

    def __init__(self, desktop, workdir):
        self.desktop, self.workdir = desktop, workdir
        self.proc = None
        self.wid = None
        self.out = os.path.join(workdir, f"{self.name}.txt")

    def window(self):
        def search():
            try:
                r = self.desktop.xdotool("search", "--name", self.title, timeout=5)
            except subprocess.TimeoutExpired:
                return None
            ids = r.stdout.split()
            return ids[-1] if r.returncode == 0 and ids else None
        return wait_for(f"the {self.name} window", search, 40, 0.2)

    def focus(self):
        """X focus on the window and a focused input context in Fcitx5."""
        for _ in range(20):
            self.desktop.xdotool("windowactivate" if self.window_manager else "windowfocus",
                                 "--sync", self.wid, timeout=10)
            self.after_focus()
            try:
                wait_for("a focused input context", self.focused, 1.5, 0.1)
                return
            except SetupError:
                # Without a window manager a window may take the focus
                # before its input context exists: move it away and back.
                self.desktop.xdotool("windowfocus", "--sync", self.desktop_root(), timeout=10)
                time.sleep(0.2)
        raise SetupError(f"{self.name}: no focused input context\n" + self.desktop.debug_info())

    def click_start(self):
        """A mouse click at the start of the text, which fills the window."""
        self.desktop.xdotool("mousemove", "--window", self.wid, "3", "3", "click", "1")

    def desktop_root(self):
        out = subprocess.run(["xwininfo", "-root"], env=self.desktop.env, capture_output=True,
                             text=True, timeout=10).stdout
        return re.search(r"Window id: (0x[0-9a-f]+)", out).group(1)

    def after_focus(self):
        pass

    def focused(self):
        info = self.desktop.debug_info()
        for line in info.splitlines():
            if "focus:1" in line.replace(" ", "") or "focus=1" in line:
                return True
        return False

    def stop(self):
        if self.proc:
            self.desktop.procs.stop(self.proc)
            self.proc = None


class SignalApp(App):
    """A Python window that writes its text on SIGUSR1 and clears on SIGUSR2."""
    args = ()
    click_modes = ("replace",)

    def start(self):
        env = dict(self.desktop.env)
        env.update(self.extra_env)
        self.proc = self.desktop.procs.start(self.name, [PY, os.path.join(APPS, self.script),
                                                         self.out, *self.args], env,
                                             log=os.path.join(self.workdir, f"{self.name}.log"))
        self.wid = self.window()
        self.focus()

    def read(self):
        if os.path.exists(self.out):
            os.remove(self.out)
        self.proc.send_signal(signal.SIGUSR1)
        wait_for(f"{self.name} to write its text", lambda: os.path.exists(self.out), 10)
        with open(self.out, encoding="utf-8") as f:
            return f.read()

    def clear(self):
        self.proc.send_signal(signal.SIGUSR2)
        wait_for(f"{self.name} to clear", lambda: self.read() == "", 10, 0.1)


class GtkApp(SignalApp):
    name, title, script, extra_env = "gtk3", "qv-gtk", "gtk_text.py", {}


class Gtk4App(GtkApp):
    name, title, args = "gtk4", "qv-gtk4", ("4",)
    # Cairo drawing: Xvfb has no GL worth starting.
    extra_env = {"GDK_BACKEND": "x11", "GSK_RENDERER": "cairo"}
    # Replace mode gets preedits here, and nothing typed before is edited.
    click_modes = ()
    reopens = False


class QtApp(SignalApp):
    name, title, script, extra_env = "qt5", "qv-qt", "qt_text.py", {"QT_QPA_PLATFORM": "xcb"}


class Qt6App(QtApp):
    name, title, args = "qt6", "qv-qt6", ("6",)


class PageApp(App):
    """A browser on a page of apps/: its field has the id t, and its script
    gives readText() and clearText()."""
    page = "page.html"
    # Pages visited before typing, for a URL bar's suggestions.
    site = None

    def page_url(self):
        return "file://" + os.path.join(APPS, self.page)

    def after_focus(self):
        self.evaluate("document.getElementById('t').focus()")

    def read(self):
        return self.evaluate("readText()")

    def clear(self):
        self.evaluate("clearText()")

    def stop(self):
        try:
            self.disconnect()
        except Exception:
            pass
        super().stop()
        if self.site:
            self.site.stop()


class HistorySite:
    """Pages on 127.0.0.1 to visit before typing into a URL bar. Their titles
    are the running text's first lines, so that suggestions open as its words
    come; the last one names the window."""

    def __init__(self, desktop, workdir, last_title):
        import html
        import sequences as seq
        self.desktop = desktop
        root = os.path.join(workdir, "site")
        os.makedirs(root, exist_ok=True)
        with open(seq.TEXT, encoding="utf-8") as f:
            titles = f.read().splitlines()[:6] + [last_title]
        for i, title in enumerate(titles):
            with open(os.path.join(root, f"{i}.html"), "w", encoding="utf-8") as f:
                f.write(f'<!DOCTYPE html><meta charset="utf-8"><title>{html.escape(title)}'
                        f"</title><p>{html.escape(title)}</p>\n")
        with socket.socket() as sock:
            sock.bind(("127.0.0.1", 0))
            port = sock.getsockname()[1]
        self.proc = desktop.procs.start("http.server", [PY, "-m", "http.server", "--bind",
                                                        "127.0.0.1", "--directory", root,
                                                        str(port)], desktop.env)
        self.urls = [f"http://127.0.0.1:{port}/{i}.html" for i in range(len(titles))]
        wait_for("the history pages", lambda: self.serves(self.urls[0]), 20, 0.2)

    @staticmethod
    def serves(url):
        import urllib.request
        try:
            with urllib.request.urlopen(url, timeout=5):
                return True
        except OSError:
            return False

    def stop(self):
        self.desktop.procs.stop(self.proc)


class ChromiumApp(PageApp):
    name, title = "chromium", "qv-textarea"
    # A window of the page alone, without the browser's toolbar.
    app_window = True
    click_modes = ("preedit", "replace")

    def start(self):
        profile = os.path.join(self.workdir, "chromium-profile")
        shutil.rmtree(profile, ignore_errors=True)
        argv = ["chromium", "--no-sandbox", "--gtk-version=3", "--no-first-run",
                "--no-default-browser-check", "--disable-gpu", "--password-store=basic",
                "--disable-extensions", "--disable-sync", "--disable-background-networking",
                "--disable-features=Translate,MediaRouter,AutofillServerCommunication",
                "--disable-component-update", "--remote-debugging-port=0",
                "--remote-allow-origins=*", f"--user-data-dir={profile}",
                "--window-size=900,600", ("--app=" if self.app_window else "") + self.start_url()]
        self.proc = self.desktop.procs.start(self.name, argv, self.desktop.env,
                                             log=os.path.join(self.workdir, "chromium.log"))
        port_file = os.path.join(profile, "DevToolsActivePort")
        port = wait_for("the DevTools port", lambda: os.path.exists(port_file) and
                        open(port_file).read().split("\n")[0], 40, 0.2)
        self.ws = wait_for("the page", lambda: self.page_socket(port, self.start_url()), 40, 0.3)
        self.prepare()
        self.wid = self.window()
        self.focus()

    def start_url(self):
        return self.page_url()

    def prepare(self):
        pass

    def click_start(self):
        # The page starts below the title bar Chromium draws itself.
        top = self.evaluate("outerHeight - innerHeight")
        self.desktop.xdotool("mousemove", "--window", self.wid, "3", str(top + 3), "click", "1")

    def page_socket(self, port, url):
        import urllib.request
        import websocket
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/json", timeout=5) as r:
                targets = json.load(r)
        except OSError:
            return None
        for t in targets:
            if t.get("type") == "page" and t.get("url") == url:
                return websocket.create_connection(t["webSocketDebuggerUrl"], timeout=10)
        return None

    def call(self, method, params, timeout=90):
        """The result of a DevTools call. A page still working through the
        keys of a long text can take longer than one read's timeout to answer."""
        import websocket
        self.call_id = getattr(self, "call_id", 0) + 1
        self.ws.send(json.dumps({"id": self.call_id, "method": method, "params": params}))
        end = time.monotonic() + timeout
        while True:
            try:
                reply = json.loads(self.ws.recv())
            except websocket.WebSocketTimeoutException:
                if time.monotonic() > end:
                    raise SetupError(f"the page did not answer for {timeout} s")
                continue
            if reply.get("id") == self.call_id:
                return reply["result"]

    def evaluate(self, expression):
        return self.call("Runtime.evaluate", {"expression": expression,
                                              "returnByValue": True})["result"].get("value")

    def disconnect(self):
        self.ws.close()


class ChromiumChatApp(ChromiumApp):
    """A chat box: Enter sends its text to the log above it."""
    name, title, page = "chromium-chat", "qv-chat", "chat.html"
    # The box is below the log.
    click_modes = ()


class ChromiumOmniboxApp(ChromiumApp):
    """The omnibox after a few pages were visited, so that it suggests them;
    read back through the clipboard."""
    name, title = "chromium-omnibox", "qv-history"
    app_window = False
    single_line = True

    def start(self):
        self.site = HistorySite(self.desktop, self.workdir, self.title)
        super().start()

    def start_url(self):
        return "about:blank"

    def prepare(self):
        for url in self.site.urls:
            self.call("Page.navigate", {"url": url})
            wait_for("a visit", lambda: self.evaluate(
                "location.href + ' ' + document.readyState") == url + " complete", 20, 0.1)

    def after_focus(self):
        self.desktop.xdotool("key", "ctrl+l")

    def read(self):
        self.desktop.xdotool("key", "ctrl+a", "ctrl+c")
        time.sleep(0.1)
        r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.desktop.env,
                           capture_output=True, text=True, timeout=10)
        return r.stdout if r.returncode == 0 else ""

    reads_by_keys = True

    def clear(self):
        # Not read back: an empty omnibox copies nothing, and the clipboard
        # keeps the last text copied.
        self.desktop.xdotool("key", "ctrl+l", "BackSpace")


class Marionette:
    """A client of Firefox's Marionette: JSON messages over TCP, each after
    its length and a colon."""

    def __init__(self, port):
        # A page still working through the keys of a long text can take long
        # to answer.
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=90)
        self.data, self.id, self.context = b"", 0, "content"
        self.receive()  # its greeting
        self.call("WebDriver:NewSession", {"capabilities": {}})

    def receive(self):
        while True:
            size, colon, rest = self.data.partition(b":")
            if colon and len(rest) >= int(size):
                self.data = rest[int(size):]
                return json.loads(rest[:int(size)])
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise SetupError("Marionette closed its connection")
            self.data += chunk

    def call(self, command, params):
        self.id += 1
        data = json.dumps([0, self.id, command, params]).encode()
        self.sock.sendall(b"%d:%s" % (len(data), data))
        while True:
            _, msg_id, error, result = self.receive()
            if msg_id == self.id:
                if error:
                    raise SetupError(f"{command}: {error.get('message')}")
                return result

    def execute(self, script, chrome=False):
        context = "chrome" if chrome else "content"
        if context != self.context:
            self.call("Marionette:SetContext", {"value": context})
            self.context = context
        return self.call("WebDriver:ExecuteScript", {"script": script, "args": []})["value"]


FIREFOX_PREFS = {
    "marionette.port": 0,  # any free port, written to MarionetteActivePort
    # Marionette would turn it on: it fakes focus, and the input method would
    # see none.
    "focusmanager.testmode": False,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.aboutwelcome.enabled": False,
    "browser.sessionstore.resume_from_crash": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
}


class FirefoxApp(PageApp):
    """Firefox ESR on a page of apps/ in a fresh profile, read back through
    Marionette."""
    name, title = "firefox", "qv-textarea"
    window_manager = True
    reopens = False
    click_modes = ("preedit", "replace")

    def start(self):
        profile = os.path.join(self.workdir, "firefox-profile")
        shutil.rmtree(profile, ignore_errors=True)
        os.makedirs(profile)
        with open(os.path.join(profile, "user.js"), "w") as f:
            f.writelines(f"user_pref({json.dumps(k)}, {json.dumps(v)});\n"
                         for k, v in FIREFOX_PREFS.items())
        # System access for the scripts that read the URL bar.
        argv = ["firefox-esr", "--marionette", "--remote-allow-system-access", "--no-remote",
                "--profile", profile, "--width", "900", "--height", "600", self.start_url()]
        self.proc = self.desktop.procs.start(self.name, argv, self.desktop.env,
                                             log=os.path.join(self.workdir, "firefox.log"))
        port_file = os.path.join(profile, "MarionetteActivePort")
        port = wait_for("the Marionette port", lambda: os.path.exists(port_file) and
                        open(port_file).read().strip(), 60, 0.2)
        self.marionette = Marionette(int(port))
        self.prepare()
        self.wid = self.window()
        self.focus()

    def start_url(self):
        return self.page_url()

    def prepare(self):
        pass

    def evaluate(self, expression):
        return self.marionette.execute("return " + expression)

    def click_start(self):
        # The page starts below the browser's toolbar.
        x, y = self.evaluate("[mozInnerScreenX, mozInnerScreenY]")
        self.desktop.xdotool("mousemove", str(round(x) + 3), str(round(y) + 3), "click", "1")

    def disconnect(self):
        self.marionette.sock.close()


class FirefoxEditableApp(FirefoxApp):
    name, title, page = "firefox-ce", "qv-editable", "editable.html"


class FirefoxUrlbarApp(FirefoxApp):
    """The URL bar after a few pages were visited, so that it suggests them."""
    name, title = "firefox-url", "qv-history"
    single_line = True

    def start(self):
        self.site = HistorySite(self.desktop, self.workdir, self.title)
        super().start()

    def start_url(self):
        return "about:blank"

    def prepare(self):
        for url in self.site.urls:
            self.marionette.call("WebDriver:Navigate", {"url": url})

    def after_focus(self):
        self.marionette.execute("gURLBar.focus()", chrome=True)

    def read(self):
        return self.marionette.execute("return gURLBar.value", chrome=True)

    def clear(self):
        self.marionette.execute("gURLBar.value = ''", chrome=True)


# Writer changes nothing while typing and completes no word; no dialog and
# no spelling on the first start.
WRITER_SETTINGS = [
    ("org.openoffice.Office.Writer/AutoFunction/Format/ByInput", "Enable", False),
    ("org.openoffice.Office.Writer/AutoFunction/Completion", "Enable", False),
    ("org.openoffice.Office.Common/Misc", "ShowTipOfTheDay", False),
    ("org.openoffice.Office.Common/Misc", "FirstRun", False),
    ("org.openoffice.Office.Linguistic/SpellChecking", "IsSpellAuto", False),
]


class WriterApp(App):
    """LibreOffice Writer on a new text document in a fresh profile, under
    one of its toolkit plugins, read back through UNO."""
    name, title, plugin = "writer-gtk3", "LibreOffice Writer", "gtk3"
    window_manager = True
    # Overrun at the fastest rate, Writer stays slow for the cases after it:
    # each rate gets a Writer of its own.
    group_per_rate = True
    reopens = False

    def start(self):
        profile = os.path.join(self.workdir, "libreoffice-profile")
        shutil.rmtree(profile, ignore_errors=True)
        os.makedirs(os.path.join(profile, "user"))
        with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                    '<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                    'xmlns:xs="http://www.w3.org/2001/XMLSchema">\n')
            for path, prop, value in WRITER_SETTINGS:
                f.write(f'<item oor:path="/{path}"><prop oor:name="{prop}" oor:op="fuse">'
                        f"<value>{json.dumps(value)}</value></prop></item>\n")
            f.write("</oor:items>\n")
        pipe = f"quorvel-e2e-{os.getpid()}-{self.name}"
        env = dict(self.desktop.env, SAL_USE_VCLPLUGIN=self.plugin, QT_QPA_PLATFORM="xcb")
        argv = ["soffice", "-env:UserInstallation=file://" + profile, "--norestore", "--nologo",
                "--nolockcheck", f"--accept=pipe,name={pipe};urp;", "--writer"]
        self.proc = self.desktop.procs.start(self.name, argv, env,
                                             log=os.path.join(self.workdir, f"{self.name}.log"))
        self.doc = wait_for("Writer's document", lambda: self.document(pipe), 90, 0.5)
        self.wid = self.window()
        self.focus()

    @staticmethod
    def document(pipe):
        import uno
        from com.sun.star.connection import NoConnectException
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        try:
            ctx = resolver.resolve(f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
        except NoConnectException:
            return None
        doc = ctx.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", ctx).getCurrentComponent()
        return doc if doc and doc.supportsService("com.sun.star.text.TextDocument") else None

    def read(self):
        return self.doc.getText().getString()

    def clear(self):
        self.doc.getText().setString("")


class WriterQtApp(WriterApp):
    name, plugin = "writer-qt5", "qt5"


class XtermApp(App):
    """xterm through XIM, running cat >> FILE: a line reaches the file when
    Enter ends it, as the terminal's line discipline edited it."""
    name, title = "xterm", "qv-xterm"
    terminal = ["xterm", "-u8"]
    line_buffered = True

    def start(self):
        open(self.out, "w").close()
        argv = self.terminal + ["-title", self.title, "-geometry", "120x40",
                                "-e", "sh", "-c", 'exec cat >> "$0"', self.out]
        self.proc = self.desktop.procs.start(self.name, argv, self.desktop.env,
                                             log=os.path.join(self.workdir,
                                                              f"{self.name}.log"))
        self.wid = self.window()
        self.focus()

    def read(self):
        with open(self.out, encoding="utf-8", errors="replace") as f:
            # Keys without a character of their own (Escape) reach the file
            # as control characters; the text is what is left.
            return re.sub(r"[\x00-\x09\x0b-\x1f]", "", f.read())

    def clear(self):
        open(self.out, "w").close()


class UrxvtApp(XtermApp):
    """rxvt-unicode, another terminal that speaks XIM."""
    name, title = "urxvt", "qv-urxvt"
    terminal = ["urxvt"]


APP_CLASSES = {"gtk3": GtkApp, "qt5": QtApp, "chromium": ChromiumApp, "xterm": XtermApp,
               "urxvt": UrxvtApp,
               "gtk4": Gtk4App, "qt6": Qt6App, "firefox": FirefoxApp,
               "firefox-ce": FirefoxEditableApp, "firefox-url": FirefoxUrlbarApp,
               "chromium-chat": ChromiumChatApp, "chromium-omnibox": ChromiumOmniboxApp,
               "writer-gtk3": WriterApp, "writer-qt5": WriterQtApp}
# Fields that report no text (Chromium's over X11, terminals, Writer's under
# its Qt5 plugin): nothing can be reopened or replaced there.
WITHOUT_SURROUNDING = {"chromium", "chromium-chat", "chromium-omnibox", "xterm",
                       "urxvt", "writer-qt5"}


# Typing.

def type_steps(desktop, steps, delay_ms, workdir, app=None):
    """Runs the keys through xdotool; returns the number of keys and the
    seconds they took. Steps: ("type", text) with "\n" for Return,
    ("key", name, ...), ("sleep", seconds), ("click",) at the start of the
    app's text, or ("run", function) to call function(desktop) between keys
    (a D-Bus call, a file change)."""
    keys, seconds, lines = 0, 0.0, []

    def flush():
        nonlocal seconds
        if not lines:
            return
        script = os.path.join(workdir, "keys.xdo")
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        pauses = sum(float(l.split()[1]) for l in lines if l.startswith("sleep "))
        start = time.monotonic()
        r = desktop.xdotool(script, timeout=60 + pauses + keys * (delay_ms + 15) / 1000)
        seconds += time.monotonic() - start - pauses
        if r.returncode != 0:
            raise SetupError("xdotool failed: " + r.stderr)
        lines.clear()

    for step in steps:
        if step[0] == "type":
            for i, segment in enumerate(step[1].split("\n")):
                if i:
                    lines.append(f"key --delay {delay_ms} Return")
                    keys += 1
                if segment:
                    if '"' in segment or "\\" in segment:
                        raise ValueError("xdotool scripts cannot type quotes: " + segment)
                    lines.append(f'type --delay {delay_ms} "{segment}"')
                    keys += len(segment)
        elif step[0] == "key":
            lines.append(f"key --delay {delay_ms} " + " ".join(step[1:]))
            keys += len(step) - 1
        elif step[0] == "sleep":
            lines.append(f"sleep {step[1]}")
        elif step[0] == "click":
            flush()
            app.click_start()
        else:
            flush()
            step[1](desktop)
    flush()
    return keys, seconds


def settle(app, timeout=20, expected=None):
    """The application's text once it stops changing: for 0.6 s, or for 3 s
    when it is not yet what the typist expects (a stalled application)."""
    last, same_since = None, time.monotonic()
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        text = app.read()
        if text != last:
            last, same_since = text, time.monotonic()
        elif time.monotonic() - same_since > (0.6 if text == expected or expected is None
                                              else 3.0):
            return text
        time.sleep(0.15)
    return last


def probe(desktop, app, vni=False):
    """dd must become đ before a run is trusted."""
    end = "\n" if app.line_buffered else ""
    for _ in range(3):
        app.clear()
        type_steps(desktop, [("type", ("d9 " if vni else "dd ") + end)], 30, app.workdir)
        got = settle(app, 5)
        app.clear()
        if got == "đ " + end:
            return
        app.focus()
    raise SetupError(f"{app.name}: the probe gave {got!r}, not {'đ ' + end!r}")


# Cases.

class Case:
    """One run: an application, an output mode, a key rate, an input method
    and a script of steps with the text the typist expects; with saturated,
    typed while a competing process keeps every CPU busy."""

    def __init__(self, app, mode, delay, method, script, saturated=False):
        self.app, self.mode, self.delay, self.method = app, mode, delay, method
        self.script, self.saturated = script, saturated

    @property
    def label(self):
        return (f"{self.app}/{self.mode}/{self.method}/{self.delay}ms/{self.script.name}"
                + ("/cpu-saturated" if self.saturated else ""))


class Script:
    def __init__(self, name, steps, expected, without_surrounding=None, in_terminal=True,
                 in_one_line=True, plain=None):
        self.name, self.steps, self.expected = name, steps, expected
        # What the same keys give through the plain keyboard.
        self.plain = plain
        self.clicks = any(step[0] == "click" for step in steps)
        # A terminal's line discipline takes keys, not a cursor: arrows
        # there are escape sequences in the line.
        self.in_terminal = in_terminal
        # Whether the script keeps its sense in a field of one line, its
        # Enters turned into spaces.
        self.in_one_line = in_one_line
        # Where nothing can be reopened: the field reports no text
        # (Chromium), or the application's profile turns reopening off.
        self.without_surrounding = without_surrounding if without_surrounding is not None \
            else expected

    def words(self):
        return len(self.expected.split())


def quorvel_config(mode, method):
    conf = {"input_method": method, "macros": {"vn": "Việt Nam", "ko": "không"}}
    if mode == "replace":
        # Program names as the toolkits report them, under the names of the
        # built-in aliases (Debian's firefox-esr is firefox, soffice is
        # libreoffice) whose built-in profiles these replace; Firefox and
        # LibreOffice keep to their built-in limits (preedits).
        conf["app_profiles"] = {name: {"output_mode": "replace"}
                                for name in ("qvgtk", "qvgtk4", "qvqt", "python3", "python3.11",
                                             "chromium", "firefox", "libreoffice")}
    return conf


def run_case(desktop, app, case, out):
    script = case.script
    steps = script.steps
    reopens = app.name not in WITHOUT_SURROUNDING and app.reopens
    expected = script.expected if reopens else script.without_surrounding
    if app.line_buffered and not expected.endswith("\n"):
        # The last line reaches the file only with its Enter.
        steps, expected = steps + [("type", "\n")], expected + "\n"
    app.clear()
    if app.reads_by_keys:
        # The keys that cleared it reach Fcitx5 first.
        time.sleep(0.3)
    log_start = len(desktop.log_text())
    keys, seconds = type_steps(desktop, steps, case.delay, app.workdir, app)
    if app.reads_by_keys:
        # Reading it types keys too: count the typed ones before.
        time.sleep(0.5)
        reached = presses_received(desktop.log_text()[log_start:])
    text = settle(app, expected=expected)
    if not app.reads_by_keys:
        reached = presses_received(desktop.log_text()[log_start:])
    # The differences are printed again at the end, where a log's tail shows them.
    diff = io.StringIO()
    wrong = compare(expected, text, case.label, diff)
    out.write(diff.getvalue())
    return {"case": case.label, "app": case.app, "mode": case.mode, "method": case.method,
            "delay": case.delay, "script": script.name, "words": script.words(),
            "wrong": wrong, "ms_per_key": round(1000 * seconds / max(keys, 1), 2),
            "saturated": case.saturated, "keys": keys, "keys_received": reached,
            "limit": None, "diff": diff.getvalue()}


def presses_received(log):
    """The key presses Fcitx5 received (its key trace), modifiers left out:
    each key the suite types is one of them."""
    return sum(1 for name in re.findall(r"KeyEvent: Key\((\S+) states=\d+\).*Release:0", log)
               if not re.match(r"(Shift|Control|Alt|Super|Meta|ISO_Level3)_|None$", name))


def run_group(root, stage, procs, app_name, mode, method, cases, input_method, out):
    """Cases that share an application and a configuration."""
    desktop = Desktop(root, stage, procs, input_method, quorvel_config(mode, method),
                      APP_CLASSES[app_name].window_manager)
    results = []
    desktop.start()
    try:
        workdir = os.path.join(root, "work")
        os.makedirs(workdir, exist_ok=True)
        app = APP_CLASSES[app_name](desktop, workdir)
        for attempt in range(3):
            try:
                app.start()
                if input_method == "quorvel":
                    probe(desktop, app, method == "vni")
                    if "Loaded addon quorvel" not in desktop.log_text():
                        raise SetupError("the addon did not load")
                break
            except SetupError as e:
                print(f"e2e: {app_name} setup failed ({e}), retrying", flush=True)
                app.stop()
        else:
            raise SetupError(f"{app_name} could not be set up")
        load = None
        if any(case.saturated for case in cases):
            # Every CPU busy, as on a machine compiling in the background.
            load = procs.start("stress-ng", ["stress-ng", "--cpu", str(os.cpu_count() or 2),
                                             "--quiet"], desktop.env)
            time.sleep(1)
        for case in cases:
            result = run_case(desktop, app, case, out)
            results.append(result)
            print(f"e2e: {case.label}: {result['wrong']} of {result['words']} words "
                  f"wrong at {result['ms_per_key']} ms/key", flush=True)
        if load:
            procs.stop(load)
        app.stop()
    finally:
        procs.stop_all()
    return results


def plan(args):
    """The groups of cases to run: (app, mode, method, input method, cases).

    The first delay types the running text (all of it where the risk is
    highest, half of it elsewhere), the slower delays its first lines; the
    scripted sequences run at every delay."""
    import sequences as seq
    groups = []
    apps = args.apps.split(",")
    delays = [int(d) for d in args.delays.split(",")]

    def text_lines(app, mode, first):
        if APP_CLASSES[app].single_line:
            return seq.ONE_LINE_LINES
        if args.lines:
            return args.lines
        if args.quick or not first:
            return seq.SLOW_LINES if not first else seq.HALF_LINES // 2
        # The whole text where the risk is highest: replace mode where the
        # field reports its text, preedit where it does not.
        full = mode == ("preedit" if app in WITHOUT_SURROUNDING else "replace")
        return None if full else seq.HALF_LINES

    def fit(app, script):
        """The script as the application takes it: in a field of one line,
        its Enters become spaces."""
        return seq.one_line(script) if APP_CLASSES[app].single_line else script

    def sequences(app, modes):
        """The scripted sequences that keep their sense in the app in one of
        the modes."""
        cls = APP_CLASSES[app]
        return [s for s in seq.SEQUENCES
                if (s.in_terminal or not cls.line_buffered) and (s.in_one_line or not cls.single_line)
                and (not s.clicks or set(modes) & set(cls.click_modes))]

    def keyboard_groups(modes):
        """The running text of each mode's cases as plain keys."""
        groups = []
        for app in apps:
            cases = []
            for i, d in enumerate(delays):
                if cases and APP_CLASSES[app].group_per_rate:
                    groups.append((app, "preedit", "telex", "keyboard-us", cases))
                    cases = []
                for lines in dict.fromkeys(text_lines(app, mode, i == 0) for mode in modes):
                    cases.append(Case(app, "keyboard", d, "keys",
                                      fit(app, seq.keyboard_text(lines))))
                cases += [Case(app, "keyboard", d, "keys", fit(app, seq.keyboard_script(s)))
                          for s in sequences(app, modes)]
            groups.append((app, "preedit", "telex", "keyboard-us", cases))
        return groups

    if args.baseline:
        return keyboard_groups(["replace"])
    for app in apps:
        terminal = APP_CLASSES[app].line_buffered
        # Replace mode needs the field's text; a terminal reports none.
        for mode in [m for m in args.modes.split(",") if m == "preedit" or not terminal]:
            cases = []
            for i, d in enumerate(delays):
                if cases and APP_CLASSES[app].group_per_rate:
                    groups.append((app, mode, "telex", "quorvel", cases))
                    cases = []
                cases.append(Case(app, mode, d, "telex", fit(app, seq.running_text(
                    "telex", text_lines(app, mode, i == 0)))))
                cases += [Case(app, mode, d, "telex", fit(app, s))
                          for s in sequences(app, [mode])]
            groups.append((app, mode, "telex", "quorvel", cases))
    if "gtk3" in apps:
        groups.append(("gtk3", "replace", "vni", "quorvel",
                       [Case("gtk3", "replace", delays[0], "vni",
                             seq.running_text("vni", seq.HALF_LINES // 2))]))
    if args.saturated:
        for app in [a for a in ("gtk3", "qt5", "chromium") if a in apps]:
            for mode in ("preedit", "replace"):
                groups.append((app, mode, "telex", "quorvel", [
                    Case(app, mode, d, "telex", seq.running_text("telex", seq.SLOW_LINES),
                         saturated=True) for d in delays]))
    if args.keyboard:
        groups += keyboard_groups(["preedit", "replace"])
    return groups


def mark_client_limits(results):
    """A case with no more wrong words than Fcitx5's plain keyboard gave for
    the same application, rate and text in the same run is the client's
    limit, and so is a case some of whose keys never reached Fcitx5 (the X
    server or the toolkit lost them before any input method could see them)
    or that received keys typed in a case before it (an overrun application
    still passing on its backlog): it is reported with that evidence and does
    not fail."""
    keyboard = {(r["app"], r["delay"], r["script"].removesuffix("/keys"), False): r
                for r in results if r["mode"] == "keyboard"}
    for r in results:
        if r["mode"] == "keyboard" or not r["wrong"]:
            continue
        plain = keyboard.get((r["app"], r["delay"], r["script"], r["saturated"]))
        if r["keys_received"] < r["keys"]:
            r["limit"] = (f"{r['keys'] - r['keys_received']} of {r['keys']} keys never "
                          "reached Fcitx5")
        elif r["keys_received"] > r["keys"]:
            r["limit"] = (f"{r['keys_received'] - r['keys']} keys typed before this case "
                          "reached Fcitx5 during it")
        elif plain and r["wrong"] <= plain["wrong"]:
            r["limit"] = f"keyboard-us {plain['wrong']} wrong"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--stage", required=True, help="a DESTDIR-staged install of the build")
    parser.add_argument("--apps", default="gtk3,qt5,chromium",
                        help="any of " + ", ".join(APP_CLASSES))
    parser.add_argument("--delays", default="5,20", help="xdotool delays in ms; the first types "
                        "the whole text, the others its first lines")
    parser.add_argument("--only", default="", help="run only cases whose label matches")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--quick", action="store_true", help="only the first lines everywhere")
    parser.add_argument("--lines", type=int, default=0,
                        help="the running text's first LINES lines in every case")
    parser.add_argument("--modes", default="preedit,replace",
                        help="output modes (replace also where the field reports no text)")
    parser.add_argument("--baseline", action="store_true",
                        help="the same keys through Fcitx5's plain keyboard-us")
    parser.add_argument("--no-saturated", dest="saturated", action="store_false",
                        help="leave out GTK3, Qt5 and Chromium typed with every CPU busy")
    parser.add_argument("--keyboard", action="store_true",
                        help="also type the text through Fcitx5's plain keyboard-us: a case "
                        "with no more wrong words than the keyboard's is the client's limit")
    parser.add_argument("--json", help="write the results here")
    args = parser.parse_args()
    sys.path.insert(0, HERE)

    root = tempfile.mkdtemp(prefix="quorvel-e2e-")
    procs = Processes()

    def on_signal(signum, _frame):
        procs.stop_all()
        sys.exit(128 + signum)
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    results, setup_failures = [], []
    started = time.monotonic()
    try:
        n = 0
        for app, mode, method, im, cases in plan(args):
            cases = [c for c in cases if re.search(args.only, c.label)]
            if not cases:
                continue
            for rep in range(args.repeat):
                n += 1
                groot = os.path.join(root, f"g{n}")
                os.makedirs(groot)
                try:
                    results += run_group(groot, args.stage, procs, app, mode, method, cases, im,
                                         sys.stdout)
                except Exception as e:  # the other groups still run
                    if not isinstance(e, SetupError):
                        traceback.print_exc()
                    print(f"e2e: SETUP FAILED {app}/{mode}/{method}: {e}", flush=True)
                    setup_failures.append(f"{app}/{mode}/{method}")
    finally:
        procs.stop_all()
    mark_client_limits(results)
    print(f"\n{'case':72} {'ms/key':>7} {'words':>6} {'wrong':>6}")
    for r in results:
        note = f"  (client's limit: {r['limit']})" if r["limit"] else ""
        print(f"{r['case']:72} {r['ms_per_key']:7} {r['words']:6} {r['wrong']:6}{note}")
    print(f"e2e: {len(results)} cases in {time.monotonic() - started:.0f} s")
    if args.json:
        with open(args.json, "w") as f:
            json.dump([{k: v for k, v in r.items() if k != "diff"} for r in results], f,
                      ensure_ascii=False, indent=1)
    # The plain keyboard's own losses are evidence, not faults, beside
    # Quorvel's cases.
    failed = [r for r in results if r["wrong"] and not r["limit"]
              and (r["mode"] != "keyboard" or args.baseline)]
    if failed:
        print("e2e: what came out wrong:")
    for r in failed:
        print(f"e2e: {r['case']} at {r['ms_per_key']} ms/key:\n" +
              "\n".join(r["diff"].splitlines()[:8]))
    if failed or setup_failures:
        named = lambda names: f" ({', '.join(names)})" if names else ""  # noqa: E731
        print(f"e2e: FAILED: {len(failed)} cases with wrong words"
              f"{named([r['case'] for r in failed])}, "
              f"{len(setup_failures)} setups failed{named(setup_failures)}")
        return 1
    shutil.rmtree(root, ignore_errors=True)
    print("e2e: all cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
