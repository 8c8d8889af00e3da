"""The running-text markup of build_issue.py, on small sources.

Run from content/: python3 -B -m unittest build_issue_test
"""

import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import build_issue  # noqa: E402


def flow(source, width=40):
    f = build_issue.Flow("test.txt", build_issue.ARTICLE_PAGE)
    f.width = width
    return f.run(source)


class Lists(unittest.TestCase):
    def test_each_item_starts_its_own_line(self):
        # The text above an item may end on the line just before it: the
        # item still starts a line of its own at the margin.
        for marker in ("-", "*", "1.", "12."):
            with self.subTest(marker=marker):
                out = flow("Keep these in mind:\n"
                           "%s Write it down.\n"
                           "%s Give jobs away." % (marker, marker))
                self.assertEqual(out, ["  Keep these in mind:",
                                       "  %s Write it down." % marker,
                                       "  %s Give jobs away." % marker])

    def test_wrapped_items_hang_under_their_text(self):
        out = flow("- one two three four five six seven eight nine ten\n"
                   "12. alpha beta gamma delta epsilon zeta eta theta iota")
        self.assertEqual(out, [
            "  - one two three four five six seven",
            "    eight nine ten",
            "  12. alpha beta gamma delta epsilon zeta",
            "      eta theta iota"])

    def test_an_item_continues_on_the_next_source_line(self):
        out = flow("- one two three\nfour five\n\nAfter the list.")
        self.assertEqual(out, ["  - one two three four five", "",
                               "  After the list."])

    def test_a_colour_code_before_the_marker_keeps_the_hang(self):
        out = flow("@X0F- iron@X07 for the anvil and the hammer head, dark",
                   width=30)
        self.assertEqual(out, ["  @X0F- iron@X07 for the anvil and the",
                               "    hammer head, dark"])

    def test_numbers_and_dashes_inside_prose_are_no_items(self):
        for text in ("Pack 22 came out in May.", "a 33.6 line - at night",
                     "Scores - none. Charts: none."):
            with self.subTest(text=text):
                self.assertEqual(flow(text, width=75), ["  " + text])

    def test_a_list_run_into_one_paragraph_is_refused(self):
        for source in ("In one line. - Give jobs away.",
                       "Keep these:\nhere. * Write it down.",
                       "Steps: 1. Sketch. 2. Block in."):
            with self.subTest(source=source):
                with self.assertRaises(build_issue.BuildError) as caught:
                    flow(source, width=75)
                self.assertIn("test.txt:1:", str(caught.exception))
                self.assertIn("list item", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
