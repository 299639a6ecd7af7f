#!/usr/bin/python3
"""A GTK3 window with one text view; SIGUSR1 writes its text to the file
named on the command line."""
import os
import signal
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

out_path, title = sys.argv[1], sys.argv[2]
window = Gtk.Window(title=title)
window.set_default_size(600, 200)
view = Gtk.TextView()
window.add(view)
window.connect("destroy", Gtk.main_quit)


def dump(*_):
    buffer = view.get_buffer()
    text = buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)
    with open(out_path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(out_path + ".tmp", out_path)
    return True


GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, dump)
window.show_all()
view.grab_focus()
Gtk.main()
