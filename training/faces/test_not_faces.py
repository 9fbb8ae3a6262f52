"""Tests of the agreed boxes that train as unsure: python3 -m unittest discover -s training/faces"""

import json
import pathlib
import sys
import tempfile
import unittest
from unittest import mock

import cv2
import numpy as np

import data

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from common import split  # noqa: E402

FACE = [100.0, 100.0, 300.0, 300.0]
NOSE = [180.0, 180.0, 240.0, 250.0]     # wholly inside FACE
EAR = [290.0, 160.0, 350.0, 230.0]      # a sixth inside FACE: only the list makes it unsure
CHILD = [260.0, 200.0, 380.0, 320.0]    # beside FACE, overlapping it, a face of its own
WHEEL = [500.0, 400.0, 560.0, 460.0]


class TrainingLabelsTest(unittest.TestCase):
    def test_listed_boxes_and_parts_of_a_face_train_as_unsure(self):
        labels = {
            "people/heads/a.jpg": {"size": [400, 400], "faces": [FACE, NOSE, EAR],
                                   "unsure": [[0.0, 0.0, 10.0, 10.0]]},
            "people/street/b.jpg": {"size": [640, 480], "faces": [FACE, CHILD, WHEEL],
                                    "unsure": []},
            "people/street/c.jpg": {"size": [640, 480], "faces": [WHEEL], "unsure": []},
        }
        not_faces = {"people/heads/a.jpg": [{"box": EAR, "what": "an ear"}],
                     "people/street/b.jpg": [{"box": WHEEL, "what": "a wheel"}]}
        before = json.dumps(labels)
        cleaned = data.training_labels(labels, not_faces)
        self.assertEqual(cleaned["people/heads/a.jpg"]["faces"], [FACE])
        self.assertEqual(cleaned["people/heads/a.jpg"]["unsure"],
                         [[0.0, 0.0, 10.0, 10.0], NOSE, EAR])
        self.assertEqual(cleaned["people/street/b.jpg"]["faces"], [FACE, CHILD])
        self.assertEqual(cleaned["people/street/b.jpg"]["unsure"], [WHEEL])
        # A box is listed for its own photograph alone.
        self.assertEqual(cleaned["people/street/c.jpg"]["faces"], [WHEEL])
        # The labels that evaluation reads stay as the teachers left them.
        self.assertEqual(json.dumps(labels), before)

    def test_training_loads_the_cleaned_labels(self):
        with tempfile.TemporaryDirectory() as folder:
            folder = pathlib.Path(folder)
            (folder / "people/heads").mkdir(parents=True)
            cv2.imwrite(str(folder / "people/heads/a.jpg"), np.full((400, 400, 3), 90, np.uint8))
            labels = {"people/heads/a.jpg": {"size": [400, 400], "faces": [FACE, NOSE, EAR],
                                             "unsure": []}}
            (folder / "labels.json").write_text(json.dumps(labels))
            (folder / "not_faces.json").write_text(
                json.dumps({"people/heads/a.jpg": [{"box": EAR, "what": "an ear"}]}))
            with mock.patch.object(data, "NOT_FACES", folder / "not_faces.json"):
                photo = data.load_photos(folder, folder / "labels.json")["people/heads/a.jpg"]
        np.testing.assert_array_equal(photo.faces, [FACE])
        np.testing.assert_array_equal(photo.unsure, [NOSE, EAR])

    def test_the_committed_list_names_agreed_training_boxes(self):
        labels = json.loads((pathlib.Path(data.__file__).parent / "labels.json").read_text())
        not_faces = json.loads(data.NOT_FACES.read_text())
        for name, entries in not_faces.items():
            with self.subTest(name=name):
                self.assertFalse(split.is_held_out(name) or split.is_tuning(name))
                for entry in entries:
                    self.assertIn(entry["box"], labels[name]["faces"])
                    self.assertTrue(entry["what"])
        cleaned = data.training_labels(labels)
        # A profile whose ear was its only agreed face no longer teaches that an ear is a face.
        ear = not_faces["people/heads/h0194.jpg"][0]["box"]
        self.assertEqual(cleaned["people/heads/h0194.jpg"]["faces"], [])
        self.assertIn(ear, cleaned["people/heads/h0194.jpg"]["unsure"])
        # An eye that the teachers agreed on inside a face that is labelled too.
        self.assertEqual(len(cleaned["people/heads/h0560.jpg"]["faces"]), 1)
        moved = sum(len(a["faces"]) - len(cleaned[n]["faces"]) for n, a in labels.items())
        self.assertGreaterEqual(moved, sum(len(e) for e in not_faces.values()))


if __name__ == "__main__":
    unittest.main()
