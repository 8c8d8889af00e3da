"""What the VGA text mode shows for a screen and a DAC, worked out apart from the program's
rasteriser: glyphs read straight from the console font file by their Unicode character, code
page 437 from Python's own codec, colours from the DAC by the text mode's rule."""

import gzip

WIDTH, HEIGHT = 720, 400
COLUMNS, ROWS = 80, 25

# The pictures code page 437 shows for the control bytes (Python's codec gives the controls).
_LOW = ("\u0020\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A"
        "\u266B\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190"
        "\u221F\u2194\u25B2\u25BC")


def code_point(byte):
    if byte < 0x20:
        return ord(_LOW[byte])
    if byte == 0x7F:
        return 0x2302
    return ord(bytes([byte]).decode("cp437"))


def read_font(path):
    """The glyph (16 rows of 8 bits) the PSF1 font gives each of the 256 bytes."""
    data = gzip.open(path).read()
    assert data[0] == 0x36 and data[1] == 0x04 and data[3] == 16, "no PSF1 font of 8 x 16"
    count = 512 if data[2] & 1 else 256
    glyphs = [data[4 + i * 16:4 + (i + 1) * 16] for i in range(count)]
    by_character = {}
    glyph = 0
    at = 4 + count * 16
    while at + 1 < len(data) and glyph < count:
        value = data[at] | (data[at + 1] << 8)
        at += 2
        if value == 0xFFFF:
            glyph += 1
        elif value != 0xFFFE:
            by_character.setdefault(value, glyphs[glyph])
    # No-break space: the font may name it; a blank otherwise.
    return [by_character.get(code_point(byte), by_character.get(0x20)) for byte in range(256)]


def screen_colours(dac):
    """The 16 attribute colours as (r, g, b): registers 0-5, 20, 7, 56-63 of the DAC, each
    six-bit value v shown as (v << 2) | (v >> 4)."""
    registers = [0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63]
    eight = lambda v: ((v & 63) << 2) | ((v & 63) >> 4)
    return [tuple(eight(dac[r * 3 + i]) for i in range(3)) for r in registers]


def picture(font, cells, dac, cursor=None):
    """The screen as RGB bytes, 720 x 400, top row first. cells: 4000 bytes (character,
    attribute); dac: 768 bytes; cursor: (column, row) from 1 where the underline is shown."""
    colours = screen_colours(dac)
    rows = [bytearray(WIDTH * 3) for _ in range(HEIGHT)]
    for row in range(ROWS):
        for column in range(COLUMNS):
            character = cells[(row * COLUMNS + column) * 2]
            attribute = cells[(row * COLUMNS + column) * 2 + 1]
            fg = bytes(colours[attribute & 15])
            bg = bytes(colours[(attribute >> 4) & 7])
            glyph = font[character]
            line_graphic = 0xC0 <= character <= 0xDF
            underline = cursor == (column + 1, row + 1)
            for y in range(16):
                bits = glyph[y]
                if underline and y in (13, 14):
                    on = [True] * 9
                else:
                    on = [bool(bits & (0x80 >> x)) for x in range(8)]
                    on.append(on[7] if line_graphic else False)
                out = rows[row * 16 + y]
                base = column * 9 * 3
                for x in range(9):
                    out[base + x * 3:base + x * 3 + 3] = fg if on[x] else bg
    return b"".join(rows)


def rgb_of_rgba(rgba):
    """Drops the alpha bytes."""
    out = bytearray(len(rgba) // 4 * 3)
    out[0::3] = rgba[0::4]
    out[1::3] = rgba[1::4]
    out[2::3] = rgba[2::4]
    return bytes(out)


def first_difference(actual, expected):
    """(x, y, actual rgb, expected rgb) of the first pixel that differs, or None."""
    if actual == expected:
        return None
    for i in range(0, min(len(actual), len(expected)), 3):
        if actual[i:i + 3] != expected[i:i + 3]:
            pixel = i // 3
            return (pixel % WIDTH, pixel // WIDTH, tuple(actual[i:i + 3]),
                    tuple(expected[i:i + 3]))
    return ("sizes", len(actual), len(expected))
