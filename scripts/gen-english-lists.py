#!/usr/bin/env python3
"""Writes the two word lists compiled into qvl_english:

- libs/qvl-english/data/english_words.txt: the words of Debian's
  wamerican-large list (/usr/share/dict/american-english-large) made only of
  the letters A-Z, names included, in lower case, at most 24 letters (longer
  words are never transformed);
- libs/qvl-english/data/vietnamese_syllables.txt: the syllables of Debian's
  hunspell-vi list (/usr/share/hunspell/vi_VN.dic) in lower case and NFC,
  without the all-capital abbreviations.

Both are sorted by bytes and front-coded in blocks of 16 lines: the first line
of a block holds its word in full; every other line starts with one character,
'0' plus the number of bytes the word shares with the word before it, followed
by the rest of the word. A full line never starts with '0'...'O', so a reader
finds the blocks without an index.

Run from the root of the repository: scripts/gen-english-lists.py
"""

import pathlib
import re
import unicodedata

BLOCK = 16
MAX_SHARED = ord("O") - ord("0")
MAX_ENGLISH = 24

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATA = ROOT / "libs" / "qvl-english" / "data"


def front_code(words):
    words = sorted(set(words), key=lambda w: w.encode())
    lines = []
    prev = b""
    for i, word in enumerate(words):
        b = word.encode()
        if i % BLOCK == 0:
            assert not (ord("0") <= b[0] <= ord("O")), word
            lines.append(b)
        else:
            shared = 0
            while shared < min(len(b), len(prev), MAX_SHARED) and b[shared] == prev[shared]:
                shared += 1
            lines.append(bytes([ord("0") + shared]) + b[shared:])
        prev = b
    return b"".join(line + b"\n" for line in lines), len(words)


def english():
    text = pathlib.Path("/usr/share/dict/american-english-large").read_text(encoding="utf-8")
    return [w.lower() for w in text.split() if re.fullmatch(r"[A-Za-z]{1,%d}" % MAX_ENGLISH, w)]


def vietnamese():
    lines = pathlib.Path("/usr/share/hunspell/vi_VN.dic").read_text(encoding="utf-8").split("\n")
    out = []
    for w in lines[1:]:
        w = unicodedata.normalize("NFC", w.strip())
        # Abbreviations (HTML, UBND) and names written in capitals are no syllables.
        if not w or w[1:] != w[1:].lower():
            continue
        out.append(w.lower())
    return out


def main():
    for name, words in (("english_words.txt", english()), ("vietnamese_syllables.txt", vietnamese())):
        data, count = front_code(words)
        (DATA / name).write_bytes(data)
        print(f"{name}: {count} words, {len(data)} bytes")


if __name__ == "__main__":
    main()
