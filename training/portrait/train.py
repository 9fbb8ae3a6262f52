"""Trains the portrait network on the masked street photographs and the teacher's masks, beside
frames without a person: scenes and the street photographs' background.

The learning rate follows a cosine over a budget of training time, so that a run stopped and
resumed (--resume) goes on where it was; --new-schedule starts a fresh cosine from a checkpoint's
network. Every few minutes it saves a checkpoint and scores a tuning split of the masked street
photographs at 0 and +-2 stops, which training does not see, beside crops of their background,
where a frame whose mask is mostly person counts against it, and keeps the best network as
best.pt; with --average it scores the running average of the network's weights beside it, and
keeps whichever of the two is better. The held-out photographs are never read here: their figures
come through the library (evaluate.py).
"""

import argparse
import copy
import math
import os
import pathlib
import sys
import time

# Threads that wait for the others sleep instead of spinning: on a busy machine spinning threads
# take the cores from those that they wait for, and a step takes several times as long.
os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")

import cv2  # noqa: E402
import numpy as np  # noqa: E402
import torch  # noqa: E402
import torch.nn.functional as F  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
sys.path.insert(0, str(HERE))
from common import clock, photos  # noqa: E402
from common.split import remainder, split  # noqa: E402
from labels import MAPS, scenes, unmasked_street  # noqa: E402
from network import SIZE, PortraitNet, normalise  # noqa: E402
from scenes import (MISSED, background_box, fixed_background_crops, free_area,  # noqa: E402
                    scene_target)

THREADS = 4
SCORE_EVERY = 300  # seconds
COMMON_SCORE_WEIGHT = 3e-3
LONGEST_SIDE = 512  # photographs are kept at most this large in memory
GAMMA = 2.2
# What a training frame is made of: a close photograph (heads, portraits) or a street one; of the
# street ones, the true masks are preferred to the teacher's; a street frame is the whole
# photograph, nearly all of it, or else a crop from a face close-up to a half body.
CLOSE_SHARE = 0.2
TRUE_SHARE = 0.85
WHOLE_SHARE = 0.5
WIDE_SHARE = 0.15
SECOND_PERSON = 0.4  # of the largest person's area: a teacher's mask of a pair is left out
# A bracket's reference frame lies up to two stops either side of a good exposure, and a little
# beyond now and then.
EXPOSED_SHARE = 0.75
MAX_STOPS = 2.5
# Of the re-exposed frames, the share made brighter: clipped skin, sky and pale clothes merge in
# a bright frame, and it is the one that the network gets most wrong.
BRIGHT_SHARE = 0.6
# The re-exposed frames lean to the far ends: their stops are MAX_STOPS * u ** EXPOSURE_TILT for a
# uniform u, so that half of them lie beyond 1.5 stops rather than beyond 1.25: there most of a
# bright frame's highlights have clipped, and the person's shape is much of what is left.
EXPOSURE_TILT = 0.7
# The person's outline counts more in the loss: the thin gaps between legs or between an arm and
# the body, the shadows by the feet and a bag's edge are a few pixels wide and weigh little in
# an average over the frame. The band is this many pixels either side of the true outline, at
# the network's size.
EDGE_BAND = 3
EDGE_WEIGHT = 3.0
# Pixels that the network gets wrong count more, by this much times how far its chance lies from
# the target: what it still misses, a shopping bag, a wide hat, a coat's far edge, or takes in, a
# shadow on the wall or the pavement, is a small part of a frame, and the pixels that it already
# gets right would otherwise outweigh it.
HARD_WEIGHT = 2.0
# Beside the cross-entropy, a loss whose minimum is the IoU of each frame's person: the Lovasz
# extension of the IoU, over the pixels sorted by how wrong the network is.
IOU_WEIGHT = 0.5
# The library filters the network's chance with a median of this aperture before it scales it to
# the photograph's size and cuts it at a half.
MEDIAN_APERTURE = 7
# The teacher's chance maps teach beside the masks: they say how sure a stronger network is of
# each pixel, which a 0/255 mask cannot. A photograph without a true mask learns its main person's
# chances; one with a true mask learns this share of the teacher's chance beside the rest of its
# own mask, so that the side of one half on which a pixel lies stays the true mask's. The teacher's
# chance counts only within this many pixels (at 512) of the person, so that a passer-by stays
# background.
TEACHER_SHARE = 0.3
TEACHER_REACH = 12
# The street masks count only the main person: a passer-by cut from another masked photograph
# is put beside or behind them, as background.
PASSER_BY_SHARE = 0.25
# Frames without a person, or with only a few in a wide view: without them the network learns
# that every frame holds someone, and calls most of a landscape a person. Of these, this share is
# the background of a street photograph, the rest a scene (with the teacher's people, if any).
SCENE_SHARE = 1 / 6
BACKGROUND_SHARE = 0.5
# A capture takes a frame whose mask mean (0..255) is this or more for a person.
PERSON_MEAN = 100
# The tuning figure: the mean IoU, less these weights times the share of person-free tuning frames
# taken for a person and their mean mask (0..1). A tenth of those frames taken for a person costs
# as much as a hundredth of IoU.
FALSE_PERSON_WEIGHT = 0.1
MEAN_MASK_WEIGHT = 0.1
BACKGROUND_CROPS = 3  # of each tuning photograph
# Masked street photographs set aside to choose among checkpoints: those whose name's CRC-32 is 1
# modulo 20 (never held out, which is 0 modulo 10).
TUNING_SHARE, TUNING_REMAINDER = 20, 1


def is_tuning(path):
    return remainder(path, TUNING_SHARE) == TUNING_REMAINDER


def load(photo, *mask_paths):
    """The photograph in RGB and each of its masks or maps, all at most LONGEST_SIDE large."""
    image = cv2.imread(str(photo), cv2.IMREAD_COLOR)
    masks = [cv2.imread(str(path), cv2.IMREAD_GRAYSCALE) for path in mask_paths]
    masks = [m if m.shape == image.shape[:2] else
             cv2.resize(m, (image.shape[1], image.shape[0]), interpolation=cv2.INTER_LINEAR)
             for m in masks]
    scale = LONGEST_SIDE / max(image.shape[:2])
    if scale < 1:
        size = (round(image.shape[1] * scale), round(image.shape[0] * scale))
        image = cv2.resize(image, size, interpolation=cv2.INTER_AREA)
        masks = [cv2.resize(m, size, interpolation=cv2.INTER_AREA) for m in masks]
    return (cv2.cvtColor(image, cv2.COLOR_BGR2RGB), *masks)


def near(mask):
    """255 within TEACHER_REACH pixels of the mask's person, else 0."""
    kernel = cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (2 * TEACHER_REACH + 1,) * 2)
    return cv2.dilate(np.where(mask > 127, 255, 0).astype(np.uint8), kernel)


def taught_target(chance, person):
    """The teacher's chance map, kept near the person it names."""
    return np.minimum(chance, near(person))


def true_target(mask, chance):
    """The true mask with TEACHER_SHARE of the teacher's chance in it, near the true person."""
    teacher = taught_target(chance, mask).astype(np.float32)
    blend = (1 - TEACHER_SHARE) * (mask > 127) * 255 + TEACHER_SHARE * teacher
    return (blend + 0.5).astype(np.uint8)


def main_person(mask):
    """The teacher's mask with the passers-by taken out, as the true masks have them: the largest
    person, and the parts of the mask (a hand, a bag) whose centre lies within its frame. None
    when a second person is about as large: a pair has no main person."""
    count, labels, stats, centres = cv2.connectedComponentsWithStats((mask > 127).astype(np.uint8))
    if count <= 2:
        return mask
    areas = stats[1:, cv2.CC_STAT_AREA]
    largest = 1 + int(np.argmax(areas))
    if np.sort(areas)[-2] >= SECOND_PERSON * areas.max():
        return None
    x, y, w, h = stats[largest, :4]
    keep = [i for i in range(1, count)
            if x - 0.1 * w <= centres[i][0] <= x + 1.1 * w and y <= centres[i][1] <= y + h]
    return np.where(np.isin(labels, keep), 255, 0).astype(np.uint8)


def training_set(data):
    """(street, taught, close, views, backgrounds): lists of (rgb, mask, target), the street
    photographs with true masks, those without with the teacher's main person, the close ones and
    the scenes with the teacher's masks; the target is what the network learns, 0..255, the mask
    its person cut at 128. backgrounds holds (rgb, free) of the masked street photographs, free
    where no person lies near (scenes.free_area)."""
    people = data / "people"
    masks, _ = split(sorted((people / "street-masks").glob("*.png")))
    street, backgrounds = [], []
    for m in masks:
        if not is_tuning(m):
            rgb, mask, chance = load(people / "street" / (m.stem + ".jpg"), m,
                                     MAPS / "street" / (m.stem + ".png"))
            street.append((rgb, mask, true_target(mask, chance)))
            backgrounds.append((rgb, free_area(mask, chance)))
    taught = []
    for p in unmasked_street(people):
        rgb, mask, chance = load(p, HERE / "teacher-masks" / "street" / (p.stem + ".png"),
                                 MAPS / "street" / (p.stem + ".png"))
        person = main_person(mask)
        if person is not None:
            taught.append((rgb, person, taught_target(chance, person)))
    close = []
    for folder in ("heads", "portraits"):
        photos, _ = split(sorted((people / folder).glob("*.jpg")))
        for p in photos:
            rgb, mask, chance = load(p, HERE / "teacher-masks" / folder / (p.stem + ".png"),
                                     MAPS / folder / (p.stem + ".png"))
            close.append((rgb, mask, chance))
    views = []
    for p in split(scenes(data))[0]:
        if p.stem not in MISSED:
            rgb, _, chance = load(p, HERE / "teacher-masks" / "kodak" / (p.stem + ".png"),
                                  MAPS / "kodak" / (p.stem + ".png"))
            learnt = scene_target(p.stem, chance)
            views.append((rgb, np.where(learnt > 127, 255, 0).astype(np.uint8), learnt))
    return street, taught, close, views, backgrounds


def tuning_set(data):
    """(photographs, free): the tuning street photographs with their masks, and person-free
    crops of their background, each stretched to the network's square."""
    people = data / "people"
    masks, _ = split(sorted((people / "street-masks").glob("*.png")))
    photographs, free = [], []
    for m in masks:
        if is_tuning(m):
            rgb, mask, chance = load(people / "street" / (m.stem + ".jpg"), m,
                                     MAPS / "street" / (m.stem + ".png"))
            photographs.append((rgb, mask))
            free += [cv2.resize(crop, (SIZE, SIZE), interpolation=cv2.INTER_LINEAR)
                     for crop in fixed_background_crops(m.stem, rgb, free_area(mask, chance),
                                                        BACKGROUND_CROPS)]
    return photographs, free


def person_box(mask):
    ys, xs = np.nonzero(mask > 127)
    if len(ys) == 0:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def add_passer_by(rng, rgb, mask, donors):
    """The photograph with a person from another one standing beside or behind its main person:
    smaller and higher in the frame, as someone further away is, and hidden where the main
    person is in front. The mask stays: a passer-by is background."""
    main = person_box(mask)
    donor_rgb, donor_mask = donors[rng.integers(len(donors))][:2]
    donor = person_box(donor_mask)
    if main is None or donor is None:
        return rgb
    x0, y0, x1, y1 = donor
    height = (main[3] - main[1]) * rng.uniform(0.45, 1.0)
    scale = height / (y1 - y0)
    cut = cv2.resize(donor_rgb[y0:y1, x0:x1], None, fx=scale, fy=scale,
                     interpolation=cv2.INTER_AREA)
    alpha = cv2.resize(donor_mask[y0:y1, x0:x1], (cut.shape[1], cut.shape[0]),
                       interpolation=cv2.INTER_AREA)
    alpha = cv2.GaussianBlur(alpha, (0, 0), 0.8).astype(np.float32) / 255
    if rng.random() < 0.5:
        cut, alpha = cut[:, ::-1], alpha[:, ::-1]
    h, w = mask.shape
    ph, pw = alpha.shape
    # Its centre lies a half to one and a half of the main person's width to one side.
    side = 1 if rng.random() < 0.5 else -1
    main_w = main[2] - main[0]
    cx = (main[0] + main[2]) / 2 + side * main_w * rng.uniform(0.5, 1.5)
    bottom = main[3] - (main[3] - main[1]) * rng.uniform(0.0, 0.25)
    left, top = int(round(cx - pw / 2)), int(round(bottom - ph))
    # The part that falls inside the photograph.
    a0, b0 = max(0, left), max(0, top)
    a1, b1 = min(w, left + pw), min(h, top + ph)
    if a1 - a0 < 4 or b1 - b0 < 4:
        return rgb
    piece = alpha[b0 - top:b1 - top, a0 - left:a1 - left]
    piece = piece * (1 - mask[b0:b1, a0:a1].astype(np.float32) / 255)  # behind the main person
    out = rgb.copy()
    region = out[b0:b1, a0:a1].astype(np.float32)
    source = cut[b0 - top:b1 - top, a0 - left:a1 - left].astype(np.float32)
    out[b0:b1, a0:a1] = (region + (source - region) * piece[..., None] + 0.5).astype(np.uint8)
    return out


def expose(rgb, stops):
    """The same scene `stops` brighter or darker, clipped as a sensor clips."""
    return (photos.expose(rgb, stops) + 0.5).astype(np.uint8)


def crop_box(rng, mask, close_up):
    """A frame (x, y, w, h) as a camera takes one: the whole photograph, nearly all of it, or
    from a face close-up to a half body for the street photographs; any part for the close ones."""
    h, w = mask.shape
    aspect = rng.uniform(0.55, 1.0)  # width over height, before the network's square stretch
    ys, xs = np.nonzero(mask > 127)
    framing = rng.random()
    if not close_up and framing < WHOLE_SHARE:
        return 0.0, 0.0, float(w), float(h)
    if close_up or len(ys) == 0 or framing < WHOLE_SHARE + WIDE_SHARE:
        area = rng.uniform(0.55, 1.0) if close_up else rng.uniform(0.8, 1.0)
        ch = min(h, math.sqrt(area * w * h / aspect))
        cw = min(w, ch * aspect)
        return rng.uniform(0, w - cw), rng.uniform(0, h - ch), cw, ch
    top, bottom = ys.min(), ys.max()
    person = bottom - top + 1
    ch = min(h, person * rng.uniform(0.18, 0.8))
    cw = min(w, ch * aspect)
    head = xs[ys < top + 0.12 * person].mean()
    x = np.clip(head - cw / 2 + rng.uniform(-0.2, 0.2) * cw, 0, w - cw)
    y = np.clip(top - rng.uniform(0.0, 0.25) * ch, 0, h - ch)
    return x, y, cw, ch


def scene_box(rng, mask):
    """A frame of a scene: the whole of it, or any part from a tenth of it up, upright or wide."""
    h, w = mask.shape
    if rng.random() < 0.35:
        return 0.0, 0.0, float(w), float(h)
    aspect = rng.uniform(0.55, 1.8)
    area = rng.uniform(0.1, 1.0)
    ch = min(h, math.sqrt(area * w * h / aspect))
    cw = min(w, ch * aspect)
    return rng.uniform(0, w - cw), rng.uniform(0, h - ch), cw, ch


def background_frame(rng, backgrounds):
    """A crop of a street photograph's background, as the network sees it, or None when the
    photograph drawn has no room for one."""
    rgb, free = backgrounds[rng.integers(len(backgrounds))]
    box = background_box(rng, free)
    if box is None:
        return None
    x, y, cw, ch = box
    flags = cv2.INTER_AREA if rng.random() < 0.5 else cv2.INTER_LINEAR
    image = cv2.resize(rgb[y:y + ch, x:x + cw], (SIZE, SIZE), interpolation=flags)
    if rng.random() < 0.5:
        image = image[:, ::-1]
    return photometric(rng, np.ascontiguousarray(image))


def augment(rng, rgb, mask, learnt, close_up, scene=False):
    """The frame, its mask and its target, as the network sees them."""
    x, y, cw, ch = scene_box(rng, mask) if scene else crop_box(rng, mask, close_up)
    angle = rng.uniform(-10, 10) if rng.random() < 0.3 else 0.0
    flip = rng.random() < 0.5
    # One affine map takes the crop, its tilt and its stretch to the network's square.
    sx, sy = SIZE / cw, SIZE / ch
    centre = (x + cw / 2, y + ch / 2)
    turn = cv2.getRotationMatrix2D(centre, angle, 1.0)
    to_square = np.array([[sx, 0, SIZE / 2 - sx * centre[0]], [0, sy, SIZE / 2 - sy * centre[1]]])
    m = to_square @ np.vstack([turn, [0, 0, 1]])
    if flip:
        m = np.array([[-1, 0, SIZE], [0, 1, 0]]) @ np.vstack([m, [0, 0, 1]])
    shrink = max(sx, sy) < 0.6
    flags = cv2.INTER_AREA if shrink and rng.random() < 0.5 else cv2.INTER_LINEAR
    if flags == cv2.INTER_AREA and angle == 0:
        # INTER_AREA does not warp: crop, then resize.
        x0, y0 = int(round(x)), int(round(y))
        patch = rgb[y0:y0 + int(round(ch)), x0:x0 + int(round(cw))]
        image = cv2.resize(patch, (SIZE, SIZE), interpolation=cv2.INTER_AREA)
        mask, learnt = (cv2.resize(t[y0:y0 + int(round(ch)), x0:x0 + int(round(cw))],
                                   (SIZE, SIZE), interpolation=cv2.INTER_AREA)
                        for t in (mask, learnt))
        if flip:
            image, mask, learnt = image[:, ::-1], mask[:, ::-1], learnt[:, ::-1]
    else:
        image, mask, learnt = (cv2.warpAffine(t, m, (SIZE, SIZE), flags=cv2.INTER_LINEAR,
                                              borderMode=cv2.BORDER_REPLICATE)
                               for t in (rgb, mask, learnt))
    image = photometric(rng, np.ascontiguousarray(image))
    return image, np.ascontiguousarray(mask), np.ascontiguousarray(learnt)


def photometric(rng, rgb):
    """Exposure of a bracket's frames, white balance, saturation, noise and softness."""
    light = (rgb.astype(np.float32) / 255) ** GAMMA
    if rng.random() < EXPOSED_SHARE:
        stops = MAX_STOPS * rng.random() ** EXPOSURE_TILT
        light *= 2.0 ** (stops if rng.random() < BRIGHT_SHARE else -stops)
    if rng.random() < 0.4:
        light *= rng.uniform(0.8, 1.2, size=3).astype(np.float32)
    out = np.clip(light, 0, 1) ** (1 / GAMMA)
    if rng.random() < 0.3:
        grey = out.mean(axis=2, keepdims=True)
        out = grey + (out - grey) * rng.uniform(0.5, 1.4)
    out = out * 255
    if rng.random() < 0.3:
        out += rng.normal(0, rng.uniform(1, 6), size=out.shape).astype(np.float32)
    out = np.clip(out + 0.5, 0, 255).astype(np.uint8)
    if rng.random() < 0.15:
        out = cv2.GaussianBlur(out, (0, 0), rng.uniform(0.5, 1.2))
    return out


def outline(target):
    """1 within EDGE_BAND pixels of the person's outline, else 0."""
    person = (target > 127).astype(np.uint8)
    kernel = cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (2 * EDGE_BAND + 1,) * 2)
    return cv2.morphologyEx(person, cv2.MORPH_GRADIENT, kernel)


def batch(rng, street, taught, close, views, backgrounds, size):
    """Normalised frames, their masks in [0, 1] and each pixel's weight in the loss."""
    images, masks, targets = [], [], []
    nobody = np.zeros((SIZE, SIZE), np.uint8)
    while len(images) < size:
        if rng.random() < SCENE_SHARE:
            image = background_frame(rng, backgrounds) if rng.random() < BACKGROUND_SHARE else None
            if image is not None:
                images.append(image)
                masks.append(nobody)
                targets.append(nobody)
            else:
                rgb, mask, learnt = views[rng.integers(len(views))]
                image, mask, learnt = augment(rng, rgb, mask, learnt, False, scene=True)
                images.append(image)
                masks.append(mask)
                targets.append(learnt)
            continue
        close_up = rng.random() < CLOSE_SHARE
        pool = close if close_up else street if rng.random() < TRUE_SHARE else taught
        rgb, mask, learnt = pool[rng.integers(len(pool))]
        if not close_up and rng.random() < PASSER_BY_SHARE:
            rgb = add_passer_by(rng, rgb, mask, street)
        image, mask, learnt = augment(rng, rgb, mask, learnt, close_up)
        images.append(image)
        masks.append(mask)
        targets.append(learnt)
    x = normalise(np.stack(images)).contiguous(memory_format=torch.channels_last)
    y = torch.from_numpy(np.stack(targets).astype(np.float32) / 255).unsqueeze(1)
    band = np.stack([outline(m) for m in masks]).astype(np.float32)
    weight = torch.from_numpy(1 + EDGE_WEIGHT * band).unsqueeze(1)
    return x, y, weight


def iou_gradient(truth):
    """The Lovasz extension's weights of the errors, sorted from the largest, for a person whose
    pixels are `truth` (1 or 0) in that order: how much each in turn changes the IoU."""
    people = truth.sum()
    intersection = people - truth.cumsum(0)
    union = people + (1 - truth).cumsum(0)
    jaccard = 1 - intersection / union
    return torch.cat([jaccard[:1], jaccard[1:] - jaccard[:-1]])


def iou_loss(margin, person):
    """The Lovasz hinge of each frame, averaged: a convex surrogate of 1 - IoU of the mask cut
    where the margin crosses zero, as the segmenter cuts its chance at a half."""
    losses = []
    for m, t in zip(margin.flatten(1), person.flatten(1)):
        errors = 1 - m * (2 * t - 1)
        errors, order = torch.sort(errors, descending=True)
        losses.append(torch.dot(F.relu(errors), iou_gradient(t[order])))
    return torch.stack(losses).mean()


def loss_of(scores, target, weight, upsampled=None):
    """Cross-entropy of the two classes, weighted per pixel and more where the network is wrong,
    and the Lovasz hinge of the person's IoU. Only the difference of the two scores matters to the
    softmax, but in half precision large scores lose that difference: a small penalty keeps their
    sum near zero, before and after the correction."""
    margin = scores[:, 1:2] - scores[:, 0:1]
    p = torch.sigmoid(margin)
    weight = weight + HARD_WEIGHT * (p.detach() - target).abs()
    bce = F.binary_cross_entropy_with_logits(margin, target, weight=weight) / weight.mean()
    loss = bce + IOU_WEIGHT * iou_loss(margin, (target > 0.5).float())
    for s in (scores, upsampled) if upsampled is not None else ():
        loss = loss + COMMON_SCORE_WEIGHT * (s.sum(1) / 2).square().mean()
    return loss


def square(rgb, mask):
    """A photograph as the library feeds it: stretched to the square with a linear filter."""
    return (cv2.resize(rgb, (SIZE, SIZE), interpolation=cv2.INTER_LINEAR),
            cv2.resize(mask, (SIZE, SIZE), interpolation=cv2.INTER_NEAREST))


def mask_iou(guess, truth):
    """Intersection over union of two boolean masks; 1 if both are empty."""
    union = (guess | truth).sum()
    return (guess & truth).sum() / union if union else 1.0


@torch.no_grad()
def false_person(net, frames, stops_list=(-2, 0, 2)):
    """(mean mask 0..255, share of frames whose mask mean is PERSON_MEAN or more) over
    person-free frames, at each of the stops together."""
    net.eval()
    means = []
    for stops in stops_list:
        for start in range(0, len(frames), 16):
            chunk = frames[start:start + 16]
            x = normalise(np.stack([expose(rgb, stops) if stops else rgb for rgb in chunk]))
            means += list(torch.softmax(net(x), 1)[:, 1].mean((1, 2)).numpy() * 255)
    net.train()
    means = np.array(means)
    return float(means.mean()), float((means >= PERSON_MEAN).mean())


def library_mask(chance, shape):
    """The 8-bit mask that the library makes of the network's chance for a photograph of `shape`:
    median-filtered at the network's size, then scaled bilinearly to the photograph's."""
    mask = cv2.medianBlur(np.clip(np.rint(chance * 255), 0, 255).astype(np.uint8),
                          MEDIAN_APERTURE)
    return cv2.resize(mask, (shape[1], shape[0]), interpolation=cv2.INTER_LINEAR)


@torch.no_grad()
def score(net, photographs, stops_list=(-2, 0, 2)):
    """Mean IoU at -2, 0 and +2 stops of the masks as the library makes and cuts them, at the
    photographs' size."""
    net.eval()
    figures = {}
    for stops in stops_list:
        ious = []
        for start in range(0, len(photographs), 16):
            chunk = photographs[start:start + 16]
            x = normalise(np.stack([square(expose(rgb, stops) if stops else rgb, mask)[0]
                                    for rgb, mask in chunk]))
            chances = torch.softmax(net(x), 1)[:, 1].numpy()
            ious += [mask_iou(library_mask(c, mask.shape) >= 128, mask > 127)
                     for c, (_, mask) in zip(chances, chunk)]
        figures[stops] = float(np.mean(ious))
    net.train()
    return figures


class RunningAverage:
    """An exponential running average of a network's weights and statistics. Late in a schedule
    the steps still carry the noise of their batches; the average keeps what they agree on, and is
    often the better network on photographs that training does not see."""

    def __init__(self, net, decay):
        self.net, self.decay = copy.deepcopy(net), decay

    @torch.no_grad()
    def update(self, net):
        for mean, value in zip(self.net.state_dict().values(), net.state_dict().values()):
            if mean.is_floating_point():
                mean.mul_(self.decay).add_(value, alpha=1 - self.decay)
            else:
                mean.copy_(value)


def run_log(path):
    """A function that prints a line after the time of day and appends it to the log at `path`,
    which is written line by line, so that it holds all that a run said when it is stopped."""
    log = open(path, "a", buffering=1)

    def say(text):
        line = time.strftime("%H:%M:%S ") + text
        print(line, flush=True)
        log.write(line + "\n")

    return say


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--data", type=pathlib.Path, required=True)
    parser.add_argument("--work", type=pathlib.Path, default=HERE.parent / "work" / "portrait")
    parser.add_argument("--minutes", type=float,
                        help="training time of the schedule (default: the checkpoint's, else 90)")
    parser.add_argument("--resume", type=pathlib.Path, help="a checkpoint to go on from")
    parser.add_argument("--new-schedule", action="store_true",
                        help="take only the checkpoint's network and start a fresh schedule")
    parser.add_argument("--until", type=clock.time_of_day,
                        help="the time of day (HH:MM) at which to stop in any case")
    parser.add_argument("--batch", type=int, default=16)
    parser.add_argument("--threads", type=int, default=THREADS, help="the network's threads")
    parser.add_argument("--lr", type=float,
                        help="the schedule's peak (default: the checkpoint's, else 2e-3)")
    parser.add_argument("--average", type=float, metavar="DECAY",
                        help="also keep and score a running average of the weights, each step "
                             "keeping this share of it (0.998: some 500 steps)")
    parser.add_argument("--seed", type=int,
                        help="draw the frames from this seed with the step (default: the step "
                             "alone), so that runs from one checkpoint see different frames")
    parser.add_argument("--keep", action="store_true",
                        help="keep every scored network as kept-STEP.pt, to compare afterwards")
    args = parser.parse_args()

    torch.set_num_threads(args.threads)
    torch.set_flush_denormal(True)  # tiny values otherwise slow every step down many times
    cv2.setNumThreads(1)
    args.work.mkdir(parents=True, exist_ok=True)
    say = run_log(args.work / "train.log")
    net = PortraitNet().to(memory_format=torch.channels_last)
    # The rate is set at every step, from the schedule.
    optimizer = torch.optim.AdamW(net.parameters(), lr=0.0, weight_decay=1e-4)
    step, trained = 0, 0.0  # seconds of training so far
    resumed_average = None
    if args.resume and args.resume.exists():
        state = torch.load(args.resume, map_location="cpu")
        net.load_state_dict(state["model"])
        if args.new_schedule:
            state = {"step": state.get("step", 0)}
        if "optimizer" in state:
            optimizer.load_state_dict(state["optimizer"])
            # Moments in the layout of their weights: mixed layouts make every step far slower.
            for weight, moments in optimizer.state.items():
                for key, value in moments.items():
                    if torch.is_tensor(value) and value.shape == weight.shape:
                        moments[key] = torch.empty_like(weight).copy_(value)
        step, trained = state.get("step", 0), state.get("trained", 0.0)
        resumed_average = state.get("average")
        args.minutes = args.minutes or state.get("minutes")
        args.lr = args.lr or state.get("lr")
        say(f"resumed from {args.resume} at step {step}, {trained / 60:.1f} min trained")
    args.minutes, args.lr = args.minutes or 90, args.lr or 2e-3
    average = RunningAverage(net, args.average) if args.average else None
    if average and resumed_average:
        average.net.load_state_dict(resumed_average)

    street, taught, close, views, backgrounds = training_set(args.data)
    tuning, tuning_free = tuning_set(args.data)
    say(f"{len(street)} street photographs with masks, {len(taught)} without, {len(close)} close "
        f"ones and {len(views)} scenes, all three with the teacher's, {len(tuning)} to choose by "
        f"and {len(tuning_free)} crops of their background")
    rng = np.random.default_rng(step if args.seed is None else [args.seed, step])
    budget = args.minutes * 60
    warmup = 0.05 * budget
    # Steps slow down on a busy machine: with a deadline the rest of the schedule shrinks so
    # that it ends by then, however long they take.
    schedule = clock.StepClock(budget, trained, args.until)

    def save(path, with_optimizer=True, model=net, **extra):
        state = {"model": model.state_dict(), "step": step, "trained": trained,
                 "minutes": args.minutes, "lr": args.lr, **extra}
        if with_optimizer:
            state["optimizer"] = optimizer.state_dict()
            if average:
                state["average"] = average.net.state_dict()
        torch.save(state, path)

    def tuning_figure(model=net):
        figures = score(model, tuning)
        mean_mask, taken = false_person(model, tuning_free)
        figures["mean"], figures["taken"] = mean_mask, taken
        iou = float(np.mean([figures[s] for s in (-2, 0, 2)]))
        return figures, iou - FALSE_PERSON_WEIGHT * taken - MEAN_MASK_WEIGHT * mean_mask / 255

    def keep_if_best(model, what):
        """Scores the network, or the average, and keeps it as best.pt if it is the best yet."""
        nonlocal best
        figures, mean = tuning_figure(model)
        say(f"tuning IoU at -2/0/+2 stops{what}: {show(figures)}; figure {mean:.4f}")
        if args.keep:
            save(args.work / f"kept-{step}{'-average' if model is not net else ''}.pt",
                 with_optimizer=False, model=model, tuning=mean, figures=figures)
        if mean > best:
            best = mean
            save(best_path, with_optimizer=False, model=model, tuning=best,
                 averaged=model is not net)

    def show(figures):
        return ("/".join(f"{figures[s]:.4f}" for s in (-2, 0, 2)) +
                f", background mean mask {figures['mean']:.1f}, "
                f"{figures['taken'] * 100:.1f} % taken for a person")

    best_path = args.work / "best.pt"
    if best_path.exists():
        best = torch.load(best_path, map_location="cpu").get("tuning", 0.0)
    else:
        figures, best = tuning_figure()
        say(f"tuning IoU at -2/0/+2 stops at the start: {show(figures)}; figure {best:.4f}")
        save(best_path, with_optimizer=False, tuning=best)
    last_save = last_score = time.time()
    running = None
    while not schedule.done and (args.until is None or time.time() < args.until):
        fraction = trained / budget
        lr = args.lr * (min(1.0, trained / warmup) if trained < warmup else
                        0.5 * (1 + math.cos(math.pi * (trained - warmup) / (budget - warmup))))
        for group in optimizer.param_groups:
            group["lr"] = max(lr, args.lr * 1e-3)
        begin = time.time()
        x, y, weight = batch(rng, street, taught, close, views, backgrounds, args.batch)
        scores, upsampled = net(x, with_upsampled=True)
        loss = loss_of(scores, y, weight, upsampled)
        optimizer.zero_grad(set_to_none=True)
        loss.backward()
        optimizer.step()
        schedule.count(time.time() - begin)
        trained = schedule.spent
        step += 1
        running = loss.item() if running is None else 0.98 * running + 0.02 * loss.item()
        if average:
            average.update(net)
        if step % 50 == 0:
            say(f"step {step} loss {running:.4f} lr {lr:.2e} {fraction * 100:.1f}% of the budget")
        if time.time() - last_score > SCORE_EVERY:
            keep_if_best(net, "")
            if average:
                keep_if_best(average.net, " of the average")
            last_score = time.time()
        if time.time() - last_save > 300:
            save(args.work / "last.pt")
            last_save = time.time()
    save(args.work / "last.pt")
    say(f"done at step {step}")
    keep_if_best(net, "")
    if average:
        keep_if_best(average.net, " of the average")
    say(f"the best network scores {best:.4f} on the tuning photographs")


if __name__ == "__main__":
    main()
