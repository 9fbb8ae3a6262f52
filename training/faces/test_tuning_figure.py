"""Tests of the tuning tenth's views: python3 -m unittest discover -s training/faces"""

import unittest

import numpy as np

import tuning_figure
from common import split


class ViewsTest(unittest.TestCase):
    def test_a_face_lands_on_its_label_in_every_view(self):
        width, height = 650, 490  # halves that the crop's eighth does not divide evenly
        image = np.full((height, width, 3), 40, np.uint8)
        face = (width // 2 + 20, height // 2 - 60, width // 2 + 100, height // 2 + 20)
        image[face[1]:face[3], face[0]:face[2]] = 200
        label = {"size": [width, height], "faces": [face], "unsure": []}
        for stops, mirrored, capture in tuning_figure.VIEWS:
            with self.subTest(stops=stops, mirrored=mirrored, capture=capture):
                view = tuning_figure.view_image(image, stops, mirrored, capture)
                boxed, = tuning_figure.view_label(label, mirrored, capture)["faces"]
                ys, xs = np.nonzero(view[:, :, 0] > view[0, 0, 0])
                drawn = (xs.min(), ys.min(), xs.max() + 1, ys.max() + 1)
                # The nearest pixels of the crop's four-times shrink place an edge within one.
                np.testing.assert_allclose(boxed, drawn, atol=1 if capture else 0)
                self.assertEqual(view.shape[:2], (height // 8, width // 8) if capture
                                 else (height, width))

    def test_only_the_tuning_tenth_is_measured(self):
        names = [f"people/{folder}/{k:04d}.jpg" for folder in ("street", "heads", "hats")
                 for k in range(200)]
        chosen = tuning_figure.tuning_names(dict.fromkeys(names, {}))
        self.assertTrue(chosen)
        self.assertTrue(all(split.is_tuning(n) and not split.is_held_out(n) for n in chosen))
        self.assertFalse([n for n in chosen if "/hats/" in n])  # not a measured folder
        self.assertEqual(len(chosen), sum(split.is_tuning(n) for n in names if "/hats/" not in n))


if __name__ == "__main__":
    unittest.main()
