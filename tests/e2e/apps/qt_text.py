"""A QPlainTextEdit window for the real-application suite, under Qt5 or Qt6.

argv: output file, then 6 for Qt6. SIGUSR1 writes the text to it
(atomically), SIGUSR2 empties the editor.
"""
import os
import signal
import sys

if sys.argv[2:] == ["6"]:
    from PyQt6 import QtCore, QtWidgets
    name, title = "qvqt6", "qv-qt6"
else:
    from PyQt5 import QtCore, QtWidgets
    name, title = "qvqt", "qv-qt"

out = sys.argv[1]
app = QtWidgets.QApplication([name])
app.setApplicationName(name)
edit = QtWidgets.QPlainTextEdit()
edit.setWindowTitle(title)
edit.resize(900, 600)
requests = []


def dump():
    with open(out + ".tmp", "w", encoding="utf-8") as f:
        f.write(edit.toPlainText())
    os.replace(out + ".tmp", out)


def serve():
    # Signals only set a flag; the work happens on the Qt thread.
    while requests:
        what = requests.pop(0)
        if what == signal.SIGUSR1:
            dump()
        elif what == signal.SIGUSR2:
            edit.clear()
        else:
            app.quit()


for sig in (signal.SIGUSR1, signal.SIGUSR2, signal.SIGTERM):
    signal.signal(sig, lambda s, _f: requests.append(s))
timer = QtCore.QTimer()
timer.timeout.connect(serve)
timer.start(20)
edit.show()
edit.setFocus()
sys.exit(app.exec())
