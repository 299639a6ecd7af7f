#!/usr/bin/python3
"""Screenshots of the configuration page (fcitx5-config-qt) and of the status
menu as Fcitx5's classic UI draws it from a tray icon, under Xvfb.

Usage: screenshots.py BUILD_DIR OUT_DIR
Needs fcitx5-config-qt, trayer and imagemagick besides the real-daemon
packages.
"""
import os
import subprocess
import sys
import time

from desktop import private_desktop


def geometry(desktop, wid):
    out = desktop.run(["xdotool", "getwindowgeometry", "--shell", wid], capture_output=True,
                      text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return {k: int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")}


def main():
    build, out = sys.argv[1], os.path.abspath(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    config = {"input_method": "vni", "macros": {"vn": "Việt Nam", "hn": "Hà Nội"},
              "excluded_apps": ["steam"], "app_profiles": {"myapp": {"wait_ack": True}}}
    with private_desktop(build, config) as desktop:
        # The page, opened with the Configure button beside the input method
        # (positions of the configuration tool's first tab at its first size).
        desktop.procs.start("fcitx5-config-qt", ["fcitx5-config-qt"], desktop.env)
        tool = desktop.window_id("Fcitx Configuration", 60)
        time.sleep(2)
        desktop.run(["xdotool", "mousemove", "49", "127", "click", "1"])
        time.sleep(0.5)
        desktop.run(["xdotool", "mousemove", "399", "317", "click", "1"])
        page = desktop.window_id("Quorvel", 30)
        desktop.run(["xdotool", "windowmove", page, "0", "0"])
        desktop.run(["xdotool", "windowsize", page, "900", "800"])
        time.sleep(2)
        desktop.screenshot(os.path.join(out, "config-page.png"), "900x800+0+0")
        desktop.run(["xdotool", "mousemove", "150", "500"])
        for _ in range(10):
            desktop.run(["xdotool", "click", "5"])
        time.sleep(1)
        desktop.screenshot(os.path.join(out, "config-page-bottom.png"), "900x800+0+0")
        desktop.run(["xdotool", "key", "Escape"])
        desktop.run(["xdotool", "windowunmap", tool])

        # The menu: a tray for the classic UI's icon, a focused window so that
        # Quorvel is the current input method, then a right click on the icon.
        desktop.procs.start("trayer", ["trayer", "--edge", "top", "--align", "right",
                                       "--widthtype", "pixel", "--width", "120", "--height", "28",
                                       "--SetDockType", "false"], desktop.env)
        desktop.procs.start("xterm", ["xterm", "-geometry", "60x10+300+300", "-title",
                                      "quorvel-text", "-e", "cat"], desktop.env)
        text = desktop.window_id("quorvel-text", 30)
        desktop.run(["xdotool", "windowfocus", "--sync", text])
        icon = desktop.window_id("Fcitx5 Tray Window", 30)
        g = geometry(desktop, icon)
        x, y = g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2
        for name, row in (("status-menu-method.png", 136), ("status-menu-options.png", 170)):
            desktop.run(["xdotool", "mousemove", str(x), str(y), "click", "3"])
            time.sleep(1.5)
            desktop.run(["xdotool", "mousemove", "1150", str(row)])
            time.sleep(1.5)
            shot = os.path.join(out, "full-" + name)
            desktop.screenshot(shot)
            subprocess.run(["convert", shot, "-crop", "420x370+860+0", "+repage",
                            os.path.join(out, name)], check=True)
            os.remove(shot)
            desktop.run(["xdotool", "key", "Escape"])
            desktop.run(["xdotool", "windowfocus", "--sync", text])
    return 0


if __name__ == "__main__":
    sys.exit(main())
