"""Synthetic purple fringes on clean photographs.

A lens spreads blue and red light from bright areas over the dark side of their edges: a purple to
blue-violet halo that follows the edge, strongest next to clipped highlights. It is 1 to 8 samples
wide in the 4:2:0 chroma that the module corrects, 2 to 16 pixels of luma: a narrower one is not
there to take out once the chroma is halved. It is made here in the full-resolution chroma of
full-range BT.601, with the luma nearly kept, and the chroma then comes down to 4:2:0 as the
library's frames carry it.
"""

import cv2
import numpy as np

MASK_LEVELS = 2.0  # a chroma sample is inside a fringe if the fringe moved it this far (in levels)
MIN_WIDTH, MAX_WIDTH = 1, 8  # of a halo, in chroma samples
WHITE = 200  # the least of B, G and R of a white ground for painted things
ON_WHITE_SHARE = 0.6  # of the painted things, those put on white where there is some


def _ycbcr(bgr):
    ycrcb = cv2.cvtColor(bgr, cv2.COLOR_BGR2YCrCb).astype(np.float32)
    return ycrcb[..., 0], ycrcb[..., 2] - 128, ycrcb[..., 1] - 128


def _disc(radius):
    return cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (2 * radius + 1, 2 * radius + 1))


def _smooth_noise(rng, shape, scale, low, high):
    """A field that varies slowly, over about `scale` pixels, between low and high."""
    small = rng.random((max(2, shape[0] // scale + 2), max(2, shape[1] // scale + 2)))
    field = cv2.resize(small.astype(np.float32), (shape[1], shape[0]),
                       interpolation=cv2.INTER_CUBIC)
    return low + (high - low) * np.clip(field, 0, 1)


def fringe_colour(rng):
    """Cb, Cr (levels about 0) of a saturated fringe, from purple to blue-violet."""
    blue = 1.0
    red = rng.uniform(0.25, 0.95)
    green = rng.uniform(0.0, 0.25) * red
    r, g, b = 255 * red, 255 * green, 255 * blue
    cb = -0.168736 * r - 0.331264 * g + 0.5 * b
    cr = 0.5 * r - 0.418688 * g - 0.081312 * b
    return cb, cr


def add_fringes(bgr, rng, strength=None, details=None):
    """-> (luma, full-resolution Cb and Cr as floats about 0) with fringes, and the fringe weight.

    `bgr` is 8-bit; its height and width even. A `details` dictionary receives the halo's width in
    luma pixels, where the highlights clip, and the Cb and Cr that the fringe pulls toward."""
    y, cb, cr = _ycbcr(bgr)
    brightest = bgr.max(axis=2).astype(np.float32)
    threshold = rng.uniform(195, 240)
    source = np.clip((y - threshold) / (250 - threshold), 0, 1)
    clipped = (brightest >= 250).astype(np.float32)
    source *= 0.45 + 0.55 * cv2.dilate(clipped, _disc(1))

    width = int(rng.integers(2 * MIN_WIDTH, 2 * MAX_WIDTH + 1))  # in luma pixels
    if details is not None:
        details.update(width=width, clipped=clipped)
    falloff = rng.uniform(0.8, 2.5)
    halo = np.zeros_like(y)
    for step in range(1, width + 1):
        reach = cv2.dilate(source, _disc(step))
        halo = np.maximum(halo, reach * (1 - ((step - 1) / width) ** falloff))
    # Only where the edge is hard: the neighbourhood is much brighter than the pixel.
    contrast = rng.uniform(50, 100)
    darker = np.clip((cv2.dilate(y, _disc(width)) - y) / contrast, 0, 1)
    weight = halo * darker * np.clip(1 - 3 * source, 0, 1)
    weight *= _smooth_noise(rng, y.shape, int(rng.integers(8, 40)), 0.5, 1.2)
    weight *= rng.uniform(0.35, 1.0) if strength is None else strength
    weight = np.clip(weight, 0, 1)

    colour_cb, colour_cr = fringe_colour(rng)
    saturation = rng.uniform(0.35, 0.9)
    hue_drift = _smooth_noise(rng, y.shape, 24, -0.15, 0.15)
    target_cb = saturation * colour_cb * (1 + hue_drift)
    target_cr = saturation * colour_cr * (1 - hue_drift)
    if details is not None:
        details.update(target=(target_cb, target_cr))
    noise = rng.uniform(0, 3)
    cb = cb + weight * (target_cb - cb) + weight * rng.normal(0, noise, y.shape)
    cr = cr + weight * (target_cr - cr) + weight * rng.normal(0, noise, y.shape)
    glow = rng.uniform(0, 0.12)
    y = y + weight * glow * (cv2.dilate(y, _disc(width)) - y)
    return y, cb, cr, weight


def to_nv12(y, cb, cr):
    """Full-resolution floats -> 8-bit luma and 4:2:0 chroma (Cb, Cr), by area, as the tools do."""
    h, w = y.shape
    uv = np.dstack([cb, cr]) + 128
    uv = cv2.resize(uv, (w // 2, h // 2), interpolation=cv2.INTER_AREA)
    as_bytes = lambda v: np.clip(np.rint(v), 0, 255).astype(np.uint8)
    return as_bytes(y), as_bytes(uv)


def _paint_colour(rng, purple=0.7):
    """A BGR colour, purple to blue with the chance `purple`, else of any hue."""
    hue = rng.uniform(115, 165) if rng.random() < purple else rng.uniform(0, 180)  # of 180
    colour = np.uint8([[[hue, rng.uniform(90, 255), rng.uniform(50, 240)]]])
    return tuple(int(c) for c in cv2.cvtColor(colour, cv2.COLOR_HSV2BGR)[0, 0])


def _stroke(rng, x, y, longest):
    """The far end of a stroke from (x, y) in any direction."""
    length, angle = rng.uniform(4, longest), rng.uniform(0, 2 * np.pi)
    return int(x + length * np.cos(angle)), int(y + length * np.sin(angle))


def paint_objects(bgr, rng):
    """-> the scene and where it is painted, 0 to 1.

    Paints some coloured things into a scene, most of them purple to blue: they belong to it,
    so that the network learns that not every purple is a fringe. There are patches, bars, thin
    lines, prints of strokes in many colours, as on a tie-dyed shirt, and wide purple grounds
    printed with dots, as a skirt may be, whose purple between the dots is as narrow as a fringe;
    some lie on white, as the print of a dress does, where a fringe would be."""
    h, w = bgr.shape[:2]
    layer, mask = bgr.copy(), np.zeros((h, w), np.uint8)
    white_rows, white_cols = np.nonzero(bgr.min(axis=2) >= WHITE)

    def draw(paint, colour):
        paint(layer, colour)
        paint(mask, 255)

    for _ in range(int(rng.integers(1, 6))):
        colour = _paint_colour(rng)
        x, y = int(rng.integers(w)), int(rng.integers(h))
        if white_rows.size and rng.random() < ON_WHITE_SHARE:
            k = rng.integers(white_rows.size)
            x, y = int(white_cols[k]), int(white_rows[k])
        shape = rng.integers(5)
        if shape == 4:
            axes = (int(rng.integers(30, 110)), int(rng.integers(30, 110)))
            angle = rng.uniform(0, 180)
            ground = _paint_colour(rng, purple=1.0)
            draw(lambda t, c: cv2.ellipse(t, (x, y), axes, angle, 0, 360, c, -1), ground)
            for _ in range(int(rng.integers(10, 40))):
                x0 = x + int(rng.integers(-axes[0], axes[0] + 1))
                y0 = y + int(rng.integers(-axes[1], axes[1] + 1))
                dot = (255, 255, 255) if rng.random() < 0.25 else _paint_colour(rng, purple=0.2)
                radius = int(rng.integers(2, 9))
                draw(lambda t, c: cv2.circle(t, (x0, y0), radius, c, -1), dot)
        elif shape == 0:
            axes = (int(rng.integers(2, 30)), int(rng.integers(2, 30)))
            angle = rng.uniform(0, 180)
            draw(lambda t, c: cv2.ellipse(t, (x, y), axes, angle, 0, 360, c, -1), colour)
        elif shape < 3:
            end = _stroke(rng, x, y, 120)
            thickness = int(rng.integers(1, 10)) if shape == 1 else int(rng.integers(1, 4))
            draw(lambda t, c: cv2.line(t, (x, y), end, c, thickness), colour)
        else:
            for _ in range(int(rng.integers(4, 16))):
                x0, y0 = x + int(rng.integers(-25, 26)), y + int(rng.integers(-25, 26))
                end, thickness = _stroke(rng, x0, y0, 30), int(rng.integers(1, 5))
                draw(lambda t, c: cv2.line(t, (x0, y0), end, c, thickness), _paint_colour(rng))
    soft = cv2.GaussianBlur(mask, (3, 3), 0.8).astype(np.float32)[..., None] / 255
    return np.clip(bgr * (1 - soft) + layer * soft + 0.5, 0, 255).astype(np.uint8), soft[..., 0]


def chroma_error(uv, truth):
    """The distance between two chroma planes at each sample, in levels."""
    return np.linalg.norm(uv.astype(np.float32) - truth.astype(np.float32), axis=2)


def pair(bgr, rng, scene_noise=None, details=None):
    """-> (clean, fringed), each (luma, chroma) of NV12, and the fringe mask of the chroma.

    `details` receives what `add_fringes` tells, and the fringe weight."""
    bgr = bgr[:bgr.shape[0] // 2 * 2, :bgr.shape[1] // 2 * 2]
    if scene_noise is None:
        scene_noise = rng.uniform(0, 2.5) if rng.random() < 0.5 else 0.0
    if scene_noise > 0:
        noisy = bgr.astype(np.float32) + rng.normal(0, scene_noise, bgr.shape)
        bgr = np.clip(np.rint(noisy), 0, 255).astype(np.uint8)
    y, cb, cr = _ycbcr(bgr)
    clean = to_nv12(y, cb, cr)
    *fringed, weight = add_fringes(bgr, rng, details=details)
    if details is not None:
        details["weight"] = weight
    fringed = to_nv12(*fringed)
    return clean, fringed, chroma_error(fringed[1], clean[1]) >= MASK_LEVELS
