"""Boxes the faces of the people photographs with the two teacher detectors.

Each photograph is searched in square windows: the whole of it and windows of half its longer
side, overlapping by half. The street photographs and scenes have small faces: there the front
teacher, whose input is half as wide, searches windows of a third of the longer side instead, and
the back teacher skips the whole street photograph.
The teachers look for faces that fill a good part of their small input. Each teacher's finds are merged over the windows; a face is kept where the two
teachers agree (intersection over union at least 0.5), and its box is the mean of theirs. A face
that only one teacher saw, or saw weakly, is kept apart as "unsure": training neither rewards nor
punishes the detector there, and the evaluation counts no false find on it.

Writes training/faces/labels.json:
  {"people/street/0001.jpg": {"size": [w, h], "faces": [[x1, y1, x2, y2], ...],
                               "unsure": [[x1, y1, x2, y2], ...]}, ...}
with corners in the photograph's pixels, x2 and y2 exclusive.

Photographs already in the file are kept, so an interrupted run goes on where it stopped.

Usage: label.py DATA_FOLDER [--jobs 4]
"""

import argparse
import json
import multiprocessing
import os
import pathlib
import subprocess
import sys
import tempfile
import zlib

import cv2
import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from common import split  # noqa: E402
from common.boxes import iou  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
TEACHERS = HERE.parent / "teachers"
LABELS = HERE / "labels.json"

FOLDERS = ["people/street", "people/heads", "people/portraits", "scenes/kodak"]
TEACHER_INPUT = {"back": 256, "front": 128}
SURE_SCORE = 0.6     # a teacher's find that counts
UNSURE_SCORE = 0.5   # weaker finds are only kept out of training
SAME_FACE_IOU = 0.5  # the two teachers saw the same face
MERGE_IOU = 0.3      # one teacher's finds in overlapping windows
SMALLEST_WINDOW = 64
# The smaller windows, as divisors of the longer side, by folder and teacher: the faces of the
# street photographs and scenes are small, and the front teacher's input is half as wide.
WINDOW_DIVISORS = {"back": {"people/street": (2,)},
                   "front": {"people/street": (3,), "scenes/kodak": (3,)}}
DEFAULT_DIVISORS = (1, 2)


def window_divisors(name, teacher):
    return WINDOW_DIVISORS[teacher].get(str(pathlib.Path(name).parent), DEFAULT_DIVISORS)
CHUNK = 16           # photographs per run of a teacher


def anchors():
    centres = []
    for grid, per_cell in ((16, 2), (8, 6)):
        for y in range(grid):
            for x in range(grid):
                centres += [((x + 0.5) / grid, (y + 0.5) / grid)] * per_cell
    return np.array(centres, dtype=np.float64)


ANCHORS = anchors()


def windows(width, height, divisors):
    """Square windows (x, y, side) of the longer side divided by each divisor; those of divisor 1
    hold the whole photograph, padded to a square, and the others overlap by half."""
    longer = max(width, height)
    result = [(0, 0, longer)] if 1 in divisors else []
    for side in (longer // d for d in divisors if d > 1):
        if side < SMALLEST_WINDOW:
            continue
        stride = side // 2
        xs = list(range(0, max(width - side, 0) + 1, stride))
        ys = list(range(0, max(height - side, 0) + 1, stride))
        if xs[-1] + side < width:
            xs.append(width - side)
        if ys[-1] + side < height:
            ys.append(height - side)
        result += [(x, y, side) for y in ys for x in xs]
    return result


def cut(image, window, size):
    x, y, side = window
    square = np.zeros((side, side, 3), np.uint8)
    part = image[y:y + side, x:x + side]
    square[: part.shape[0], : part.shape[1]] = part
    method = cv2.INTER_AREA if side > size else cv2.INTER_LINEAR
    return cv2.resize(square, (size, size), interpolation=method)


def decode(raw, window, size, width, height):
    """The finds of one window as (x1, y1, x2, y2, score) in the photograph's pixels."""
    scores = 1 / (1 + np.exp(-np.clip(raw[:, 0], -50, 50)))
    keep = np.nonzero(scores >= UNSURE_SCORE)[0]
    x0, y0, side = window
    finds = []
    for i in keep:
        cx = ANCHORS[i, 0] + raw[i, 1] / size
        cy = ANCHORS[i, 1] + raw[i, 2] / size
        w, h = raw[i, 3] / size, raw[i, 4] / size
        box = [x0 + (cx - w / 2) * side, y0 + (cy - h / 2) * side,
               x0 + (cx + w / 2) * side, y0 + (cy + h / 2) * side]
        # A face cut by an inner edge of the window is left to a window that holds it whole.
        margin = 0.01 * side
        if (box[0] < x0 + margin and x0 > 0) or (box[1] < y0 + margin and y0 > 0) or \
           (box[2] > x0 + side - margin and x0 + side < width) or \
           (box[3] > y0 + side - margin and y0 + side < height):
            continue
        finds.append(box + [float(scores[i])])
    return finds


def merge(finds):
    """Clusters overlapping finds; each cluster becomes its score-weighted mean box."""
    finds = sorted(finds, key=lambda f: -f[4])
    faces = []
    used = [False] * len(finds)
    for i, f in enumerate(finds):
        if used[i]:
            continue
        cluster = [f]
        for j in range(i + 1, len(finds)):
            if not used[j] and iou(f, finds[j]) >= MERGE_IOU:
                used[j] = True
                cluster.append(finds[j])
        weights = np.array([c[4] for c in cluster])
        box = (np.array([c[:4] for c in cluster]) * weights[:, None]).sum(0) / weights.sum()
        faces.append(list(box) + [f[4]])
    return faces


def run_teacher(name, crops, folder):
    source = os.path.join(folder, name + ".u8")
    target = os.path.join(folder, name + ".f32")
    np.ascontiguousarray(np.stack(crops)).tofile(source)
    subprocess.run(["node", str(TEACHERS / "blazeface.js"), name, source, target], check=True,
                   cwd=TEACHERS)
    return np.fromfile(target, dtype=np.float32).reshape(len(crops), 896, 17)


def label_chunk(args):
    data, names = args
    images = [cv2.imread(str(data / n), cv2.IMREAD_COLOR)[:, :, ::-1] for n in names]
    finds = {name: [[] for _ in images] for name in TEACHER_INPUT}
    with tempfile.TemporaryDirectory() as folder:
        for name, size in TEACHER_INPUT.items():
            plan = [(k, w) for k, image in enumerate(images)
                    for w in windows(image.shape[1], image.shape[0],
                                     window_divisors(names[k], name))]
            raw = run_teacher(name, [cut(images[k], w, size) for k, w in plan], folder)
            for (k, w), r in zip(plan, raw):
                finds[name][k] += decode(r, w, size, images[k].shape[1], images[k].shape[0])
    result = {}
    for k, n in enumerate(names):
        back = merge(finds["back"][k])
        front = merge(finds["front"][k])
        faces, unsure, matched = [], [], set()
        for b in back:
            if b[4] < SURE_SCORE:
                unsure.append(b[:4])
                continue
            best, best_iou = None, SAME_FACE_IOU
            for j, f in enumerate(front):
                if j not in matched and f[4] >= SURE_SCORE and iou(b, f) >= best_iou:
                    best, best_iou = j, iou(b, f)
            if best is None:
                unsure.append(b[:4])
            else:
                matched.add(best)
                faces.append([(b[i] + front[best][i]) / 2 for i in range(4)])
        unsure += [f[:4] for j, f in enumerate(front) if j not in matched]
        rounded = lambda boxes: [[round(v, 1) for v in box] for box in boxes]
        result[n] = {"size": [images[k].shape[1], images[k].shape[0]], "faces": rounded(faces),
                     "unsure": rounded(unsure)}
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("data", type=pathlib.Path)
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    names = [str(p.relative_to(args.data)) for folder in FOLDERS
             for p in sorted((args.data / folder).iterdir()) if p.suffix in (".jpg", ".png")]
    labels = json.loads(LABELS.read_text()) if LABELS.exists() else {}
    # The held-out photographs first, so that the evaluation can start early; the rest in an
    # order that mixes the folders, so that a partial run already serves training.
    unlabelled = sorted((n for n in names if n not in labels),
                        key=lambda n: (not split.is_held_out(n), zlib.crc32(n.encode()) // 10))
    chunks = [(args.data, unlabelled[i:i + CHUNK]) for i in range(0, len(unlabelled), CHUNK)]
    with multiprocessing.Pool(args.jobs) as pool:
        for done, result in enumerate(pool.imap_unordered(label_chunk, chunks), 1):
            labels.update(result)
            if done % 8 == 0 or done == len(chunks):
                write(labels)
            print(f"\r{done}/{len(chunks)} chunks", end="", file=sys.stderr, flush=True)
    print(file=sys.stderr)
    write(labels)
    faces = sum(len(v["faces"]) for v in labels.values())
    print(f"{len(labels)} photographs, {faces} faces that both teachers found, in {LABELS}")


def write(labels):
    """Writes the labels in name order, one photograph a line, replacing the file at once."""
    lines = [json.dumps(name) + ":" + json.dumps(labels[name], separators=(",", ":"))
             for name in sorted(labels)]
    partial = LABELS.with_suffix(".partial")
    partial.write_text("{\n" + ",\n".join(lines) + "\n}\n")
    partial.replace(LABELS)


if __name__ == "__main__":
    main()
