"""Cell canvas for art drawn by code.

A canvas is 2 pixels tall per text row: each cell shows its top and bottom
pixel with a half block, since the upper-half/lower-half characters are the
only way to get square pixels out of an 8x16 text cell. A cell may instead
hold an explicit character (a shade, a star) that overrides its pixels.

Backgrounds can only be colours 0-7, so a cell whose two pixels are both
bright colours cannot be shown exactly; the bottom one is dimmed to its dark
partner, which the eye reads as the edge of a shape.

lines() writes each row with as few colour codes as a small search over
(background, foreground) states finds: the reader keeps at most 255 bytes of
a line, and a code costs four.
"""

DIM = {8: 0, 9: 1, 10: 2, 11: 3, 12: 4, 13: 5, 14: 6, 15: 7}
FG = "0123456789ABCDEF"


class Canvas:
    def __init__(self, width, rows, fill=0):
        self.width = width
        self.rows = rows
        self.px = [[fill] * width for _ in range(rows * 2)]
        self.chars = {}  # (row, col) -> (char, fg or None, bg or None)

    # -- pixels
    def inside(self, x, y):
        return 0 <= x < self.width and 0 <= y < self.rows * 2

    def set(self, x, y, colour):
        x, y = int(round(x)), int(round(y))
        if self.inside(x, y):
            self.px[y][x] = colour

    def get(self, x, y):
        return self.px[y][x] if self.inside(x, y) else None

    def fill(self, test, colour_at):
        """Paint every pixel where test(x, y) holds with colour_at(x, y)."""
        for y in range(self.rows * 2):
            for x in range(self.width):
                if test(x, y):
                    self.px[y][x] = colour_at(x, y)

    # -- explicit characters
    def put(self, row, col, char, fg=None, bg=None):
        if 0 <= row < self.rows and 0 <= col < self.width:
            self.chars[(row, col)] = (char, fg, bg)

    def text(self, row, col, s, fg, bg=None):
        for i, ch in enumerate(s):
            self.put(row, col + i, ch, fg, bg)

    # -- output
    def candidates(self, row, col):
        """Ways to show a cell: (char, fg, bg), None meaning any colour."""
        if (row, col) in self.chars:
            return [self.chars[(row, col)]]
        top, bot = self.px[row * 2][col], self.px[row * 2 + 1][col]
        if top == bot:
            out = [("\u2588", top, None)]
            if top < 8:
                out.append((" ", None, top))
            return out
        out = []
        if bot < 8:
            out.append(("\u2580", top, bot))
        if top < 8:
            out.append(("\u2584", bot, top))
        if not out:
            out.append(("\u2580", top, DIM[bot]))
        return out

    def line(self, row):
        inf = float("inf")
        states = [(b, f) for b in range(8) for f in range(16)]
        cost = {s: (0 if s == (0, 7) else inf) for s in states}
        back = []
        for col in range(self.width):
            best = min(cost.values())
            best_state = min(cost, key=cost.get)
            new, step = {s: inf for s in states}, {}
            for ch, fg, bg in self.candidates(row, col):
                for s in states:
                    if (fg is not None and s[1] != fg) or \
                       (bg is not None and s[0] != bg):
                        continue
                    # Ties go to a plain space, which keeps lines short
                    # at the end and easy to read in the data file.
                    extra = 0.001 if ch == "\u2588" and fg < 8 else 0
                    stay, switch = cost[s] + 1 + extra, best + 5 + extra
                    c, frm = (stay, s) if stay <= switch else (switch,
                                                               best_state)
                    if c < new[s]:
                        new[s], step[s] = c, (frm, ch)
            cost = new
            back.append(step)
        state = min(cost, key=cost.get)
        out = []
        for col in range(self.width - 1, -1, -1):
            frm, ch = back[col][state]
            out.append(ch if frm == state else
                       "@X%d%s%s" % (state[0], FG[state[1]], ch))
            state = frm
        return "".join(reversed(out))

    def lines(self):
        return [self.line(r) for r in range(self.rows)]
