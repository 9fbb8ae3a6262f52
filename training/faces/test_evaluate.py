"""Tests of how evaluation scores a photograph's finds: python3 -m unittest discover -s training/faces"""

import unittest

import evaluate


class ScoreTest(unittest.TestCase):
    def test_a_face_that_the_frame_cuts_is_matched_as_far_as_it_shows(self):
        # A close-up whose face runs past the photograph's left edge and past every edge of the
        # capture's crop: the detector can box only what the frame shows.
        close_up = {"size": [415, 603], "faces": [(-15, 125, 433, 573)], "unsure": []}
        crop = evaluate.capture_label(close_up)
        self.assertEqual(crop["faces"], [])  # too little of it shows to count
        off_edge = {"size": [400, 300], "faces": [(-120, 50, 100, 250)], "unsure": []}
        cases = [  # (label, finds, (faces, found, right, wrong))
            (crop, [(0, 7, 52, 73)], (0, 0, 0, 0)),             # the face in the crop: excused
            (off_edge, [(0, 50, 100, 250)], (1, 1, 1, 0)),      # the face up to the edge: right
            (off_edge, [(0, 50, 100, 250), (0, 50, 100, 250)], (1, 1, 1, 1)),
            (off_edge, [(250, 20, 390, 200)], (1, 0, 0, 1)),   # beside the face: wrong
        ]
        for label, finds, expected in cases:
            with self.subTest(finds=finds):
                self.assertEqual(evaluate.score(label, finds), expected)


if __name__ == "__main__":
    unittest.main()
