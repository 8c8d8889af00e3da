#!/usr/bin/env python3
"""The site in Debian's headless Chromium, served on 127.0.0.1: the canvas's pixels against the
VGA text mode's picture of the machine's state, keys through the DevTools protocol, the scratch
file, the end and the offer to read again, the network and the console; and the sound worklet's
samples against the native renderer's.

Usage: web_test.py SITE-FOLDER FONT.psf.gz SONG-FRAMES-TOOL SONGC SONG.song... [-- TEST...]
Exits 77 (skipped) when Debian's chromium is not installed or the site was not built.
"""

import base64
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
import vga_expect  # noqa: E402

SITE = FONT = SONG_FRAMES = SONGC = None
SONGS = []
SCRATCH = "/issue/$$$$$$$$.$$$"

# Reads the canvas and the machine in one go, so both are of the same moment: the program does
# not run while the page's script does.
READ_STATE = """(() => {
  const m = vexlor.program;
  // A copy of the canvas is read, so the page's own canvas keeps its fast path.
  const copy = new OffscreenCanvas(720, 400).getContext('2d', {willReadFrequently: true});
  copy.drawImage(document.getElementById('screen'), 0, 0);
  const pixels = copy.getImageData(0, 0, 720, 400).data;
  const b64 = (bytes) => {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  };
  const cells = m.HEAPU8.slice(m._vexlor_screen_cells(), m._vexlor_screen_cells() + 4000);
  const dac = m.HEAPU8.slice(m._vexlor_dac_entries(), m._vexlor_dac_entries() + 768);
  const cursor = m._vexlor_screen_cursor();
  return {canvas: b64(pixels), cells: b64(cells), dac: b64(dac),
          cursor: [cursor & 255, cursor >> 8]};
})()"""

# The same, only while the DAC is part of the way through a fade (light grey's entry neither
# full nor black).
READ_FADING = ("(() => { const m = vexlor.program; const v = m.HEAPU8[m._vexlor_dac_entries() + 21];"
               " return v > 0 && v < 42 ? " + READ_STATE + " : null; })()")


class State:
    def __init__(self, raw):
        self.canvas = vga_expect.rgb_of_rgba(base64.b64decode(raw["canvas"]))
        self.cells = base64.b64decode(raw["cells"])
        self.dac = base64.b64decode(raw["dac"])
        self.cursor = tuple(raw["cursor"])

    def row_text(self, row):
        return bytes(self.cells[(row - 1) * 160:(row * 160):2]).decode("cp437").rstrip()

    def menu_entry(self, row):
        """The entry the drum shows in the row, between its two half blocks."""
        text = self.row_text(row)
        inside = text[:text.index("\u258c")]
        return inside[inside.rindex("\u2590") + 1:].strip()

    def drum(self):
        """The drum's entries from its top row down."""
        return [self.menu_entry(row) for row in range(1, 26)
                if "\u2590" in self.row_text(row) and "\u258c" in self.row_text(row)]


def turned_down(before, after, turns):
    """Whether the drum after shows the drum before turned down so many entries: every entry
    has moved up that many rows past the highlighted one."""
    old, new = before.drum(), after.drum()
    return len(old) == len(new) and old != new and new[:-turns] == old[turns:]


# Counts the program's waits for a key and keeps its exit status, as the page tells them.
COUNTERS = ("document.addEventListener('vexlor-waiting', () => {"
            " window.vexlorWaits = (window.vexlorWaits || 0) + 1; });"
            "document.addEventListener('vexlor-ended', (e) => {"
            " window.vexlorStatus = e.detail.status; });")


def open_site(browser, address):
    page = browser.page()
    page.send("Page.addScriptToEvaluateOnNewDocument", source=COUNTERS)
    page.send("Page.navigate", url=address)
    page.wait_for("document.readyState === 'complete'")
    return page


class Session:
    """One reading, from the first key to the end."""

    def __init__(self, page):
        self.page = page
        self.waits = 0

    def waits_so_far(self):
        return self.page.evaluate("window.vexlorWaits || 0")

    def press(self, *keys):
        """Presses the keys and waits until the program waits for a key again."""
        before = self.waits_so_far()
        for key in keys:
            self.page.key(key)
        self.page.wait_for(f"(window.vexlorWaits || 0) > {before} && vexlor.waitingForKey",
                           what=f"the program to take {keys}")

    def state(self):
        return State(self.page.evaluate(READ_STATE))


class WebReading(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.font = vga_expect.read_font(FONT)

    def assertShowsModel(self, state, what):
        # The cursor's underline may be in either phase of its blink.
        expected_off = vga_expect.picture(self.font, state.cells, state.dac)
        if state.canvas == expected_off:
            return
        expected_on = vga_expect.picture(self.font, state.cells, state.dac, state.cursor)
        if state.canvas == expected_on:
            return
        self.fail(f"{what}: the canvas differs from the VGA picture of the machine at "
                  f"{vga_expect.first_difference(state.canvas, expected_off)}")

    def test_a_whole_reading(self):
        with cdp.served(SITE) as address, cdp.Browser() as browser:
            page = open_site(browser, address)

            # Before the first key: the invitation, nothing running, no sound.
            self.assertEqual(page.evaluate("document.getElementById('gate').textContent"),
                             "press a key or tap to start")
            self.assertTrue(page.evaluate("vexlor.program === null && !vexlor.sound.context"))
            self.assertTrue(page.evaluate("document.documentElement.lang === 'en' && "
                                          "document.title.length > 0"))

            session = Session(page)
            # The first key starts the program and is not passed on: the intro waits.
            session.press("x")
            intro = session.state()
            self.assertShowsModel(intro, "the intro")
            self.assertTrue(page.evaluate("vexlor.sound.context !== null"))

            session.press("x")
            menu = session.state()
            self.assertShowsModel(menu, "the menu")
            # The text for screen readers: the menu's entries, without its pictures.
            text = page.evaluate("document.getElementById('screen-text').textContent")
            self.assertEqual(page.evaluate(
                "document.getElementById('screen-text').getAttribute('aria-live')"), "polite")
            for entry in menu.drum():
                self.assertIn(entry, text)
            self.assertNotIn("\u2588", text)
            # The drum turns past its highlighted row: two turns down move every entry two rows.
            session.press("ArrowDown")
            session.press("ArrowDown")
            turned = session.state()
            self.assertShowsModel(turned, "the menu after two turns")
            self.assertTrue(turned_down(menu, turned, 2), (menu.drum(), turned.drum()))

            # To entry 5, an interview in the article viewer; its section is in the scratch file.
            for _ in range(5):
                session.press("ArrowUp")
            selected = session.state().drum()
            session.press("Enter")
            article = session.state()
            self.assertShowsModel(article, "an article")
            self.assertNotEqual(article.cells, turned.cells)
            self.assertTrue(page.evaluate(f"vexlor.program.FS.analyzePath('{SCRATCH}').exists"))
            session.press("PageDown")
            self.assertShowsModel(session.state(), "an article's second page")

            # Esc goes back; the way out fades, and a step of it is drawn as the DAC holds it.
            page.key("Escape")
            fading = page.wait_for(READ_FADING, timeout=10, what="a fade step")
            self.assertShowsModel(State(fading), "a fade step")
            page.wait_for("vexlor.waitingForKey")
            self.assertEqual(session.state().drum(), selected)

            # Entry 15, the picture, in the page viewer; q goes back.
            for _ in range(10):
                session.press("ArrowDown")
            session.press("Enter")
            self.assertShowsModel(session.state(), "a picture page")
            session.press("q")

            # q quits: the end screen stays, the scratch file is gone, the page offers more.
            page.key("q")
            page.wait_for("!vexlor.running && !document.getElementById('after').hidden",
                          timeout=20, what="the end")
            end = session.state()
            self.assertShowsModel(end, "the end screen")
            self.assertFalse(page.evaluate(f"vexlor.program.FS.analyzePath('{SCRATCH}').exists"))
            self.assertEqual(page.evaluate("document.activeElement.id"), "again")

            # Read again: a fresh run from the intro.
            page.evaluate("document.getElementById('again').click()")
            page.wait_for("vexlor.running && vexlor.waitingForKey", what="the second run")
            self.assertShowsModel(session.state(), "the intro of the second run")

            page.pump(0.2)
            self.assertNoTroubleIn(page.events, address)

    def test_ctrl_c_is_ctrl_break(self):
        with cdp.served(SITE) as address, cdp.Browser() as browser:
            page = open_site(browser, address)
            session = Session(page)
            session.press("x")
            page.key("c", modifiers=2)
            status = page.wait_for("window.vexlorStatus !== undefined && window.vexlorStatus",
                                   what="the end after Ctrl-C")
            self.assertEqual(status, 255)
            end = session.state()
            shown = [end.row_text(row) for row in range(1, 26)]
            self.assertIn("^C", shown)
            self.assertFalse(page.evaluate("document.getElementById('after').hidden"))

    def test_keys_become_the_pcs_bytes(self):
        # (key, code, modifiers: 1 Alt, 2 Ctrl) -> [kind, byte]: 0 a byte, 1 an extended key's
        # scan code, 2 Ctrl-Break; None: the browser's own.
        cases = [
            ("ArrowUp", "ArrowUp", 0, [1, 72]), ("ArrowDown", "ArrowDown", 0, [1, 80]),
            ("ArrowLeft", "ArrowLeft", 0, [1, 75]), ("ArrowRight", "ArrowRight", 0, [1, 77]),
            ("PageUp", "PageUp", 0, [1, 73]), ("PageDown", "PageDown", 0, [1, 81]),
            ("Home", "Home", 0, [1, 71]), ("End", "End", 0, [1, 79]),
            ("ArrowUp", "Numpad8", 0, [1, 72]), ("F1", "F1", 0, [1, 59]),
            ("F10", "F10", 0, [1, 68]), ("Enter", "NumpadEnter", 0, [0, 13]),
            ("Escape", "Escape", 0, [0, 27]), ("Backspace", "Backspace", 0, [0, 8]),
            ("q", "KeyQ", 0, [0, 0x71]), ("Q", "KeyQ", 0, [0, 0x51]), (" ", "Space", 0, [0, 0x20]),
            ("\u00e9", "Digit2", 0, [0, 0x82]), ("\u00a3", "Digit3", 0, [0, 0x9C]),
            ("c", "KeyC", 2, [2, 0]), ("Pause", "Pause", 2, [2, 0]), ("a", "KeyA", 2, [0, 1]),
            ("F5", "F5", 0, [1, 63]), ("x", "KeyX", 1, None), ("F12", "F12", 0, None),
            ("\u20ac", "KeyE", 0, None),
        ]
        with cdp.served(SITE) as address, cdp.Browser() as browser:
            page = open_site(browser, address)
            Session(page).press("x")
            for key, code, modifiers, expected in cases:
                with self.subTest(key=key, code=code, modifiers=modifiers):
                    got = page.evaluate(
                        f"vexlor.keyFor(new KeyboardEvent('keydown', {{key: {json.dumps(key)},"
                        f" code: '{code}', altKey: {str(bool(modifiers & 1)).lower()},"
                        f" ctrlKey: {str(bool(modifiers & 2)).lower()}}}))")
                    self.assertEqual(got, expected)

    def test_a_run_time_error_shows_below_the_last_screen(self):
        with cdp.served(SITE) as address, cdp.Browser() as browser:
            page = open_site(browser, address)
            # The program's memory made without the issue file.
            page.evaluate("(() => { const make = createVexlor; createVexlor = async (a) => {"
                          " const m = await make(a); m.FS.unlink('/issue/vexlor.dat');"
                          " return m; }; })()")
            page.key("x")
            status = page.wait_for("window.vexlorStatus !== undefined && window.vexlorStatus",
                                   what="the end of the run")
            self.assertEqual(status, 2)
            shown = page.evaluate("(() => { const r = document.getElementById('report');"
                                  " return r.hidden ? null : r.textContent; })()")
            self.assertRegex(shown, r"^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.\n$")
            below = page.evaluate("document.getElementById('report').getBoundingClientRect().top"
                                  " >= document.getElementById('screen')"
                                  ".getBoundingClientRect().bottom")
            self.assertTrue(below, "the report stands below the screen")
            self.assertFalse(page.evaluate("document.getElementById('after').hidden"))

    def test_a_hidden_tab_holds_the_music(self):
        with cdp.served(SITE) as address, cdp.Browser() as browser:
            page = open_site(browser, address)
            Session(page).press("x")
            page.evaluate("window.orders = []; const port = vexlor.sound.node.port;"
                          " const post = port.postMessage.bind(port);"
                          " port.postMessage = (m, t) => { orders.push(`${m.type} ${m.value}`);"
                          " post(m, t); }")
            other = page.send("Target.createTarget", url="about:blank")["targetId"]
            page.wait_for("document.hidden && vexlor.sound.context.state === 'suspended'",
                          what="the hidden tab's sound to stop")
            page.send("Target.closeTarget", targetId=other)
            page.send("Page.bringToFront")
            page.wait_for("!document.hidden && vexlor.sound.context.state === 'running'",
                          what="the sound to come back")
            self.assertEqual(page.evaluate("orders"), ["hold 1", "hold 0"])

    def assertNoTroubleIn(self, events, address):
        errors = []
        for event in events:
            method, params = event["method"], event["params"]
            if method == "Runtime.exceptionThrown":
                errors.append(params["exceptionDetails"].get("text"))
            elif method == "Runtime.consoleAPICalled" and params["type"] in ("error", "warning"):
                errors.append(str(params["args"]))
            elif method == "Log.entryAdded" and params["entry"]["level"] in ("error", "warning"):
                errors.append(params["entry"]["text"])
            elif method == "Network.requestWillBeSent":
                url = params["request"]["url"]
                if not (url.startswith(address) or url.startswith("data:")):
                    errors.append(f"a request beyond the site: {url}")
        self.assertEqual(errors, [])


class WebTouch(unittest.TestCase):
    """A phone held upright: a tap starts, the row of keys and swipes reach the program."""

    def tap(self, page, x, y):
        page.send("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        page.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def swipe(self, page, x, from_y, to_y):
        page.send("Input.dispatchTouchEvent", type="touchStart",
                  touchPoints=[{"x": x, "y": from_y}])
        for step in range(1, 6):
            y = from_y + (to_y - from_y) * step / 5
            page.send("Input.dispatchTouchEvent", type="touchMove", touchPoints=[{"x": x, "y": y}])
        page.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def centre_of(self, page, selector):
        return page.evaluate(f"(() => {{ const r = document.querySelector(\"{selector}\")"
                             ".getBoundingClientRect(); return [r.x + r.width / 2,"
                             " r.y + r.height / 2]; })()")

    def test_keys_and_swipes_on_a_phone(self):
        with cdp.served(SITE) as address, cdp.Browser(390, 844, 3, True) as browser:
            page = open_site(browser, address)
            self.assertFalse(page.evaluate("document.getElementById('keys').hidden"),
                             "the row of keys on a touch screen")
            session = Session(page)

            def through(action):
                before = session.waits_so_far()
                action()
                page.wait_for(f"(window.vexlorWaits || 0) > {before} && vexlor.waitingForKey")

            through(lambda: self.tap(page, 195, 300))
            through(lambda: self.tap(page, *self.centre_of(page, "[data-key=enter]")))
            menu = session.state()
            through(lambda: self.tap(page, *self.centre_of(page, "[data-key=down]")))
            self.assertTrue(turned_down(menu, session.state(), 1), "the Down key")
            # A short swipe upwards is a line down.
            x, y = self.centre_of(page, "#screen")
            through(lambda: self.swipe(page, x, y + 40, y - 20))
            self.assertTrue(turned_down(menu, session.state(), 2), "a swipe upwards")
            # The picture keeps the monitor's shape and fits the phone's width.
            width, height = page.evaluate("(() => { const r = document.getElementById('screen')"
                                          ".getBoundingClientRect(); return [r.width, r.height];"
                                          " })()")
            self.assertAlmostEqual(width / height, 4 / 3, delta=0.01)
            self.assertLessEqual(width, 390)
            self.assertGreater(width, 390 * 0.9)


class WebSound(unittest.TestCase):
    """The worklet's samples, rendered offline by the browser, against the native renderer's."""

    SECONDS = 10
    RATE = 44100

    RENDER = """(async () => {
      const frames = %(frames)d;
      const context = new OfflineAudioContext(2, frames, %(rate)d);
      await context.audioWorklet.addModule('sound-worklet.js');
      const node = new AudioWorkletNode(context, 'vexlor-sound',
                                        {numberOfInputs: 0, outputChannelCount: [2]});
      const engine = await (await fetch('sound.wasm')).arrayBuffer();
      const song = Uint8Array.from(atob('%(song)s'), (c) => c.charCodeAt(0));
      const started = new Promise((resolve) => {
        node.port.onmessage = (event) => {
          if (event.data.type === 'started') resolve(event.data.playing);
        };
      });
      node.port.postMessage({type: 'engine', bytes: engine});
      node.port.postMessage({type: 'start', song});
      node.connect(context.destination);
      // The offline rendering may outrun the worklet's messages.
      if (!await started) return 'the worklet could not start the song';
      const rendered = await context.startRendering();
      const left = rendered.getChannelData(0);
      const right = rendered.getChannelData(1);
      const samples = new Int16Array(frames * 2);
      for (let i = 0; i < frames; ++i) {
        samples[2 * i] = Math.round(left[i] * 32768);
        samples[2 * i + 1] = Math.round(right[i] * 32768);
      }
      const digest = await crypto.subtle.digest('SHA-256', samples.buffer);
      return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
    })()"""

    def test_worklet_equals_native_renderer(self):
        frames = self.SECONDS * self.RATE
        with tempfile.TemporaryDirectory() as work, cdp.served(SITE) as address, \
                cdp.Browser() as browser:
            page = browser.page()
            page.send("Page.navigate", url=address)
            page.wait_for("document.readyState === 'complete'")
            for number, source in enumerate(SONGS):
                with self.subTest(song=os.path.basename(source)):
                    image = os.path.join(work, f"song{number}.hsc")
                    subprocess.run([SONGC, "--image", image, source], check=True)
                    native = subprocess.run([SONG_FRAMES, image, str(frames)], check=True,
                                            capture_output=True).stdout
                    self.assertEqual(len(native), frames * 4)
                    self.assertGreater(len(set(native)), 16, "the native song is silent")
                    with open(image, "rb") as song:
                        encoded = base64.b64encode(song.read()).decode()
                    worklet = page.evaluate(self.RENDER % {"frames": frames, "rate": self.RATE,
                                                           "song": encoded})
                    self.assertEqual(worklet, hashlib.sha256(native).hexdigest())


def main():
    global SITE, FONT, SONG_FRAMES, SONGC, SONGS
    if len(sys.argv) < 6:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    arguments = sys.argv[1:]
    chosen = []
    if "--" in arguments:
        chosen = arguments[arguments.index("--") + 1:]
        arguments = arguments[:arguments.index("--")]
    SITE, FONT, SONG_FRAMES, SONGC = arguments[:4]
    SONGS = arguments[4:]
    if cdp.chromium_path() is None:
        print("skipped: Debian's chromium is not installed (scripts/setup installs it)")
        return 77
    if not os.path.exists(os.path.join(SITE, "index.html")):
        # The site's build was skipped: emscripten could not be installed.
        print(f"skipped: no site in {SITE}")
        return 77
    result = unittest.main(argv=[sys.argv[0], "-v", *chosen], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
