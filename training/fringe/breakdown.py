"""Where the error that the module leaves in the synthetic fringes lies: by the halo's width, by
how strongly the fringe covered the sample, and by whether a clipped highlight is within the halo's
reach. Beside the module stands a fill of the fringe from the chroma around it (OpenCV's inpainting,
told exactly which samples the fringe moved), as a measure of what the chroma alone gives back, and
the share of the fringe samples that one could not see: where the fringe's chroma, on the clean
luma, lies less than a just noticeable difference from the clean colour in CIELAB.

  python3 -m fringe.breakdown TOOL [--tuning] [--limit N]
"""

import argparse
import collections
import concurrent.futures
import tempfile

import cv2
import numpy as np

from fringe import evaluate, frames, synth

COVER_EDGES = (0.25, 0.5, 0.75)  # of the fringe weight over a chroma sample
NOTICEABLE = 2.3  # a just noticeable difference of colour, in CIELAB units


def colour_difference(y, uv, truth_uv):
    """The CIELAB distance, at each chroma sample, between two chromas on one luma."""
    lab = lambda chroma: cv2.cvtColor(frames.to_bgr(y, chroma).astype(np.float32) / 255,
                                      cv2.COLOR_BGR2Lab)
    distance = np.linalg.norm(lab(uv) - lab(truth_uv), axis=2)
    return cv2.resize(distance, (uv.shape[1], uv.shape[0]), interpolation=cv2.INTER_AREA)


def measure(tool, path, folder):
    details = {}
    _, clean, fringed, mask = evaluate.fringed_scene(path, details)
    out = evaluate.run_tool(tool, *fringed, folder, path.stem)
    three = np.dstack([fringed[1], np.zeros(mask.shape, np.uint8)])  # it fills one or three planes
    filled = cv2.inpaint(three, mask.astype(np.uint8), 3, cv2.INPAINT_TELEA)[..., :2]

    half = (mask.shape[1], mask.shape[0])
    cover = cv2.resize(details["weight"], half, interpolation=cv2.INTER_AREA)[mask]
    width = details["width"]
    reach = cv2.dilate(details["clipped"], synth._disc(width))
    near_clip = cv2.resize(reach, half, interpolation=cv2.INTER_AREA)[mask] > 0
    errors = [synth.chroma_error(uv, clean[1])[mask] for uv in (fringed[1], out[1], filled)]
    unseen = colour_difference(clean[0], fringed[1], clean[1])[mask] < NOTICEABLE
    buckets = {
        "width": np.full(mask.sum(), f"{(width + 1) // 2} samples"),
        "cover": np.array([f"cover >= {e}" for e in (0,) + COVER_EDGES])[
            np.searchsorted(COVER_EDGES, cover, side="right")],
        "clipped": np.where(near_clip, "clipped light in reach", "no clipped light"),
    }
    sums = collections.defaultdict(lambda: np.zeros(5))
    for kind, labels in buckets.items():
        for label in np.unique(labels):
            inside = labels == label
            sums[(kind, label)] += ([inside.sum()] + [e[inside].sum() for e in errors] +
                                    [unseen[inside].sum()])
    sums[("all", "")] += [mask.sum()] + [e.sum() for e in errors] + [unseen.sum()]
    return sums


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("--tuning", action="store_true")
    parser.add_argument("--limit", type=int, default=0)
    args = parser.parse_args()
    photographs = evaluate.photographs(args.tuning, args.limit)
    totals = collections.defaultdict(lambda: np.zeros(5))
    with tempfile.TemporaryDirectory() as folder:
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            for sums in pool.map(lambda p: measure(args.tool, p, folder), photographs):
                for key, value in sums.items():
                    totals[key] += value
    everything = totals[("all", "")][0]
    print(f"{len(photographs)} photographs; mean chroma error in levels, before -> after, and the "
          f"share removed, by the module and by a fill from the chroma around the fringe; the "
          f"share of samples that the fringe moved by less than a just noticeable difference")
    for (kind, label), (count, before, after, filled, unseen) in sorted(totals.items()):
        print(f"{kind:8} {label:24} {100 * count / everything:5.1f} % of samples  "
              f"{before / count:6.2f} -> module {after / count:5.2f} ({100 * (1 - after / before):5.1f} %)"
              f"  fill {filled / count:5.2f} ({100 * (1 - filled / before):5.1f} %)  "
              f"left {100 * after / totals[('all', '')][2]:5.1f} % of the module's error  "
              f"unseen {100 * unseen / count:4.1f} %")


if __name__ == "__main__":
    main()
