"""The small fixture of the library's tests: a window frame and a branch against a bright sky, with
a purple flower that is no fringe, once clean and once with fringes; and what the training model
gives for it, so that the tests need no Python.

  python3 -m fringe.fixture WEIGHTS FOLDER
"""

import pathlib
import sys

import cv2
import numpy as np
import torch

from fringe import frames, module, network, synth

SIZE = (256, 192)  # luma width and height


def scene():
    w, h = SIZE
    rows = np.linspace(0, 1, h, dtype=np.float32)[:, None, None]
    sky = (1 - rows) * np.array([255, 255, 255], np.float32) + rows * np.array([245, 232, 220])
    bgr = np.broadcast_to(sky, (h, w, 3)).copy()
    cv2.circle(bgr, (200, 40), 30, (255, 255, 255), -1)  # a clipped highlight
    cv2.rectangle(bgr, (20, 20), (150, 170), (40, 45, 50), 12)  # the window frame
    cv2.line(bgr, (20, 95), (150, 95), (40, 45, 50), 8)
    cv2.line(bgr, (85, 20), (85, 170), (40, 45, 50), 8)
    cv2.line(bgr, (160, 190), (250, 60), (30, 35, 30), 6)  # a branch
    cv2.line(bgr, (215, 110), (250, 120), (30, 35, 30), 4)
    cv2.circle(bgr, (200, 150), 16, (150, 40, 140), -1)  # a purple flower, meant to stay
    cv2.circle(bgr, (200, 150), 5, (40, 200, 230), -1)
    return cv2.GaussianBlur(np.clip(bgr, 0, 255).astype(np.uint8), (3, 3), 0.8)


def make(weights, folder):
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    bgr = scene()
    rng = np.random.default_rng(21)
    clean = frames.from_bgr(bgr)
    y, cb, cr, _ = synth.add_fringes(bgr, rng, strength=1.0)
    fringed = synth.to_nv12(y, cb, cr)
    for name, (luma, chroma) in (("clean", clean), ("fringed", fringed)):
        planes = np.vstack([luma, chroma.reshape(chroma.shape[0], -1)])
        cv2.imwrite(str(folder / f"window-{name}.png"), planes)

    # The network's output where the module puts this frame: alone at the start of a patch.
    net = network.load(weights)
    patch = np.zeros((network.BATCH, *network.PATCH, 2), np.float32)
    uv = fringed[1]
    patch[0, :uv.shape[0], :uv.shape[1]] = module.to_network(uv)
    out = module.run_network(net, patch)[0, :uv.shape[0], :uv.shape[1]]
    out.astype("<f4").tofile(folder / "window-network.f32")
    moved = np.abs(out - patch[0, :uv.shape[0], :uv.shape[1]]).max()
    print(f"wrote the fixture to {folder}; the network moves its chroma by up to {moved:.3f}")
    return clean, fringed


if __name__ == "__main__":
    torch.set_num_threads(1)
    make(sys.argv[1], sys.argv[2])
