"""Tests of the brim's shade and a side light's: python3 -m unittest discover -s training/faces"""

import unittest

import numpy as np

import backlit
import fit_bound

GREY = 160


def linear(v):
    return (v / 255) ** 2.2


class BrimTest(unittest.TestCase):
    def test_the_forehead_and_the_hat_are_darker_and_the_chin_and_the_rest_stay_lit(self):
        # (image height and width, faces, whether every face is shaded)
        cases = [
            ((300, 400), [(150, 100, 230, 200)], True),
            ((300, 400), [(150, 0, 230, 100)], True),            # the box at the frame's top
            ((900, 1200), [(500, 300, 560, 380)], True),         # drawn on the coarser grid
            ((300, 400), [(40, 100, 110, 190), (260, 90, 340, 190)], True),
        ]
        for shape, faces, every in cases:
            for seed in range(8):
                with self.subTest(shape=shape, faces=faces, seed=seed):
                    luma = np.full(shape, GREY, np.uint8)
                    rng = np.random.default_rng(seed)
                    stops = rng.uniform(*backlit.BRIM_STOPS)
                    shade = backlit.brim_shade(shape, faces, rng, every)
                    out = backlit.relit(luma, backlit.gain(shade, stops, 0.0))
                    for x0, y0, x1, y1 in faces:
                        cx, h = (x0 + x1) // 2, y1 - y0
                        forehead = out[int(y0 + 0.12 * h), cx]
                        self.assertAlmostEqual(np.log2(linear(GREY) / linear(forehead)), stops,
                                               delta=0.15)
                        if y0 >= 0.3 * h:
                            self.assertLess(out[int(y0 - 0.3 * h), cx], GREY * 0.8)
                        self.assertLessEqual(abs(int(out[int(y0 + 0.95 * h), cx]) - GREY), 1)
                    self.assertEqual(out[-1, -1], GREY)
                    self.assertEqual(out[-1, 0], GREY)

    def test_one_face_of_several_or_none_when_the_frame_has_no_face(self):
        faces = [(40, 100, 110, 190), (260, 90, 340, 190)]
        shaded = set()
        for seed in range(12):
            shade = backlit.brim_shade((300, 400), faces, np.random.default_rng(seed), False)
            lit = [shade[int(f[1] + 0.1 * (f[3] - f[1])), (f[0] + f[2]) // 2] > 0.9 for f in faces]
            self.assertEqual(sum(lit), 1)
            shaded.add(lit.index(True))
        self.assertEqual(shaded, {0, 1})
        luma = np.full((30, 40), GREY, np.uint8)
        self.assertIs(backlit.brimmed(luma, [], np.random.default_rng(0)), luma)


class SideLightTest(unittest.TestCase):
    def test_one_side_of_the_face_falls_in_shadow_and_the_other_side_and_the_rest_stay_lit(self):
        # (image height and width, faces): as in the frame, at its left edge, on the coarser grid,
        # and two faces, each shaded on a side of its own
        cases = [((300, 400), [(150, 100, 230, 200)]),
                 ((300, 400), [(0, 100, 80, 200)]),
                 ((900, 1200), [(500, 300, 560, 380)]),
                 ((300, 400), [(40, 100, 110, 190), (260, 90, 340, 190)])]
        sides = set()
        for shape, faces in cases:
            for seed in range(8):
                with self.subTest(shape=shape, faces=faces, seed=seed):
                    luma = np.full(shape, GREY, np.uint8)
                    rng = np.random.default_rng(seed)
                    stops = rng.uniform(*backlit.SIDE_STOPS)
                    shade = backlit.side_shade(shape, faces, rng, True)
                    out = backlit.relit(luma, backlit.gain(shade, stops, 0.0))
                    for x0, y0, x1, y1 in faces:
                        w, cy = x1 - x0, (y0 + y1) // 2
                        left, right = out[cy, int(x0 + 0.1 * w)], out[cy, int(x0 + 0.9 * w)]
                        dark, lit = min(left, right), max(left, right)
                        self.assertAlmostEqual(np.log2(linear(GREY) / linear(dark)), stops,
                                               delta=0.15)
                        self.assertLessEqual(abs(int(lit) - GREY), 1)
                        # from the hair to the neck, on the shaded side
                        x = int(x0 + (0.1 if left < right else 0.9) * w)
                        self.assertLess(out[max(int(y0 - 0.2 * (y1 - y0)), 0), x], GREY * 0.8)
                        self.assertLess(out[min(int(y1 + 0.1 * (y1 - y0)), shape[0] - 1), x],
                                        GREY * 0.8)
                        sides.add(left < right)
                    self.assertEqual(out[0, shape[1] // 2], GREY)
                    self.assertEqual(out[-1, -1], GREY)
        self.assertEqual(sides, {True, False})

    def test_a_fit_lights_faces_from_the_side_only_as_asked(self):
        luma = np.full((300, 400), GREY, np.float32)
        face = [(150.0, 100.0, 230.0, 200.0)]
        picture = lambda faces, share, seed: fit_bound.presented(
            luma, faces, [], [], 256, np.random.default_rng(seed), side_light=share)[0][0]
        for seed in range(6):
            with self.subTest(seed=seed):
                image = picture(face, 1.0, seed)
                self.assertLess(image.min(), GREY * 0.8)
                self.assertEqual(np.median(image[image > 0]), GREY)
                np.testing.assert_array_equal(picture(face, 0.0, seed)[image > 0], GREY)
                np.testing.assert_array_equal(picture([], 1.0, seed), picture([], 0.0, seed))


if __name__ == "__main__":
    unittest.main()
