"""Tests of the hard negatives found in a capture's crop: python3 -m unittest discover -s
training/faces"""

import unittest

import numpy as np

import evaluate
import hard_negatives


class CaptureFindsTest(unittest.TestCase):
    def test_a_find_in_the_crop_lands_on_its_thing_in_the_photograph(self):
        # Sizes whose halves the crop's eighth does not divide evenly, so that its two axes
        # shrink by slightly different factors.
        for width, height in [(640, 480), (650, 490), (480, 803)]:
            with self.subTest(size=(width, height)):
                image = np.zeros((height, width, 3), np.uint8)
                thing = (width // 2 - 30, height // 2 + 10, width // 2 + 34, height // 2 + 70)
                image[thing[1]:thing[3], thing[0]:thing[2]] = 255
                crop = evaluate.capture_crop(image)
                ys, xs = np.nonzero(crop[:, :, 0])
                find = (xs.min(), ys.min(), xs.max() + 1, ys.max() + 1)
                label = {"size": [width, height], "faces": [], "unsure": []}
                mapped, = hard_negatives.from_capture(label, [find])
                # The nearest pixels of a four-times shrink place an edge within four pixels.
                np.testing.assert_allclose(mapped, thing, atol=4)

    def test_only_finds_away_from_every_seen_face_are_negatives(self):
        label = {"size": [640, 480], "faces": [(200, 150, 300, 250)],
                 "unsure": [(400, 100, 460, 160)]}
        crop_finds = [(12, 8, 30, 26),    # (208, 152, 280, 224) in the photograph: on the face
                      (60, 0, 75, 10),    # (400, 120, 460, 160): on the unsure box
                      (5, 40, 15, 50)]    # (180, 280, 220, 320): on nothing
        mapped = hard_negatives.from_capture(label, crop_finds)
        self.assertEqual(hard_negatives.negatives(label, mapped), [list(mapped[2])])


if __name__ == "__main__":
    unittest.main()
