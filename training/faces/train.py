"""Trains the face network: first in floating point with batch norms, then, for the rest of the
time, in the engine's own fixed-point arithmetic (quantisation-aware), so that the integers that
ship score what training measured.

The run is planned in minutes: the learning rate falls on a cosine over the whole run, and the
switch to fixed point comes at QUANTISED_FROM of it. It saves a checkpoint every few minutes and
on its end; --resume goes on from the last one, or else from the shipped network as --start-from
does.
The labels file is read again between epochs, so a run may start while labelling still goes on.

A run may also start from another run's network (--start-from), in fixed point if that one
ended there, with a fresh optimizer and a schedule of its own, at --learning-rate (GOING_ON_RATE
unless it is given: a rate that trains a network from nothing would undo a trained one).

The run's minutes are those of its steps: a step that a paused process stretched counts as a
usual one. --until HH:MM shrinks what is left of the schedule, evenly over the steps left, so
that the run ends by then however slow the machine is.

Usage: train.py DATA_FOLDER [--minutes MINUTES] [--resume] [--start-from CHECKPOINT]
                [--learning-rate RATE] [--threads N] [--frame-makers 1|2] [--until HH:MM]
                [--keep-every MINUTES [--average DECAY]]
"""

import argparse
import collections
import copy
import itertools
import math
import os
import pathlib
import sys
import time

THREADS = 6
for variable in ("OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(variable, str(THREADS - 2))

import cv2  # noqa: E402
import numpy as np  # noqa: E402
import torch  # noqa: E402
import torch.nn.functional as F  # noqa: E402

import data  # noqa: E402
import engine  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from common import clock  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
WORK = HERE.parent / "work" / "faces"
CHECKPOINT = WORK / "checkpoint.pt"
SHIPPED = HERE / "candidate.pt"  # the shipped network, which export.py writes as the model again

QUANTISED_FROM = 0.55
LEARNING_RATE = 4e-3
GOING_ON_RATE = 1e-4            # the peak of a schedule that goes on from a trained network
# By network length: samples per batch, and the side of the part of the input that each holds.
BATCHES = {256: (24, 128), 96: (32, 96)}
LARGE_EVERY = 3                 # one batch in three is of the 96-pixel pass
EPOCH = 200                     # batches between label reloads and calibrations
CHECKPOINT_SECONDS = 180
FINAL_RATE = 0.02               # of the peak learning rate, where its cosine ends
SCALE_MARGIN = 3.0              # 16-bit outputs keep this much headroom over what calibration saw
FOCAL_GAMMA, FOCAL_ALPHA = 2.0, 0.25
BOX_WEIGHT = 4.0
# The box's size on its own, as the log of its mean side: the detector drops a face by that size,
# so a box that is a few per cent small loses a face near the limit.
SIZE_WEIGHT = 2.0
# Near that limit (a fifteenth of the frame's longer side, which the network's input spans) the
# size counts more, the more so the nearer the face, and a face above the limit whose box falls
# under it counts once more, by how far it falls; its score counts more too.
MIN_FACE_DIVISOR = 15
NEAR_LIMIT_SPREAD = 0.2         # of the log of the face's side over the limit
NEAR_LIMIT_SIZE = 3.0           # the size error's extra weight at the limit itself
NEAR_LIMIT_SCORE = 0.5          # and the face score's
UNDER_LIMIT_WEIGHT = 4.0
UNDER_LIMIT_MARGIN = 1.03       # the box should clear the limit by this much
UNDER_LIMIT_REACH = 1.5         # for faces up to this many times the limit
MIRROR_NEAR = -3.0              # the logit above which a sub-cell's two views must agree
SHIFT_MOST = 15                 # input pixels a moved view goes at most, a cell less one
SHIFT_MIRRORED = 0.5            # of the moved views: turned left for right as well
SHIFT_SURE = 4.0                # a face's logit above which neither view is asked for more
SHIFT_EDGE = 8                  # sub-cells: faces this near the cut edges are not compared


def best_of_faces(score, groups):
    """Each face's best logit, the one that the detector keeps, and the frame that it is in
    (None and an empty list in a batch without faces). `groups` numbers each face's sub-cells
    from 1 in each frame, 0 elsewhere (`data.face_groups`)."""
    flat, ids = score.flatten(1), groups.flatten(1)
    faces = [(b, flat[b][ids[b] == k].max()) for b in range(len(ids)) for k in ids[b].unique()
             if k > 0]
    if not faces:
        return None, []
    return torch.stack([best for _, best in faces]), [b for b, _ in faces]


def weakest_face_loss(score, groups, face_weight=None):
    """The cross-entropy of each face's best sub-cell, averaged over the faces: a face that no
    sub-cell finds pulls hard on that sub-cell, one that is found hardly at all. `face_weight`
    weighs the faces of each frame (1 for all without it)."""
    best, frames = best_of_faces(score, groups)
    if best is None:
        return score.sum() * 0
    return (F.softplus(-best) * weights_of(face_weight, frames, best)).mean()


def weights_of(face_weight, frames, like):
    """The weight of each face in `frames`, from the weight of each frame's faces, or ones."""
    if face_weight is None:
        return torch.ones_like(like)
    return face_weight.to(like.dtype)[frames]


def background_of(groups, weight):
    """The sub-cells that the score's loss weighs outside the faces: not a face's, nor the ring
    about a face, nor an unsure one."""
    return (groups == 0) & (weight > 0)


def face_margin_loss(score, groups, weight, face_weight=None):
    """How far each face's best logit falls short of its frame's strongest background sub-cell,
    as the cross-entropy of telling the two apart, averaged over the faces. The background is
    what the score's loss weighs outside the faces (not the ring about a face, nor an unsure
    one); a face in a frame without any adds nothing. Raising every score leaves it as it is:
    only a face that rises above the background, or a background that sinks below the faces,
    lowers it. `face_weight` weighs the faces of each frame (1 for all without it)."""
    best, frames = best_of_faces(score, groups)
    background = background_of(groups, weight).flatten(1)
    strongest = score.flatten(1).masked_fill(~background, -math.inf).max(1).values[frames]
    counted = torch.isfinite(strongest)
    if not counted.any():
        return score.sum() * 0
    weights = weights_of(face_weight, frames, best)[counted]
    return (F.softplus(strongest[counted] - best[counted]) * weights).mean()


def mirror_loss(score, mirrored, score_t):
    """How far the network's score of each frame and of the same frame turned left for right
    (`mirrored`, as the network saw it) disagree, turned back, on the sub-cells that matter: a
    face's, and those that either view scores above MIRROR_NEAR, where a find or a wrong find may
    be. It is the square of the difference of the two views' probabilities, averaged over those
    sub-cells, and pulls both views towards each other: a face should score the same either way
    it looks. On the logits themselves the cheapest agreement is to shrink every score towards
    one value, which the threshold then takes back; as probabilities, two views that both find a
    face agree, and a face that one view finds and the other misses pulls hardest."""
    back = mirrored.flip(-1)
    near = ((score_t > 0) | (torch.maximum(score, back) > MIRROR_NEAR)).detach().float()
    difference = (torch.sigmoid(score) - torch.sigmoid(back)) ** 2
    return (difference * near).sum() / near.sum().clamp(min=1)


def turned_back_box(box):
    """A box map that the network gave for a frame turned left for right, turned back: its
    sub-cells in their own places, and the distances to a face's left and right sides swapped and
    negated, since a sub-cell's left side in the turned frame is its right side in the frame."""
    back = box.flip(-1)
    return torch.stack([-back[:, 2], back[:, 1], -back[:, 0], back[:, 3]], 1)


def mirror_box_loss(box, mirrored, score, mirrored_score, box_weight, norm):
    """How far the network's box of each frame and the box of the same frame turned left for
    right (`mirrored`, with its score `mirrored_score`, as the network saw it) disagree, turned
    back (`turned_back_box`), on the sub-cells whose box the library may keep: those that the box
    loss weighs, and those that either view scores above MIRROR_NEAR, where a find or a wrong
    find may be. Each disagreement is a smooth absolute difference of the four sides over the
    face's side (`norm`) where a face is the target and over the two boxes' mean side elsewhere,
    and pulls both views towards each other: a face should be boxed alike whichever way it looks,
    also where no label says how, as on a face in profile."""
    back = turned_back_box(mirrored)
    near = ((box_weight > 0) | (torch.maximum(score, mirrored_score.flip(-1)) > MIRROR_NEAR))
    near = near.detach().float()
    mean_side = lambda b: ((b[:, 2] - b[:, 0]) + (b[:, 3] - b[:, 1]))[:, None] / 2
    own = ((mean_side(box) + mean_side(back)) / 2).detach().clamp(min=data.SMALLEST)
    side = torch.where(box_weight > 0, norm, own)
    error = F.smooth_l1_loss((box - back) / side, torch.zeros_like(box), reduction="none",
                             beta=0.05).sum(1, True)
    return (error * near).sum() / near.sum().clamp(min=1)


def moved(image, moves, turned):
    """Each frame as the detector sees it cut by its move's (dx, dy) input pixels at its left and
    top edges, the canvas black where the cut leaves it at the right and bottom, and turned left
    for right where `turned` says so: the same faces, falling elsewhere in the network's cells."""
    result = torch.zeros_like(image)
    h, w = image.shape[-2:]
    for b, ((dx, dy), turn) in enumerate(zip(moves.tolist(), turned.tolist())):
        result[b, :, :h - dy, :w - dx] = image[b, :, dy:, dx:]
        if turn:
            result[b] = result[b].flip(-1)
    return result


def random_moves(count):
    """A move of 0 to SHIFT_MOST input pixels each way for each of `count` frames, never none, and
    whether each moved view is also turned left for right (SHIFT_MIRRORED of them)."""
    moves = torch.randint(0, SHIFT_MOST + 1, (count, 2))
    still = (moves == 0).all(1)
    moves[still, 0] = torch.randint(1, SHIFT_MOST + 1, (int(still.sum()),))
    return moves, torch.rand(count) < SHIFT_MIRRORED


def moved_cells(cells, move, turn, either=True):
    """Sub-cells (a mask of the score map) in the moved view of `moved`: a move by an odd number
    of pixels falls between two sub-cells, and the cells take both (`either`) or only those that
    are theirs both ways."""
    (dx, dy), g = move, cells.shape[-1]
    result = torch.zeros_like(cells) if either else torch.ones_like(cells)
    for sx in {dx // engine.SUB_CELL, -(-dx // engine.SUB_CELL)}:
        for sy in {dy // engine.SUB_CELL, -(-dy // engine.SUB_CELL)}:
            part = torch.zeros_like(cells)
            part[:g - sy, :g - sx] = cells[sy:, sx:]
            result = result | part if either else result & part
    return result.flip(-1) if turn else result


def shift_loss(score, other, groups, moves, turned, face_weight=None):
    """How far each face's best logit in one view falls short of its best in the other (`other`,
    the view of `moved` by `moves` and `turned`), for the lower of the two, averaged over the
    faces that either view scores above MIRROR_NEAR. The higher view is the aim and is held as it
    is, up to SHIFT_SURE, above which a face is sure either way: only the lower face score rises,
    so that shrinking every score meets none of it and a face scores as well wherever it falls in
    the network's cells and whichever way it looks. A face within SHIFT_EDGE sub-cells of the
    left or top edge, which the move may cut, is not compared. `face_weight` weighs the faces of
    each frame (1 for all without it)."""
    first, second, frames = [], [], []
    for b in range(len(groups)):
        ids = groups[b, 0]
        for k in ids.unique().tolist():
            face = ids == k
            if k == 0 or face[:SHIFT_EDGE].any() or face[:, :SHIFT_EDGE].any():
                continue
            first.append(score[b, 0][face].max())
            second.append(other[b, 0][moved_cells(face, moves[b].tolist(), bool(turned[b]))].max())
            frames.append(b)
    if not first:
        return score.sum() * 0
    first, second = torch.stack(first), torch.stack(second)
    higher = torch.maximum(first, second).detach()
    counted = (higher > MIRROR_NEAR).to(first.dtype)
    aim = higher.clamp(max=SHIFT_SURE)
    gap = F.relu(aim - first) + F.relu(aim - second)
    weights = weights_of(face_weight, frames, gap) * counted
    return (gap * weights).sum() / counted.sum().clamp(min=1)


def shift_background_loss(score, other, groups, weight, moves, turned):
    """How far each frame's strongest background sub-cell in one view stands above the other's
    (`other`, as in `shift_loss`), for the higher of the two, averaged over the frames where
    either comes above MIRROR_NEAR: the lower is held as it is and only the higher falls, so that
    a wrong find is as unlikely wherever it falls in the cells, and the rise that `shift_loss`
    asks of the faces does not carry the background with it. The background is what the score's
    loss weighs outside the faces, and in the moved view only the sub-cells that are background
    whichever of the two the move falls on."""
    background = background_of(groups, weight)[:, 0]
    strongest = []
    for b in range(len(groups)):
        there = moved_cells(background[b], moves[b].tolist(), bool(turned[b]), either=False)
        if background[b].any() and there.any():
            strongest.append(torch.stack([score[b, 0][background[b]].max(),
                                          other[b, 0][there].max()]))
    if not strongest:
        return score.sum() * 0
    strongest = torch.stack(strongest)
    lower = strongest.min(1, keepdim=True).values.detach()
    near = (strongest.max(1, keepdim=True).values > MIRROR_NEAR).to(strongest.dtype)
    return (F.relu(strongest - lower) * near).sum() / near.sum().clamp(min=1)


def loss_of(net, batch, length, near_limit_score=NEAR_LIMIT_SCORE, weakest_face=0.0,
            face_margin=0.0, mirror=0.0, shift=0.0, moves=None, shift_background=0.0,
            mirror_box=0.0):
    """The loss of a batch and its score and box parts; with `weakest_face` or `face_margin`, a
    batch that also holds each frame's face groups (`data.face_groups`) adds that much of
    `weakest_face_loss` or `face_margin_loss`, each face weighed as its frame's faces are when
    the batch holds that weight too. With `mirror`, the network also sees each frame turned left
    for right in the same step, and that much of `mirror_loss` joins the score's loss; with
    `shift`, it also sees each frame moved (`moved`, by `moves`, a pair of the moves and whether
    each is turned, or else `random_moves`), and that much of `shift_loss` joins it, which needs
    the face groups, and `shift_background` as much of `shift_background_loss` on the same two
    views. With `mirror_box`, the network sees each frame turned left for right as with `mirror`,
    and that much of `mirror_box_loss` joins the box's loss. The box's loss and the score's own
    are of the frames as they are."""
    image, score_t, weight, box_t, box_w, norm = batch[:6]
    views = [image]
    if mirror or mirror_box:
        views.append(image.flip(-1))
    if shift or shift_background:
        moves = moves or random_moves(len(image))
        views.append(moved(image, *moves))
    score, box = net(torch.cat(views)) if len(views) > 1 else net(image)
    score, *others = score.split(len(image))
    box, *other_boxes = box.split(len(image))
    limit = length / MIN_FACE_DIVISOR
    # How near each sub-cell's face is to the size limit, 1 at the limit; norm is the face's side
    # wherever a face is the target.
    nearness = torch.exp(-0.5 * (torch.log(norm / limit) / NEAR_LIMIT_SPREAD) ** 2)
    ce = F.binary_cross_entropy_with_logits(score, score_t, reduction="none")
    p = torch.sigmoid(score)
    p_t = p * score_t + (1 - p) * (1 - score_t)
    alpha = FOCAL_ALPHA * score_t + (1 - FOCAL_ALPHA) * (1 - score_t)
    positives = score_t.sum().clamp(min=1)
    weight = weight * (1 + near_limit_score * nearness * score_t)
    score_loss = (ce * (1 - p_t) ** FOCAL_GAMMA * alpha * weight).sum() / positives
    face_weight = batch[7] if len(batch) > 7 else None
    if weakest_face:
        score_loss = score_loss + weakest_face * weakest_face_loss(score, batch[6], face_weight)
    if face_margin:
        score_loss = score_loss + face_margin * face_margin_loss(score, batch[6], batch[2],
                                                                 face_weight)
    if mirror:
        score_loss = score_loss + mirror * mirror_loss(score, others[0], score_t)
    if shift:
        score_loss = score_loss + shift * shift_loss(score, others[-1], batch[6], *moves,
                                                     face_weight)
    if shift_background:
        score_loss = score_loss + shift_background * shift_background_loss(
            score, others[-1], batch[6], batch[2], *moves)
    box_error = F.smooth_l1_loss(box / norm, box_t / norm, reduction="none", beta=0.05).sum(1,
                                                                                          True)
    box_loss = (box_error * box_w).sum() / box_w.sum().clamp(min=1)
    if mirror_box:
        box_loss = box_loss + mirror_box * mirror_box_loss(box, other_boxes[0], score, others[0],
                                                           box_w, norm)
    mean_side = lambda b: ((b[:, 2] - b[:, 0]) + (b[:, 3] - b[:, 1]))[:, None] / 2
    centre = (box_w >= 1).float()
    side, side_t = mean_side(box).clamp(min=1), mean_side(box_t).clamp(min=1)
    size_error = F.smooth_l1_loss(torch.log(side), torch.log(side_t), reduction="none", beta=0.05)
    size_error = size_error * (1 + NEAR_LIMIT_SIZE * nearness)
    above = ((side_t > limit) & (side_t < UNDER_LIMIT_REACH * limit)).float()
    under = F.relu(math.log(UNDER_LIMIT_MARGIN * limit) - torch.log(side))
    size_error = size_error + UNDER_LIMIT_WEIGHT * under * above
    size_loss = (size_error * centre).sum() / centre.sum().clamp(min=1)
    return (score_loss + BOX_WEIGHT * box_loss + SIZE_WEIGHT * size_loss, score_loss.item(),
            box_loss.item())


def loaders(pool, seed, frame_makers=2):
    """Endless batches of both lengths, made by one process for each length, or by one for both
    in the order that training takes them."""
    if frame_makers == 1:
        shared = _SharedMaker(pool, seed)
        return {length: shared.each(length) for length in BATCHES}
    result = {}
    for length, (batch, size) in BATCHES.items():
        frames = data.Frames(pool, length, size, seed * 2 + (length == 96))
        result[length] = iter(torch.utils.data.DataLoader(
            frames, batch_size=batch, num_workers=1, persistent_workers=True,
            worker_init_fn=lambda _: cv2.setNumThreads(1), prefetch_factor=4,
            sampler=torch.utils.data.SequentialSampler(range(1 << 30))))
    return result


class _Interleaved(torch.utils.data.IterableDataset):
    """The batches of both lengths, LARGE_EVERY - 1 of the 256-pixel pass to one of the 96-pixel
    pass; each length's frames are those that a process of its own would make."""

    def __init__(self, pool, seed):
        self.pool, self.seed = pool, seed

    def __iter__(self):
        frames = {length: data.Frames(self.pool, length, size, self.seed * 2 + (length == 96))
                  for length, (_, size) in BATCHES.items()}
        made = dict.fromkeys(BATCHES, 0)
        for k in itertools.count():
            length = 96 if k % LARGE_EVERY == LARGE_EVERY - 1 else 256
            count = BATCHES[length][0]
            samples = [frames[length][made[length] + i] for i in range(count)]
            made[length] += count
            yield length, torch.utils.data.default_collate(samples)


class _SharedMaker:
    """One frame-making process for both lengths; a batch of the length not asked for waits."""

    def __init__(self, pool, seed):
        self.stream = iter(torch.utils.data.DataLoader(
            _Interleaved(pool, seed), batch_size=None, num_workers=1, persistent_workers=True,
            worker_init_fn=lambda _: cv2.setNumThreads(1), prefetch_factor=4))
        self.waiting = {length: collections.deque() for length in BATCHES}

    def each(self, length):
        while True:
            while not self.waiting[length]:
                made, batch = next(self.stream)
                self.waiting[made].append(batch)
            yield self.waiting[length].popleft()


def calibrate(net, batches):
    """Output units of every convolution, from the largest magnitudes on a few batches."""
    largest = None
    with torch.no_grad():
        for batch in batches:
            record = []
            net(batch[0], record)
            largest = np.array(record) if largest is None else np.maximum(largest, record)
    return torch.tensor(largest * SCALE_MARGIN / 32767, dtype=torch.float32)


def recalibrate(net, batches):
    """Sets `net`'s output units from `batches`, measured in floating point, leaving it in the
    arithmetic that it was in."""
    was = net.quantised
    net.quantised = False
    net.eval()
    net.output_scales.copy_(calibrate(net, batches))
    net.quantised = was


def follow(average, net, decay):
    """One step of the running average of `net`'s weights: the step weighs 1 - decay."""
    with torch.no_grad():
        for mean, value in zip(average.parameters(), net.parameters()):
            mean.mul_(decay).add_(value, alpha=1 - decay)


def network_state(net):
    """`net` as `take_saved_network` takes it back, folded and in fixed point or not as it is."""
    return {"net": net.state_dict(), "folded": net.folded, "quantised": net.quantised}


def save_network(net, path, **more):
    """Saves `net` at `path` as `network_state` holds it, with `more` beside it."""
    torch.save({**network_state(net), **more}, path)


def keep_average(average, sample, path, elapsed, step, decay):
    """Saves the running average of the weights at `path`, with output units of its own from
    `sample`."""
    recalibrate(average, sample)
    save_network(average, path, elapsed=elapsed, step=step, decay=decay)


def falling_rate(peak, fraction):
    """The learning rate `fraction` of the way through a run: `peak` falling on a cosine to
    FINAL_RATE of it by the end."""
    return peak * (FINAL_RATE + (1 - FINAL_RATE) * 0.5 * (1 + math.cos(math.pi * fraction)))


def optimiser(net, rate):
    """The optimiser over `net`'s parameters as they are now: folding replaces them."""
    return torch.optim.AdamW(net.parameters(), lr=rate, weight_decay=1e-4)


def take_saved_network(net, saved):
    """Gives `net` the saved network, folded and in fixed point or not as it was saved."""
    if saved["folded"]:
        net.fold()
    net.quantised = saved["quantised"]
    net.load_state_dict(saved["net"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("data", type=pathlib.Path)
    parser.add_argument("--minutes", type=float,
                        help="the length of the whole run; 60, or what the checkpoint planned")
    parser.add_argument("--resume", action="store_true")
    parser.add_argument("--start-from", type=pathlib.Path,
                        help="a checkpoint whose network, not its schedule, the run starts from")
    parser.add_argument("--learning-rate", type=float,
                        help=f"the rate at the start of the schedule; {LEARNING_RATE:g} from "
                             f"nothing, {GOING_ON_RATE:g} from another network")
    parser.add_argument("--threads", type=int, default=THREADS - 2,
                        help="threads for the network; two more make the frames")
    parser.add_argument("--frame-makers", type=int, choices=(1, 2), default=2,
                        help="processes that make the frames: one for each length, or one")
    parser.add_argument("--until", type=clock.time_of_day,
                        help="the time of day (HH:MM) by which the run ends")
    parser.add_argument("--keep-every", type=float, default=0, metavar="MINUTES",
                        help="keep a copy of the network this often, to compare them afterwards")
    parser.add_argument("--average", type=float, default=0, metavar="DECAY",
                        help="also keep, with each copy, the running average of the fixed-point "
                             "network's weights, each step weighing 1 - DECAY")
    parser.add_argument("--backlit", type=float, default=data.BACKLIT_FRAMES, metavar="SHARE",
                        help="the share of frames with faces in which one or more faces, and the "
                             "people below them, are made 1 to 3 stops darker than the rest in "
                             "linear light, with a soft edge, the rest often up to a stop "
                             "brighter, before the exposure (none in the shipped recipe)")
    args = parser.parse_args()
    data.BACKLIT_FRAMES = args.backlit
    torch.set_num_threads(args.threads)
    torch.manual_seed(0)
    WORK.mkdir(parents=True, exist_ok=True)

    net = engine.FaceNet()
    elapsed, step, epoch = 0.0, 0, 0
    resuming = args.resume and CHECKPOINT.exists()
    start = None if resuming else args.start_from or (SHIPPED if args.resume else None)
    rate = args.learning_rate or (GOING_ON_RATE if start else LEARNING_RATE)
    if start:
        take_saved_network(net, torch.load(start))
        print(f"starting from the network of {start}", flush=True)
    elif resuming:
        saved = torch.load(CHECKPOINT)
        take_saved_network(net, saved)
    optimizer = optimiser(net, rate)  # after the network is taken: folding replaces its parameters
    if resuming:
        optimizer.load_state_dict(saved["optimizer"])
        elapsed, step, epoch = saved["elapsed"], saved["step"], saved["epoch"]
        rate = saved.get("learning_rate", LEARNING_RATE)
        args.minutes = args.minutes or saved["minutes"]
        print(f"resumed at step {step}, {elapsed / 60:.1f} of {args.minutes} minutes", flush=True)
    args.minutes = args.minutes or 60
    schedule = clock.StepClock(args.minutes * 60, elapsed, args.until)

    def save():
        save_network(net, WORK / "checkpoint.partial", optimizer=optimizer.state_dict(),
                     elapsed=elapsed, step=step, epoch=epoch, minutes=args.minutes,
                     learning_rate=rate)
        os.replace(WORK / "checkpoint.partial", CHECKPOINT)

    def keep(sample):
        """A copy of the network, and of the average beside it with output units of its own."""
        save_network(net, WORK / f"kept-{step}.pt", elapsed=elapsed, step=step)
        if average is not None:
            keep_average(average, sample, WORK / f"average-{step}.pt", elapsed, step,
                         args.average)
        print(f"kept step {step}", flush=True)

    pool = {}
    last_save = last_keep = time.time()
    average, sample = None, None
    while not schedule.done:
        pool = data.load_photos(args.data, HERE / "labels.json", pool)
        batches = loaders(pool, epoch, args.frame_makers)
        if schedule.fraction >= QUANTISED_FROM and not net.quantised:
            net.fold()
            optimizer = optimiser(net, rate)
            net.quantised = True
            print("fixed point from here on", flush=True)
        if net.quantised:
            sample = [next(batches[256]) for _ in range(4)] + [next(batches[96]) for _ in range(4)]
            recalibrate(net, sample)
            if args.average and average is None:
                average = copy.deepcopy(net)
        net.train()
        sums = np.zeros(3)
        for i in range(EPOCH):
            fraction = schedule.fraction
            for group in optimizer.param_groups:
                group["lr"] = falling_rate(rate, fraction)
            length = 96 if step % LARGE_EVERY == LARGE_EVERY - 1 else 256
            began = time.time()
            batch = next(batches[length])
            loss, score_loss, box_loss = loss_of(net, batch, length)
            optimizer.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(net.parameters(), 5.0)
            optimizer.step()
            if average is not None:
                follow(average, net, args.average)
            sums += (loss.item(), score_loss, box_loss)
            step += 1
            schedule.count(time.time() - began)
            elapsed = schedule.spent
            if time.time() - last_save > CHECKPOINT_SECONDS:
                save()
                last_save = time.time()
            if args.keep_every and time.time() - last_keep > args.keep_every * 60:
                keep(sample)
                last_keep = time.time()
            if schedule.done or (not net.quantised and schedule.fraction >= QUANTISED_FROM):
                break
        n = i + 1
        print(f"epoch {epoch} step {step} {elapsed / 60:.1f} min, {len(pool)} photos: loss "
              f"{sums[0] / n:.4f} score {sums[1] / n:.4f} box {sums[2] / n:.4f} "
              f"lr {optimizer.param_groups[0]['lr']:.2e}", flush=True)
        epoch += 1
        del batches
    save()
    if args.keep_every:
        keep(sample)
    print("done", flush=True)


if __name__ == "__main__":
    main()
