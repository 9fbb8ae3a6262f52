"""How well the face network can fit the street faces near the size limit: a bound, not a model.

Most of the street faces that the shipped model misses are frontal ones within 1.3 times the
fifteenth of the frame's longer side below which the detector drops a face, about 17 to 19 pixels of
the network's 256-pixel input, and it misses as many of the training photographs' faces there as of
the held-out ones. This asks whether the network (its layers and its 8-bit arithmetic at that input
scale) can hold such faces at all: it goes on from the shipped network, in the engine's fixed point
as training's last stage does, on a fixed set of training street photographs only, each with a
counted face at 1.0 to 1.3 times the limit (`--photos` of them, spread over their names), or with
`--everything` on every training photograph of every folder, each shown whole as the detector sees
it (the nearest pixels to a longer side of 256, then the network's own resize, at both of its
lengths), half of them first cut by up to 2 % at each edge so that the nearest pixels fall a little
differently, and with `--exposed` half of them made as a bracket's reference frame looks (2 stops
under to 2 over, noise, slight blur); no mosaics, no other scales, no decoys. Every few minutes it
writes a model file, with the threshold and box scale of the shipped model, and measures it through
`qohdr_faces` on those same photographs, by folder: recall by the faces' size over the limit, and
precision, as `evaluate.py` counts them. A network that cannot reach the target on the very faces
that it is fitted to cannot reach it on others. Nothing of it ships: its copies of the network stay
in `work/faces/fit-bound/` (or `--work`), and `--tuning` measures them, beside the shipped network,
on the tuning tenth, to see how much of the fit carries over to photographs that it never saw and
what it costs the other folders. With `--weakest-face W` the score's loss also counts each face
by its best sub-cell alone (`train.weakest_face_loss`), which a face that the network scores low
everywhere, as a turned one, raises most; with `--face-margin W` it counts each face by how far
its best sub-cell stands above the strongest background sub-cell of its frame
(`train.face_margin_loss`), which raising every score cannot meet. With `--sole-faces N` a
photograph of one person's head on which the teachers agreed on no face, where one of them saw the
face alone (nearly always turned away, bowed or in shadow), takes the largest box that one teacher
saw as its face and is shown N times as often (`sole_faces`); `--sole-weight W` weighs such a
face's score W times an agreed face's, and its part of `--face-margin` and `--weakest-face` too, so
that a turned head teaches less firmly that a head is a face; `--sole-target T` makes T, not 1, the
score's target on such a face, so that the network learns it as a likely face and not a sure one.
With `--mirror W` the network sees each sample and its mirror image in the same step, and W times
`train.mirror_loss`, how far the two score maps disagree once turned back, joins the score's loss:
a face and its mirror image should score alike; with `--mirror-box W` W times
`train.mirror_box_loss`, how far the two box maps disagree once turned back, joins the box's loss:
a face and its mirror image should be boxed alike. With `--shift W` it also sees each sample cut by 1
to 15 pixels at its left and top edges, half of them turned left for right too, and W times
`train.shift_loss`, how far each face's lower score of the two views falls short of its higher,
joins the score's loss: a face should score as well wherever it falls in the network's cells;
`--shift-background W` adds W times `train.shift_background_loss`, how far the higher of the two
views' strongest background scores stands above the lower, on the same views. `--warm-up N`
raises the learning rate from nothing over the first N steps. With `--with-state`, a run whose
`--start-from` is another fit's `checkpoint.pt` takes that fit's optimiser (its moments) and running
average too, and goes on from them with a schedule of its own: a fit that ended while it still
gained goes on without the jolt of a fresh optimiser; `--constant-rate` holds the rate at
`--learning-rate` throughout instead of letting it fall on a cosine, so that such a fit can go on
at the low rate at which the other ended. `--negative-weight W` weighs the background at the hard
negatives' centres W times (4 by default), and `--crop-negative-weight W` that weight in the
samples cut as the capture's crop; `--bright-negatives SHARE` makes that share of the samples of a
photograph with hard negatives a reference frame 1 to 2 stops over, against whose washed-out
background they look most like faces, in place of the usual exposure. It checkpoints every few
minutes and at its last step (`checkpoint.pt` in its work folder), and `--resume` goes on from
there with the same arguments; `--until HH:MM` shrinks what is left of its minutes, evenly over the
steps left, so that its steps end by then.

  python3 faces/fit_bound.py DATA [--photos 200 | --everything] [--exposed] [--minutes 45]
                             [--every 7] [--threads 6] [--learning-rate 0.001]
                             [--crops 0.3] [--near-limit-score 0.5] [--repeat FOLDER=N]
                             [--tilt DEGREES] [--turn DEGREES] [--backlit SHARE]
                             [--brim SHARE] [--side-light SHARE]
                             [--start-from NETWORK] [--average DECAY] [--weakest-face W]
                             [--face-margin W]
                             [--sole-faces N [--sole-weight W] [--sole-target T]]
                             [--negatives FILE] [--mirror W] [--mirror-box W] [--shift W]
                             [--shift-background W] [--warm-up N] [--with-state]
                             [--constant-rate]
                             [--negative-weight W] [--crop-negative-weight W]
                             [--bright-negatives SHARE]
                             [--until HH:MM] [--resume] [--tool QOHDR_FACES]
                             [--work DIR]
  python3 faces/fit_bound.py DATA --tuning [--work DIR] [--tool QOHDR_FACES]
"""

import argparse
import copy
import json
import math
import os
import pathlib
import sys
import tempfile
import time

THREADS = 6
for variable in ("OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(variable, str(THREADS))

import cv2  # noqa: E402
import numpy as np  # noqa: E402
import torch  # noqa: E402

import backlit  # noqa: E402
import data  # noqa: E402
import engine  # noqa: E402
import evaluate  # noqa: E402
import export  # noqa: E402
import train  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from common import boxes, clock, photos, split  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
WORK = HERE.parent / "work" / "faces" / "fit-bound"
# The shipped model's threshold and box scale (export.py chose them on the tuning tenth); the
# model before it, which the card's fits went on from, had a logit of 0 and boxes 12 % larger.
THRESHOLD, BOX_SCALE = 0.25, 1.08
BANDS = [1.0, 1.1, 1.2, 1.3, 1.4]  # the face's mean side over the limit; the last band is open
FITTED_BANDS = (1.0, 1.3)          # a photograph joins the set for a counted face in these
JITTERED = 0.5                     # of the samples: cut at the edges before the shrink
MOST_CUT = 0.02                    # of the photograph's side, at each edge
EXPOSED = 0.5                      # of the samples, with --exposed: a bracket's reference frame
TILTED = 0.5                       # of the samples, with --tilt: turned in the image's plane
TURNED = 0.5                       # of the samples, with --turn: seen from a turned viewpoint
PITCH_SHARE = 0.6                  # of --turn's largest angle, about the horizontal axis
FOCAL_LENGTH = 1.0                 # of the photograph's diagonal, for the viewpoint's turn
# The teachers box a face turned by 15 degrees about 3 % smaller than the same face upright (the
# median over the tuning tenth's faces, turned both ways and labelled again).
TURNED_BOX_SHRINK = 0.034 / 15     # of the side, for each degree
BATCH = {256: 8, 96: 16}           # whole inputs per batch, on a square canvas
LARGE_EVERY = train.LARGE_EVERY    # one batch in three of the 96-pixel pass, as training does
EPOCH = 100                        # steps between calibrations of the output units
SOLE_FACE_FOLDERS = ("people/heads", "people/portraits")  # every photograph shows a face


def relative_side(face, size):
    """The face's mean side over the size limit of its photograph."""
    return ((face[2] - face[0]) + (face[3] - face[1])) / 2 / (max(size) / evaluate.MIN_FACE_DIVISOR)


def band_of(relative):
    return min(int((relative - BANDS[0]) * 10), len(BANDS) - 1)


def fitted_set(labels, count):
    """The training street photographs (neither held out nor in the tuning tenth) that have a
    counted face in FITTED_BANDS, `count` of them spread evenly over their sorted names."""
    names = [n for n in sorted(labels) if n.startswith("people/street/")
             and not split.is_held_out(n) and not split.is_tuning(n)
             and any(FITTED_BANDS[0] < relative_side(f, labels[n]["size"]) < FITTED_BANDS[1]
                     for f in labels[n]["faces"])]
    return [names[i * len(names) // count] for i in range(min(count, len(names)))]


def turned(luma, faces, unsure, negatives, degrees):
    """The photograph turned by `degrees` about its centre and enlarged just enough that it still
    fills its frame, as a camera held a little askew or a tilted head shows it. Each box stays on
    its face's centre, enlarged with the picture and a little smaller for the tilt, as the
    teachers box a tilted face; one that the enlargement pushes over the edge is cut as
    `boxes.cropped` cuts it."""
    h, w = luma.shape
    angle = math.radians(abs(degrees))
    scale = math.cos(angle) + max(w / h, h / w) * math.sin(angle)
    matrix = cv2.getRotationMatrix2D((w / 2, h / 2), degrees, scale)
    image = cv2.warpAffine(luma.astype(np.float32), matrix, (w, h), flags=cv2.INTER_LINEAR,
                           borderMode=cv2.BORDER_REFLECT)
    side_scale = scale * (1 - TURNED_BOX_SHRINK * abs(degrees))

    def move(bs, side_scale=side_scale):
        result = []
        for b in bs:
            cx, cy = matrix @ np.array([(b[0] + b[2]) / 2, (b[1] + b[3]) / 2, 1.0])
            hw, hh = (b[2] - b[0]) / 2 * side_scale, (b[3] - b[1]) / 2 * side_scale
            result.append((cx - hw, cy - hh, cx + hw, cy + hh))
        return result
    faces, unsure = boxes.cropped(move(faces), move(unsure), 0, 0, 1, (w, h))
    return image, faces, unsure, move(negatives, scale)


def viewpoint(w, h, yaw, pitch):
    """The homography that shows a photograph of w x h pixels as a camera turned by `yaw` about
    the vertical axis and `pitch` about the horizontal one (degrees) would see its plane, and the
    size of the frame that it then fills: the largest upright rectangle inside the turned
    photograph, scaled to the photograph's own area."""
    focal = FOCAL_LENGTH * math.hypot(w, h)
    intrinsic = np.array([[focal, 0, w / 2], [0, focal, h / 2], [0, 0, 1.0]])
    a, b = math.radians(yaw), math.radians(pitch)
    about_y = np.array([[math.cos(a), 0, math.sin(a)], [0, 1, 0], [-math.sin(a), 0, math.cos(a)]])
    about_x = np.array([[1, 0, 0], [0, math.cos(b), -math.sin(b)], [0, math.sin(b), math.cos(b)]])
    turn = intrinsic @ about_x @ about_y @ np.linalg.inv(intrinsic)
    corners = turn @ np.array([[0, w, w, 0], [0, 0, h, h], [1, 1, 1, 1]], np.float64)
    x, y = corners[:2] / corners[2]  # top left, top right, bottom right, bottom left
    x0, x1 = math.ceil(max(x[0], x[3])), math.floor(min(x[1], x[2]))
    y0, y1 = math.ceil(max(y[0], y[1])), math.floor(min(y[2], y[3]))
    # Shrunk back to the photograph's own area, so that its faces keep their sizes on the whole.
    k = math.sqrt(w * h / max((x1 - x0) * (y1 - y0), 1))
    moved = np.array([[k, 0, -x0 * k], [0, k, -y0 * k], [0, 0, 1.0]]) @ turn
    return moved, (max(int((x1 - x0) * k), 1), max(int((y1 - y0) * k), 1))


def foreshortened(luma, faces, unsure, negatives, yaw, pitch):
    """The photograph as a turned viewpoint sees it (`viewpoint`): a face in it is foreshortened,
    narrower on one side and shorter or longer, as a face turned a little from the camera or
    looking down or up shows. Each box moves with its face's centre and keeps its shape, its side
    scaled by the square root of how the warp changes areas there; one pushed over the edge is
    cut as `boxes.cropped` cuts it."""
    h, w = luma.shape
    matrix, size = viewpoint(w, h, yaw, pitch)
    image = cv2.warpPerspective(luma.astype(np.float32), matrix, size, flags=cv2.INTER_LINEAR,
                                borderMode=cv2.BORDER_REPLICATE)

    def move(bs):
        result = []
        for b in bs:
            cx, cy = (b[0] + b[2]) / 2, (b[1] + b[3]) / 2
            hw, hh = (b[2] - b[0]) / 2, (b[3] - b[1]) / 2
            quad = matrix @ np.array([[cx - hw, cx + hw, cx + hw, cx - hw],
                                      [cy - hh, cy - hh, cy + hh, cy + hh], [1, 1, 1, 1.0]])
            x, y = quad[:2] / quad[2]
            area = 0.5 * abs(np.dot(x, np.roll(y, -1)) - np.dot(y, np.roll(x, -1)))
            scale = math.sqrt(area / max(4 * hw * hh, 1e-6))
            centre = matrix @ np.array([cx, cy, 1.0])
            nx, ny = centre[:2] / centre[2]
            result.append((nx - hw * scale, ny - hh * scale, nx + hw * scale, ny + hh * scale))
        return result
    faces, unsure = boxes.cropped(move(faces), move(unsure), 0, 0, 1, size)
    return image, faces, unsure, move(negatives)


def presented(luma, faces, unsure, negatives, length, rng, exposed=False, crops=0.0, tilt=0.0,
              backlit_share=0.0, turn=0.0, face_weight=1.0, face_target=1.0,
              negative_weight=data.HARD_NEGATIVE_WEIGHT, brim=0.0, crop_negative_weight=None,
              bright_negatives=0.0, side_light=0.0):
    """One sample as the detector sees the photograph at one network length, on a square canvas:
    the image and the targets of `data.targets`. With JITTERED, the photograph is first cut by up
    to MOST_CUT of its side at each edge; if `exposed`, EXPOSED of the samples are made as a
    capture's reference frame looks (`photos.as_frame`: -2 to +2 stops, noise, slight blur), and
    `crops` of them are the centre half that a rear capture searches, as its coarse thumbnail. As
    in training, half of them are turned left for right, and the background at the centres of the
    photograph's hard negatives weighs `negative_weight`, or in the capture's crop
    `crop_negative_weight` where it is given. With `tilt`, TILTED of them are turned in
    the image's plane by up to that many degrees either way; with `turn`, TURNED of them are seen
    from a viewpoint turned by up to that many degrees about the vertical axis and PITCH_SHARE of
    it about the horizontal one (`foreshortened`); `backlit_share` of them have faces backlit
    (`backlit.py`) before their exposure, and `brim` of them the upper part of one or more faces in
    a hat's shade (`backlit.brimmed`), also before it, and `side_light` of them one side of one or
    more faces in shadow (`backlit.side_lit`), after the brim. `bright_negatives` of the samples of
    a photograph with hard negatives are made as a reference frame 1 to 2 stops over
    (`data.BRIGHT_STOPS`) in place of the usual exposure. The sub-cells that say "face" weigh
    `face_weight`, the weight of the photograph's faces, which holds through every step, and their
    score's target is `face_target` (below 1 for a face that the network is to find less surely).
    Last come the faces' groups of sub-cells (`data.face_groups`) and that weight, which the groups'
    losses take."""
    h, w = luma.shape
    if rng.random() < data.MIRRORED:
        luma = np.ascontiguousarray(luma[:, ::-1])
        faces, unsure, negatives = (boxes.mirrored(b, w) for b in (faces, unsure, negatives))
    if tilt and rng.random() < TILTED:
        luma, faces, unsure, negatives = turned(luma, faces, unsure, negatives,
                                                rng.uniform(-tilt, tilt))
    if turn and rng.random() < TURNED:
        luma, faces, unsure, negatives = foreshortened(
            luma, faces, unsure, negatives, rng.uniform(-turn, turn),
            rng.uniform(-turn, turn) * PITCH_SHARE)
        h, w = luma.shape  # the turned view keeps the photograph's area, not its sides
    x0 = y0 = 0
    x1, y1 = w, h
    if rng.random() < JITTERED:
        x0, x1 = rng.integers(0, int(MOST_CUT * w) + 1), w - rng.integers(0, int(MOST_CUT * w) + 1)
        y0, y1 = rng.integers(0, int(MOST_CUT * h) + 1), h - rng.integers(0, int(MOST_CUT * h) + 1)
    faces, unsure = boxes.cropped(faces, unsure, x0, y0, 1, (x1 - x0, y1 - y0))
    negatives = boxes.shifted(negatives, -x0, -y0)
    frame = luma[y0:y1, x0:x1]
    frame = data.lit(frame, faces, rng, backlit_share)
    if brim and len(faces) and rng.random() < brim:
        frame = backlit.brimmed(frame, faces, rng)
    if side_light and len(faces) and rng.random() < side_light:
        frame = backlit.side_lit(frame, faces, rng)
    if bright_negatives and len(negatives) and rng.random() < bright_negatives:
        frame = photos.as_frame(frame.astype(np.float32), rng, rng.uniform(*data.BRIGHT_STOPS))
    elif exposed and rng.random() < EXPOSED:
        frame = photos.as_frame(frame.astype(np.float32), rng)
    canvas = (length + engine.CELL - 1) // engine.CELL * engine.CELL
    if rng.random() < crops:
        frame, faces, unsure, _, negatives, thumbnail = data.capture_crop(
            frame, faces, unsure, [], negatives, rng)
        image, faces, unsure, _, negatives = data.network_canvas(
            frame, faces, unsure, [], negatives, length, canvas, rng, thumbnail)
        if crop_negative_weight is not None:
            negative_weight = crop_negative_weight
    else:
        image, (nw, nh) = data.detector_view(frame, length, canvas)
        fx, fy = nw / frame.shape[1], nh / frame.shape[0]
        move = lambda bs: [(b[0] * fx, b[1] * fy, b[2] * fx, b[3] * fy) for b in bs]
        faces, unsure, negatives = move(faces), move(unsure), move(negatives)
    score, weight, box, box_weight, norm = data.targets(faces, unsure, canvas, negatives,
                                                        negative_weight)
    weight[score > 0] *= face_weight
    score *= face_target
    return (image[None], score[None], weight[None], box, box_weight[None], norm[None],
            data.face_groups(score)[None], np.float32(face_weight))


def batches(photographs, length, rng, exposed=False, crops=0.0, tilt=0.0, backlit_share=0.0,
            turn=0.0, negative_weight=data.HARD_NEGATIVE_WEIGHT, brim=0.0,
            crop_negative_weight=None, bright_negatives=0.0, side_light=0.0):
    """Endless batches of one length, the photographs in a fresh order each pass."""
    order = []
    while True:
        samples = []
        for _ in range(BATCH[length]):
            if not order:
                order = list(rng.permutation(len(photographs)))
            luma, faces, unsure, negatives, face_weight, face_target = photographs[order.pop()]
            samples.append(presented(luma, faces, unsure, negatives, length, rng, exposed, crops,
                                     tilt, backlit_share, turn, face_weight, face_target,
                                     negative_weight, brim, crop_negative_weight,
                                     bright_negatives, side_light))
        yield [torch.from_numpy(np.stack(part)) for part in zip(*samples)]


def repeated(names, photographs, repeats):
    """The extra showings that `--repeat` asks for: each "WHERE=N" shows the photographs of the
    folder WHERE, or the photograph WHERE itself, N times in all; a photograph's own count holds
    over its folder's."""
    times = {where: int(n) for where, n in (r.rsplit("=", 1) for r in repeats)}
    return [p for n, p in zip(names, photographs)
            for _ in range(times.get(n, times.get(str(pathlib.Path(n).parent), 1)) - 1)]


def sole_faces(labels):
    """The names of the photographs of SOLE_FACE_FOLDERS with no face but one that a single
    teacher saw, and `labels` with the largest such box of each made its face. Each of these
    photographs shows a person's head, so the face is there; the teachers disagree on faces turned
    away, bowed or under a brim, and the largest box of one teacher is the head, where the smaller
    ones are an ear, an eye or the hair."""
    promoted, names = dict(labels), []
    for name, label in labels.items():
        if (str(pathlib.Path(name).parent) in SOLE_FACE_FOLDERS and not label["faces"]
                and label["unsure"]):
            face = max(label["unsure"], key=lambda b: (b[2] - b[0]) * (b[3] - b[1]))
            promoted[name] = dict(label, faces=[face],
                                  unsure=[b for b in label["unsure"] if b is not face])
            names.append(name)
    return names, promoted


def measure(net, tool, files, labels, folder):
    """Recall by band and precision of the network through the library's detector on `files`."""
    model = pathlib.Path(folder) / "model.bin"
    model.write_bytes(engine.write_model(export.model_at(net, THRESHOLD, BOX_SCALE)))
    found = evaluate.detect(tool, [str(f) for f in files.values()], model)
    totals = np.zeros(4, int)
    bands = np.zeros((len(BANDS), 2), int)
    for name, path in files.items():
        label = labels[name]
        finds = found[str(path)]
        totals += evaluate.score(label, finds)
        for face in label["faces"]:
            relative = relative_side(face, label["size"])
            if relative > 1:
                hit = any(boxes.iou(f, face) >= evaluate.SAME_FACE for f in finds)
                bands[band_of(relative)] += (1, hit)
    faces, hits, right, wrong = (int(v) for v in totals)
    return {"faces": faces, "recall": hits / max(faces, 1),
            "precision": right / max(right + wrong, 1),
            "wrong": wrong, "bands": bands.tolist()}


def line(figures):
    bands = " ".join(f"{found / max(count, 1):.3f} ({count})" for count, found in figures["bands"])
    return (f"recall {figures['recall']:.3f} precision {figures['precision']:.3f} "
            f"({figures['wrong']} wrong) by band {bands}")


def network_from(saved):
    """A network in evaluation mode holding the network of the checkpoint `saved`: the fit's
    start, and each network that it measures."""
    net = engine.FaceNet()
    train.take_saved_network(net, saved)
    net.eval()
    return net


def load_network(path):
    return network_from(torch.load(path))


def learning_rate(peak, fraction, step, warm_up=0, constant=False):
    """The rate of the step `step`, `fraction` of the way through the schedule: `peak` falling on
    training's cosine, or with `constant` held at `peak` throughout, as a fit
    that goes on from another's end at that fit's last low rate does; with `warm_up`, rising from
    nothing over the first `warm_up` steps either way."""
    warm = min(1.0, (step + 1) / warm_up) if warm_up else 1.0
    if constant:
        return peak * warm
    return train.falling_rate(peak * warm, fraction)


def take_fit_state(saved, net, average, rate):
    """An optimiser over `net`, which holds the network of a fit's checkpoint `saved` (another
    fit's that this one goes on from, or its own where it resumes), with that fit's moments, and
    `average` (if kept) made that fit's running average, or `net` itself where the checkpoint kept
    none."""
    optimizer = train.optimiser(net, rate)
    optimizer.load_state_dict(saved["optimizer"])
    if average is not None:
        train.take_saved_network(average, saved.get("average", train.network_state(net)))
    return optimizer


def tuning(args):
    """The shipped network and the kept copies measured on the tuning tenth of each folder, as
    `evaluate.py --tuning` counts them, with the street faces by band too."""
    labels = json.loads((HERE / "labels.json").read_text())
    copies = sorted(args.work.glob("fitted-*.pt"), key=lambda p: int(p.stem.split("-")[1]))
    with tempfile.TemporaryDirectory() as folder:
        for path in [train.SHIPPED] + copies:
            net = load_network(path)
            print(path.name, flush=True)
            for name in evaluate.FOLDERS:
                files = {n: args.data / n for n in sorted(labels)
                         if n.startswith(name + "/") and split.is_tuning(n)}
                figures = measure(net, args.tool, files, labels, folder)
                print(f"  {name:<18} {len(files):>4} photographs, {figures['faces']:>4} faces: "
                      f"{line(figures)}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("data", type=pathlib.Path)
    parser.add_argument("--photos", type=int, default=200,
                        help="how many photographs to fit; more than there are takes them all")
    parser.add_argument("--everything", action="store_true",
                        help="fit every training photograph of every folder instead")
    parser.add_argument("--exposed", action="store_true",
                        help="make half of the samples as a bracket's reference frame looks")
    parser.add_argument("--crops", type=float, default=0.0,
                        help="the share of samples cut as the centre half that a rear capture "
                             "searches")
    parser.add_argument("--near-limit-score", type=float, default=train.NEAR_LIMIT_SCORE,
                        help="the face score's extra weight for a face at the size limit itself")
    parser.add_argument("--repeat", action="append", default=[], metavar="FOLDER=N",
                        help="show each training photograph of FOLDER N times as often, for a "
                             "folder with few photographs; a photograph's name in place of "
                             "FOLDER repeats that photograph alone, over its folder's count")
    parser.add_argument("--tilt", type=float, default=0.0, metavar="DEGREES",
                        help="turn some samples in the image's plane by up to this much")
    parser.add_argument("--turn", type=float, default=0.0, metavar="DEGREES",
                        help="show some samples from a viewpoint turned by up to this much about "
                             "the vertical axis, and a little less about the horizontal one")
    parser.add_argument("--backlit", type=float, default=0.0, metavar="SHARE",
                        help="the share of samples in which one or more faces, and the people "
                             "below them, are made 1 to 3 stops darker than the rest in linear "
                             "light, with a soft edge, the rest often up to a stop brighter, "
                             "before the exposure; the boxes stay")
    parser.add_argument("--brim", type=float, default=0.0, metavar="SHARE",
                        help="the share of samples in which a hat's brim shades one or more "
                             "faces from above the box down to 40 to 70 %% of its height, 1 to 3 "
                             "stops darker in linear light, with a soft edge, before the "
                             "exposure; the mouth and chin stay lit and the boxes stay")
    parser.add_argument("--side-light", type=float, default=0.0, metavar="SHARE",
                        help="the share of samples in which one or more faces are lit from one "
                             "side: the other side, from an edge at 35 to 65 %% of the box's "
                             "width outwards and from the hair to the neck, 1 to 3 stops darker "
                             "in linear light, with a soft edge, before the exposure; the boxes "
                             "stay")
    parser.add_argument("--start-from", type=pathlib.Path, default=train.SHIPPED)
    parser.add_argument("--average", type=float, default=0, metavar="DECAY",
                        help="also keep, with each copy, the running average of the network's "
                             "weights, each step weighing 1 - DECAY")
    parser.add_argument("--weakest-face", type=float, default=0.0, metavar="W",
                        help="add W times the cross-entropy of each face's best sub-cell to the "
                             "score's loss, so that the faces that the network scores lowest "
                             "pull hardest")
    parser.add_argument("--face-margin", type=float, default=0.0, metavar="W",
                        help="add W times the cross-entropy of each face's best sub-cell against "
                             "its frame's strongest background sub-cell to the score's loss")
    parser.add_argument("--sole-faces", type=int, default=0, metavar="N",
                        help="take the largest box that one teacher saw on a photograph of a "
                             "head without an agreed face as its face, and show such photographs "
                             "N times as often")
    parser.add_argument("--sole-weight", type=float, default=1.0, metavar="W",
                        help="with --sole-faces, weigh such a face's score, and its part of "
                             "--face-margin and --weakest-face, W times an agreed face's")
    parser.add_argument("--sole-target", type=float, default=1.0, metavar="T",
                        help="with --sole-faces, make T the score's target on such a face's "
                             "sub-cells in place of 1")
    parser.add_argument("--mirror", type=float, default=0.0, metavar="W",
                        help="also show the network each sample turned left for right in the "
                             "same step, and add W times how far the two score maps, turned "
                             "back, disagree near faces and likely finds to the score's loss")
    parser.add_argument("--mirror-box", type=float, default=0.0, metavar="W",
                        help="also show the network each sample turned left for right in the "
                             "same step, and add W times how far the two box maps, turned back, "
                             "disagree near faces and likely finds to the box's loss")
    parser.add_argument("--shift", type=float, default=0.0, metavar="W",
                        help="also show the network each sample cut by 1 to 15 pixels at its "
                             "left and top edges, half of them turned left for right, in the same "
                             "step, and add W times how far each face's lower score of the two "
                             "views falls short of its higher to the score's loss")
    parser.add_argument("--shift-background", type=float, default=0.0, metavar="W",
                        help="on the same two views, add W times how far each frame's strongest "
                             "background score of the two stands above the other's")
    parser.add_argument("--warm-up", type=int, default=0, metavar="N",
                        help="raise the learning rate from nothing over the first N steps")
    parser.add_argument("--constant-rate", action="store_true",
                        help="hold the learning rate at --learning-rate throughout, in place of "
                             f"its fall on a cosine to {train.FINAL_RATE:g} of it")
    parser.add_argument("--with-state", action="store_true",
                        help="take the optimiser's moments and the running average from the "
                             "--start-from checkpoint too")
    parser.add_argument("--negative-weight", type=float, default=data.HARD_NEGATIVE_WEIGHT,
                        metavar="W", help="the background's weight at a hard negative's centre")
    parser.add_argument("--crop-negative-weight", type=float, metavar="W",
                        help="that weight in the samples cut as the capture's crop, where the "
                             "coarse thumbnail makes clothing and parts of faces look like faces; "
                             "--negative-weight's by default")
    parser.add_argument("--bright-negatives", type=float, default=0.0, metavar="SHARE",
                        help="the share of the samples of a photograph with hard negatives made "
                             "as a reference frame 1 to 2 stops over, in place of the usual "
                             "exposure")
    parser.add_argument("--negatives", type=pathlib.Path, default=data.HARD_NEGATIVES,
                        help="the hard negatives, as hard_negatives.py writes them")
    parser.add_argument("--minutes", type=float, default=45)
    parser.add_argument("--until", type=clock.time_of_day,
                        help="the time of day (HH:MM) by which the steps end")
    parser.add_argument("--resume", action="store_true",
                        help="go on from the checkpoint in the work folder")
    parser.add_argument("--every", type=float, default=7, help="minutes between measurements")
    parser.add_argument("--threads", type=int, default=THREADS)
    parser.add_argument("--learning-rate", type=float, default=1e-3)
    parser.add_argument("--tool", type=pathlib.Path,
                        default=evaluate.ROOT / "build" / "release" / "bin" / "qohdr_faces")
    parser.add_argument("--work", type=pathlib.Path, default=WORK,
                        help="where the copies of the network and the figures go")
    parser.add_argument("--tuning", action="store_true",
                        help="measure the kept copies on the tuning tenth instead")
    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    if args.tuning:
        tuning(args)
        return
    torch.manual_seed(0)
    rng = np.random.default_rng(0)
    args.work.mkdir(parents=True, exist_ok=True)
    labels = data.training_labels(json.loads((HERE / "labels.json").read_text()))
    sole = set()
    if args.sole_faces:
        named, labels = sole_faces(labels)
        sole = {n for n in named if not split.is_held_out(n) and not split.is_tuning(n)}
    if args.everything:
        names = sorted(n for n in labels if not split.is_held_out(n) and not split.is_tuning(n))
    else:
        names = fitted_set(labels, args.photos)
    negatives = json.loads(args.negatives.read_text())
    photographs = [(photos.read_luma(args.data / n), labels[n]["faces"], labels[n]["unsure"],
                    negatives.get(n, []), *((args.sole_weight, args.sole_target) if n in sole
                                            else (1.0, 1.0))) for n in names]
    photographs += repeated(names, photographs, args.repeat)
    photographs += [p for n, p in zip(names, photographs) if n in sole
                    for _ in range(args.sole_faces - 1)]
    groups = {}
    for n in names:
        groups.setdefault(str(pathlib.Path(n).parent), {})[n] = args.data / n
    print(f"{len(names)} photographs: " +
          ", ".join(f"{len(files)} of {folder}" for folder, files in groups.items()), flush=True)
    if sole:
        print(f"{len(sole & set(names))} of them with a face that one teacher saw alone, shown "
              f"{args.sole_faces} times at a weight of {args.sole_weight} and a target of "
              f"{args.sole_target}", flush=True)

    start = torch.load(args.start_from)
    net = network_from(start)
    average = copy.deepcopy(net) if args.average else None
    sample = None

    def streams_from(rng):
        return {length: batches(photographs, length, rng, args.exposed, args.crops, args.tilt,
                                args.backlit, args.turn, args.negative_weight, args.brim,
                                args.crop_negative_weight, args.bright_negatives,
                                args.side_light)
                for length in BATCH}

    streams = streams_from(rng)
    history = []
    step, last_measure = 0, -math.inf
    schedule = clock.StepClock(args.minutes * 60, 0.0, args.until)
    checkpoint = args.work / "checkpoint.pt"
    if args.resume and checkpoint.exists():
        saved = torch.load(checkpoint)
        train.take_saved_network(net, saved)
        optimizer = take_fit_state(saved, net, average, args.learning_rate)
        step, last_measure, history = saved["step"], saved["last_measure"], saved["history"]
        schedule.spent = saved["elapsed"]
        streams = streams_from(np.random.default_rng(step))
        sample = [next(streams[256]) for _ in range(3)] + [next(streams[96])]
        print(f"resumed at step {step}, {schedule.spent / 60:.1f} min", flush=True)
    elif args.with_state:
        optimizer = take_fit_state(start, net, average, args.learning_rate)
        print(f"with the optimiser and average of {args.start_from}", flush=True)
    else:
        optimizer = train.optimiser(net, args.learning_rate)
    saved_at = time.time()
    with tempfile.TemporaryDirectory() as folder:
        while True:
            spent = schedule.spent
            ended = spent >= args.minutes * 60
            # At the end once: a fit resumed from its last checkpoint has measured its last step.
            if spent - last_measure >= args.every * 60 or (ended and last_measure < spent):
                net.eval()
                figures = {name: measure(net, args.tool, files, labels, folder)
                           for name, files in groups.items()}
                history.append({"step": step, "minutes": spent / 60, "figures": figures})
                for name, f in figures.items():
                    print(f"step {step} {spent / 60:.1f} min, {name}: {line(f)}", flush=True)
                train.save_network(net, args.work / f"fitted-{step}.pt", elapsed=spent,
                                   step=step)
                if average is not None and sample is not None:
                    train.keep_average(average, sample, args.work / f"average-{step}.pt", spent,
                                       step, args.average)
                (args.work / "history.json").write_text(json.dumps(history, indent=1) + "\n")
                last_measure = spent
            # Also at the end, so that another fit can go on with `--with-state` from its last step.
            if time.time() - saved_at >= train.CHECKPOINT_SECONDS or ended:
                more = {}
                if average is not None:
                    more["average"] = train.network_state(average)
                train.save_network(net, args.work / "checkpoint.partial",
                                   optimizer=optimizer.state_dict(), elapsed=spent, step=step,
                                   last_measure=last_measure, history=history, **more)
                os.replace(args.work / "checkpoint.partial", checkpoint)
                saved_at = time.time()
            if ended:
                break
            if step % EPOCH == 0:
                # The output units, from the set's own inputs, as training calibrates them.
                sample = [next(streams[256]) for _ in range(3)] + [next(streams[96])]
                train.recalibrate(net, sample)
            net.train()
            began = time.time()
            for group in optimizer.param_groups:
                group["lr"] = learning_rate(args.learning_rate, schedule.fraction, step,
                                            args.warm_up, args.constant_rate)
            length = 96 if step % LARGE_EVERY == LARGE_EVERY - 1 else 256
            loss, score_loss, box_loss = train.loss_of(net, next(streams[length]), length,
                                                       args.near_limit_score, args.weakest_face,
                                                       args.face_margin, args.mirror,
                                                       shift=args.shift,
                                                       shift_background=args.shift_background,
                                                       mirror_box=args.mirror_box)
            optimizer.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(net.parameters(), 5.0)
            optimizer.step()
            if average is not None:
                train.follow(average, net, args.average)
            step += 1
            schedule.count(time.time() - began)
            spent = schedule.spent
            if step % 50 == 0:
                print(f"step {step} {spent / 60:.1f} min: loss {loss.item():.4f} score "
                      f"{score_loss:.4f} box {box_loss:.4f}", flush=True)


if __name__ == "__main__":
    main()
