"""Tests of the faces that one teacher saw alone: python3 -m unittest discover -s training/faces"""

import unittest

import fit_bound

HEAD = [40.0, 30.0, 360.0, 350.0]
EAR = [300.0, 150.0, 380.0, 260.0]
EYE = [120.0, 120.0, 180.0, 170.0]
AGREED = [50.0, 40.0, 350.0, 340.0]


class SoleFacesTest(unittest.TestCase):
    def test_only_a_head_without_an_agreed_face_takes_the_largest_sole_box(self):
        labels = {
            "people/heads/bowed.jpg": {"size": [400, 400], "faces": [],
                                       "unsure": [EAR, HEAD, EYE]},
            "people/portraits/brim.jpg": {"size": [400, 600], "faces": [], "unsure": [HEAD]},
            "people/heads/agreed.jpg": {"size": [400, 400], "faces": [AGREED], "unsure": [EAR]},
            "people/heads/nothing.jpg": {"size": [400, 400], "faces": [], "unsure": []},
            "people/street/wheel.jpg": {"size": [800, 600], "faces": [], "unsure": [HEAD]},
        }
        names, promoted = fit_bound.sole_faces(labels)
        self.assertEqual(names, ["people/heads/bowed.jpg", "people/portraits/brim.jpg"])
        self.assertEqual(promoted["people/heads/bowed.jpg"],
                         {"size": [400, 400], "faces": [HEAD], "unsure": [EAR, EYE]})
        self.assertEqual(promoted["people/portraits/brim.jpg"]["faces"], [HEAD])
        self.assertEqual(promoted["people/portraits/brim.jpg"]["unsure"], [])
        for name in ("people/heads/agreed.jpg", "people/heads/nothing.jpg",
                     "people/street/wheel.jpg"):
            with self.subTest(name=name):
                self.assertIs(promoted[name], labels[name])
        # The labels that evaluation reads stay as the teachers left them.
        self.assertEqual(labels["people/heads/bowed.jpg"]["faces"], [])


if __name__ == "__main__":
    unittest.main()
