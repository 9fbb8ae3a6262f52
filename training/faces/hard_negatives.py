"""Finds what a model takes for faces in the training photographs where no teacher saw one: the
hard negatives, which training then frames often, as background.

A model's wrong finds on the street photographs are mostly things of a face's size and contrast
that the drawn decoys do not imitate well: prints on clothes, bags, shoes, hands, wheels and the
blurred background behind a person. They are found through the library's detector (`qohdr_faces`,
with the model that it embeds or the one given, best one exported at a threshold below its own so
that near misses count too) and written to `hard_negatives.json` as {photograph: [box, ...]}. A
find near any labelled or unsure face is no negative: it may be a face that one teacher missed;
but one wholly inside a face far larger than itself is a part of that face, and a negative.
With --add, the finds join those already in the file (another network's), each box once. With
--stops, the model searches the photographs that many stops brighter (or darker), where a washed-out
background makes things of other shapes look like faces. With --capture, it searches the crop
that a rear capture hands the detector (`evaluate.capture_crop`), a coarse thumbnail of the centre
half, and keeps its finds in the photograph's own pixels. With --mirrored, it searches each
photograph turned left for right (before the crop, as `tuning_figure.view_image` turns it): the
network is not the same both ways round, and what it takes for a face one way it may not the other.

Usage: hard_negatives.py DATA_FOLDER --tool QOHDR_FACES [--model MODEL] [--out FILE] [--add]
                         [--stops N] [--capture] [--mirrored]
"""

import argparse
import json
import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from common import split  # noqa: E402
from common import boxes as box_tools  # noqa: E402
from common.boxes import iou  # noqa: E402

import cv2  # noqa: E402

import data  # noqa: E402
import evaluate  # noqa: E402
import tuning_figure  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
NEAR_A_FACE = 0.1  # a find that overlaps a face or an unsure box by this much is left alone
SAME_FIND = 0.5    # two finds that overlap this much are one
FOLDERS = ["people/street", "people/heads", "people/portraits"]


def negatives(label, finds):
    """The finds that are no face: away from every face and unsure box, or a part of one far
    larger than the find (`data.part_of_a_face`), which no face that a teacher missed can be."""
    faces = label["faces"] + label["unsure"]
    return [list(f) for f in finds
            if all(iou(f, b) < NEAR_A_FACE for b in faces) or data.part_of_a_face(f, faces)]


def from_capture(label, finds):
    """Finds in a photograph's capture crop (`evaluate.capture_crop`) in the photograph's own
    pixels: the crop is its centre half, shrunk to a quarter of that by the nearest pixels."""
    w, h = label["size"]
    fx, fy = (w // 2) / (w // 8), (h // 2) / (h // 8)
    return [(w // 4 + f[0] * fx, h // 4 + f[1] * fy, w // 4 + f[2] * fx, h // 4 + f[3] * fy)
            for f in finds]


def in_photograph(label, finds, mirrored, capture):
    """Finds in a view of a photograph, as `tuning_figure.view_image` makes it, in the
    photograph's own pixels: out of the crop first, then turned back."""
    if capture:
        finds = from_capture(label, finds)
    return box_tools.mirrored(finds, label["size"][0]) if mirrored else list(finds)


def view_file(path, stops, mirrored, capture, folder):
    """The view of a photograph that the model searches, as a lossless file."""
    if not mirrored:
        return evaluate.exposed(path, stops, folder, capture)
    image = cv2.imread(str(path), cv2.IMREAD_COLOR)
    target = pathlib.Path(folder) / f"{stops:+d}" / path.parent.name / (path.stem + ".png")
    target.parent.mkdir(parents=True, exist_ok=True)
    cv2.imwrite(str(target), tuning_figure.view_image(image, stops, True, capture))
    return target


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("data", type=pathlib.Path)
    parser.add_argument("--tool", type=pathlib.Path, required=True)
    parser.add_argument("--model", type=pathlib.Path)
    parser.add_argument("--out", type=pathlib.Path, default=HERE / "hard_negatives.json")
    parser.add_argument("--add", action="store_true",
                        help="keep the file's negatives and add the new ones")
    parser.add_argument("--stops", type=int, default=0,
                        help="search the photographs this many stops brighter")
    parser.add_argument("--capture", action="store_true",
                        help="search the crop that a rear capture makes of each photograph")
    parser.add_argument("--mirrored", action="store_true",
                        help="search each photograph turned left for right")
    args = parser.parse_args()
    labels = json.loads((HERE / "labels.json").read_text())
    names = [n for n in sorted(labels) if any(n.startswith(f + "/") for f in FOLDERS) and
             not split.is_held_out(n) and not split.is_tuning(n)]
    with tempfile.TemporaryDirectory() as folder:
        files = {n: view_file(args.data / n, args.stops, args.mirrored, args.capture, folder)
                 for n in names}
        found = evaluate.detect(args.tool, list(files.values()), args.model)
    found = {str(files[n]): in_photograph(labels[n], found[str(files[n])], args.mirrored,
                                          args.capture) for n in names}
    result = json.loads(args.out.read_text()) if args.add and args.out.exists() else {}
    for n in names:
        boxes = result.get(n, [])
        boxes += [b for b in negatives(labels[n], found[str(files[n])])
                  if all(iou(b, k) < SAME_FIND for k in boxes)]
        if boxes:
            result[n] = boxes
    result = dict(sorted(result.items()))
    args.out.write_text(json.dumps(result, indent=0) + "\n")
    print(f"{sum(map(len, result.values()))} hard negatives in {len(result)} of {len(names)} "
          f"photographs")


if __name__ == "__main__":
    main()
