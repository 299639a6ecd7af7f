"""The applications the suite types into: how each is started, focused, read
back and cleared."""
import html
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import time
import urllib.request

import sequences
from desktop import SetupError, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
APPS = os.path.join(HERE, "apps")
PY = "/usr/bin/python3"  # Debian's, with python3-gi and python3-pyqt5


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
        return self.desktop.window_id(self.title)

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

    def start_url(self):
        return self.page_url()

    def prepare(self):
        """Run once the browser answers, before the window is focused."""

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
        self.desktop = desktop
        root = os.path.join(workdir, "site")
        os.makedirs(root, exist_ok=True)
        with open(sequences.TEXT, encoding="utf-8") as f:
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

    def click_start(self):
        # The page starts below the title bar Chromium draws itself.
        top = self.evaluate("outerHeight - innerHeight")
        self.desktop.xdotool("mousemove", "--window", self.wid, "3", str(top + 3), "click", "1")

    def page_socket(self, port, url):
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


class AddressBar:
    """A browser's address bar after a few pages were visited, so that it
    suggests them; mixed in before the browser's class."""
    title = "qv-history"
    single_line = True

    def start(self):
        self.site = HistorySite(self.desktop, self.workdir, self.title)
        super().start()

    def start_url(self):
        return "about:blank"


class ChromiumOmniboxApp(AddressBar, ChromiumApp):
    """Chromium's omnibox, read back through the clipboard."""
    name = "chromium-omnibox"
    app_window = False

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


class FirefoxUrlbarApp(AddressBar, FirefoxApp):
    """Firefox's URL bar."""
    name = "firefox-url"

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

