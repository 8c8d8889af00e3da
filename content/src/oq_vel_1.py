"""The picture "Velund" by oq: the smith leaving his island on wings he forged.

Two screens. The first is the flight: a full moon, and the smith across it,
black against the light, his brass wings spread and a hammer raised. The
second is what he leaves: the sea, the island and the smithy on it, the
forge still burning in its door.

Every pixel is either a solid colour (drawn with half blocks, two pixels to
a cell) or a tone on a ramp of shade characters (sky, moon, sea, rock,
brass, fire light); a cell whose two pixels share a ramp is shaded with the
ramp's character for their mean tone. Column 1 stays black all the way down:
the reader can start a screen on any line, and its cursor block sits in
column 1 of the top row.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artlib  # noqa: E402

W, ROWS = 79, 48
H = ROWS * 2
MOON = (54.0, 24.5, 21.5)   # centre x, centre y, radius (pixels)
HORIZON = 56                # pixel row of the sea's far edge
SHOULDER = (53.0, 20.0)     # where the wings meet the smith's back

LT, MD, DK, FL = "\u2591", "\u2592", "\u2593", "\u2588"

# Ramps of cells from dark to light: (char, fg, bg); fg None = no ink.
RAMPS = {
    "sky": [(" ", None, 0), (LT, 1, 0), (MD, 1, 0), (DK, 1, 0), (" ", None, 1),
            (LT, 9, 1), (MD, 9, 1), (DK, 9, 1)],
    "moon": [(MD, 8, 7), (LT, 8, 7), (" ", None, 7), (LT, 15, 7), (MD, 15, 7),
             (DK, 15, 7), (FL, 15, None)],
    "sea": [(" ", None, 0), (LT, 1, 0), (MD, 1, 0), (DK, 1, 0), (" ", None, 1),
            (LT, 9, 1)],
    "rock": [(" ", None, 0), (LT, 8, 0), (MD, 8, 0), (DK, 8, 0), (FL, 8, None),
             (MD, 8, 7), (LT, 8, 7)],
    "brass": [(" ", None, 0), (LT, 6, 0), (MD, 6, 0), (DK, 6, 0), (" ", None, 6),
              (LT, 14, 6), (MD, 14, 6), (DK, 14, 6), (FL, 14, None)],
    "fire": [(" ", None, 0), (LT, 4, 0), (MD, 4, 0), (DK, 4, 0), (" ", None, 4),
             (LT, 12, 4), (MD, 14, 4), (DK, 14, 4), (FL, 14, None)],
    "smoke": [(" ", None, 0), (LT, 8, 0), (MD, 8, 0), (LT, 8, 1), (MD, 8, 1)],
}


def solid_of(entry):
    """The one colour a ramp cell reads as, for a half block beside a solid."""
    ch, fg, bg = entry
    if ch in (" ", LT) or fg is None:
        return bg
    if ch == MD:
        return bg if fg >= 8 and bg else fg
    return fg


# ---------------------------------------------------------------- noise

def hash01(x, y, seed=0):
    n = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return (n ^ (n >> 16)) / 2 ** 32


def smooth_noise(x, y, scale, seed=0):
    """Value noise in [0, 1), smooth over `scale` pixels."""
    gx, gy = x / scale, y / scale
    x0, y0 = math.floor(gx), math.floor(gy)
    fx, fy = gx - x0, gy - y0
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    a = hash01(x0, y0, seed)
    b = hash01(x0 + 1, y0, seed)
    c = hash01(x0, y0 + 1, seed)
    d = hash01(x0 + 1, y0 + 1, seed)
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy


# ---------------------------------------------------------------- the layers

class Picture:
    def __init__(self):
        # ("r", ramp, tone) or ("s", colour)
        self.px = [[("r", "sky", 0.0)] * W for _ in range(H)]

    def solid(self, x, y, colour):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < W and 0 <= y < H:
            self.px[y][x] = ("s", colour)

    def tone(self, x, y, ramp, level):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < W and 0 <= y < H:
            self.px[y][x] = ("r", ramp, level)


def sky(p):
    mx, my, mr = MOON
    for y in range(HORIZON):
        for x in range(W):
            t = y / HORIZON
            level = 1.7 * t ** 2.6
            d = math.hypot(x - mx, (y - my) * 1.05) - mr
            if d < 11:
                level += 4.4 * (1 - d / 11) ** 1.8
            p.tone(x, y, "sky", level)


def moon(p):
    mx, my, mr = MOON
    for y in range(int(my - mr) - 1, int(my + mr) + 2):
        for x in range(int(mx - mr) - 1, int(mx + mr) + 2):
            d = math.hypot(x + 0.5 - mx, y + 0.5 - my)
            if d > mr:
                continue
            r = d / mr
            level = 6.2 - 2.6 * r ** 5
            # a little rounder: the lower left limb turns from the light
            turn = ((mx - x) * 0.6 + (y - my) * 0.8) / mr
            level -= 1.4 * max(0.0, turn) ** 2
            # the seas of the moon: soft blotches, darker at their hearts
            sea = smooth_noise(x - mx + 40, y - my + 40, 5.5, 7) * 0.6 + \
                smooth_noise(x - mx + 40, y - my + 40, 2.5, 8) * 0.4
            blot = max(0.0, sea - 0.58) * 6
            # the big dark seas lie upper left and across the middle
            bias = math.exp(-((x - mx + 6) ** 2 + (y - my + 5) ** 2) / 70.0) * 2.2 + \
                math.exp(-((x - mx - 5) ** 2 + (y - my - 1) ** 2) / 40.0) * 1.6
            level -= blot + bias * 0.8
            # a bright ray crater low on the right
            cr = math.hypot(x - mx - 7, y - my - 10)
            if cr < 2.2:
                level += 2.5
            p.tone(x, y, "moon", level)


# A gliding wing, drawn for the left side in its own frame: x outwards from
# the shoulder, y upwards, in pixels. The arm of the wing rises from the
# shoulder to the wrist; the secondaries hang from the forearm, the
# primaries fan out from the wrist. Each feather is (root, tip, width).
ARM = [(0, 0), (7, 5), (14, 9), (21, 11), (27, 11.5)]
SECONDARIES = [((3 + 3 * i, 1.5 + 1.9 * i),
                (3.5 + 3.7 * i, -8.5 - 2.5 * math.sin(i / 6 * math.pi) + 0.6 * i),
                3.8)
               for i in range(7)]
PRIMARIES = [((22 + 1.0 * i, 10.5 - 0.3 * i),
              (22 + 1.0 * i + 19 * math.cos(math.radians(a)),
               10.5 - 0.3 * i + 19 * math.sin(math.radians(a)) * 0.85 +
               (1.5 if i == 0 else 0)),
              3.4)
             for i, a in enumerate([-62, -50, -38, -27, -16, -6, 4, 13])]
WING_SCALE = {-1: 1.0, 1: 0.6}   # the far wing, turned away, is foreshortened


def curve(a, b, bow, n=40):
    """Points from a to b, bowed sideways by `bow` pixels at the middle."""
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    length = math.hypot(dx, dy) or 1
    nx, ny = -dy / length, dx / length
    return [(ax + dx * t + nx * bow * 4 * t * (1 - t),
             ay + dy * t + ny * bow * 4 * t * (1 - t), t)
            for t in (i / (n - 1) for i in range(n))]


def wing(p, side):
    """Forged brass feathers, lit along their upper edges by the moon."""
    ox, oy = SHOULDER[0] + side * 2, SHOULDER[1]
    scale = WING_SCALE[side]

    def to_picture(x, y):
        return ox + side * x * scale, oy - y * (0.75 + 0.25 * scale)

    def feather(root, tip, width, bright):
        pts = [to_picture(x, y) + (t,) for x, y, t in curve(root, tip, 1.2)]
        xs = [q[0] for q in pts]
        ys = [q[1] for q in pts]
        w = width * scale ** 0.5
        for y in range(int(min(ys) - w) - 1, int(max(ys) + w) + 2):
            for x in range(int(min(xs) - w) - 1, int(max(xs) + w) + 2):
                best, bt, bn = 1e9, 0, 0
                for i, (qx, qy, t) in enumerate(pts):
                    d = (x - qx) ** 2 + (y - qy) ** 2
                    if d < best:
                        best, bt, k = d, t, i
                half = w * (1 - 0.75 * bt ** 2) * 0.5 + 0.3
                dist = math.sqrt(best)
                if dist > half or (bt >= 1 and dist > 0.6):
                    continue
                # which side of the shaft: -1 the upper edge, +1 the lower
                k2 = min(k + 1, len(pts) - 1)
                k1 = max(k - 1, 0)
                tx, ty = pts[k2][0] - pts[k1][0], pts[k2][1] - pts[k1][1]
                cross = (x - pts[k][0]) * ty - (y - pts[k][1]) * tx
                n = (dist / half) * (1 if cross * side > 0 else -1)
                if n > 0.6 and bt > 0.3:
                    p.solid(x, y, 0)                 # the shadow under it
                elif n < -0.55 and 0.1 < bt < 0.85:
                    p.solid(x, y, 14)                # the lit edge
                else:
                    p.tone(x, y, "brass", bright - 3.2 * bt - 1.2 * (n + 1))

    for root, tip, width in SECONDARIES:
        feather(root, tip, width, 6.0)
    for i, (root, tip, width) in enumerate(PRIMARIES):
        feather(root, tip, width, 6.8 - 0.1 * i)
    # the arm of the wing: a bright forged bar with a scalloped edge
    arm = []
    for (a, b) in zip(ARM, ARM[1:]):
        arm += curve(a, b, 0, 12)
    for i, (x, y, _) in enumerate(arm):
        f = i / (len(arm) - 1)
        thick = 3.2 - 1.8 * f + 0.7 * math.cos(i * 1.3)
        for j in range(int(thick * 2) + 1):
            d = j / 2
            px, py = to_picture(x, y - d)
            if d < 0.6:
                p.solid(px, py, 15 if 0.1 < f < 0.7 else 14)
            elif d > thick - 0.6:
                p.solid(px, py, 6)
            else:
                p.tone(px, py, "brass", 7.8 - d)


BODY = [
    # The smith, his hammer raised, apron flying, legs trailing. K: black.
    "...KKKKKKK..............",
    "...KKKKKKK..............",
    "...KKKKKKK..............",
    "......KK................",
    "......KK................",
    ".....KKK................",
    ".....KKK.....KKK........",
    "......KK....KKKKK.......",
    "......KK....KKKKK.......",
    "......KK....KKKKK.......",
    "......KKK....KKK........",
    ".......KK.....K.........",
    ".......KKKKKKKKKKKK.....",
    "........KKKKKKKKKKKKK...",
    ".........KKKKKKKKKKKKKK.",
    ".........KKKKKKKKK...KKK",
    "..........KKKKKKK.....KK",
    "..........KKKKKKK......K",
    "..........KKKKKK........",
    "..........KKKKKK........",
    ".........KKKKKKKK.......",
    ".........KKKKKKKK.......",
    "........KKKKKKKKKK......",
    "........KKKKKKKKKK......",
    ".......KKKKKKKKKKKK.....",
    ".......KKKKKKKKKKKK.....",
    ".........KKKKKKKK.......",
    ".........KKK.KKKK.......",
    "..........KK..KKK.......",
    "..........KK...KKK......",
    "..........KKK...KKK.....",
    "...........KK....KK.....",
    "...........KK.....KK....",
    "............KK.....K....",
    "............K.......K...",
]
BODY_AT = (41, 7)   # top left of BODY on the picture


def body(p):
    bx, by = BODY_AT
    grid = BODY
    inside = {(c, r) for r, line in enumerate(grid)
              for c, ch in enumerate(line) if ch == "K"}
    mx, my, _ = MOON
    for (c, r) in inside:
        x, y = bx + c, by + r
        # moonlight from behind rims the edges that face away from the
        # moon's centre; the rest is the black of a figure against the light
        colour = 0
        out_x = 1 if x > mx else -1
        if (c + out_x, r) not in inside and abs(x - mx) > 4:
            colour = 8
        p.solid(x, y, colour)


# ---------------------------------------------------------------- the sea

def sea(p):
    mx = MOON[0]
    for y in range(HORIZON, H):
        depth = (y - HORIZON) / (H - HORIZON)
        for x in range(W):
            level = 1.0 - 0.8 * depth
            swell = smooth_noise(x * 0.1, y * 1.1, 2, 21)
            level += (swell - 0.5) * 1.3
            # the road of light under the moon
            spread = 1.5 + depth * 7
            glow = math.exp(-((x - mx) / spread) ** 2)
            level += glow * 1.3
            p.tone(x, y, "sea", level)
        if y == HORIZON:
            for x in range(W):
                near = abs(x - mx)
                p.solid(x, y, 11 if near < 2 else (9 if near < 6 else 1))
        # glints: short strokes on the swell, longer nearer
        for k in range(4):
            if y % 2 or hash01(k, y, 31) > 0.3 + 0.4 * depth:
                continue
            spread = 1.0 + depth * 10
            centre = mx + (hash01(k, y, 32) - 0.5) * 2 * spread
            length = 1 + int(hash01(k, y, 33) * (0.5 + depth * 4))
            u = abs(centre - mx) / spread
            colour = 15 if u < 0.25 else (11 if u < 0.5 else (3 if u < 0.8 else 9))
            for x in range(int(centre - length / 2), int(centre + length / 2) + 1):
                p.solid(x, y, colour)


# ---------------------------------------------------------------- the island

ISLAND_FOOT = 84      # where the rock meets the water
PLATEAU = 70          # the smithy's floor
DOOR = (23, PLATEAU)  # foot of the forge door, centre


def island_top(x):
    """Pixel row of the island's skyline at column x (None: no island).

    A crag on the west end, the smithy's shelf, then a cliff that steps
    down into the sea towards the moon."""
    if x < 1 or x > 50:
        return None
    if x < 4:
        top = 76 - x * 2.5
    elif x < 10:
        top = 66 - (x - 4) * 1.4 - 2.5 * math.sin((x - 4) * 0.9)
    elif x < 13:
        top = 58 + (x - 10) * 3.5
    elif x < 36:
        top = PLATEAU
    elif x < 41:
        top = PLATEAU + (x - 36) * 1.6
    elif x < 44:
        top = PLATEAU + 9
    else:
        top = PLATEAU + 9 + (x - 44) ** 1.35
    top += (smooth_noise(x, 0, 1.6, 51) - 0.5) * 1.8
    return top if top < ISLAND_FOOT else None


def island(p):
    dx, dy = DOOR
    for x in range(W):
        top = island_top(x)
        if top is None:
            continue
        for y in range(int(top), ISLAND_FOOT + 1):
            depth = y - top
            crag = smooth_noise(x * 0.8, y * 0.8, 2.5, 52)
            # moonlight from the right: lit on the skyline and on faces
            # turned towards the moon, the rest in shadow
            slope = (island_top(x + 1) or ISLAND_FOOT) - top
            level = 0.5 + 4.8 * math.exp(-depth / 1.1) + (crag - 0.5) * 1.6
            if slope > 0.6:
                level += 1.8 * math.exp(-depth / 5)
            # the rock lies in beds: each ledge catches the light on top
            bed = (y + 4 * smooth_noise(x * 0.6, 0, 2, 57)) % 5.5
            if bed < 1 and depth > 2:
                level += 1.5 + 1.2 * (x > 30)
            elif bed > 4.2:
                level -= 0.5
            level -= 0.8 * (y - top) / (ISLAND_FOOT - top + 1)
            warm = math.exp(-((x - dx) ** 2 + ((y - dy) * 2.5) ** 2) / 14.0)
            if warm > 0.3 and y > dy + 1:
                p.tone(x, y, "fire", 1 + warm * 5.5 + (crag - 0.5) * 1.5)
            else:
                p.tone(x, y, "rock", level)
    # the foot of the rock in the water: a dark band with white surf
    for x in range(W):
        if island_top(x) is None:
            continue
        for y in range(ISLAND_FOOT + 1, ISLAND_FOOT + 3):
            p.solid(x, y, 0)
        if hash01(x, 0, 53) > 0.78:
            p.solid(x, ISLAND_FOOT + 1, 8)
    # the forge light's reflection on the water, broken by the swell
    fade = [14, 14, 12, 6, 6, 4, 4]
    for i, y in enumerate(range(ISLAND_FOOT + 3, H, 2)):
        cx = dx + (hash01(i, y, 55) - 0.5) * (2 + i)
        for x in range(int(cx), int(cx) + 1 + (i % 2)):
            p.solid(x, y, fade[min(i, len(fade) - 1)])


SMITHY = [
    # Stone walls and a turf roof, back-lit by the moon; the door and a
    # window full of forge fire. 0-9 A-F: colours; .: nothing.
    "................080.....",
    "................080.....",
    "..........88....080.....",
    "........880078..0880....",
    "......88000000780080....",
    "....880000000000780.....",
    "..8800000000000000778...",
    ".800000000000000000077..",
    "08888888888888888888887.",
    ".080808880808880808087..",
    ".0808004C4C40808086E087.",
    ".088004CEEEC4088086E087.",
    ".08800CEEFEEC08808888087",
    ".08080CEEFEEC0808080808.",
    ".0880CEEFFFEEC088808087.",
    "0000000000000000000000000",
]
SMITHY_AT = (10, PLATEAU - len(SMITHY) + 1)
CHIMNEY = (SMITHY_AT[0] + 17, SMITHY_AT[1])


def smithy(p):
    sx, sy = SMITHY_AT
    for r, line in enumerate(SMITHY):
        for c, ch in enumerate(line):
            if ch != ".":
                p.solid(sx + c, sy + r, int(ch, 16))


def smoke(p):
    """Smoke from the chimney: it rises a little, then the wind off the sea
    lays it over towards the land."""
    cx, cy = CHIMNEY
    for i in range(40):
        t = i / 40
        x = cx + 0.5 - 18 * t ** 1.4
        y = cy - 1 - 4 * t ** 0.5
        width = 0.6 + t * 1.6
        for yy in range(int(y - width), int(y + width) + 1):
            xx = int(round(x))
            # it stays on the island's screen
            if not (0 <= xx < W and ROWS <= yy < HORIZON):
                continue
            kind = p.px[yy][xx]
            if kind[0] != "r" or kind[1] not in ("sky", "smoke"):
                continue
            fade = (1 - t) * (1 - abs(yy - y) / (width + 1))
            if fade > 0.2:
                p.tone(xx, yy, "smoke", 0.6 + fade * 3)


# ---------------------------------------------------------------- to cells

def dither(col, row):
    """Where a tone falls between two steps: near the middle, so the shade
    characters lie in clean bands whose edges are a little ragged."""
    return 0.3 + 0.4 * hash01(col, row, 99)


def cells(p):
    c = artlib.Canvas(W, ROWS)
    for row in range(ROWS):
        for col in range(W):
            top, bot = p.px[row * 2][col], p.px[row * 2 + 1][col]
            if top[0] == "r" and bot[0] == "r" and top[1] == bot[1]:
                ramp = RAMPS[top[1]]
                level = (top[2] + bot[2]) / 2 + dither(col, row) - 0.5
                entry = ramp[max(0, min(len(ramp) - 1, int(round(level))))]
                ch, fg, bg = entry
                c.put(row, col, ch, fg, bg)
                continue

            # two different things meet in this cell: a half block, each
            # tone standing as the one colour its shade reads as
            def colour(px):
                if px[0] == "s":
                    return px[1]
                ramp = RAMPS[px[1]]
                level = px[2] + dither(col, row) - 0.5
                return solid_of(ramp[max(0, min(len(ramp) - 1,
                                               int(round(level))))])
            c.px[row * 2][col] = colour(top)
            c.px[row * 2 + 1][col] = colour(bot)
    return c


def sign(c):
    c.text(0, 2, "velund", 15, 0)
    c.text(0, 9, "- oq for vexlor #3", 8, 0)
    c.text(ROWS - 1, W - 14, " oq ", 7, 0)
    c.text(ROWS - 1, W - 10, "\u00b7 1997 ", 8, 0)


def draw():
    p = Picture()
    sky(p)
    moon(p)
    sea(p)
    island(p)
    smithy(p)
    smoke(p)
    wing(p, -1)
    wing(p, 1)
    body(p)
    c = cells(p)
    # stars in the dark sky, where a cell is plain black
    for row in range(0, HORIZON // 2 - 1):
        for col in range(1, W):
            if c.chars.get((row, col)) != (" ", None, 0):
                continue
            n = hash01(col, row, 11)
            if n > 0.955:
                if n > 0.995:
                    ch, fg = "*", 15
                elif n > 0.985:
                    ch, fg = "+", 7
                else:
                    ch, fg = "\u00b7", 8 if n < 0.972 else 7
                c.put(row, col, ch, fg, 0)
    sign(c)
    for row in range(ROWS):
        c.put(row, 0, " ", None, 0)
    return c


def lines():
    return draw().lines()
