#!/usr/bin/env python3
"""Build content/vexlor.dat, the issue file the reader loads, from src/.

Sources come in three kinds:
  *.art  screens and art, copied line for line (colour codes written inline)
  *.txt  running text, word-wrapped by the small markup described in README.md
  *.py   art drawn by code; the module's lines() returns the finished lines

Every rule the reader relies on is checked on the finished CP437 bytes, so a
broken source never reaches the data file: the build stops and names the
section, line and rule instead.

Usage:
  build_issue.py                 build and check, write content/vexlor.dat
  build_issue.py --check         build and check only, write nothing
  build_issue.py --show MARKER   print one section with ANSI colours
"""

import importlib.util
import os
import re
import sys

# The art modules in src/ are loaded on every build; keep the tree free of
# the bytecode caches that loading would leave behind.
sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.join(HERE, "src")
OUT = os.path.join(HERE, "vexlor.dat")

MAX_WIDTH = 79        # a line reaching column 80 makes the viewer skip a row
MAX_LINE_BYTES = 255  # the reader's line buffer; longer lines are cut short
SCREEN_PAGE = 24      # page sections: lines per screen, no header
ARTICLE_PAGE = 17     # articles: lines per screen under the header box

END = "=End="

# (marker, source file, kind, options)
SECTIONS = [
    ("=Intro=", "intro.art", "screen", {"max_lines": 24, "cursor_rows": [1]}),
    ("=Main=", "main.art", "screen", {"max_lines": 24, "cursor_rows": [1],
                                      "menu": True}),
    ("=Endscreen=", "endscreen.art", "screen",
     {"max_lines": 19, "cursor_rows": [1, 16]}),
    ("=Intro-01=", "intro-01.txt", "page", {}),
    ("=News-01=", "news-01.txt", "page", {}),
    ("=Edch-01=", "edch-01.txt", "page", {}),
    ("=Credits=", "credits.txt", "page", {}),
    ("=Oq_vel_1=", "oq_vel_1.py", "page", {"min_lines": 48, "max_lines": 96}),
    ("=Inter-01=", "inter-01.txt", "article", {}),
    ("=Inter-02=", "inter-02.txt", "article", {}),
    ("=Inter-03=", "inter-03.txt", "article", {}),
    ("=Inter-04=", "inter-04.txt", "article", {}),
    ("=Fex-01=", "fex-01.txt", "article", {}),
    ("=Fex-02=", "fex-02.txt", "article", {}),
    ("=Sob-01=", "sob-01.txt", "article", {}),
    ("=Pw-01=", "pw-01.txt", "article", {}),
    ("=Pw-02=", "pw-02.txt", "article", {}),
    ("=Jb-01=", "jb-01.txt", "article", {}),
]

ARTICLE_MIN, ARTICLE_MAX = 40, 300

# Cells the reader paints over on the main screen: (row, first col, last col),
# all 1-based. The drum of sixteen 20-character labels, then the description.
MENU_CELLS = [(row, 9, 28) for row in range(6, 22)] + [(22, 40, 77)]

HEADER = [
    "vexlor issue #3 - data file for the vexlor reader.",
    "Built by content/build_issue.py from content/src/; edit those, not this.",
    "",
]

# A list item: "- ", "* " or "12. ", after any colour codes.
ITEM = re.compile(r"(?:@X..)*([-*]|\d+\.) ")
# The same item inside a paragraph, after the end of a sentence: a list that
# was written, or joined, into one run of text.
INLINE_ITEM = re.compile(r"[.;:!?)] +(?:@X..)*(?:[-*]|\d+\.) +\S")

FG_CHARS = "0123456789ABCDEF"
BG_CHARS = "01234567"
DEFAULT = ("0", "7")  # (background, foreground) every line starts with


class BuildError(Exception):
    pass


# ---------------------------------------------------------------- colour codes

def parse_cells(line):
    """Split a line into the cells it paints: a list of (char, bg, fg).

    Raises BuildError for a malformed or incomplete colour code, since the
    reader would either print it as text or read past the line's end.
    """
    cells = []
    bg, fg = DEFAULT
    i = 0
    while i < len(line):
        c = line[i]
        if c == "@" and i + 1 < len(line) and line[i + 1] == "X":
            if i + 4 > len(line):
                raise BuildError("colour code cut off at the end of the line")
            b, f = line[i + 2], line[i + 3]
            if b not in BG_CHARS:
                raise BuildError("background %r is not 0-7 in %r"
                                 % (b, line[i:i + 4]))
            if f not in FG_CHARS:
                raise BuildError("foreground %r is not 0-9/A-F in %r"
                                 % (f, line[i:i + 4]))
            bg, fg = b, f
            i += 4
        elif c == "@":
            if i + 1 >= len(line):
                # The reader prints "@" together with the following byte.
                raise BuildError("'@' at the end of a line")
            cells.append((c, bg, fg))
            cells.append((line[i + 1], bg, fg))
            i += 2
        else:
            cells.append((c, bg, fg))
            i += 1
    return cells


def visible(line):
    return "".join(c for c, _, _ in parse_cells(line))


def visible_width(line):
    return len(parse_cells(line))


def code(bg, fg):
    return "@X" + bg + fg


# ---------------------------------------------------------------- text markup

class Flow:
    """Turns the running-text markup into finished lines (see README.md)."""

    def __init__(self, name, page, whole_screens=False):
        self.name = name
        self.page = page
        self.whole_screens = whole_screens
        self.indent = 2
        self.width = 75
        self.out = []
        self.para = []
        self.para_line = 0
        self.page_start = 0

    def fail(self, lineno, msg):
        raise BuildError("%s:%d: %s" % (self.name, lineno, msg))

    def run(self, text):
        for lineno, raw in enumerate(text.split("\n"), 1):
            line = raw.rstrip()
            if "\t" in raw:
                self.fail(lineno, "tab character")
            if line.startswith("%"):
                self.flush()
                self.directive(lineno, line)
            elif line.startswith("|"):
                self.flush()
                self.out.append(line[1:])
            elif line.startswith("^"):
                self.flush()
                self.out.append(self.place(lineno, line[1:].strip(), "centre"))
            elif line.startswith(">"):
                self.flush()
                self.out.append(self.place(lineno, line[1:].strip(), "right"))
            elif line == "":
                self.flush()
                self.out.append("")
            else:
                text = line.strip()
                if ITEM.match(text):
                    self.flush()  # every item starts its own line
                if not self.para:
                    self.para_line = lineno
                self.para.append(text)
        self.flush()
        while self.out and self.out[-1] == "":
            self.out.pop()
        if self.whole_screens:
            # Paging stops at the last full screen, so a short last screen
            # would start inside the one before it.
            self.next_screen(lineno)
        return self.out

    def next_screen(self, lineno):
        if len(self.out) - self.page_start > self.page:
            self.fail(lineno, "the screen above has %d lines, more than "
                      "%d" % (len(self.out) - self.page_start, self.page))
        while len(self.out) % self.page:
            self.out.append("")
        self.page_start = len(self.out)

    def directive(self, lineno, line):
        words = line[1:].split()
        if not words or line.startswith("% "):
            return  # a comment
        if words[0] == "page":
            self.next_screen(lineno)
        elif words[0] == "indent" and len(words) == 2:
            self.indent = int(words[1])
        elif words[0] == "width" and len(words) == 2:
            self.width = int(words[1])
        else:
            self.fail(lineno, "unknown directive %r" % line)

    def place(self, lineno, text, how):
        try:
            w = visible_width(text)
        except BuildError as e:
            self.fail(lineno, str(e))
        if how == "centre":
            pad = max(0, (MAX_WIDTH - w) // 2)
        else:
            pad = max(0, self.indent + self.width - w)
        return " " * pad + text

    def flush(self):
        if not self.para:
            return
        text = " ".join(self.para)
        self.para = []
        hang = 0
        m = ITEM.match(text)
        if m:
            hang = len(m.group(1)) + 1
        inline = INLINE_ITEM.search(text)
        if inline:
            self.fail(self.para_line, "a list item inside a paragraph would "
                      "be joined to the text before it: start it on a line "
                      "of its own (%r)" % text[inline.start():][:40])
        words = text.split(" ")
        state = DEFAULT
        lines = []
        cur, cur_w = "", 0
        first = True
        for word in words:
            if word == "":
                continue
            try:
                cells = parse_cells(word)
            except BuildError as e:
                self.fail(self.para_line, str(e))
            w = len(cells)
            limit = self.width - (0 if first else hang)
            if cur_w and cur_w + 1 + w > limit:
                lines.append((first, cur))
                first = False
                limit = self.width - hang
                cur = "" if state == DEFAULT else code(*state)
                cur_w = 0
            if w > limit:
                self.fail(self.para_line, "word too long to wrap: %r" % word)
            cur += (" " if cur_w else "") + word
            cur_w += (1 if cur_w else 0) + w
            state = self.state_after(state, word)
        lines.append((first, cur))
        for is_first, text in lines:
            pad = self.indent + (0 if is_first else hang)
            self.out.append(" " * pad + text)

    @staticmethod
    def state_after(state, word):
        codes = re.findall(r"@X(.)(.)", word)
        return codes[-1] if codes else state


# ---------------------------------------------------------------- loading

def load(filename, kind):
    path = os.path.join(SRC, filename)
    if filename.endswith(".py"):
        module_spec = importlib.util.spec_from_file_location(
            "art_" + filename[:-3].replace("-", "_"), path)
        mod = importlib.util.module_from_spec(module_spec)
        module_spec.loader.exec_module(mod)
        return list(mod.lines())
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if text.endswith("\n"):
        text = text[:-1]
    if filename.endswith(".art"):
        if "\t" in text:
            raise BuildError("%s: tab character" % filename)
        return text.split("\n")
    page = ARTICLE_PAGE if kind == "article" else SCREEN_PAGE
    return Flow(filename, page, whole_screens=kind == "page").run(text)


def strip_trailing_blanks(line):
    """Drop trailing spaces that paint nothing but black."""
    while line.endswith(" ") and not line.endswith("@ "):
        cells = parse_cells(line)
        if cells[-1][1] != "0":
            break
        line = line[:-1]
    return line


def pad_to_width(line):
    """Fill a viewer line with black blanks up to the last column it may use.

    The viewers write each row over the one before without clearing it, so a
    line that stops short would leave the tail of a longer line showing.
    """
    cells = parse_cells(line)
    if len(cells) >= MAX_WIDTH:
        return line
    end_bg = DEFAULT[0]
    for match in re.finditer(r"@X(.)(.)", line):
        end_bg = match.group(1)
    if end_bg != "0":
        line += code("0", "7")
    return line + " " * (MAX_WIDTH - len(cells))


# ---------------------------------------------------------------- checking

def check_line(marker, n, line):
    where = "%s line %d" % (marker, n)
    try:
        cells = parse_cells(line)
    except BuildError as e:
        raise BuildError("%s: %s" % (where, e))
    if len(cells) > MAX_WIDTH:
        raise BuildError("%s: %d visible characters, at most %d allowed:\n  %s"
                         % (where, len(cells), MAX_WIDTH, visible(line)))
    if re.fullmatch(r"=.*=", line):
        raise BuildError("%s: %r would be read as a marker" % (where, line))
    try:
        data = line.encode("cp437")
    except UnicodeEncodeError as e:
        raise BuildError("%s: %r has no CP437 byte" % (where, line[e.start]))
    bad = [b for b in data if b < 32 or b == 127]
    if bad:
        raise BuildError("%s: control byte 0x%02X" % (where, bad[0]))
    if len(data) > MAX_LINE_BYTES:
        raise BuildError("%s: %d bytes, the reader keeps only %d"
                         % (where, len(data), MAX_LINE_BYTES))
    return cells


def check_section(marker, kind, opts, lines):
    grids = [check_line(marker, n, line) for n, line in enumerate(lines, 1)]
    count = len(lines)
    lo = opts.get("min_lines", ARTICLE_MIN if kind == "article" else 1)
    hi = opts.get("max_lines", ARTICLE_MAX if kind == "article" else 10 ** 6)
    if not lo <= count <= hi:
        raise BuildError("%s: %d lines, must be %d to %d"
                         % (marker, count, lo, hi))

    def cell(row, col):
        cells = grids[row - 1] if row <= len(grids) else []
        return cells[col - 1] if col <= len(cells) else (" ", "0", "0")

    for row in opts.get("cursor_rows", []):
        c = cell(row, 1)
        if c[0] != " " or c[1] != "0":
            raise BuildError("%s: row %d column 1 is hidden by the cursor "
                             "block; leave it black" % (marker, row))
    if kind == "page":
        if count % SCREEN_PAGE:
            raise BuildError("%s: %d lines; a page section must be whole "
                             "screens of %d, or its last screen starts "
                             "inside the one before" % (marker, count,
                                                        SCREEN_PAGE))
        for row in range(1, count + 1, SCREEN_PAGE):
            c = cell(row, 1)
            if c[0] != " " or c[1] != "0":
                raise BuildError("%s line %d: first column of a page top is "
                                 "hidden by the cursor block" % (marker, row))
    if opts.get("menu"):
        for row, first, last in MENU_CELLS:
            for col in range(first, last + 1):
                if cell(row, col)[0] != " ":
                    raise BuildError("%s: row %d column %d is drawn over by "
                                     "the menu; leave it blank"
                                     % (marker, row, col))


def build():
    seen = set()
    out = list(HEADER)
    stats = []
    for marker, filename, kind, opts in SECTIONS:
        if marker in seen:
            raise BuildError("marker %s used twice" % marker)
        seen.add(marker)
        lines = [strip_trailing_blanks(l) for l in load(filename, kind)]
        if kind != "screen":
            lines = [pad_to_width(l) for l in lines]
        check_section(marker, kind, opts, lines)
        out.append(marker)
        out.extend(lines)
        out.append(END)
        out.append("")
        stats.append((marker, kind, len(lines)))
    articles = [n for _, k, n in stats if k == "article"]
    if sum(n > 100 for n in articles) < 2 or max(articles) <= 200:
        raise BuildError("the issue wants two articles over 100 lines and "
                         "one over 200")
    for n, line in enumerate(HEADER, 1):
        if re.fullmatch(r"=.*=", line):
            raise BuildError("header line %d looks like a marker" % n)
    data = "\r\n".join(out).encode("cp437") + b"\r\n"
    if b"\x1a" in data or b"\t" in data:
        raise BuildError("stray 0x1A or tab in the output")
    return data, stats


# ---------------------------------------------------------------- showing

ANSI_FG = [30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97]
ANSI_BG = [40, 44, 42, 46, 41, 45, 43, 47]


def show(marker):
    for m, filename, kind, opts in SECTIONS:
        if m == marker:
            break
    else:
        raise BuildError("no section %s" % marker)
    lines = load(filename, kind)
    page = ARTICLE_PAGE if kind == "article" else SCREEN_PAGE
    for n, line in enumerate(lines):
        if kind != "screen" and n and n % page == 0:
            print("\x1b[0m" + "-" * 30 + " page %d " % (n // page + 1))
        cells = parse_cells(line)
        text = "".join("\x1b[%d;%dm%s" % (ANSI_FG[int(f, 16)],
                                          ANSI_BG[int(b)], c)
                       for c, b, f in cells)
        print(text + "\x1b[0m" + " " * (80 - len(cells)) + "|")


def main(argv):
    try:
        if len(argv) == 2 and argv[0] == "--show":
            show(argv[1])
            return 0
        data, stats = build()
        if argv != ["--check"]:
            with open(OUT, "wb") as f:
                f.write(data)
        for marker, kind, n in stats:
            print("%-12s %-8s %4d lines" % (marker, kind, n))
        print("%d bytes%s" % (len(data), "" if argv == ["--check"]
                              else " written to " + os.path.relpath(OUT)))
        return 0
    except BuildError as e:
        print("build_issue: " + str(e), file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
