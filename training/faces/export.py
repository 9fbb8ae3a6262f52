"""Writes the trained face network as the model file that the library embeds, and the fixture
that ties the library's network to this one: a few small images with the integers that both heads
must give for them.

The face score is a logit; its bias moves so that a logit of --threshold lands on the library's
final threshold. The box head may be scaled by --box-scale: the detector drops a face whose box
falls under its size limit, so boxes that scatter evenly about the face's size lose half the
faces near that limit, and a box a few per cent larger keeps them. With --tune, both are chosen
through the library's detector (the given qohdr_faces) on a tenth of the training photographs,
never on the held-out ones: the threshold first, then the box's scale, then the threshold again
beside the first choice, each where the harmonic mean of recall and precision is best (the
weaker of the two alone would not see a large gain in one for a small loss in the other), pooled
over the folders, over the bracket's exposures (as they are and 2 stops darker and brighter) and
over both views that a capture hands the detector: the whole frame, and the crop of a rear
capture, where a wrong find costs the most. A checkpoint still in floating point is folded and
calibrated on a few frames first.

Usage: export.py DATA_FOLDER [--checkpoint FILE] [--threshold 0 --box-scale 1 | --tune QOHDR_FACES]
                 [--model OUT] [--fixture OUT]
"""

import argparse
import concurrent.futures
import copy
import json
import pathlib
import struct
import subprocess
import sys
import tempfile

import numpy as np
import torch

import data  # noqa: E402
import engine  # noqa: E402
import train  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from common import photos  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]
MODEL = ROOT / "facecnn" / "model" / "face_model.bin"
FIXTURE = ROOT / "tests" / "facecnn" / "fixtures" / "trained_heads.bin"
# Held-out CC0 portraits, at a few small sizes and exposures; the library must give the same
# integers.
FIXTURE_IMAGES = [("people/portraits/010.jpg", 64, 64, 0.0),
                  ("people/portraits/027.jpg", 80, 48, -2.0),
                  ("people/portraits/073.jpg", 48, 96, 2.0)]


def load(checkpoint, data_folder):
    saved = torch.load(checkpoint)
    net = engine.FaceNet()
    train.take_saved_network(net, saved)
    net.eval()
    if not saved["quantised"]:
        if not net.folded:
            net.fold()
        pool = data.load_photos(data_folder, pathlib.Path(__file__).parent / "labels.json")
        batches = train.loaders(pool, 12345)
        sample = [next(batches[256]) for _ in range(4)] + [next(batches[96]) for _ in range(4)]
        net.output_scales.copy_(train.calibrate(net, sample))
    net.quantised = True
    return net, saved


def fixture(layers, data_folder):
    """count, then for each image: width, height, pixels, the box head's integers and the score
    head's (channel, row, column), and the two heads' output units."""
    out = struct.pack("<i", len(FIXTURE_IMAGES))
    for name, width, height, stops in FIXTURE_IMAGES:
        luma = photos.read_luma(data_folder / name)
        small = engine.resize_bilinear88(luma, width, height)
        small = np.clip(np.rint(photos.expose(small, stops)), 0, 255).astype(np.uint8)
        box, score = engine.run_integer_model(layers, small)
        out += struct.pack("<ii", width, height) + small.tobytes()
        out += box.astype("<i2").tobytes() + score.astype("<i2").tobytes()
        out += struct.pack("<ff", layers[-2][5], layers[-1][5])
    return out


THRESHOLDS = [-1.5, -1.0, -0.5, -0.25, 0.0, 0.25, 0.5, 0.75, 1.0]
BOX_SCALES = [1.0, 1.04, 1.08, 1.12, 1.16, 1.2]
TUNING_JOBS = 6


def model_at(net, threshold, box_scale=1.0):
    shifted = copy.deepcopy(net)
    with torch.no_grad():
        shifted.score_head.bias += engine.FINAL_THRESHOLD - threshold
        # The same integers in a unit box_scale times larger: every offset grows by that much.
        shifted.box_head.weight *= box_scale
        shifted.box_head.bias *= box_scale
        shifted.output_scales[-2] *= box_scale
    return engine.integer_model(shifted)


def tune(net, tool, data_folder):
    """(threshold, box scale) by the tuning tenth's figures."""
    tried = {}
    with tempfile.TemporaryDirectory() as folder:
        def measure(threshold, box_scale):
            name = f"{threshold:+.3f}-{box_scale:.2f}"
            model = pathlib.Path(folder) / f"{name}.bin"
            model.write_bytes(engine.write_model(model_at(net, threshold, box_scale)))
            found = faces = wrong = 0
            for view in ([], ["--capture"]):
                figures = pathlib.Path(folder) / f"{name}{''.join(view)}.json"
                subprocess.run([sys.executable, str(pathlib.Path(__file__).parent / "evaluate.py"),
                                str(data_folder), "--tool", str(tool), "--model", str(model),
                                "--tuning", "--exposures", "--json", str(figures)] + view,
                               check=True, stdout=subprocess.DEVNULL)
                for r in json.loads(figures.read_text()).values():
                    found, faces, wrong = found + r["found"], faces + r["faces"], wrong + r["wrong"]
            recall, precision = found / max(faces, 1), found / max(found + wrong, 1)
            value = 2 * recall * precision / (recall + precision) if found else 0.0
            print(f"threshold {threshold:+.3f}, box scale {box_scale:.2f}: recall {recall:.3f}, "
                  f"precision {precision:.3f}, {value:.4f}", flush=True)
            return value

        def best(settings):
            """The best of (threshold, box scale) settings, measured side by side."""
            new = [s for s in settings if s not in tried]
            with concurrent.futures.ThreadPoolExecutor(TUNING_JOBS) as pool:
                tried.update(zip(new, pool.map(lambda s: measure(*s), new)))
            return max(settings, key=lambda s: tried[s])

        threshold, _ = best([(t, 1.0) for t in THRESHOLDS])
        _, box_scale = best([(threshold, k) for k in BOX_SCALES])
        threshold, _ = best([(threshold + d, box_scale) for d in (-0.25, -0.125, 0, 0.125, 0.25)])
    return threshold, box_scale


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("data", type=pathlib.Path)
    parser.add_argument("--checkpoint", type=pathlib.Path, default=train.CHECKPOINT)
    parser.add_argument("--threshold", type=float, default=0.0)
    parser.add_argument("--box-scale", type=float, default=1.0)
    parser.add_argument("--tune", type=pathlib.Path, metavar="QOHDR_FACES")
    parser.add_argument("--model", type=pathlib.Path, default=MODEL)
    parser.add_argument("--fixture", type=pathlib.Path, default=FIXTURE)
    args = parser.parse_args()
    net, saved = load(args.checkpoint, args.data)
    threshold, box_scale = (tune(net, args.tune, args.data) if args.tune else
                            (args.threshold, args.box_scale))
    layers = model_at(net, threshold, box_scale)
    model = engine.write_model(layers)
    args.model.write_bytes(model)
    args.fixture.parent.mkdir(parents=True, exist_ok=True)
    args.fixture.write_bytes(fixture(layers, args.data))
    print(f"{args.model}: {len(model)} bytes, from step {saved['step']} "
          f"({saved['elapsed'] / 60:.0f} minutes, {'fixed' if saved['quantised'] else 'float'}), "
          f"faces from a logit of {threshold:+.3f}, boxes scaled by {box_scale:.2f}")


if __name__ == "__main__":
    main()
