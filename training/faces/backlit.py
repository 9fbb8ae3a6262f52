"""Faces darker than what lies behind them, as a person before a bright window, wall or sky shows
them: the faces that a bracket is taken for.

Training varies the exposure of the whole frame, and a hat shades a face below its brim, but a face
standing one to three stops under its surround, and the person below it in the same shade, it never
saw; the portraits that the network missed at every exposure were such faces. So, in linear light,
one or more faces and the person below each (falling off downwards, as the light falls on the
shoulders and the body) are made darker, with a soft edge, and the rest often a little brighter,
clipped where the sensor would clip; the bracket's exposure comes after. The boxes stay as they
are: the face is where it was.
"""

import pathlib
import sys

import cv2
import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from common import photos  # noqa: E402

STOPS = (1.0, 3.0)        # how much darker the faces are than the rest, in linear light
LIFTED = 0.5              # of backlit frames: the rest made brighter too ...
LIFT = (0.0, 1.0)         # ... by this many stops
EVERY_FACE = 0.5          # of backlit frames: every face in the shade, else one
HEAD = (1.3, 1.7)         # the shaded head's width and height, in the face box's
BODY_WIDTH = (1.6, 3.0)   # the person below the face: as wide as this many face sides ...
BODY_DEPTH = (1.5, 5.0)   # ... reaching this many face sides down ...
BODY_SHADE = (0.5, 1.0)   # ... and, at the shoulders, this share of the face's shade
EDGE = (0.15, 0.35)       # the soft edge's spread, a share of the face's side
GRID = 320                # the shade is drawn on a grid of this longer side, then enlarged


def shade(shape, faces, rng, every=None):
    """How much of the darkening (0 to 1) falls on each pixel of an image of `shape`: one of the
    faces (or, if `every`, else now and then, all of them) and the person below each."""
    h, w = shape
    scale = min(1.0, GRID / max(h, w))
    gh, gw = max(int(round(h * scale)), 1), max(int(round(w * scale)), 1)
    chosen = list(faces)
    if not (every if every is not None else rng.random() < EVERY_FACE):
        chosen = [chosen[rng.integers(len(chosen))]]
    cover = np.zeros((gh, gw), np.float32)
    yy = np.arange(gh, dtype=np.float32)[:, None]
    for box in chosen:
        x0, y0, x1, y1 = (v * scale for v in box)
        side = ((x1 - x0) + (y1 - y0)) / 2
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        one = np.zeros((gh, gw), np.float32)
        grow = rng.uniform(*HEAD)
        cv2.ellipse(one, (int(round(cx)), int(round(cy))),
                    (max(int(round((x1 - x0) * grow / 2)), 1),
                     max(int(round((y1 - y0) * grow / 2)), 1)), 0, 0, 360, 1.0, -1)
        # The person below: from the chin down, fading as the light falls further.
        half = rng.uniform(*BODY_WIDTH) * side / 2
        depth = rng.uniform(*BODY_DEPTH) * side
        bx0, bx1 = max(int(cx - half), 0), min(int(cx + half) + 1, gw)
        by0 = max(int(y1 - 0.1 * side), 0)
        if bx1 > bx0 and by0 < gh:
            fall = np.clip(1 - (yy[by0:] - by0) / max(depth, 1), 0, 1) ** 2
            one[by0:, bx0:bx1] = np.maximum(one[by0:, bx0:bx1],
                                            rng.uniform(*BODY_SHADE) * fall)
        spread = max(rng.uniform(*EDGE) * side, 0.7)
        cover = np.maximum(cover, cv2.GaussianBlur(one, (0, 0), spread))
    if (gh, gw) != (h, w):
        cover = cv2.resize(cover, (w, h), interpolation=cv2.INTER_LINEAR)
    return np.clip(cover, 0, 1)


def gain(cover, stops, lift):
    """The linear gain of each pixel: `stops` darker where `cover` is 1, `lift` brighter where it
    is 0."""
    return np.exp2(lift * (1 - cover) - stops * cover).astype(np.float32)


def relit(image, factor):
    """The image (8-bit, luma or colour) with its linear light multiplied by `factor`, clipped."""
    linear = (image.astype(np.float32) / 255) ** photos.DISPLAY_GAMMA
    if image.ndim == 3:
        factor = factor[..., None]
    out = np.clip(linear * factor, 0, 1) ** (1 / photos.DISPLAY_GAMMA) * 255
    return np.clip(np.rint(out), 0, 255).astype(np.uint8)


def draw(rng):
    """A backlit frame's darkening and lift, in stops."""
    stops = rng.uniform(*STOPS)
    lift = rng.uniform(*LIFT) if rng.random() < LIFTED else 0.0
    return stops, lift


def backlight(luma, faces, rng):
    """The luma (0 to 255) with one or more of its faces, and the people below them, backlit, as
8-bit; as it is if it has no face."""
    if not len(faces):
        return luma
    stops, lift = draw(rng)
    return relit(luma, gain(shade(luma.shape, faces, rng), stops, lift))


# A hat's brim shades the upper part of a face: the forehead and the eyes a few stops darker, with a
# soft lower edge, while the mouth and the chin stay in the light. Backlight darkens the whole head
# and the body; this shade is the one of a face that the sun lights from above.
BRIM_STOPS = (1.0, 3.0)     # how much darker the shade is, in linear light
BRIM_DEPTH = (0.4, 0.7)     # its lower edge, as a share of the face box's height from its top ...
BRIM_SLOPE = 0.15           # ... rising or falling across the face by up to this share of its width
BRIM_ABOVE = 0.5            # it reaches this many box heights above the box: the hat itself
BRIM_WIDTH = (1.2, 1.8)     # the brim overhangs: the shade is as wide as this many box widths
BRIM_EDGE = (0.03, 0.10)    # the lower edge's spread, a share of the box's height


def _face_shade(shape, faces, rng, every, one_face):
    """How much of a shade (0 to 1) falls on each pixel of an image of `shape`, drawn on a grid of at
    most GRID pixels a side: over one of the faces or, if `every` (else now and then), all of them.
    `one_face(box, yy, xx, rng)` gives a face's shade on the grid, with the face box scaled to it,
    as a mask and the spread of its soft edge in grid pixels."""
    h, w = shape
    scale = min(1.0, GRID / max(h, w))
    gh, gw = max(int(round(h * scale)), 1), max(int(round(w * scale)), 1)
    chosen = list(faces)
    if not (every if every is not None else rng.random() < EVERY_FACE):
        chosen = [chosen[rng.integers(len(chosen))]]
    cover = np.zeros((gh, gw), np.float32)
    yy = np.arange(gh, dtype=np.float32)[:, None]
    xx = np.arange(gw, dtype=np.float32)[None, :]
    for box in chosen:
        one, spread = one_face(tuple(v * scale for v in box), yy, xx, rng)
        cover = np.maximum(cover, cv2.GaussianBlur(one.astype(np.float32), (0, 0), spread))
    if (gh, gw) != (h, w):
        cover = cv2.resize(cover, (w, h), interpolation=cv2.INTER_LINEAR)
    return np.clip(cover, 0, 1)


def _shaded(luma, faces, rng, shade, stops):
    """The luma (0 to 255) with `shade(shape, faces, rng)` made `stops` (a range) darker in linear
    light, as 8-bit; as it is if it has no face."""
    if not len(faces):
        return luma
    darker = rng.uniform(*stops)
    return relit(luma, gain(shade(luma.shape, faces, rng), darker, 0.0))


def _brim_on(box, yy, xx, rng):
    """A brim's shade over the face `box`, for `_face_shade`."""
    x0, y0, x1, y1 = box
    bw, bh = x1 - x0, y1 - y0
    cx = (x0 + x1) / 2
    half = rng.uniform(*BRIM_WIDTH) * bw / 2
    edge = y0 + rng.uniform(*BRIM_DEPTH) * bh + rng.uniform(-1, 1) * BRIM_SLOPE * (xx - cx)
    one = (yy >= y0 - BRIM_ABOVE * bh) & (yy <= edge) & (np.abs(xx - cx) <= half)
    return one, max(rng.uniform(*BRIM_EDGE) * bh, 0.7)


def brim_shade(shape, faces, rng, every=None):
    """How much of a brim's shade (0 to 1) falls on each pixel of an image of `shape`: on one of the
    faces (or, if `every`, else now and then, all of them), from above the box down to BRIM_DEPTH of
    its height."""
    return _face_shade(shape, faces, rng, every, _brim_on)


def brimmed(luma, faces, rng):
    """The luma (0 to 255) with the upper part of one or more of its faces in a brim's shade
    (`brim_shade`), BRIM_STOPS darker in linear light, as 8-bit; as it is if it has no face."""
    return _shaded(luma, faces, rng, brim_shade, BRIM_STOPS)


# A face lit from one side keeps that side in the light and the other in its own shadow, from the
# hair down past the chin, with a soft edge near the nose: a window or a low sun beside the person.
# Neither the backlight nor the brim makes a face half dark across its width.
SIDE_STOPS = (1.0, 3.0)     # how much darker the shaded side is, in linear light
SIDE_EDGE_AT = (0.35, 0.65)  # the edge, as a share of the face box's width from its lit side
SIDE_SLANT = 0.15           # it leans across the face by up to this share of its width
SIDE_ABOVE = 0.4            # the shadow reaches this many box heights above the box ...
SIDE_BELOW = 0.3            # ... and this many below it: the hair and the neck
SIDE_OUT = 0.4              # and this many box widths beyond the box's shaded edge
SIDE_SPREAD = (0.04, 0.12)  # the edge's spread, a share of the box's width


def _side_on(box, yy, xx, rng):
    """A side light's shadow over the face `box`, for `_face_shade`."""
    x0, y0, x1, y1 = box
    bw, bh = x1 - x0, y1 - y0
    cy = (y0 + y1) / 2
    edge = x0 + rng.uniform(*SIDE_EDGE_AT) * bw + rng.uniform(-1, 1) * SIDE_SLANT * (yy - cy)
    rows = (yy >= y0 - SIDE_ABOVE * bh) & (yy <= y1 + SIDE_BELOW * bh)
    if rng.random() < 0.5:  # the right side in shadow, else the left
        one = rows & (xx >= edge) & (xx <= x1 + SIDE_OUT * bw)
    else:
        one = rows & (xx <= edge) & (xx >= x0 - SIDE_OUT * bw)
    return one, max(rng.uniform(*SIDE_SPREAD) * bw, 0.7)


def side_shade(shape, faces, rng, every=None):
    """How much of a side light's shadow (0 to 1) falls on each pixel of an image of `shape`: over
    the left or the right part of one of the faces (or, if `every`, else now and then, all of them),
    each face's side drawn on its own, from an edge at SIDE_EDGE_AT of its width outwards."""
    return _face_shade(shape, faces, rng, every, _side_on)


def side_lit(luma, faces, rng):
    """The luma (0 to 255) with one side of one or more of its faces in shadow (`side_shade`),
    SIDE_STOPS darker in linear light, as 8-bit; as it is if it has no face."""
    return _shaded(luma, faces, rng, side_shade, SIDE_STOPS)
