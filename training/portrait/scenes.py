"""Frames without a person: what teaches the network, and shows, that a landscape holds nobody.

The masked street photographs hold people, but away from them much of each is street, wall,
shop window or sky; a crop that lies wholly in that part is a frame without a person, at a scale
that a capture meets. `free_area` marks where such a crop may lie, far from the true mask's
person and from anyone that the teacher sees, and `background_box` finds one crop there.
"""

import math
import zlib

import cv2
import numpy as np

# The scenes that show people, by eye; the teacher, which expects a person in every frame, also
# sees one in hats, a parrot, a flower and a barn, and none among the helmeted riders. A scene
# learns the teacher's people if it is one of these, else nobody; the riders are left out.
PEOPLE = {"kodim04", "kodim12", "kodim14", "kodim15", "kodim18"}
MISSED = {"kodim05"}
# A held-out scene counts as holding nobody when the teacher's mask covers less than this share.
TEACHER_EMPTY = 0.05
# A crop keeps this many pixels (at 512) from any person: the network sees some way past its
# frame through its wide receptive field, and a hand or a shadow at the edge is still a person.
FAR = 24
# The teacher's chance from which a pixel counts as someone's.
TEACHER_CUT = 64
# Crops' shorter side, as a share of the photograph's shorter side.
SMALLEST, LARGEST = 0.25, 0.8


def scene_target(name, chance):
    """What a scene teaches: the teacher's chance where it shows people, else nobody."""
    return chance if name in PEOPLE else np.zeros_like(chance)


def free_area(mask, chance):
    """1 where no person (by the true mask or the teacher) lies within FAR pixels, else 0."""
    person = ((mask > 127) | (chance >= TEACHER_CUT)).astype(np.uint8)
    kernel = cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (2 * FAR + 1,) * 2)
    return 1 - cv2.dilate(person, kernel)


def background_box(rng, free, tries=200):
    """A crop (x, y, w, h), whole pixels, that lies wholly in the free area, or None."""
    h, w = free.shape
    taken = cv2.integral(1 - free)  # persons' pixels in each rectangle, by four look-ups
    for _ in range(tries):
        side = rng.uniform(SMALLEST, LARGEST) * min(h, w)
        aspect = rng.uniform(0.55, 1.8)  # width over height
        ch = int(min(h, side / math.sqrt(aspect)))
        cw = int(min(w, side * math.sqrt(aspect)))
        if ch < 16 or cw < 16:
            continue
        x, y = int(rng.integers(0, w - cw + 1)), int(rng.integers(0, h - ch + 1))
        if taken[y + ch, x + cw] - taken[y, x + cw] - taken[y + ch, x] + taken[y, x] == 0:
            return x, y, cw, ch
    return None


def fixed_background_crops(name, rgb, free, count):
    """Up to `count` crops of one photograph, the same on every run for the same name."""
    rng = np.random.default_rng(zlib.crc32(name.encode("utf-8")))
    crops = []
    for _ in range(count):
        box = background_box(rng, free)
        if box is not None:
            x, y, cw, ch = box
            crops.append(rgb[y:y + ch, x:x + cw])
    return crops

