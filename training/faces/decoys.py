"""Face-free things drawn into training frames where the network used to see faces: round objects
with detail in them (flowers, bunches of leaves, wheels, balls), sharp or smeared by their motion,
and plain ground (pavement, a wall, the sky) with a soft gradient and fine grain, often along
the frame's edge.

They are drawn only where no face lies, so the targets stay as they are: background.
"""

import cv2
import numpy as np

ROUND_SIZE = (1 / 16, 1 / 3)  # the round thing's diameter, a share of the frame's longer side
MAX_SMEAR = 0.25              # the longest motion smear, a share of the thing's diameter
EDGE_BAND = (0.08, 0.35)      # the plain band along an edge, a share of the frame's side
FACE_MARGIN = 0.3             # of the face's side: decoys keep this far from every face box
NEAR_A_FACE = 0.5             # of round things in frames with faces: placed beside one


def band_noise(shape, rng, fine, coarse):
    """Noise with detail between `fine` and `coarse` pixels, of unit spread."""
    noise = rng.standard_normal(shape).astype(np.float32)
    detail = cv2.GaussianBlur(noise, (0, 0), fine) - cv2.GaussianBlur(noise, (0, 0), coarse)
    return detail / max(float(detail.std()), 1e-6)


def smooth_noise(shape, rng, scale):
    """Noise that varies over about `scale` pixels, of unit spread."""
    h, w = shape
    small = rng.standard_normal((max(2, int(h / scale) + 2), max(2, int(w / scale) + 2)))
    return cv2.resize(small.astype(np.float32), (w, h), interpolation=cv2.INTER_CUBIC)


def round_thing(diameter, rng, scene=None):
    """A round textured object on a square of `diameter` pixels: its grey levels and its cover
    (0 to 1). `scene`, if given, gives a square of a face-free scene's texture to cut a disc
    from."""
    d = max(int(diameter), 8)
    yy, xx = np.mgrid[0:d, 0:d].astype(np.float32)
    c = (d - 1) / 2
    r = np.hypot(xx - c, yy - c) / (d / 2)
    theta = np.arctan2(yy - c, xx - c)
    level = rng.uniform(40, 220)
    contrast = rng.uniform(15, 70)
    texture = band_noise((d, d), rng, rng.uniform(0.6, 1.5), rng.uniform(2, 6))
    kind = rng.integers(5 if scene is not None else 4)
    if kind == 4:  # a disc of foliage, stone or water, cut from a scene, with a crisp rim
        grey = scene(d, rng).astype(np.float32)
        grey = (grey - grey.mean()) * rng.uniform(0.8, 1.6) + grey.mean() + rng.uniform(-40, 40)
        cover = (r < 1).astype(np.float32)
    elif kind == 0:  # a flower: petals around a darker or lighter heart
        petals = rng.integers(5, 14)
        edge = 0.7 + 0.3 * np.abs(np.cos(petals * (theta + rng.uniform(0, np.pi)) / 2)) ** \
            rng.uniform(0.5, 2)
        cover = (r < edge).astype(np.float32)
        grey = level + contrast * 0.6 * np.cos(petals * theta) * r
        heart = r < rng.uniform(0.15, 0.35)
        grey = np.where(heart, level + rng.choice([-1, 1]) * rng.uniform(40, 90), grey)
        grey = grey + contrast * 0.5 * texture
    elif kind == 1:  # a bunch of leaves: overlapping ellipses with their own greys and veins
        cover = np.zeros((d, d), np.float32)
        grey = np.full((d, d), level, np.float32)
        for _ in range(rng.integers(6, 20)):
            ex, ey = rng.uniform(0.2, 0.8, 2) * d
            a, b = rng.uniform(0.12, 0.3) * d, rng.uniform(0.05, 0.14) * d
            angle = rng.uniform(0, 180)
            leaf = np.zeros((d, d), np.uint8)
            cv2.ellipse(leaf, (int(ex), int(ey)), (int(a), max(int(b), 1)), angle, 0, 360, 1, -1)
            inside = leaf > 0
            shade = level + rng.uniform(-1, 1) * contrast
            along = np.cos(np.deg2rad(angle)) * (yy - ey) - np.sin(np.deg2rad(angle)) * (xx - ex)
            vein = np.exp(-(along / max(b * 0.15, 0.7)) ** 2) * rng.uniform(-40, 40)
            grey[inside] = (shade + vein)[inside]
            cover[inside] = 1
        grey = grey + contrast * 0.4 * texture
    elif kind == 2:  # a wheel: tyre, rim, spokes and hub
        spokes = rng.integers(4, 12)
        tyre = r > rng.uniform(0.7, 0.85)
        rim = (r > 0.55) & ~tyre
        grey = np.where(tyre, rng.uniform(10, 60),
                        level + contrast * np.sign(np.cos(spokes * theta)) * (r > 0.2))
        grey = np.where(rim, level + rng.uniform(-60, 60), grey)
        grey = grey + contrast * 0.3 * texture
        cover = (r < 1).astype(np.float32)
    else:  # a ball or a round fruit: shaded, with patches and grain
        light = rng.uniform(0, 2 * np.pi)
        shading = np.cos(theta - light) * r * rng.uniform(20, 60)
        patches = band_noise((d, d), rng, d / 12, d / 4)
        grey = level + shading + contrast * 0.6 * patches + contrast * 0.4 * texture
        cover = (r < 1).astype(np.float32)
    cover = cv2.GaussianBlur(cover, (0, 0), max(d / 60, 0.6))
    grey = np.clip(grey, 0, 255).astype(np.float32)
    if rng.random() < 0.4:  # moving: smeared along its path, its edge as much as its inside
        length = max(int(rng.uniform(0.05, MAX_SMEAR) * d), 2)
        kernel = np.zeros((length, length), np.float32)
        angle = rng.uniform(0, np.pi)
        p = np.array([np.cos(angle), np.sin(angle)]) * (length - 1) / 2
        cv2.line(kernel, tuple(int(round(v)) for v in (length - 1) / 2 - p),
                 tuple(int(round(v)) for v in (length - 1) / 2 + p), 1.0, 1)
        kernel /= kernel.sum()
        pad = length
        grey = np.pad(grey * cover, pad)
        cover = np.pad(cover, pad)
        grey = cv2.filter2D(grey, -1, kernel)
        cover = cv2.filter2D(cover, -1, kernel)
        grey = grey / np.maximum(cover, 1e-3)
    return grey, cover


def plain_ground(shape, rng):
    """Pavement, a wall or the sky: a gentle gradient, slow blotches and fine grain, and now and
    then one straight edge where two such surfaces meet."""
    h, w = shape
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)

    def surface():
        level = rng.uniform(20, 235)
        gx, gy = rng.uniform(-40, 40, 2) / max(h, w)
        blotches = smooth_noise(shape, rng, rng.uniform(max(h, w) / 6, max(h, w) / 2))
        grain = band_noise(shape, rng, rng.uniform(0.5, 1.2), rng.uniform(1.5, 4))
        return (level + gx * xx + gy * yy + rng.uniform(0, 15) * blotches +
                rng.uniform(0, 8) * grain)

    ground = surface()
    if rng.random() < 0.4:
        angle = rng.uniform(0, 2 * np.pi)
        px, py = rng.uniform(0.2, 0.8) * w, rng.uniform(0.2, 0.8) * h
        side = np.cos(angle) * (xx - px) + np.sin(angle) * (yy - py) > 0
        ground = np.where(side, surface(), ground)
    return np.clip(ground, 0, 255).astype(np.float32)


def clear_of(region, boxes):
    """Whether (x0, y0, x1, y1) keeps its margin from every face box."""
    for b in boxes:
        m = FACE_MARGIN * ((b[2] - b[0]) + (b[3] - b[1])) / 2
        if region[0] < b[2] + m and region[2] > b[0] - m and region[1] < b[3] + m and \
                region[3] > b[1] - m:
            return False
    return True


def add_round_things(frame, boxes, rng, count, scene=None):
    """Draws up to `count` round things into the frame (float luma, in place), clear of `boxes`;
    `scene` as for `round_thing`. Returns the squares that they were drawn on."""
    h, w = frame.shape
    drawn = []
    for _ in range(count):
        d = np.exp(rng.uniform(*np.log(ROUND_SIZE))) * max(h, w)
        if d >= min(h, w) - 2:
            continue
        for _ in range(10):
            if boxes and rng.random() < NEAR_A_FACE:
                # Beside a face, where the network looks hardest.
                b = boxes[rng.integers(len(boxes))]
                side = ((b[2] - b[0]) + (b[3] - b[1])) / 2
                angle, reach = rng.uniform(0, 2 * np.pi), rng.uniform(0.6, 2) * (side + d)
                x0 = (b[0] + b[2]) / 2 + np.cos(angle) * reach - d / 2
                y0 = (b[1] + b[3]) / 2 + np.sin(angle) * reach - d / 2
            else:
                x0, y0 = rng.uniform(-0.2 * d, w - 0.8 * d), rng.uniform(-0.2 * d, h - 0.8 * d)
            if clear_of((x0, y0, x0 + d, y0 + d), boxes):
                break
        else:
            continue
        grey, cover = round_thing(d, rng, scene)
        grow = (grey.shape[0] - int(max(d, 8))) // 2  # what the smear added around it
        if blend(frame, int(x0) - grow, int(y0) - grow, grey, cover):
            drawn.append((x0, y0, x0 + d, y0 + d))
    return drawn


def on_frame(shape, x, y, w, h):
    """The part (x0, y0, x1, y1) of a w x h patch with its top left corner at (x, y) that lies on a
    frame of `shape`, or None if none of it does."""
    x0, y0 = max(x, 0), max(y, 0)
    x1, y1 = min(x + w, shape[1]), min(y + h, shape[0])
    return (x0, y0, x1, y1) if x1 > x0 and y1 > y0 else None


def blend(frame, x, y, grey, cover):
    """Lays `grey` over the frame (float luma, in place) with its top left corner at (x, y), as
    much of it as `cover` (0 to 1) says, where the two overlap; whether they do."""
    shown = on_frame(frame.shape, x, y, grey.shape[1], grey.shape[0])
    if shown is None:
        return False
    sx0, sy0, sx1, sy1 = shown
    g = grey[sy0 - y:sy1 - y, sx0 - x:sx1 - x]
    a = np.clip(cover[sy0 - y:sy1 - y, sx0 - x:sx1 - x], 0, 1)
    part = frame[sy0:sy1, sx0:sx1]
    part[:] = np.clip(part * (1 - a) + g * a, 0, 255)
    return True


def add_plain_edge(frame, boxes, rng):
    """Lays a band of plain ground along one edge of the frame (float luma, in place), unless a
    face lies there."""
    h, w = frame.shape
    edge = rng.integers(4)
    share = rng.uniform(*EDGE_BAND)
    if edge < 2:  # left or right
        bw = max(int(share * w), 4)
        region = (0, 0, bw, h) if edge == 0 else (w - bw, 0, w, h)
    else:  # top or bottom
        bh = max(int(share * h), 4)
        region = (0, 0, w, bh) if edge == 2 else (0, h - bh, w, h)
    if not clear_of(region, boxes):
        return
    x0, y0, x1, y1 = region
    frame[y0:y1, x0:x1] = plain_ground((y1 - y0, x1 - x0), rng)
