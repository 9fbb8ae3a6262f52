"""Tests of the turned viewpoint of fit_bound.py: python3 -m unittest discover -s training/faces"""

import unittest

import numpy as np

import fit_bound

ANGLES = [(0, 0), (30, 0), (-30, 0), (0, 18), (0, -18), (30, 18), (-25, -15)]
SIZES = [(640, 425), (425, 640), (800, 800)]


class ViewpointTest(unittest.TestCase):
    def test_the_turned_photograph_fills_its_frame_at_its_own_area(self):
        for w, h in SIZES:
            for yaw, pitch in ANGLES:
                with self.subTest(size=(w, h), yaw=yaw, pitch=pitch):
                    ones = np.ones((h, w), np.float32)
                    image, _, _, _ = fit_bound.foreshortened(ones, [], [], [], yaw, pitch)
                    # Every pixel comes from inside the photograph, none from the border fill.
                    inside = fit_bound.cv2.warpPerspective(
                        ones, fit_bound.viewpoint(w, h, yaw, pitch)[0],
                        image.shape[::-1], borderMode=fit_bound.cv2.BORDER_CONSTANT)
                    self.assertGreater(inside[1:-1, 1:-1].min(), 0.99)
                    self.assertAlmostEqual(image.size / (w * h), 1, delta=0.01)

    def test_a_box_follows_its_face(self):
        w, h = 640, 480
        squares = [(140, 110, 220, 190), (420, 280, 500, 360), (300, 120, 360, 180)]
        photo = np.zeros((h, w), np.float32)
        for x0, y0, x1, y1 in squares:
            photo[y0:y1, x0:x1] = 255
        for yaw, pitch in ANGLES:
            with self.subTest(yaw=yaw, pitch=pitch):
                image, faces, _, negatives = fit_bound.foreshortened(
                    photo, squares, [], squares, yaw, pitch)
                self.assertEqual(len(faces), len(squares))
                ys, xs = np.mgrid[:image.shape[0], :image.shape[1]]
                for face, negative in zip(faces, negatives):
                    x0, y0, x1, y1 = face
                    side = max(x1 - x0, y1 - y0)
                    # The square as the turned viewpoint shows it: the bright pixels near the box.
                    near = (abs(xs - (x0 + x1) / 2) < side) & (abs(ys - (y0 + y1) / 2) < side)
                    square = near & (image > 127)
                    boxed = (xs >= x0) & (xs < x1) & (ys >= y0) & (ys < y1)
                    overlap = (square & boxed).sum() / (square | boxed).sum()
                    self.assertGreater(overlap, 0.7)
                    np.testing.assert_allclose(negative, face)
                if (yaw, pitch) == (0, 0):
                    np.testing.assert_allclose(faces, squares, atol=1e-6)


if __name__ == "__main__":
    unittest.main()
