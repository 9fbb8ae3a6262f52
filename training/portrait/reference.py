"""Writes what the library's tests compare the engine with: three network inputs made from the
test portrait (as it is, 2 stops darker, 2 stops brighter) and the person's probability that this
model gives them, from the weights as the blob holds them: first in float, as the engine computes
on the CPU, then with every tensor kept in half precision, as it keeps them on OpenCL.

  reference.py [--weights models/portrait/weights.bin]
"""

import argparse
import pathlib
import sys

import cv2
import numpy as np
import torch

torch.set_num_threads(2)

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE))
from export import from_blob  # noqa: E402
from network import SIZE, forward_folded, normalise  # noqa: E402
from train import expose  # noqa: E402

PORTRAIT = ROOT / "tests" / "support" / "data" / "portrait.jpg"
INPUTS = ROOT / "tests" / "models" / "data" / "portrait_inputs.png"
OUTPUTS = ROOT / "tests" / "models" / "data" / "portrait_outputs.bin"
STEP = 4  # the probabilities are kept at every fourth row and column


def inputs():
    rgb = cv2.cvtColor(cv2.imread(str(PORTRAIT)), cv2.COLOR_BGR2RGB)
    square = cv2.resize(rgb, (SIZE, SIZE), interpolation=cv2.INTER_LINEAR)
    return [square, expose(square, -2), expose(square, 2)]


def write(weights):
    values = from_blob(weights.read_bytes())
    pictures = inputs()
    x = normalise(np.stack(pictures))
    with torch.no_grad():
        full = forward_folded(values, x)[:, 1]
        half = forward_folded(values, x, in_half=True)[:, 1]
    print(f"reference: half storage moves the probability by up to {(full - half).abs().max():.4f}")
    samples = torch.cat([full, half])[:, ::STEP, ::STEP].float().numpy()
    INPUTS.parent.mkdir(parents=True, exist_ok=True)
    cv2.imwrite(str(INPUTS), cv2.cvtColor(np.hstack(pictures), cv2.COLOR_RGB2BGR),
                [cv2.IMWRITE_PNG_COMPRESSION, 9])
    OUTPUTS.write_bytes(samples.astype("<f4").tobytes())
    print(f"reference: {len(pictures)} inputs, person share "
          + " ".join(f"{(s >= 0.5).mean():.2f}" for s in samples[:len(pictures)]))


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--weights", type=pathlib.Path, default=ROOT / "models" / "portrait" /
                        "weights.bin")
    write(parser.parse_args().weights)
