"""Training samples: crops of the photographs with synthetic fringes, in what the module feeds the
network (its colour space, patches padded with zeros where the frame ends)."""

import os
import pathlib
import zlib

import cv2
import numpy as np
import torch

from common.split import is_tuning, split
from fringe import module, synth

# The photographs lie beside the repository unless TRAINING_DATA names their folder.
ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = pathlib.Path(os.environ.get("TRAINING_DATA", ROOT.parent / "shared" / "data"))
FOLDERS = ["people/street", "scenes/kodak"]

CROP = 256  # luma pixels; the chroma is half, and a multiple of the network's sixteen
CLEAN_SHARE = 0.35  # samples without fringes
EDGE_SHARE = 0.3  # samples that end where a patch would run past the frame
OBJECT_SHARE = 0.5  # samples with purple things painted in, which are not fringes
# The module truncates what it decodes: the chroma, and the luma, which it moves against Cr (holding
# red, a level of Cr takes 1.4 levels off the luma). So the network aims half a level above Cb, which
# then comes back exactly, and a third of a level below Cr, which lifts the luma by half a level:
# truncated, the luma comes back exactly and Cr one level low. Aimed at Cr itself, the network's
# half precision would take a level off the luma on about half the pixels, four bytes where Cr is one.
TARGET_OFFSET = np.float32([0.5, -0.357])


def photographs(data=DATA):
    """-> (training, held_out)."""
    paths = []
    for folder in FOLDERS:
        paths += sorted(p for p in (data / folder).iterdir() if p.suffix in (".jpg", ".png"))
    return split(paths)


def tuning_split(data=DATA):
    """-> (training, tuning): the training side less a tenth on which runs and their settings are
    compared, so that the held-out tenth is looked at only for the figures of the one chosen."""
    training, _ = photographs(data)
    return [p for p in training if not is_tuning(p)], [p for p in training if is_tuning(p)]


def seed_of(path, salt=0):
    return zlib.crc32(f"{pathlib.Path(path).name}:{salt}".encode())


class Crops(torch.utils.data.IterableDataset):
    """With `with_luma`, a sample also carries the fringed luma (1 x CROP x CROP, 0 to 1), which
    the module does not give the network: experiments that ask what it would add read it."""

    def __init__(self, paths, seed, with_luma=False):
        self.paths, self.seed, self.with_luma = list(paths), seed, with_luma

    def __iter__(self):
        info = torch.utils.data.get_worker_info()
        rng = np.random.default_rng([self.seed, info.id if info else 0])
        cv2.setNumThreads(1)
        while True:
            sample = self.sample(rng)
            yield sample
            # Turned over its diagonal, a crop is another sample, and its padding stays at the end.
            yield tuple(t.transpose(-1, -2).contiguous() for t in sample)

    def sample(self, rng):
        bgr = cv2.imread(str(self.paths[rng.integers(len(self.paths))]))
        if rng.random() < 0.5:
            bgr = bgr[:, ::-1]
        if rng.random() < 0.3:  # a smaller scale, for wider edges and more scene in a crop
            scale = rng.uniform(max(0.6, (CROP + 2) / min(bgr.shape[:2])), 1.0)
            bgr = cv2.resize(bgr, None, fx=scale, fy=scale, interpolation=cv2.INTER_AREA)
        h, w = bgr.shape[:2]
        top, left = rng.integers(h - CROP + 1), rng.integers(w - CROP + 1)
        crop = np.ascontiguousarray(bgr[top:top + CROP, left:left + CROP])
        painted = np.zeros(crop.shape[:2], np.float32)
        if rng.random() < OBJECT_SHARE:
            crop, painted = synth.paint_objects(crop, rng)
        clean, fringed, mask = synth.pair(crop, rng)
        # The chroma samples that a painted thing touches.
        painted = cv2.resize(painted, (CROP // 2, CROP // 2), interpolation=cv2.INTER_AREA) > 0.1
        if rng.random() < CLEAN_SHARE:
            fringed, mask = clean, np.zeros_like(mask)
        source = module.to_network(fringed[1])
        target = module.to_network(clean[1] + TARGET_OFFSET)
        valid = np.ones(mask.shape, np.float32)
        if rng.random() < EDGE_SHARE:
            side = CROP // 2
            rows, cols = side, side
            if rng.random() < 0.7:
                rows = int(rng.integers(16, side + 1))
            if rng.random() < 0.7:
                cols = int(rng.integers(16, side + 1))
            valid[rows:] = 0
            valid[:, cols:] = 0
            source = source * valid[..., None]
        sample = (torch.from_numpy(source).permute(2, 0, 1),
                  torch.from_numpy(target).permute(2, 0, 1),
                  torch.from_numpy(mask.astype(np.float32)),
                  torch.from_numpy(painted.astype(np.float32)), torch.from_numpy(valid))
        if not self.with_luma:
            return sample
        luma = fringed[0].astype(np.float32) / 255 * np.kron(valid, np.ones((2, 2), np.float32))
        return sample + (torch.from_numpy(luma)[None],)
