"""The keys a typist presses for Vietnamese text, and typing them through
xdotool (XTEST, like a keyboard)."""
import os
import re
import time
import unicodedata

from desktop import SetupError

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

