"""Checks that the library's module computes what the training model computes: random weights,
exported to the weight file, run through qohdr_depurple on the CPU, against module.py.

  python3 -m fringe.tie export WEIGHTS        writes random weights
  python3 -m fringe.tie compare WEIGHTS TOOL IMAGE
"""

import sys
import tempfile

import cv2
import numpy as np
import torch

from fringe import evaluate, frames, module, network


def random_net(seed=7):
    torch.manual_seed(seed)
    net = network.FringeNet()
    with torch.no_grad():
        for parameter in net.parameters():
            parameter.mul_(2.2)  # corrections of some levels, not a wash
    network.round_to_half(net)
    return net


def compare(weights, tool, image, cpu=True):
    net = network.load(weights)
    y, uv = frames.from_bgr(cv2.imread(image))
    with tempfile.TemporaryDirectory() as folder:
        y_lib, uv_lib = evaluate.run_tool(tool, y, uv, folder, "in", ["--cpu"] if cpu else [])
    y_ref, uv_ref = module.process(net, y, uv)
    for name, lib, ref, before in (("luma", y_lib, y_ref, y), ("chroma", uv_lib, uv_ref, uv)):
        diff = np.abs(lib.astype(int) - ref.astype(int))
        moved = np.abs(ref.astype(int) - before.astype(int)).mean()
        print(f"{name}: the network moves it by {moved:.2f} levels on average; library and "
              f"training differ by at most {diff.max()} ({(diff > 1).mean() * 100:.3f} % by more "
              f"than one level)")
    return max(np.abs(y_lib.astype(int) - y_ref).max(), np.abs(uv_lib.astype(int) - uv_ref).max())


if __name__ == "__main__":
    if sys.argv[1] == "export":
        network.export(random_net(), sys.argv[2])
    else:
        worst = compare(sys.argv[2], sys.argv[3], sys.argv[4], cpu="--gpu" not in sys.argv)
        sys.exit(0 if worst <= 1 else 1)
