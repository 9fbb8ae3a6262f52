"""Tests of the repeated photographs: python3 -m unittest discover -s training/faces"""

import unittest

import fit_bound

NAMES = ["people/portraits/p1.jpg", "people/portraits/p2.jpg", "people/street/0411.jpg",
         "people/street/0412.jpg"]


class RepeatTest(unittest.TestCase):
    def test_a_folder_and_a_photograph_are_repeated_the_photograph_over_its_folder(self):
        cases = [
            ([], []),
            (["people/portraits=3"], ["p1", "p1", "p2", "p2"]),
            (["people/street/0411.jpg=4"], ["0411"] * 3),
            (["people/portraits=2", "people/portraits/p2.jpg=1"], ["p1"]),
            (["people/street=2", "people/street/0411.jpg=3"], ["0411", "0411", "0412"]),
        ]
        for repeats, extra in cases:
            with self.subTest(repeats=repeats):
                shown = [n.rsplit("/", 1)[1][:-4] for n in NAMES]
                self.assertEqual(sorted(fit_bound.repeated(NAMES, shown, repeats)), sorted(extra))


if __name__ == "__main__":
    unittest.main()
