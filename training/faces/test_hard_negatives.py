"""Tests of the hard negatives, where they are found and how training weighs them: python3 -m
unittest discover -s training/faces"""

import unittest

import numpy as np

import data
import engine
import evaluate
import hard_negatives
import tuning_figure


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

    def test_a_find_in_a_turned_view_lands_on_its_thing_in_the_photograph(self):
        # A thing left of the centre and below it, so that a find left unturned, or turned about
        # the crop's width rather than the photograph's, misses it.
        width, height = 650, 490
        image = np.zeros((height, width, 3), np.uint8)
        thing = (width // 2 - 90, height // 2 + 10, width // 2 - 20, height // 2 + 70)
        image[thing[1]:thing[3], thing[0]:thing[2]] = 255
        label = {"size": [width, height], "faces": [], "unsure": []}
        for capture, tolerance in [(False, 0), (True, 4)]:
            with self.subTest(capture=capture):
                view = tuning_figure.view_image(image, 0, True, capture)
                ys, xs = np.nonzero(view[:, :, 0])
                find = (xs.min(), ys.min(), xs.max() + 1, ys.max() + 1)
                mapped, = hard_negatives.in_photograph(label, [find], True, capture)
                np.testing.assert_allclose(mapped, thing, atol=tolerance)

    def test_only_finds_away_from_every_seen_face_are_negatives(self):
        label = {"size": [640, 480], "faces": [(200, 150, 300, 250)],
                 "unsure": [(400, 100, 460, 160)]}
        crop_finds = [(12, 8, 30, 26),    # (208, 152, 280, 224) in the photograph: on the face
                      (60, 0, 75, 10),    # (400, 120, 460, 160): on the unsure box
                      (5, 40, 15, 50)]    # (180, 280, 220, 320): on nothing
        mapped = hard_negatives.from_capture(label, crop_finds)
        self.assertEqual(hard_negatives.negatives(label, mapped), [list(mapped[2])])

    def test_a_part_of_a_face_far_larger_than_it_is_a_negative(self):
        label = {"size": [640, 480], "faces": [(200, 150, 300, 250)], "unsure": []}
        eye = [215, 170, 255, 210]      # two fifths of the face's side, wholly inside it
        cheek = [210, 150, 270, 210]    # inside it, but more than half its side
        brow = [215, 130, 260, 175]     # small, but reaching past its top
        self.assertEqual(hard_negatives.negatives(label, [eye, cheek, brow]), [eye])


CANVAS = 256
WEIGHT = 8.0


def centre(b):
    """The sub-cell at a box's centre, as (row, column)."""
    return (int((b[1] + b[3]) / 2) // engine.SUB_CELL, int((b[0] + b[2]) / 2) // engine.SUB_CELL)


class NegativeWeightTest(unittest.TestCase):
    def test_a_part_of_a_face_keeps_its_weight_in_the_face_zone(self):
        taught = (40, 40, 140, 140)     # a face the network is taught to find
        too_large = (20, 20, 150, 150)  # one it leaves to the smaller pass, saying nothing here
        cut = (120, 100, 250, 230)      # unsure: a capture's crop cut it
        eye = lambda f, dx, dy: (f[0] + dx, f[1] + dy, f[0] + dx + 24, f[1] + dy + 24)
        cases = [  # (faces, unsure, negative, weight at the negative's centre)
            ([taught], [], eye(taught, 14, 20), WEIGHT),
            ([too_large], [], eye(too_large, 16, 30), WEIGHT),
            ([], [cut], eye(cut, 90, 30), WEIGHT),
            ([taught], [], (70, 35, 110, 85), 0.0),    # reaching past the face
            ([taught], [], (50, 45, 110, 105), 0.0),   # more than half the face's side
        ]
        for faces, unsure, negative, expected in cases:
            with self.subTest(faces=faces, unsure=unsure, negative=negative):
                score, weight = data.targets(faces, unsure, CANVAS, [negative], WEIGHT)[:2]
                self.assertEqual(weight[centre(negative)], expected)
                self.assertEqual(score[centre(negative)], 0)

    def test_a_face_centre_still_says_face_under_a_part(self):
        face = (40, 40, 140, 140)
        nose = (78, 78, 102, 102)
        score, weight = data.targets([face], [], CANVAS, [nose], WEIGHT)[:2]
        self.assertEqual((score[centre(face)], weight[centre(face)]), (1, 1))


if __name__ == "__main__":
    unittest.main()
