"""Comparing what came out with what the typist expects, and the run's
verdict."""
import difflib
import json
import re
import sys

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


def presses_received(log):
    """The key presses Fcitx5 received (its key trace), modifiers left out:
    each key the suite types is one of them."""
    return sum(1 for name in re.findall(r"KeyEvent: Key\((\S+) states=\d+\).*Release:0", log)
               if not re.match(r"(Shift|Control|Alt|Super|Meta|ISO_Level3)_|None$", name))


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


def verdict(results, setup_failures, seconds, json_path=None, baseline=False):
    """Prints a line per case and, again at the end where a log's tail shows
    them, the cases that came out wrong; writes the results as JSON if asked.
    True when every case passed. With baseline the plain keyboard's cases are
    the ones under test; otherwise its losses are evidence, not faults."""
    mark_client_limits(results)
    print(f"\n{'case':72} {'ms/key':>7} {'words':>6} {'wrong':>6}")
    for r in results:
        note = f"  (client's limit: {r['limit']})" if r["limit"] else ""
        print(f"{r['case']:72} {r['ms_per_key']:7} {r['words']:6} {r['wrong']:6}{note}")
    print(f"e2e: {len(results)} cases in {seconds:.0f} s")
    if json_path:
        with open(json_path, "w") as f:
            json.dump([{k: v for k, v in r.items() if k != "diff"} for r in results], f,
                      ensure_ascii=False, indent=1)
    failed = [r for r in results if r["wrong"] and not r["limit"]
              and (r["mode"] != "keyboard" or baseline)]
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
        return False
    print("e2e: all cases passed")
    return True
