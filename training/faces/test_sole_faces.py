"""Tests of the faces that one teacher saw alone: python3 -m unittest discover -s training/faces"""

import unittest

import numpy as np
import torch

import data
import fit_bound
import train
from common import photos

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


class SoleWeightTest(unittest.TestCase):
    def test_the_weight_and_the_target_fall_on_the_face_alone(self):
        luma = np.full((300, 400), 90, np.float32)
        luma[100:160, 180:240] = 170
        face = [(180.0, 100.0, 240.0, 160.0)]
        sample = lambda w, t: fit_bound.presented(luma, face, [], [(20.0, 20.0, 60.0, 60.0)], 256,
                                                  np.random.default_rng(3), face_weight=w,
                                                  face_target=t)
        _, score, full, *_, groups, _ = sample(1.0, 1.0)
        face_cells = score > 0
        self.assertTrue(face_cells.any())
        for w, t in [(0.3, 1.0), (1.0, 0.7), (0.3, 0.7)]:
            with self.subTest(weight=w, target=t):
                _, soft_score, soft, *_, soft_groups, weight = sample(w, t)
                np.testing.assert_allclose(soft_score[face_cells], t)
                np.testing.assert_array_equal(soft_score[~face_cells], 0)
                np.testing.assert_allclose(soft[face_cells], w * full[face_cells])
                np.testing.assert_array_equal(soft[~face_cells], full[~face_cells])
                np.testing.assert_array_equal(soft_groups, groups)
                self.assertEqual(weight, np.float32(w))

    def test_the_hard_negatives_weigh_as_asked(self):
        luma = np.full((300, 400), 90, np.float32)
        sample = lambda w: fit_bound.presented(luma, [], [], [(20.0, 20.0, 60.0, 60.0)], 256,
                                               np.random.default_rng(3), negative_weight=w)[2]
        usual = sample(4.0)
        at_negative = usual == 4.0
        self.assertTrue(at_negative.any())
        heavier = sample(7.0)
        np.testing.assert_array_equal(heavier[at_negative], 7.0)
        np.testing.assert_array_equal(heavier[~at_negative], usual[~at_negative])

    def test_the_crop_weighs_its_hard_negatives_apart(self):
        luma = np.full((300, 400), 90, np.float32)
        centre = [(170.0, 120.0, 230.0, 180.0)]  # inside the centre half that the crop keeps
        cases = [  # (share of crops, crop weight, weight at the negative)
            (0.0, 16.0, 8.0), (1.0, 16.0, 16.0), (1.0, None, 8.0)]
        for crops, crop_weight, expected in cases:
            with self.subTest(crops=crops, crop_weight=crop_weight):
                weight = fit_bound.presented(luma, [], [], centre, 256, np.random.default_rng(3),
                                             crops=crops, negative_weight=8.0,
                                             crop_negative_weight=crop_weight)[2]
                self.assertEqual(set(np.unique(weight)), {1.0, expected})

    def test_a_photograph_with_hard_negatives_is_shown_over_exposed_as_asked(self):
        luma = np.full((300, 400), 60, np.float32)
        negative = [(20.0, 20.0, 60.0, 60.0)]
        low, high = (photos.expose(np.float32(60), s) for s in data.BRIGHT_STOPS)
        picture = lambda negatives, share, seed: fit_bound.presented(
            luma, [], [], negatives, 256, np.random.default_rng(seed),
            bright_negatives=share)[0][0, :150]
        for seed in range(6):
            with self.subTest(seed=seed):
                # Noise of a few levels lies over the brightened frame.
                self.assertTrue(low - 4 <= np.median(picture(negative, 1.0, seed)) <= high + 4)
                np.testing.assert_array_equal(picture(negative, 0.0, seed), 60)
                np.testing.assert_array_equal(picture([], 1.0, seed), picture([], 0.0, seed))

    def test_each_face_pulls_by_its_frame_weight(self):
        # Two frames of one face each, the second scored far lower, below one background
        # sub-cell that is the strongest of both frames.
        score = torch.full((2, 1, 8, 8), -4.0)
        score[0, 0, 2, 2], score[1, 0, 5, 5] = 3.0, -2.0
        score[:, 0, 7, 7] = 1.0
        groups = torch.zeros((2, 1, 8, 8), dtype=torch.int64)
        groups[0, 0, 2, 2] = groups[1, 0, 5, 5] = 1
        weight = torch.ones_like(score)
        softplus = lambda x: float(torch.nn.functional.softplus(torch.tensor(x)))
        cases = [("weakest", lambda w: train.weakest_face_loss(score, groups, w), 3.0, -2.0),
                 ("margin", lambda w: train.face_margin_loss(score, groups, weight, w), 2.0, -3.0)]
        for name, loss, first, second in cases:
            with self.subTest(loss=name):
                for w, expected in [(None, (softplus(-first) + softplus(-second)) / 2),
                                    ([1.0, 0.3], (softplus(-first) + 0.3 * softplus(-second)) / 2),
                                    ([1.0, 0.0], softplus(-first) / 2)]:
                    got = loss(None if w is None else torch.tensor(w))
                    self.assertAlmostEqual(got.item(), expected, places=5)

if __name__ == "__main__":
    unittest.main()
