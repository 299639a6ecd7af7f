"""A GtkTextView window for the real-application suite, under GTK3 or GTK4.

argv: output file, then 4 for GTK4. SIGUSR1 writes the buffer to it
(atomically), SIGUSR2 empties the buffer.
"""
import os
import signal
import sys

import gi

gtk4 = sys.argv[2:] == ["4"]
gi.require_version("Gtk", "4.0" if gtk4 else "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

out = sys.argv[1]
GLib.set_prgname("qvgtk4" if gtk4 else "qvgtk")
if gtk4:
    Gtk.init()
loop = GLib.MainLoop()
window = Gtk.Window(title="qv-gtk4" if gtk4 else "qv-gtk")
window.set_default_size(900, 600)
view = Gtk.TextView()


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
if gtk4:
    window.set_child(view)
    window.connect("close-request", quit)
    window.present()
else:
    window.add(view)
    window.connect("destroy", quit)
    window.show_all()
view.grab_focus()
loop.run()
