"""What the suite types: the running text and short scripted sequences.

A sequence is a list of steps, ("type", text), ("key", name, ...) with
xdotool key names, ("sleep", seconds) or ("run", function) with a function
of the desktop called between keys (desktop.env holds DISPLAY and the
session bus address for dbus-send), and the text a typist expects to see
afterwards. Add a sequence by appending a Script to SEQUENCES.
"""
import os

from keys import text_keys

TEXT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "text", "vi.txt")
# Parts of the text: the whole of it takes about a minute and a half at the
# fastest rate, and four times that at 20 ms per key.
HALF_LINES = 108
SLOW_LINES = 20
# A field of one line (a URL bar) takes a paragraph: the first lines joined.
ONE_LINE_LINES = 10


class Script:
    """Steps to type and the text a typist expects to see afterwards."""

    def __init__(self, name, steps, expected, without_surrounding=None, in_terminal=True,
                 in_one_line=True, plain=None):
        self.name, self.steps, self.expected = name, steps, expected
        # What the same keys give through the plain keyboard.
        self.plain = plain
        self.clicks = any(step[0] == "click" for step in steps)
        # A terminal's line discipline takes keys, not a cursor: arrows
        # there are escape sequences in the line.
        self.in_terminal = in_terminal
        # Whether the script keeps its sense in a field of one line, its
        # Enters turned into spaces.
        self.in_one_line = in_one_line
        # Where nothing can be reopened: the field reports no text
        # (Chromium), or the application's profile turns reopening off.
        self.without_surrounding = without_surrounding if without_surrounding is not None \
            else expected

    def words(self):
        return len(self.expected.split())


def running_text(method, lines=None):
    with open(TEXT, encoding="utf-8") as f:
        text = f.read()
    if lines:
        text = "".join(text.splitlines(True)[:lines])
    name = "text" if not lines else f"text[:{lines}]"
    return Script(name, [("type", text_keys(text, method))], text)


def keyboard_text(lines=None):
    """The same keys through Fcitx5's plain keyboard: they come back as typed."""
    script = running_text("telex", lines)
    keys = script.steps[0][1]
    return Script(script.name + "/keys", script.steps, keys)


def keyboard_script(script):
    """A sequence's keys through Fcitx5's plain keyboard."""
    return Script(script.name + "/keys", script.steps, script.plain)


def one_line(script):
    """The script for a field of one line, where Enter would leave the field:
    its Enters become spaces."""
    def line(text):
        return text and text.replace("\n", " ")
    steps = [(step[0], line(step[1])) if step[0] == "type" else step for step in script.steps]
    return Script(script.name, steps, line(script.expected), line(script.without_surrounding),
                  script.in_terminal, script.in_one_line, line(script.plain))


SEQUENCES = [
    # A word right after Enter, and the Enter itself, at every speed.
    Script("after-enter", [("type", "as\nb " * 40)], "á\nb " * 40, in_one_line=False,
           plain="as\nb " * 40),
    Script("capital-after-stop",
           [("type", "Tooi ddi hocj. Hoom nay trowif ddepj. Mej tooi vui.\n")],
           "Tôi đi học. Hôm nay trời đẹp. Mẹ tôi vui.\n",
           plain="Tooi ddi hocj. Hoom nay trowif ddepj. Mej tooi vui.\n"),
    Script("backspace-in-word",
           [("type", "chaof"), ("key", "BackSpace", "BackSpace"), ("type", "uwa tieengs"),
            ("key", "BackSpace"), ("type", "g nha"), ("key", "BackSpace"), ("type", "af\n")],
           "chưa tiếng nhà\n", plain="chauwa tieengg nhaf\n"),
    Script("backspace-after-word",
           [("type", "xin chaof "), ("key", "BackSpace"), ("type", "s ban "),
            ("key", "BackSpace", "BackSpace"), ("type", "nj\n")],
           "xin cháo bạn\n",
           # Without surrounding text the word cannot be taken back: Backspace
           # only removes the space and the keys start new words.
           without_surrounding="xin chàos banj\n", plain="xin chaofs banj\n"),
    Script("escape",
           [("type", "vieetj"), ("key", "Escape"), ("type", " Nam "), ("key", "Escape"),
            ("type", "ddi\n")],
           # A URL bar's Escape gives back the page's address.
           "vieetj Nam đi\n", in_one_line=False, plain="vieetj Nam ddi\n"),
    Script("macro", [("type", "vn ko sao. ko\n")], "Việt Nam không sao. không\n",
           plain="vn ko sao. ko\n"),
    # Back into a word with the arrows: the word is reopened for correction
    # where the field reports its text.
    Script("reopen-after-arrows",
           [("type", "Vieejt Nam"), ("key", "Left", "Left", "Left", "Left"), ("sleep", 0.4),
            ("type", "s"), ("key", "End"), ("sleep", 0.4), ("type", " ddepj\n")],
           "Viết Nam đẹp\n", without_surrounding="Việts Nam đẹp\n", in_terminal=False,
           plain="Vieejts Nam ddepj\n"),
    # The cursor moved away in the middle of a word, by a key and by a click:
    # the word stays as it was shown, and the next keys compose where the
    # cursor went.
    Script("move-in-word",
           [("type", "nay Vieej"), ("key", "Home"), ("type", "Hoom "), ("key", "End"),
            ("type", " ddi\n")],
           "Hôm nay Việ đi\n", in_terminal=False, in_one_line=False,
           plain="Hoom nay Vieej ddi\n"),
    Script("click-in-word",
           [("type", "nay Vieej"), ("sleep", 0.3), ("click",), ("sleep", 0.2),
            ("type", "Hoom "), ("key", "ctrl+End"), ("type", " ddi\n")],
           "Hôm nay Việ đi\n", in_terminal=False, in_one_line=False,
           plain="Hoom nay Vieej ddi\n"),
]
