"""Writes the trained face network as the model file that the library embeds, and the fixture
that ties the library's network to this one: a few small images with the integers that both heads
must give for them.

The face score is a logit; its bias moves so that a logit of --threshold (0: even odds) lands on
the library's final threshold. A checkpoint still in floating point is folded and calibrated on a
few frames first.

Usage: export.py DATA_FOLDER [--checkpoint FILE] [--threshold 0] [--model OUT] [--fixture OUT]
"""

import argparse
import pathlib
import struct
import sys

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
# CC0 portraits, at a few small sizes and exposures; the library must give the same integers.
FIXTURE_IMAGES = [("people/portraits/003.jpg", 64, 64, 0.0), ("people/portraits/010.jpg", 80, 48, -2.0),
                  ("people/portraits/021.jpg", 48, 96, 2.0)]


def load(checkpoint, data_folder):
    saved = torch.load(checkpoint)
    net = engine.FaceNet()
    if saved["folded"]:
        net.fold()
    net.load_state_dict(saved["net"])
    net.eval()
    if not saved["quantised"]:
        net.fold() if not net.folded else None
        pool = data.load_photos(data_folder, data.pathlib.Path(__file__).parent / "labels.json")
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("data", type=pathlib.Path)
    parser.add_argument("--checkpoint", type=pathlib.Path, default=train.CHECKPOINT)
    parser.add_argument("--threshold", type=float, default=0.0)
    parser.add_argument("--model", type=pathlib.Path, default=MODEL)
    parser.add_argument("--fixture", type=pathlib.Path, default=FIXTURE)
    args = parser.parse_args()
    net, saved = load(args.checkpoint, args.data)
    with torch.no_grad():
        net.score_head.bias += engine.FINAL_THRESHOLD - args.threshold
    layers = engine.integer_model(net)
    model = engine.write_model(layers)
    args.model.write_bytes(model)
    args.fixture.parent.mkdir(parents=True, exist_ok=True)
    args.fixture.write_bytes(fixture(layers, args.data))
    print(f"{args.model}: {len(model)} bytes, from step {saved['step']} "
          f"({saved['elapsed'] / 60:.0f} minutes, {'fixed' if saved['quantised'] else 'float'})")


if __name__ == "__main__":
    main()
