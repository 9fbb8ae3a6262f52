"""Tests of the person-free frames: python3 -m unittest discover -s training/portrait"""

import pathlib
import sys
import unittest

import cv2
import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import scenes  # noqa: E402


def street(person=None, passer_by=None, size=(384, 512)):
    """A true mask with the main person, and a teacher's chance map that also sees a passer-by."""
    mask = np.zeros(size, np.uint8)
    chance = np.zeros(size, np.uint8)
    if person:
        x0, y0, x1, y1 = person
        mask[y0:y1, x0:x1] = 255
        chance[y0:y1, x0:x1] = 230
    if passer_by:
        x0, y0, x1, y1 = passer_by
        chance[y0:y1, x0:x1] = 90  # unsure, but someone
    return mask, chance


class BackgroundCropTest(unittest.TestCase):
    def test_crops_keep_away_from_the_person_and_the_teachers_passer_by(self):
        mask, chance = street(person=(200, 60, 280, 384), passer_by=(420, 150, 450, 260))
        people = ((mask > 127) | (chance >= scenes.TEACHER_CUT)).astype(np.uint8)
        # Distance of each pixel from the nearest person's pixel.
        distance = cv2.distanceTransform(1 - people, cv2.DIST_L2, 5)
        free = scenes.free_area(mask, chance)
        rng = np.random.default_rng(3)
        found = 0
        for _ in range(200):
            box = scenes.background_box(rng, free)
            if box is None:
                continue
            found += 1
            x, y, w, h = box
            self.assertGreaterEqual(min(w, h), 16)
            self.assertLessEqual(x + w, mask.shape[1])
            self.assertLessEqual(y + h, mask.shape[0])
            self.assertGreater(distance[y:y + h, x:x + w].min(), scenes.FAR - 1, box)
        self.assertGreater(found, 100)  # the left third is free: crops are found there

    def test_no_crop_where_people_leave_no_room(self):
        for person in ((0, 0, 512, 384), (100, 0, 412, 384)):
            mask, chance = street(person=person)
            rng = np.random.default_rng(0)
            self.assertIsNone(scenes.background_box(rng, scenes.free_area(mask, chance)), person)

    def test_fixed_crops_depend_on_the_name_alone(self):
        mask, chance = street(person=(300, 0, 360, 384))
        free = scenes.free_area(mask, chance)
        rgb = np.random.default_rng(1).integers(0, 256, (*mask.shape, 3), dtype=np.uint8)
        first = scenes.fixed_background_crops("0042", rgb, free, 3)
        again = scenes.fixed_background_crops("0042", rgb, free, 3)
        other = scenes.fixed_background_crops("0043", rgb, free, 3)
        self.assertEqual(len(first), 3)
        self.assertTrue(all(np.array_equal(a, b) for a, b in zip(first, again)))
        self.assertFalse(all(a.shape == b.shape and np.array_equal(a, b)
                             for a, b in zip(first, other)))


class SceneTargetTest(unittest.TestCase):
    def test_only_scenes_with_people_keep_the_teachers_mask(self):
        chance = np.full((8, 8), 200, np.uint8)
        self.assertTrue(np.array_equal(scenes.scene_target("kodim04", chance), chance))
        self.assertFalse(scenes.scene_target("kodim03", chance).any())


if __name__ == "__main__":
    unittest.main()
