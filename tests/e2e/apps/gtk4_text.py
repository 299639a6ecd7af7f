"""A GtkTextView window under GTK4 for the real-application suite.

argv: output file. SIGUSR1 writes the buffer to it (atomically), SIGUSR2
empties the buffer.
"""
import os
import signal
import sys

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import GLib, Gtk  # noqa: E402

out = sys.argv[1]
GLib.set_prgname("qvgtk4")
Gtk.init()
loop = GLib.MainLoop()
window = Gtk.Window(title="qv-gtk4")
window.set_default_size(900, 600)
view = Gtk.TextView()
window.set_child(view)


def dump():
    buf = view.get_buffer()
    text = buf.get_text(buf.get_start_iter(), buf.get_end_iter(), True)
    with open(out + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(out + ".tmp", out)
    return True


def clear():
    view.get_buffer().set_text("")
    return True


def quit(*_):
    loop.quit()
    return True


GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, dump)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR2, clear)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, quit)
window.connect("close-request", quit)
window.present()
view.grab_focus()
loop.run()
