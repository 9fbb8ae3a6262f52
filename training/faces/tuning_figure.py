"""The figure by which copies of the face network are compared: the tuning tenth in many views.

The tuning tenth holds some 260 faces that count; measured as it is, two copies of one run a few
minutes apart differ by a handful of finds, and a choice between them rests on two or three wrong
finds. Here each of its photographs is seen as a capture may hand it to the detector: at every
half stop from 2 darker to 2 brighter, as it is and turned left for right (the network is not the
same both ways round), in the whole frame and in the crop of a rear capture (`evaluate.py
--capture`). That makes 36 views, some 4,800 faces and many more chances of a wrong find. The
views of one photograph are not independent, so this steadies a choice between close copies; it
does not make the tenth larger than its photographs. The held-out tenth is never read here.

Usage: tuning_figure.py DATA_FOLDER [--model FILE | --checkpoint FILE [--threshold 0.25]
                        [--box-scale 1.08]] [--tool QOHDR_FACES] [--rows] [--json OUT]
"""

import argparse
import json
import pathlib
import sys
import tempfile

import cv2
import numpy as np

import evaluate

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from common import boxes, photos, split  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
STOPS = [k / 2 for k in range(-4, 5)]  # half stops from 2 darker to 2 brighter
VIEWS = [(stops, mirrored, capture) for capture in (False, True) for mirrored in (False, True)
         for stops in STOPS]


def view_label(label, mirrored, capture):
    """The label of a photograph turned left for right if `mirrored`, then cut to a rear
    capture's crop if `capture`, as `view_image` makes it."""
    if mirrored:
        w = label["size"][0]
        label = dict(label, faces=boxes.mirrored(label["faces"], w),
                     unsure=boxes.mirrored(label["unsure"], w))
    return evaluate.capture_label(label) if capture else label


def view_image(image, stops, mirrored, capture):
    """A colour photograph `stops` brighter, turned left for right if `mirrored`, and cut to a
    rear capture's crop if `capture`, in 8 bits."""
    out = np.clip(np.rint(photos.expose(image, stops)), 0, 255).astype(np.uint8)
    if mirrored:
        out = np.ascontiguousarray(out[:, ::-1])
    return evaluate.capture_crop(out) if capture else out


def tuning_names(labels):
    """The tuning tenth of every measured folder, in order."""
    return [n for n in sorted(labels) if split.is_tuning(n)
            and any(n.startswith(folder + "/") for folder in evaluate.FOLDERS)]


def measure(tool, model, data, labels, views=VIEWS):
    """{(folder, stops, mirrored, capture): (faces, found, right, wrong)} through the library's
    detector, and the pooled (faces, found, right, wrong)."""
    names = tuning_names(labels)
    rows = {}
    with tempfile.TemporaryDirectory() as folder:
        for k, (stops, mirrored, capture) in enumerate(views):
            files = {}
            for n in names:
                target = pathlib.Path(folder) / str(k) / (n.replace("/", "_") + ".png")
                target.parent.mkdir(exist_ok=True)
                image = cv2.imread(str(data / n), cv2.IMREAD_COLOR)
                cv2.imwrite(str(target), view_image(image, stops, mirrored, capture))
                files[n] = str(target)
            found = evaluate.detect(tool, list(files.values()), model)
            for n in names:
                folder_name = str(pathlib.Path(n).parent)
                key = (folder_name, stops, mirrored, capture)
                counted = evaluate.score(view_label(labels[n], mirrored, capture), found[files[n]])
                rows[key] = tuple(np.add(rows.get(key, (0, 0, 0, 0)), counted).tolist())
            for f in files.values():
                pathlib.Path(f).unlink()
    pooled = tuple(np.sum(list(rows.values()), axis=0).tolist()) if rows else (0, 0, 0, 0)
    return rows, pooled


def harmonic(pooled):
    """Recall, precision and their harmonic mean of pooled (faces, found, right, wrong)."""
    faces, found, right, wrong = pooled
    recall, precision = found / max(faces, 1), right / max(right + wrong, 1)
    return recall, precision, 2 * recall * precision / max(recall + precision, 1e-9)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("data", type=pathlib.Path)
    source = parser.add_mutually_exclusive_group()
    source.add_argument("--model", type=pathlib.Path,
                        help="a model file, as export.py writes, in place of the tool's own")
    source.add_argument("--checkpoint", type=pathlib.Path, help="a saved network, exported here")
    parser.add_argument("--threshold", type=float, default=0.25)
    parser.add_argument("--box-scale", type=float, default=1.08)
    parser.add_argument("--tool", type=pathlib.Path,
                        default=evaluate.ROOT / "build" / "release" / "bin" / "qohdr_faces")
    parser.add_argument("--rows", action="store_true", help="print each folder and view too")
    parser.add_argument("--json", type=pathlib.Path)
    args = parser.parse_args()
    labels = json.loads((HERE / "labels.json").read_text())
    with tempfile.TemporaryDirectory() as folder:
        model = args.model
        if args.checkpoint:
            import engine
            import export
            import fit_bound
            model = pathlib.Path(folder) / "model.bin"
            net = fit_bound.load_network(args.checkpoint)
            model.write_bytes(engine.write_model(export.model_at(net, args.threshold,
                                                                 args.box_scale)))
        rows, pooled = measure(args.tool, model, args.data, labels)
    recall, precision, f = harmonic(pooled)
    faces, found, _, wrong = pooled
    print(f"recall {recall:.4f} precision {precision:.4f} F {f:.4f} "
          f"(found {found}/{faces}, wrong {wrong}) over {len(VIEWS)} views")
    if args.rows:
        for (name, stops, mirrored, capture), r in rows.items():
            print(f"  {name:<18} {stops:+.1f} {'mirrored' if mirrored else 'as is':<8} "
                  f"{'crop' if capture else 'whole':<5} faces {r[0]:>4} found {r[1]:>4} "
                  f"wrong {r[3]:>3}")
    if args.json:
        args.json.write_text(json.dumps({"pooled": pooled, "rows": [
            {"folder": k[0], "stops": k[1], "mirrored": k[2], "capture": k[3], "counts": v}
            for k, v in rows.items()]}, indent=1) + "\n")


if __name__ == "__main__":
    main()
