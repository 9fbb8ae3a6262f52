"""Training frames for the face network, and what it should answer for each sub-cell.

A frame is one photograph or a mosaic of two or four, each tile framed so that one of its faces
takes a chosen share of the frame's longer side, from a twentieth to nearly all of it, and often
close to the fifteenth below which the detector drops a face; now and then a tile, or the whole
frame, holds no face (a scene, or a part of a photograph away from its people's faces, often their
clothes, or plain ground); and now and then round things with detail in them (flowers, leaves,
wheels, discs cut from scenes) and bands of plain ground along an edge are drawn in away from the
faces, since the network took such things for faces. The frame then goes through what a capture
does to the reference frame: an exposure from -2 to +2 stops, noise and slight blur; then through
what the detector does: the nearest-pixel shrink of the whole frame to 256 pixels, and the 8.8
bilinear resize to the network's length, 256 or 96, padded with black to multiples of 16.
"""

import json
import pathlib
import sys

import cv2
import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from common import boxes, photos, split  # noqa: E402
from common.boxes import iou  # noqa: E402

import backlit  # noqa: E402
import decoys  # noqa: E402
import engine  # noqa: E402
import wear  # noqa: E402

# Face sizes, as the mean side of the box in network-input pixels: the network is taught to find
# faces from SMALLEST to LARGEST; a little beyond either end it may answer as it likes; much
# larger faces it must leave to the 96-pixel pass, where they are smaller.
SMALLEST, LARGEST, LARGEST_TOLERATED = 12, 110, 150
CENTRE = 0.12       # sub-cells within this share of the face's side of its centre say "face"
CENTRE_PIXELS = 1.1  # ... and at least those this near, so that the smallest faces have some
AROUND = 0.3        # sub-cells up to this share from the centre say nothing either way
MIN_VISIBLE = 0.9   # a face cut by a tile's edge is a face only if this much of it shows

FOLDER_SHARE = {"people/street": 0.5, "people/heads": 0.35, "people/portraits": 0.15}
FACE_SHARE = (0.045, 0.9)   # of the frame's longer side, log-uniform
# Faces close to the fifteenth of the longer side below which the detector drops a face are the
# hardest: they are small, and a box a little too small is lost. So many frames are of them.
NEAR_CUT_SHARE, NEAR_CUT = 0.55, (1 / 18, 1 / 10)
# A photograph or a frame of many more pixels than the detector's input reaches it by the nearest
# pixels alone, so that a face near the limit is drawn from a scattering of its pixels, not from
# their averages: so many tiles near the limit are drawn by the nearest pixels too.
NEAREST_NEAR_CUT = 0.5
FACE_FREE_FRAMES = 0.12
FACE_FREE_TILES = 0.16
BODY_CROPS = 0.5            # of face-free parts of people photographs: their bodies and clothes
PLAIN_GROUND = 0.15         # of face-free fillings: plain ground, drawn
# What the network took for faces, drawn into frames away from their faces: round things with
# detail (flowers, leaves, wheels), and plain ground along the frame's edge.
ROUND_THING_FRAMES, MAX_ROUND_THINGS = 0.6, 4
PLAIN_EDGE_FRAMES = 0.2
MAX_SHARPNESS = 1.6         # network pixels per photograph pixel, at most
# A frame in so many is one photograph of people whole, at its own size, as a capture hands the
# detector its frame: drawn into a tile, a photograph is first resampled smoothly, which no face
# of a capture ever is, and its street faces near the limit come out softer than a capture's.
WHOLE_PHOTOS = 0.5


# What an earlier model took for faces in the training photographs (hard_negatives.py): photographs
# that hold such things are framed more often, and crops often centre on them.
HARD_NEGATIVES = pathlib.Path(__file__).resolve().parent / "hard_negatives.json"
HARD_NEGATIVE_PICKS = 0.3   # of people tiles: a photograph with hard negatives
# The background's weight at a hard negative's centre: they are few among the sub-cells that say
# "no face", and what a model found wrongly there it finds again in other photographs.
HARD_NEGATIVE_WEIGHT = 4.0
# A hard negative that lies wholly inside a face (or an unsure one) at least this many times its
# side is a part of it, an eye, a cheek, the hair, found as a face of its own: it keeps its weight
# in the zone about that face that otherwise says nothing either way.
FACE_PART = 2.0
MIRRORED = 0.5  # of the photographs of people drawn: turned left for right, as faces look either way
# A frame brightened by a stop or two washes its background out to white, against which a small
# dark thing with some detail (an ear, a hand, a wheel, a shoe, a window) looks like a face again
# although the network learned it as background at a good exposure: so frames that hold hard
# negatives are often that bright.
BRIGHT_NEGATIVE_FRAMES, BRIGHT_STOPS = 0.4, (1.0, 2.0)
# Of frames with faces: some of them backlit (`backlit.py`), before the bracket's exposure; none in
# the shipped recipe (train.py --backlit sets it).
BACKLIT_FRAMES = 0.0


# Agreed boxes that are not faces, found by eye among the ones the network scored lowest: an ear,
# a chin, a hand, a wheel, a bag, a patch of background. Both teachers saw a face there, so the
# agreement rule kept them, and training taught the network to find such things; they train as
# unsure boxes instead. The labels that evaluation reads stay as they are.
NOT_FACES = pathlib.Path(__file__).resolve().parent / "not_faces.json"
# An agreed box that lies mostly inside a much larger agreed one is a part of that face (a nose, a
# mouth, an eye, a chin), not a face of its own.
INSIDE_SHARE, INSIDE_AREA = 0.5, 0.5


def inside_another(box, others):
    """Whether at least INSIDE_SHARE of `box` lies within one of `others` that is more than
    1 / INSIDE_AREA times its area."""
    area = (box[2] - box[0]) * (box[3] - box[1])
    for other in others:
        if area >= INSIDE_AREA * (other[2] - other[0]) * (other[3] - other[1]):
            continue
        w = min(box[2], other[2]) - max(box[0], other[0])
        h = min(box[3], other[3]) - max(box[1], other[1])
        if w > 0 and h > 0 and w * h >= INSIDE_SHARE * area:
            return True
    return False


def training_labels(labels, not_faces=None):
    """`labels` as training takes them: each agreed box that `not_faces` lists (by default
    NOT_FACES) or that lies inside a larger agreed box made unsure."""
    if not_faces is None:
        not_faces = json.loads(NOT_FACES.read_text())
    cleaned = {}
    for name, label in labels.items():
        listed = [entry["box"] for entry in not_faces.get(name, ())]
        faces, unsure = [], list(label["unsure"])
        for box in label["faces"]:
            if box in listed or inside_another(box, label["faces"]):
                unsure.append(box)
            else:
                faces.append(box)
        cleaned[name] = dict(label, faces=faces, unsure=unsure)
    return cleaned


class Photo:
    def __init__(self, name, luma, faces, unsure, negatives=()):
        self.name, self.luma = name, luma
        self.faces = np.array(faces, np.float32).reshape(-1, 4)
        self.unsure = np.array(unsure, np.float32).reshape(-1, 4)
        self.negatives = np.array(negatives, np.float32).reshape(-1, 4)


def load_photos(data, labels_path, have=None):
    """The labelled photographs that training may see (neither the held-out tenth nor the tuning
    tenth that chooses the threshold), by folder; `have` holds those already loaded, which are
    kept."""
    labels = training_labels(json.loads(pathlib.Path(labels_path).read_text()))
    negatives = json.loads(HARD_NEGATIVES.read_text()) if HARD_NEGATIVES.exists() else {}
    pool = {} if have is None else have
    for name, label in labels.items():
        if name in pool or split.is_held_out(name) or split.is_tuning(name):
            continue
        pool[name] = Photo(name, photos.read_luma(data / name), label["faces"], label["unsure"],
                           negatives.get(name, ()))
    return pool


class Sources:
    def __init__(self, pool):
        self.by_folder = {}
        self.face_free = []
        for photo in pool.values():
            folder = str(pathlib.Path(photo.name).parent)
            if folder in FOLDER_SHARE:
                self.by_folder.setdefault(folder, []).append(photo)
            elif not len(photo.faces) and not len(photo.unsure):
                self.face_free.append(photo)
        self.folders = [f for f in FOLDER_SHARE if f in self.by_folder]
        share = np.array([FOLDER_SHARE[f] for f in self.folders])
        self.share = share / share.sum()
        self.all = [p for f in self.folders for p in self.by_folder[f]]
        self.with_negatives = [p for p in self.all if len(p.negatives)]

    def people(self, rng):
        """A photograph of people, turned left for right half of the time."""
        if self.with_negatives and rng.random() < HARD_NEGATIVE_PICKS:
            photo = self.with_negatives[rng.integers(len(self.with_negatives))]
        else:
            folder = self.folders[rng.choice(len(self.folders), p=self.share)]
            photos_ = self.by_folder[folder]
            photo = photos_[rng.integers(len(photos_))]
        return mirrored(photo) if rng.random() < MIRRORED else photo


def mirrored(photo):
    """The photograph turned left for right, with its boxes."""
    w = photo.luma.shape[1]
    return Photo(photo.name, np.ascontiguousarray(photo.luma[:, ::-1]),
                 *(boxes.mirrored(b, w) for b in (photo.faces, photo.unsure, photo.negatives)))


def side(box):
    return ((box[2] - box[0]) + (box[3] - box[1])) / 2


def warp_into(tile, luma, scale, dx, dy, nearest=False):
    """Draws `luma` scaled by `scale` and moved by (dx, dy) over `tile`, leaving the rest; by the
    nearest pixels, or else by their average when it shrinks."""
    luma = luma.astype(np.float32)
    matrix = np.array([[scale, 0, dx], [0, scale, dy]], np.float32)
    method = cv2.INTER_AREA if scale < 1 else cv2.INTER_LINEAR
    if nearest:
        method = cv2.INTER_NEAREST
    elif scale < 1:
        # Area averaging needs a plain resize; then a shift.
        small = cv2.resize(luma, (max(1, round(luma.shape[1] * scale)),
                                  max(1, round(luma.shape[0] * scale))), interpolation=method)
        matrix = np.array([[1, 0, dx], [0, 1, dy]], np.float32)
        luma = small
        method = cv2.INTER_LINEAR
    cv2.warpAffine(luma, matrix, (tile.shape[1], tile.shape[0]), dst=tile, flags=method,
                   borderMode=cv2.BORDER_TRANSPARENT)


def background(tile, sources, rng):
    """Fills a tile with something that holds no face."""
    if rng.random() < PLAIN_GROUND:
        tile[:] = decoys.plain_ground(tile.shape, rng)
        return
    if sources.face_free and rng.random() < 0.6:
        scene = sources.face_free[rng.integers(len(sources.face_free))].luma
        scale = max(tile.shape[1] / scene.shape[1], tile.shape[0] / scene.shape[0])
        scale *= rng.uniform(1, 2.5)
        dx = -rng.uniform(0, scene.shape[1] * scale - tile.shape[1])
        dy = -rng.uniform(0, scene.shape[0] * scale - tile.shape[0])
        warp_into(tile, scene, scale, dx, dy)
        return
    bodies = rng.random() < BODY_CROPS
    for _ in range(20):  # a part of a photograph away from all its faces
        photo = sources.all[rng.integers(len(sources.all))]
        h, w = photo.luma.shape
        if bodies and len(photo.faces):
            # Below a face, where clothes, hands and hair have a face's size and contrast.
            b = photo.faces[rng.integers(len(photo.faces))]
            s = side(b)
            cw = rng.uniform(1.2, 6) * s
            scale = tile.shape[1] / cw
            ch = tile.shape[0] / scale
            if cw >= w or ch >= h:
                continue
            x0 = np.clip((b[0] + b[2]) / 2 - cw * rng.uniform(0.2, 0.8), 0, w - cw)
            y0 = b[3] + s * rng.uniform(0.35, 3)
            if y0 + ch > h:
                continue
        else:
            scale = rng.uniform(0.5, 2.0) * min(tile.shape[1] / w, tile.shape[0] / h) * 2
            cw, ch = tile.shape[1] / scale, tile.shape[0] / scale
            if cw >= w or ch >= h:
                continue
            x0, y0 = rng.uniform(0, w - cw), rng.uniform(0, h - ch)
        crop = (x0, y0, x0 + cw, y0 + ch)
        boxes = np.concatenate([photo.faces, photo.unsure])
        grown = [(b[0] - 0.3 * side(b), b[1] - 0.3 * side(b), b[2] + 0.3 * side(b),
                  b[3] + 0.3 * side(b)) for b in boxes]
        if all(iou(crop, g) == 0 for g in grown):
            warp_into(tile, photo.luma, scale, -x0 * scale, -y0 * scale)
            return
    tile[:] = rng.integers(40, 200)


def people_tile(tile, frame_length, sources, rng):
    """Fills a tile with a photograph of people; returns its faces, unsure boxes and hard
    negatives in the tile."""
    photo = sources.people(rng)
    th, tw = tile.shape
    h, w = photo.luma.shape
    limit = MAX_SHARPNESS * frame_length / 256
    if len(photo.faces):
        anchor = photo.faces[rng.integers(len(photo.faces))]
        near_cut = rng.random() < NEAR_CUT_SHARE
        shares = NEAR_CUT if near_cut else FACE_SHARE
        share = np.exp(rng.uniform(*np.log(shares)))
        wanted = min(share * frame_length, 0.95 * min(tw, th))
        scale = min(wanted / side(anchor), limit)
        fs = side(anchor) * scale
        # Where the face lands in the tile: wholly inside, anywhere.
        fx = rng.uniform(0, max(tw - fs, 0)) - (anchor[0] * scale)
        fy = rng.uniform(0, max(th - fs, 0)) - (anchor[1] * scale)
    else:
        near_cut = False
        scale = min(rng.uniform(0.6, 1.4) * max(tw / w, th / h), limit)
        fx, fy = -rng.uniform(0, max(w * scale - tw, 0)), -rng.uniform(0, max(h * scale - th, 0))
    background(tile, sources, rng)
    nearest = near_cut and scale < 1 and rng.random() < NEAREST_NEAR_CUT
    warp_into(tile, photo.luma, scale, fx, fy, nearest)
    faces, unsure = [], []
    # Only the part of the photograph inside the tile shows.
    shown = (max(fx, 0), max(fy, 0), min(fx + w * scale, tw), min(fy + h * scale, th))
    for box, sure in [(b, True) for b in photo.faces] + [(b, False) for b in photo.unsure]:
        placed = (box[0] * scale + fx, box[1] * scale + fy, box[2] * scale + fx,
                  box[3] * scale + fy)
        area = (placed[2] - placed[0]) * (placed[3] - placed[1])
        ix = min(placed[2], shown[2]) - max(placed[0], shown[0])
        iy = min(placed[3], shown[3]) - max(placed[1], shown[1])
        visible = max(ix, 0) * max(iy, 0) / max(area, 1e-6)
        if visible <= 0.05:
            continue
        if sure and visible >= MIN_VISIBLE:
            faces.append(placed)
        else:
            unsure.append(placed)
    wear.dress(tile, faces, rng)
    negatives = [(b[0] * scale + fx, b[1] * scale + fy, b[2] * scale + fx, b[3] * scale + fy)
                 for b in photo.negatives]
    negatives = [b for b in negatives if b[0] < shown[2] and b[2] > shown[0] and
                 b[1] < shown[3] and b[3] > shown[1]]
    return faces, unsure, negatives


LAYOUTS = [(0.45, [(0, 0, 1, 1)]),
           (0.2, "halves"),
           (0.25, [(0, 0, 0.5, 0.5), (0.5, 0, 1, 0.5), (0, 0.5, 0.5, 1), (0.5, 0.5, 1, 1)]),
           (0.1, "three")]
ASPECTS = [(4, 3, 0.35), (3, 4, 0.35), (16, 9, 0.1), (9, 16, 0.1), (1, 1, 0.1)]


def make_frame(sources, rng):
    """A frame as the camera delivers it, with its faces, its unsure boxes, the squares of its
    round things and its hard negatives, in its pixels."""
    aspect = ASPECTS[rng.choice(len(ASPECTS), p=[a[2] for a in ASPECTS])]
    length = int(rng.uniform(320, 800))
    if aspect[0] >= aspect[1]:
        width, height = length, int(length * aspect[1] / aspect[0])
    else:
        width, height = int(length * aspect[0] / aspect[1]), length
    frame = np.zeros((height, width), np.float32)
    faces, unsure, negatives = [], [], []
    if rng.random() < WHOLE_PHOTOS:
        photo = sources.people(rng)
        stops = (rng.uniform(*BRIGHT_STOPS) if len(photo.negatives) and
                 rng.random() < BRIGHT_NEGATIVE_FRAMES else None)
        return (photos.as_frame(lit(photo.luma, photo.faces, rng), rng, stops),
                list(photo.faces), list(photo.unsure), [], list(photo.negatives))
    if rng.random() < FACE_FREE_FRAMES:
        background(frame, sources, rng)
        drawn = decorated(frame, [], sources, rng)
        return photos.as_frame(frame, rng), faces, unsure, drawn, []
    layout = LAYOUTS[rng.choice(len(LAYOUTS), p=[l[0] for l in LAYOUTS])][1]
    if layout == "halves":
        cut = rng.uniform(0.35, 0.65)
        layout = ([(0, 0, cut, 1), (cut, 0, 1, 1)] if width >= height else
                  [(0, 0, 1, cut), (0, cut, 1, 1)])
    elif layout == "three":
        layout = ([(0, 0, 1 / 3, 1), (1 / 3, 0, 2 / 3, 1), (2 / 3, 0, 1, 1)] if width >= height
                  else [(0, 0, 1, 1 / 3), (0, 1 / 3, 1, 2 / 3), (0, 2 / 3, 1, 1)])
    for u0, v0, u1, v1 in layout:
        x0, y0, x1, y1 = round(u0 * width), round(v0 * height), round(u1 * width), round(v1 * height)
        tile = np.zeros((y1 - y0, x1 - x0), np.float32)
        if rng.random() < FACE_FREE_TILES:
            background(tile, sources, rng)
        else:
            f, u, n = (boxes.shifted(part, x0, y0)
                       for part in people_tile(tile, length, sources, rng))
            faces += f
            unsure += u
            negatives += n
        frame[y0:y1, x0:x1] = tile
    drawn = decorated(frame, faces + unsure, sources, rng)
    stops = (rng.uniform(*BRIGHT_STOPS) if negatives and rng.random() < BRIGHT_NEGATIVE_FRAMES
             else None)
    return photos.as_frame(lit(frame, faces, rng), rng, stops), faces, unsure, drawn, negatives


def lit(frame, faces, rng, share=None):
    """The frame with some of its faces backlit, in `share` (BACKLIT_FRAMES unless given) of the
    frames that have one."""
    share = BACKLIT_FRAMES if share is None else share
    if share and len(faces) and rng.random() < share:
        return backlit.backlight(frame, faces, rng)
    return frame


def scene_square(sources, d, rng):
    """A d x d part of a face-free scene, at a random scale."""
    scene = sources.face_free[rng.integers(len(sources.face_free))].luma
    h, w = scene.shape
    cut = int(min(h, w) * rng.uniform(0.15, 0.7))
    x0, y0 = rng.integers(0, w - cut + 1), rng.integers(0, h - cut + 1)
    method = cv2.INTER_AREA if cut > d else cv2.INTER_LINEAR
    return cv2.resize(scene[y0:y0 + cut, x0:x0 + cut], (d, d), interpolation=method)


def decorated(frame, boxes, sources, rng):
    """Draws decoys into the frame now and then, clear of its faces; returns the squares of its
    round things."""
    drawn = []
    if rng.random() < ROUND_THING_FRAMES:
        scene = (lambda d, r: scene_square(sources, d, r)) if sources.face_free else None
        drawn = decoys.add_round_things(frame, boxes, rng, rng.integers(1, MAX_ROUND_THINGS + 1),
                                        scene)
    if rng.random() < PLAIN_EDGE_FRAMES:
        decoys.add_plain_edge(frame, boxes, rng)
    return drawn


SMALL_FRAMES = 0.2       # a capture of a small frame hands the detector a coarse thumbnail
SMALL_FRAME = (60, 240)  # its longer side
# A rear capture searches the centre half of its reference frame, shrunk by the nearest pixels to
# an eighth of the frame's size: as coarse as the thumbnails above for the frames of tests and of
# small sensors, and cut through bodies and clothes at its edges.
CAPTURE_CROPS = 0.3
CAPTURE_THUMBNAIL = (40, 260)  # its longer side, at most two thirds of the crop's


def capture_crop(frame, faces, unsure, drawn, negatives, rng):
    """The centre half of the frame, as a rear capture crops it, with its boxes (a face that the
    crop cuts as `boxes.cropped` counts it), and the longer side of the thumbnail that the capture
    makes of it."""
    h, w = frame.shape
    x0, y0, cw, ch = w // 4, h // 4, w // 2, h // 2
    faces, unsure = boxes.cropped(faces, unsure, x0, y0, 1, (cw, ch))
    drawn = boxes.shifted(drawn, -x0, -y0)
    negatives = boxes.shifted(negatives, -x0, -y0)
    longer = min(rng.uniform(*CAPTURE_THUMBNAIL), max(cw, ch) / 1.5)
    return frame[y0:y0 + ch, x0:x0 + cw], faces, unsure, drawn, negatives, int(longer)


def detector_view(frame, length, canvas):
    """The detector's input at one network length as `Detect` makes it of the frame (the nearest
    pixels to a longer side of 256, then the network's own resize), on a black canvas of canvas x
    canvas pixels, and the width and height that the frame spans there."""
    sw, sh = engine.fit_longer_side(frame.shape[1], frame.shape[0], 256)
    padded = engine.network_input(engine.resize_nearest(frame, sw, sh), length)
    image = np.zeros((canvas, canvas), np.uint8)
    image[: min(canvas, padded.shape[0]), : min(canvas, padded.shape[1])] = \
        padded[:canvas, :canvas]
    return image, engine.fit_longer_side(sw, sh, length)


def network_canvas(frame, faces, unsure, drawn, negatives, length, canvas, rng,
                   thumbnail=None):
    """The detector's input at one scale, on a black canvas of canvas x canvas pixels, and the
    boxes (faces, unsure ones, round things, hard negatives) in its pixels. The frame first
    becomes a small thumbnail of a longer side of `thumbnail`, or else now and then of a random
    one, by the nearest pixels, as the capture makes one; the detector then enlarges it."""
    h, w = frame.shape
    if thumbnail or rng.random() < SMALL_FRAMES:
        longer = thumbnail or int(rng.uniform(*SMALL_FRAME))
        tw, th = engine.fit_longer_side(w, h, longer)
        frame = engine.resize_nearest(frame, tw, th)
    image, (nw, nh) = detector_view(frame, length, canvas)
    fx, fy = nw / w, nh / h
    move = lambda boxes: [(b[0] * fx, b[1] * fy, b[2] * fx, b[3] * fy) for b in boxes]
    return image, move(faces), move(unsure), move(drawn), move(negatives)


def targets(faces, unsure, canvas, negatives=(), negative_weight=HARD_NEGATIVE_WEIGHT):
    """What each sub-cell should answer: the face score's target and weight, and the box offsets'
    targets, weights and the face size that normalises them. The background at the centres of
    hard negatives weighs `negative_weight`, also inside the zone about a face of which a negative
    is a part (`part_of_a_face`), though never where a face's own centre says "face"."""
    g = canvas // engine.SUB_CELL
    centres = np.arange(g, dtype=np.float32) * engine.SUB_CELL + engine.SUB_CELL // 2
    score = np.zeros((g, g), np.float32)
    weight = np.ones((g, g), np.float32)
    box = np.zeros((4, g, g), np.float32)
    box_weight = np.zeros((g, g), np.float32)
    norm = np.ones((g, g), np.float32)
    taken = np.full((g, g), np.inf, np.float32)

    def region(b, radius):
        cx, cy = (b[0] + b[2]) / 2, (b[1] + b[3]) / 2
        dx = np.abs(centres - cx)[None, :]
        dy = np.abs(centres - cy)[:, None]
        return np.maximum(dx, dy), cx, cy

    at_negatives = np.zeros((g, g), bool)
    at_parts = np.zeros((g, g), bool)
    for b in negatives:
        distance, _, _ = region(b, 0)
        zone = distance <= max(AROUND * side(b), CENTRE_PIXELS)
        at_negatives |= zone
        if part_of_a_face(b, list(faces) + list(unsure)):
            at_parts |= zone
    weight[at_negatives] = negative_weight

    for b in list(unsure) + [b for b in faces if not SMALLEST <= side(b) <= LARGEST]:
        s = side(b)
        if s > LARGEST_TOLERATED and not any(b is u for u in unsure):
            continue  # leave it to the smaller pass: here it is background
        distance, _, _ = region(b, 0)
        weight[distance <= max(AROUND * s, CENTRE_PIXELS)] = 0
    for b in faces:
        s = side(b)
        if not SMALLEST <= s <= LARGEST:
            continue
        distance, _, _ = region(b, 0)
        near = distance <= max(AROUND * s, CENTRE_PIXELS)
        centre = distance <= max(CENTRE * s, CENTRE_PIXELS)
        weight[near] = 0
        mine = near & (distance / s < taken)
        taken[mine] = (distance / s)[mine]
        px = np.broadcast_to(centres[None, :], (g, g))
        py = np.broadcast_to(centres[:, None], (g, g))
        # The library truncates the decoded corners and scales them to the frame, where an
        # inclusive far corner lands on the first frame pixel of its network pixel, not the last:
        # aim half a pixel past the near corners and at the far ones, so that the box in the
        # frame is as large as the face.
        for k, value in enumerate((b[0] + 0.5 - px, b[1] + 0.5 - py, b[2] - px, b[3] - py)):
            box[k][mine] = value[mine]
        box_weight[mine] = np.where(centre[mine], 1.0, 0.3)
        norm[mine] = s
        score[centre] = 1
    weight[at_parts] = negative_weight
    weight[score > 0] = 1
    return score, weight, box, box_weight, norm


def part_of_a_face(negative, faces):
    """Whether a hard negative lies wholly inside one of `faces` at least FACE_PART times its
    side."""
    return any(f[0] <= negative[0] and f[1] <= negative[1] and negative[2] <= f[2] and
               negative[3] <= f[3] and side(f) >= FACE_PART * side(negative) for f in faces)


def face_groups(score):
    """Each face's sub-cells in a score target of `targets`: the faces numbered from 1, each
    connected group of sub-cells that say "face" one of them, 0 elsewhere. Two faces whose
    centres touch are one group."""
    _, groups = cv2.connectedComponents((score > 0).astype(np.uint8), connectivity=8)
    return groups.astype(np.int64)


FACE_CROPS = 0.6    # of crops of frames with faces: around one of them
DECOY_CROPS = 0.5   # of the other crops of frames with decoys: around one of those


def crop(image, faces, unsure, drawn, negatives, size, rng):
    """A size x size part of the network's input, most often around one of its faces, else often
    around a decoy (a round thing or a hard negative), which may lie anywhere in the frame:
    training needs the whole input only where the largest faces are."""
    h, w = image.shape
    decoys_ = drawn + negatives
    around = None
    if faces and rng.random() < FACE_CROPS:
        around = faces
    elif decoys_ and rng.random() < DECOY_CROPS:
        around = decoys_
    if around:
        b = around[rng.integers(len(around))]
        cx, cy = (b[0] + b[2]) / 2, (b[1] + b[3]) / 2
        x0 = int(np.clip(cx - rng.uniform(0.15, 0.85) * size, 0, w - size))
        y0 = int(np.clip(cy - rng.uniform(0.15, 0.85) * size, 0, h - size))
    else:
        x0, y0 = int(rng.integers(0, w - size + 1)), int(rng.integers(0, h - size + 1))
    x0 -= x0 % engine.CELL  # keep the grid of cells where the whole input has it
    y0 -= y0 % engine.CELL
    return (image[y0:y0 + size, x0:x0 + size], boxes.shifted(faces, -x0, -y0),
            boxes.shifted(unsure, -x0, -y0), boxes.shifted(negatives, -x0, -y0))


class Frames:
    """Endless training samples of one network length, of `size` pixels a side; seeded by index
    for repeatability."""

    def __init__(self, pool, length, size, seed):
        self.sources = Sources(pool)
        self.length, self.size, self.seed = length, size, seed

    def __len__(self):
        return 1 << 30

    def __getitem__(self, index):
        rng = np.random.default_rng([self.seed, index])
        frame, faces, unsure, drawn, negatives = make_frame(self.sources, rng)
        thumbnail = None
        if rng.random() < CAPTURE_CROPS:
            frame, faces, unsure, drawn, negatives, thumbnail = capture_crop(
                frame, faces, unsure, drawn, negatives, rng)
        canvas = (self.length + engine.CELL - 1) // engine.CELL * engine.CELL
        image, faces, unsure, drawn, negatives = network_canvas(
            frame, faces, unsure, drawn, negatives, self.length, canvas, rng, thumbnail)
        if self.size < canvas:
            image, faces, unsure, negatives = crop(image, faces, unsure, drawn, negatives,
                                                   self.size, rng)
        score, weight, box, box_weight, norm = targets(faces, unsure, self.size, negatives)
        return image[None], score[None], weight[None], box, box_weight[None], norm[None]
