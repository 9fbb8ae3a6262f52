"""What people wear on their faces, drawn onto the faces of training frames: sunglasses, and hats
whose brims cover the brow and shade the face below.

The street photographs' faces that the network missed were clear frontal ones, many of them behind
dark glasses or under a hat, and most just above the size below which the detector drops a face.
The box stays the face's box: the teachers box a face with glasses or a hat as they box any other,
from the brow to the chin.

Positions are shares of the face box (x0, y0, x1, y1), where the eyes lie about a third of the way
down and three tenths in from either side.
"""

import cv2
import numpy as np

import decoys

EYE_HEIGHT = (0.27, 0.38)   # the eyes' centre, a share of the box's height from its top
EYE_INSET = (0.26, 0.33)    # each eye's centre, a share of the box's width from its side
SUNGLASSES = 0.12           # of faces: behind dark glasses
HAT = 0.12                  # of faces: under a hat


def _lenses(w, h, rng):
    """The cover (0 to 1) of a pair of dark lenses and their bridge on a w x h box."""
    cover = np.zeros((h, w), np.float32)
    cy = rng.uniform(*EYE_HEIGHT) * h
    inset = rng.uniform(*EYE_INSET) * w
    rx, ry = rng.uniform(0.14, 0.2) * w, rng.uniform(0.08, 0.13) * h
    tilt = rng.uniform(-6, 6)
    for cx in (inset, w - inset):
        cv2.ellipse(cover, (int(cx), int(cy)), (max(int(rx), 1), max(int(ry), 1)), tilt, 0, 360,
                    1.0, -1, cv2.LINE_AA)
    cv2.line(cover, (int(inset + rx * 0.8), int(cy - ry * 0.4)),
             (int(w - inset - rx * 0.8), int(cy - ry * 0.4)), 1.0, max(int(0.02 * h), 1),
             cv2.LINE_AA)
    return cover


def add_sunglasses(tile, box, rng):
    """Dark lenses over the eyes of the face in `box` (float luma, in place), with a soft glint."""
    x0, y0 = int(round(box[0])), int(round(box[1]))
    w, h = int(round(box[2])) - x0, int(round(box[3])) - y0
    if w < 6 or h < 6:
        return
    cover = _lenses(w, h, rng)
    grey = np.full((h, w), rng.uniform(5, 60), np.float32)
    if rng.random() < 0.5:  # a reflection of the sky across the lenses
        yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
        grey += rng.uniform(20, 90) * np.clip(1 - yy / (0.4 * h), 0, 1) * \
            (0.5 + 0.5 * np.cos(xx / max(w, 1) * rng.uniform(3, 9)))
    decoys.blend(tile, x0, y0, grey, cover)


def add_hat(tile, box, rng):
    """A hat over the face in `box` (float luma, in place): its crown above the brow, a brim down
    to the brow or the eyes, and its shadow on the face below."""
    x0, y0 = box[0], box[1]
    w, h = box[2] - box[0], box[3] - box[1]
    if w < 6 or h < 6:
        return
    brim = y0 + rng.uniform(-0.05, 0.3) * h        # the brim's lower edge
    reach = rng.uniform(0.1, 0.45) * w             # how far the brim reaches past the cheeks
    crown = rng.uniform(0.4, 0.9) * h              # the crown's height above the brim
    bx0, bx1 = int(x0 - reach), int(box[2] + reach)
    by0, by1 = int(brim - crown), int(brim + max(0.04 * h, 1))
    th, tw = tile.shape
    # The shadow first, so that the hat lies over its upper edge.
    shade = rng.uniform(0.35, 0.8)
    depth = rng.uniform(0.15, 0.6) * h
    fy0, fy1 = max(int(brim), 0), min(int(brim + depth), th)
    fx0, fx1 = max(int(x0 - 0.1 * w), 0), min(int(box[2] + 0.1 * w), tw)
    if fy1 > fy0 and fx1 > fx0:
        fall = np.linspace(0, 1, fy1 - fy0, dtype=np.float32)[:, None]
        tile[fy0:fy1, fx0:fx1] *= shade + (1 - shade) * fall ** 2
    hh, hw = by1 - by0, bx1 - bx0
    if decoys.on_frame(tile.shape, bx0, by0, hw, hh) is None:
        return
    yy, xx = np.mgrid[0:hh, 0:hw].astype(np.float32)
    # A crown narrower than the brim, rounded at the top.
    u = (xx - hw / 2) / (hw / 2)
    v = (hh - yy) / max(hh, 1)
    crown_width = rng.uniform(0.55, 0.8)
    cover = ((np.abs(u) < crown_width * np.sqrt(np.clip(1.05 - v ** 4, 0, 1))) |
             (yy > hh - max(0.12 * h, 2))).astype(np.float32)
    cover = cv2.GaussianBlur(cover, (0, 0), max(0.01 * w, 0.6))
    level = rng.uniform(10, 230)
    texture = rng.standard_normal((hh, hw)).astype(np.float32)
    grey = level + rng.uniform(3, 15) * cv2.GaussianBlur(texture, (0, 0), 0.8) - \
        rng.uniform(0, 40) * (yy > hh - max(0.12 * h, 2))
    decoys.blend(tile, bx0, by0, np.clip(grey, 0, 255), cover)


def dress(tile, faces, rng):
    """Puts glasses or a hat, now and then both, on some of the faces in the tile."""
    for box in faces:
        if rng.random() < HAT:
            add_hat(tile, box, rng)
        if rng.random() < SUNGLASSES:
            add_sunglasses(tile, box, rng)
