"""What a run types: cases grouped by application and configuration."""
import sequences as seq
from apps import APP_CLASSES, WITHOUT_SURROUNDING


class Case:
    """One run: an application, an output mode, a key rate, an input method
    and a script of steps with the text the typist expects; with saturated,
    typed while a competing process keeps every CPU busy."""

    def __init__(self, app, mode, delay, method, script, saturated=False):
        self.app, self.mode, self.delay, self.method = app, mode, delay, method
        self.script, self.saturated = script, saturated

    @property
    def label(self):
        return (f"{self.app}/{self.mode}/{self.method}/{self.delay}ms/{self.script.name}"
                + ("/cpu-saturated" if self.saturated else ""))


def quorvel_config(mode, method):
    conf = {"input_method": method, "macros": {"vn": "Việt Nam", "ko": "không"}}
    if mode == "replace":
        # Program names as the toolkits report them, under the names of the
        # built-in aliases (Debian's firefox-esr is firefox, soffice is
        # libreoffice) whose built-in profiles these replace; Firefox and
        # LibreOffice keep to their built-in limits (preedits).
        conf["app_profiles"] = {name: {"output_mode": "replace"}
                                for name in ("qvgtk", "qvgtk4", "qvqt", "python3", "python3.11",
                                             "chromium", "firefox", "libreoffice")}
    return conf


def plan(args):
    """The groups of cases to run: (app, mode, method, input method, cases).

    The first delay types the running text (all of it where the risk is
    highest, half of it elsewhere), the slower delays its first lines; the
    scripted sequences run at every delay."""
    groups = []
    apps = args.apps.split(",")
    delays = [int(d) for d in args.delays.split(",")]

    def text_lines(app, mode, first):
        if APP_CLASSES[app].single_line:
            return seq.ONE_LINE_LINES
        if args.lines:
            return args.lines
        if args.quick or not first:
            return seq.SLOW_LINES if not first else seq.HALF_LINES // 2
        # The whole text where the risk is highest: replace mode where the
        # field reports its text, preedit where it does not.
        full = mode == ("preedit" if app in WITHOUT_SURROUNDING else "replace")
        return None if full else seq.HALF_LINES

    def fit(app, script):
        """The script as the application takes it: in a field of one line,
        its Enters become spaces."""
        return seq.one_line(script) if APP_CLASSES[app].single_line else script

    def sequences(app, modes):
        """The scripted sequences that keep their sense in the app in one of
        the modes."""
        cls = APP_CLASSES[app]
        return [s for s in seq.SEQUENCES
                if (s.in_terminal or not cls.line_buffered) and (s.in_one_line or not cls.single_line)
                and (not s.clicks or set(modes) & set(cls.click_modes))]

    def keyboard_groups(modes):
        """The running text of each mode's cases as plain keys."""
        groups = []
        for app in apps:
            cases = []
            for i, d in enumerate(delays):
                if cases and APP_CLASSES[app].group_per_rate:
                    groups.append((app, "preedit", "telex", "keyboard-us", cases))
                    cases = []
                for lines in dict.fromkeys(text_lines(app, mode, i == 0) for mode in modes):
                    cases.append(Case(app, "keyboard", d, "keys",
                                      fit(app, seq.keyboard_text(lines))))
                cases += [Case(app, "keyboard", d, "keys", fit(app, seq.keyboard_script(s)))
                          for s in sequences(app, modes)]
            groups.append((app, "preedit", "telex", "keyboard-us", cases))
        return groups

    if args.baseline:
        return keyboard_groups(["replace"])
    for app in apps:
        terminal = APP_CLASSES[app].line_buffered
        # Replace mode needs the field's text; a terminal reports none.
        for mode in [m for m in args.modes.split(",") if m == "preedit" or not terminal]:
            cases = []
            for i, d in enumerate(delays):
                if cases and APP_CLASSES[app].group_per_rate:
                    groups.append((app, mode, "telex", "quorvel", cases))
                    cases = []
                cases.append(Case(app, mode, d, "telex", fit(app, seq.running_text(
                    "telex", text_lines(app, mode, i == 0)))))
                cases += [Case(app, mode, d, "telex", fit(app, s))
                          for s in sequences(app, [mode])]
            groups.append((app, mode, "telex", "quorvel", cases))
    if "gtk3" in apps:
        groups.append(("gtk3", "replace", "vni", "quorvel",
                       [Case("gtk3", "replace", delays[0], "vni",
                             seq.running_text("vni", seq.HALF_LINES // 2))]))
    if args.saturated:
        for app in [a for a in ("gtk3", "qt5", "chromium") if a in apps]:
            for mode in ("preedit", "replace"):
                groups.append((app, mode, "telex", "quorvel", [
                    Case(app, mode, d, "telex", seq.running_text("telex", seq.SLOW_LINES),
                         saturated=True) for d in delays]))
    if args.keyboard:
        groups += keyboard_groups(["preedit", "replace"])
    return groups

