#!/usr/bin/python3
"""Types Vietnamese into real applications through a real Fcitx5.

A private X server (Xvfb), a private session bus and a Fcitx5 that loads the
addon from a staged install; the keys go in through xdotool (XTEST, like a
keyboard) and every application's text is read back and compared, character
for character, with what the typist expects. Setup may retry (Fcitx5 start,
focus); typing never does.
"""
import argparse
import io
import os
import re
import shutil
import signal
import sys
import tempfile
import time
import traceback

import report
from apps import APP_CLASSES, WITHOUT_SURROUNDING
from cases import plan, quorvel_config
from desktop import Desktop, Processes, SetupError
from keys import type_steps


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
        reached = report.presses_received(desktop.log_text()[log_start:])
    text = settle(app, expected=expected)
    if not app.reads_by_keys:
        reached = report.presses_received(desktop.log_text()[log_start:])
    # The differences are printed again at the end, where a log's tail shows them.
    diff = io.StringIO()
    wrong = report.compare(expected, text, case.label, diff)
    out.write(diff.getvalue())
    return {"case": case.label, "app": case.app, "mode": case.mode, "method": case.method,
            "delay": case.delay, "script": script.name, "words": script.words(),
            "wrong": wrong, "ms_per_key": round(1000 * seconds / max(keys, 1), 2),
            "saturated": case.saturated, "keys": keys, "keys_received": reached,
            "limit": None, "diff": diff.getvalue()}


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
    if not report.verdict(results, setup_failures, time.monotonic() - started, args.json,
                          args.baseline):
        return 1
    shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
