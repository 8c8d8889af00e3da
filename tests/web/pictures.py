#!/usr/bin/env python3
"""Pictures of the site in headless Chromium at a desktop's and a phone's sizes (both ways up):
the invitation, the intro and the menu. Usage: pictures.py SITE-FOLDER OUTPUT-FOLDER"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

SIZES = [("desktop", 1280, 800, 1, False), ("phone", 390, 844, 3, True),
         ("phone-landscape", 844, 390, 3, True)]


def main():
    site, output = sys.argv[1], sys.argv[2]
    os.makedirs(output, exist_ok=True)
    with cdp.served(site) as address:
        for name, width, height, scale, mobile in SIZES:
            with cdp.Browser(width, height, scale, mobile) as browser:
                page = browser.page()
                page.send("Page.navigate", url=address)
                page.wait_for("document.readyState === 'complete'")
                time.sleep(0.3)
                page.screenshot(os.path.join(output, f"{name}-start.png"))
                if mobile:
                    page.send("Input.dispatchTouchEvent", type="touchStart",
                              touchPoints=[{"x": width / 2, "y": height / 2}])
                    page.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
                    page.evaluate("document.getElementById('gate').dispatchEvent("
                                  "new PointerEvent('pointerdown', {bubbles: true}))")
                else:
                    page.key("x")
                page.wait_for("vexlor.waitingForKey", what="the intro")
                time.sleep(0.2)
                page.screenshot(os.path.join(output, f"{name}-intro.png"))
                page.key("x")
                time.sleep(1.5)
                page.wait_for("vexlor.waitingForKey", what="the menu")
                page.screenshot(os.path.join(output, f"{name}-menu.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
