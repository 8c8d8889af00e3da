"""The picture "Velund" by oq: the smith leaving on wings he forged.

Three screens tall. The sky and sea are shaded cell by cell; the moon, the
wings, the island and the smithy are pixels on top (see artlib). Column 1
stays black all the way down, because the reader's cursor block sits there
at the top of every page.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artlib  # noqa: E402

W, ROWS = 79, 72
H = ROWS * 2
MOON = (59.0, 24.0, 13.0)       # centre x, centre y (pixels), radius
HORIZON = 116                   # pixel row where the sea begins
BODY_X, SHOULDER_Y = 39.0, 64.0
# The reader turns the picture 24 rows at a time: sky and moon, the flight,
# then the island. The smithy and its smoke stay whole on the third screen.
SMITHY_FLOOR = 124              # pixel row of the smithy's floor
SMITHY_TOP = SMITHY_FLOOR - 22  # top of the chimney


def noise(x, y):
    """Cheap repeatable hash in [0, 1): breaks up straight shading bands."""
    n = (x * 374761393 + y * 668265263) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return (n ^ (n >> 16)) / 2 ** 32


# Shading steps from black through blue to light blue, as (char, fg, bg).
SKY = [(" ", None, 0), ("\u2591", 1, 0), ("\u2592", 1, 0), ("\u2593", 1, 0),
       (" ", None, 1), ("\u2591", 9, 1), ("\u2592", 9, 1), ("\u2591", 11, 1)]
SEA = [(" ", None, 0), ("\u2591", 1, 0), ("\u2592", 1, 0), ("\u2591", 3, 1),
       ("\u2592", 3, 1)]


def sky_cell(row, col):
    y = row * 2 + 1
    if y >= HORIZON:
        depth = (y - HORIZON) / (H - HORIZON)
        swell = math.sin(col * 0.21 + row * 2.1) + \
            0.6 * math.sin(col * 0.07 - row * 1.3)
        level = (1 - depth) * 2.6 + 0.9 + swell * 0.55 + \
            noise(col, row) * 0.35
        return SEA[max(0, min(len(SEA) - 1, int(level)))]
    # Darkest at the top, brightening towards the horizon and the moon.
    t = y / HORIZON
    level = t ** 1.8 * 6.6 + noise(col, row) * 0.45 - 0.3
    mx, my, mr = MOON
    d = math.hypot((col - mx), (y - my) * 0.9) - mr
    if d < 10:
        level += (10 - d) / 10 * 2.2
    return SKY[max(0, min(len(SKY) - 1, int(level)))]


def draw_moon(c):
    mx, my, mr = MOON
    craters = [(55, 19, 3.2), (63, 28, 2.4), (57, 31, 1.8), (65, 18, 1.6)]
    for y in range(int(my - mr) - 1, int(my + mr) + 2):
        for x in range(int(mx - mr) - 1, int(mx + mr) + 2):
            d = math.hypot(x - mx, y - my)
            if d > mr:
                continue
            colour = 15
            if d > mr - 1.6:
                colour = 7
            for cx, cy, cr in craters:
                if math.hypot(x - cx, y - cy) < cr:
                    colour = 7
            c.set(x, y, colour)


def feather(c, x0, y0, angle, length, width, tip_colour):
    """A forged feather: a tapered blade, bright on its upper edge."""
    dx, dy = math.cos(angle), math.sin(angle)
    nx, ny = -dy, dx
    steps = int(length * 3)
    for i in range(steps):
        t = i / steps
        half = width * (1 - t ** 2) * 0.5 + 0.6
        cx, cy = x0 + dx * length * t, y0 + dy * length * t
        for j in range(-int(half * 3), int(half * 3) + 1):
            s = j / 3
            px, py = cx + nx * s, cy + ny * s
            edge = s / max(half, 0.01)
            upper = (ny * s) < 0
            if abs(edge) > 1:
                continue
            if abs(edge) > 0.7:
                colour = 14 if upper else 4
            else:
                colour = 6
            if t > 0.82:
                colour = tip_colour
            c.set(px, py, colour)


def draw_wing(c, side):
    sx = BODY_X + side * 3
    sy = SHOULDER_Y
    # Inner feathers first, so the long primaries lie on top of them.
    for k in range(11, -1, -1):
        f = k / 11
        angle = math.radians(-22 + 88 * f)        # up and out -> down
        length = 37 - 24 * f
        a = math.pi - angle if side < 0 else angle
        ox = sx + side * (10 * (1 - f))
        oy = sy - 3 * (1 - f)
        feather(c, ox, oy, a, length, 4.2 - 1.2 * f, 15 if k < 4 else 14)
    # The forged arm of the wing along the top edge.
    for i in range(0, 120):
        t = i / 120
        x = sx + side * 30 * t
        y = sy - 1 - 10 * t + 6 * t * t
        c.set(x, y, 15 if t > 0.15 else 14)
        c.set(x, y + 1, 14)
        c.set(x, y + 2, 6)


def draw_body(c):
    bx, sy = BODY_X, SHOULDER_Y
    # head, and hair streaming behind him in the wind
    for y in range(int(sy - 10), int(sy - 2)):
        for x in range(int(bx - 4), int(bx + 5)):
            if math.hypot(x - bx, (y - (sy - 6)) * 1.15) < 2.6:
                c.set(x, y, 0)
    for i in range(7):
        c.set(bx - 2 - i * 0.8, sy - 8 + i * 0.3 + math.sin(i * 1.3) * 0.5, 0)
    # broad shoulders narrowing to the waist, then two legs trailing apart
    for y in range(int(sy - 3), int(sy + 21)):
        t = (y - sy + 3) / 24
        if t < 0.45:
            half = 4.6 - 5.0 * t
            spans = [(bx, half)]
        else:
            u = (t - 0.45) / 0.55
            spans = [(bx - 1.3 - 3.0 * u, 1.4 - 0.5 * u),
                     (bx + 1.3 + 1.2 * u, 1.4 - 0.5 * u)]
        for cx, hw in spans:
            for x in range(int(cx - 5), int(cx + 6)):
                if abs(x - cx) < hw:
                    c.set(x, y, 0)
        # moonlight catches his right side, down to the knee
        if t < 0.75:
            cx, hw = spans[-1]
            c.set(cx + hw, y, 8)
    for y in range(int(sy - 8), int(sy - 4)):
        c.set(bx + 3, y, 8)


def draw_island(c):
    ground = SMITHY_FLOOR
    # The cliff: a ridge falling to the sea on the left. It stands in front
    # of the horizon, so its foot reaches the water below it.
    for x in range(1, 36):
        top = ground - 2 + 2.2 * math.sin(x * 0.8) + 1.5 * noise(x, 7)
        if x > 24:
            top += (x - 24) ** 1.5
        for y in range(int(top), ground + 12):
            c.set(x, y, 8 if y < top + 1.5 else 0)
    # The smithy on the cliff top, its door full of forge light.
    for y in range(ground - 12, ground):
        for x in range(6, 20):
            c.set(x, y, 8 if x == 19 or y == ground - 12 else 0)
    for y in range(ground - 19, ground - 11):  # roof, lit from the moon side
        half = (y - ground + 20) * 1.1
        for x in range(int(12.5 - half), int(12.5 + half) + 1):
            c.set(x, y, 7 if x > 12.5 + half - 1.5 else 8)
    for y in range(SMITHY_TOP, ground - 13):   # chimney
        c.set(16, y, 0)
        c.set(17, y, 8)
    for y in range(ground - 8, ground):        # door
        for x in range(9, 13):
            c.set(x, y, 14 if y > ground - 7 and 9 < x < 12 else 12)
    for x in range(15, 17):                    # window
        for y in range(ground - 9, ground - 7):
            c.set(x, y, 6)
    # Light from the door spilling down the path.
    for y in range(ground, ground + 6):
        for x in range(8, 14):
            if noise(x, y) > 0.3 + (y - ground) * 0.12:
                c.set(x, y, 4)


def draw_reflection(c):
    """The moon on the water: broken horizontal glints, wider further out."""
    mx = MOON[0]
    for y in range(HORIZON + 1, H, 2):
        depth = (y - HORIZON) / (H - HORIZON)
        spread = 3 + depth * 10
        for k in range(5):
            r = noise(k * 31 + 5, y)
            if r > 0.62 - depth * 0.15:
                continue
            centre = mx + (noise(k, y * 3) - 0.5) * 2 * spread
            length = 1 + int(noise(y, k * 7) * (3 + depth * 5))
            u = abs(centre - mx) / spread
            colour = 15 if u < 0.25 else (11 if u < 0.6 else 7)
            left = int(centre - length / 2)
            for x in range(left, int(centre + length / 2) + 1):
                c.set(x, y, colour)


def shade_air(c, overlay):
    """Sky and sea cells, with stars, smoke and the title in the dark."""
    for row in range(ROWS):
        for col in range(W):
            if not (overlay[row * 2][col] is None and
                    overlay[row * 2 + 1][col] is None):
                continue
            ch, fg, bg = sky_cell(row, col)
            n = noise(col * 7, row * 13)
            if row * 2 < 64 and n > 0.955 and bg == 0:
                star = "\u00b7" if n < 0.985 else "*"
                ch, fg = star, (15 if n > 0.992 else (7 if n > 0.97 else 8))
            c.put(row, col, ch, fg, bg)
    # Smoke from the chimney, flattened by the wind towards the sea.
    for i in range(10):
        row = SMITHY_TOP // 2 - 1 - i // 4
        col = 16 - int(i * 1.3)
        ch = "\u2592" if i < 4 else "\u2591"
        c.put(row, col, ch, 8, sky_cell(row, col)[2])


def merge(c, overlay):
    """Overlay pixels win; where a cell has one, the other half is air."""
    for row in range(ROWS):
        for col in range(W):
            top, bot = overlay[row * 2][col], overlay[row * 2 + 1][col]
            if top is None and bot is None:
                continue
            air = sky_cell(row, col)[2]
            c.px[row * 2][col] = air if top is None else top
            c.px[row * 2 + 1][col] = air if bot is None else bot


def sign(c):
    c.text(0, 2, "velund", 15, 0)
    c.text(0, 9, "- oq for vexlor #3", 8, 0)
    c.text(ROWS - 1, W - 14, " oq ", 7, 0)
    c.text(ROWS - 1, W - 10, "\u00b7 1997 ", 8, 0)


def draw():
    layer = artlib.Canvas(W, ROWS, fill=None)
    draw_moon(layer)
    draw_reflection(layer)
    draw_island(layer)
    draw_wing(layer, -1)
    draw_wing(layer, 1)
    draw_body(layer)
    c = artlib.Canvas(W, ROWS)
    merge(c, layer.px)
    shade_air(c, layer.px)
    sign(c)
    for row in range(ROWS):
        c.put(row, 0, " ", None, 0)
    return c


def lines():
    return draw().lines()
