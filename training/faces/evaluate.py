"""Measures the library's face detector on the held-out photographs, through `qohdr_faces`: the
path of a capture, not PyTorch.

A face counts when both teachers found it and its mean side exceeds a fifteenth of the
photograph's longer side. A find is right when it covers such a face (intersection over union at
least 0.5), wrong when it covers nothing that a teacher saw, and left out of the count when it
covers a smaller face or one that only one teacher saw (those the detector may find or not). Each
folder is measured as it is, and at 2 stops darker and brighter.

With --capture it measures instead what a rear camera's capture hands the detector: the centre
half of the reference frame, shrunk four times by the nearest pixels, in which faces are twice as
large against the picture and drawn with a sixteenth of the pixels. A face that the crop cuts
counts, boxed as far as it shows, where it shows most of itself, as training boxes it; otherwise it
does not count either way.

Usage: evaluate.py DATA_FOLDER [--tool build/release/bin/qohdr_faces] [--model FILE] [--json OUT]
                   [--tuning [--exposures]] [--capture]
"""

import argparse
import json
import pathlib
import subprocess
import sys
import tempfile

import cv2
import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from common import boxes, photos, split  # noqa: E402
from common.boxes import iou  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
SAME_FACE = 0.5
NEAR_FACE = 0.3     # enough to excuse a find on a face that does not count
MIN_FACE_DIVISOR = 15
FOLDERS = ["people/street", "people/heads", "people/portraits", "scenes/kodak"]
STOPS = [0, -2, 2]


def detect(tool, files, model=None):
    """{file: [(x1, y1, x2, y2), ...]} with x2 and y2 exclusive, as the labels have them."""
    found = {}
    command = [str(tool)] + (["--model", str(model)] if model else [])
    for i in range(0, len(files), 200):
        output = subprocess.run(command + [str(f) for f in files[i:i + 200]], check=True,
                                capture_output=True, text=True).stdout
        for line in output.splitlines():
            name, *boxes = line.split(" ")
            found[name] = [tuple(int(v) + (k >= 2) for k, v in enumerate(b.split(",")))
                           for b in boxes]
    return found


def score(label, finds):
    """(faces that count, of them found, right finds, wrong finds) for one photograph.

    A find is matched against each label as far as it lies in the photograph: the detector can box
    no more of a face than the frame shows, so a face larger than the frame, or cut by a capture's
    crop, is found as its part in the frame."""
    longer = max(label["size"])
    counted = [f for f in label["faces"]
               if ((f[2] - f[0]) + (f[3] - f[1])) / 2 > longer / MIN_FACE_DIVISOR]
    others = [f for f in label["faces"] if f not in counted] + label["unsure"]
    in_frame = lambda b: (max(b[0], 0), max(b[1], 0), min(b[2], label["size"][0]),
                          min(b[3], label["size"][1]))
    counted, others = [in_frame(b) for b in counted], [in_frame(b) for b in others]
    matched = set()
    right = wrong = 0
    for find in finds:
        overlaps = [iou(find, c) for c in counted]
        best = int(np.argmax(overlaps)) if counted else None
        if best is not None and overlaps[best] >= SAME_FACE and best not in matched:
            matched.add(best)
            right += 1
        elif (best is None or overlaps[best] < SAME_FACE) and \
                any(iou(find, o) >= NEAR_FACE for o in others):
            pass  # a face that does not count
        else:
            wrong += 1  # nothing there, a second find of a face, or a box far off its face
    return len(counted), len(matched), right, wrong


def exposed(path, stops, folder, capture=False):
    """The photograph `stops` brighter, in colour, as a lossless file; with `capture`, its crop as
    a rear capture makes it."""
    if stops == 0 and not capture:
        return path
    image = cv2.imread(str(path), cv2.IMREAD_COLOR)
    out = np.clip(np.rint(photos.expose(image, stops)), 0, 255).astype(np.uint8)
    if capture:
        out = capture_crop(out)
    target = pathlib.Path(folder) / f"{stops:+d}" / path.parent.name / (path.stem + ".png")
    target.parent.mkdir(parents=True, exist_ok=True)
    cv2.imwrite(str(target), out)
    return target


def capture_crop(image):
    """The centre half of the frame at an eighth of the frame's size, by the nearest pixels."""
    h, w = image.shape[:2]
    centre = image[h // 4:h // 4 + h // 2, w // 4:w // 4 + w // 2]
    return cv2.resize(centre, (w // 8, h // 8), interpolation=cv2.INTER_NEAREST)


def capture_label(label):
    """The label of the photograph's capture crop, in its pixels, as `boxes.cropped` counts the
    faces that the crop cuts."""
    w, h = label["size"]
    size = [w // 8, h // 8]
    faces, unsure = boxes.cropped(label["faces"], label["unsure"], w // 4, h // 4, 4, size)
    return {"size": size, "faces": faces, "unsure": unsure}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("data", type=pathlib.Path)
    parser.add_argument("--tool", type=pathlib.Path,
                        default=ROOT / "build" / "release" / "bin" / "qohdr_faces")
    parser.add_argument("--model", type=pathlib.Path,
                        help="a model file in place of the one that the tool embeds")
    parser.add_argument("--json", type=pathlib.Path)
    parser.add_argument("--tuning", action="store_true",
                        help="measure a tenth of the training photographs instead, as they are: "
                             "for choosing the model's threshold without looking at the held-out")
    parser.add_argument("--exposures", action="store_true",
                        help="with --tuning, measure at 2 stops darker and brighter too")
    parser.add_argument("--capture", action="store_true",
                        help="measure on the crop that a rear capture searches")
    args = parser.parse_args()
    chosen = split.is_tuning if args.tuning else split.is_held_out
    labels = json.loads((HERE / "labels.json").read_text())
    results = {}
    with tempfile.TemporaryDirectory() as folder:
        for stops in [0] if args.tuning and not args.exposures else STOPS:
            for name in FOLDERS:
                held = [n for n in sorted(labels) if n.startswith(name + "/") and chosen(n)]
                files = {n: exposed(args.data / n, stops, folder, args.capture) for n in held}
                found = detect(args.tool, list(files.values()), args.model)
                totals = np.zeros(4, int)
                for n in held:
                    label = capture_label(labels[n]) if args.capture else labels[n]
                    totals += score(label, found[str(files[n])])
                faces, hits, right, wrong = (int(v) for v in totals)
                results[f"{name} {stops:+d}"] = {
                    "photographs": len(held), "faces": faces, "found": hits,
                    "wrong": wrong, "recall": hits / faces if faces else None,
                    "precision": right / (right + wrong) if right + wrong else None}
    print(f"{'folder':<20} {'stops':>5} {'photos':>6} {'faces':>5} {'recall':>7} "
          f"{'precision':>9} {'wrong finds':>11}")
    for key, r in results.items():
        name, stops = key.rsplit(" ", 1)
        recall = f"{r['recall']:.3f}" if r["recall"] is not None else "-"
        precision = f"{r['precision']:.3f}" if r["precision"] is not None else "-"
        print(f"{name:<20} {stops:>5} {r['photographs']:>6} {r['faces']:>5} {recall:>7} "
              f"{precision:>9} {r['wrong']:>11}")
    if args.json:
        args.json.write_text(json.dumps(results, indent=1) + "\n")


if __name__ == "__main__":
    main()
