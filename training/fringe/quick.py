"""A quick look at a checkpoint in PyTorch alone, on a few held-out photographs; the figures that
count come from evaluate.py, through the library.

  python3 -m fringe.quick WEIGHTS [COUNT]
"""

import sys

import cv2
import numpy as np
import torch

from fringe import data, evaluate, frames, module, network, synth


def main(weights, count):
    torch.set_num_threads(1)
    net = network.load(weights)
    _, held_out = data.photographs()
    before = after = samples = 0
    psnrs = []
    for path in held_out[::len(held_out) // count][:count]:
        bgr = cv2.imread(str(path))
        rng = np.random.default_rng(data.seed_of(path, "held out"))
        clean, fringed, mask = synth.pair(bgr, rng)
        out = module.process(net, *fringed)
        before += synth.chroma_error(fringed[1], clean[1])[mask].sum()
        after += synth.chroma_error(out[1], clean[1])[mask].sum()
        samples += mask.sum()
        y, uv = frames.from_bgr(bgr)
        back = module.process(net, y, uv)
        psnrs.append(evaluate.psnr(evaluate.frame_bytes(*back), evaluate.frame_bytes(y, uv)))
    print(f"fringes {before / samples:.2f} -> {after / samples:.2f} levels "
          f"({100 * (1 - after / before):.1f} % less); clean PSNR {np.mean(psnrs):.2f} dB on "
          f"average, lowest {np.min(psnrs):.2f}")


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 20)
