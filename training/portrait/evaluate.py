"""Scores the shipped network on the held-out street photographs, through the library's own path
(qohdr_portrait, on OpenCL unless --cpu), at 0 and +-2 stops, beside the selfie teacher at the same
exposures (its committed masks as taken; run anew on the darker and brighter photographs where its
packages are installed), so that what an exposure costs the network can be told from what it
costs a stronger one.

A mask is cut at 128 and compared with the true mask at the photograph's size. With --checkpoint
the same photographs are also scored in PyTorch, in full precision, to show what half precision
costs.

Frames without a person are scored too, at the same exposures: the held-out scenes in which the
teacher sees nobody, and crops of the held-out street photographs' background (scenes.py), by the
mean of their 8-bit masks and the share of them whose mean is PERSON_MEAN or more, which a capture
takes for a person.
"""

import argparse
import pathlib
import subprocess
import sys
import tempfile

import cv2
import numpy as np
import torch

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE.parent))
sys.path.insert(0, str(HERE))
from common.split import split  # noqa: E402
from labels import TEACHERS, scenes, segment_all  # noqa: E402
from network import SIZE, PortraitNet, normalise  # noqa: E402
from scenes import TEACHER_EMPTY, fixed_background_crops, free_area  # noqa: E402
from train import (BACKGROUND_CROPS, PERSON_MEAN, expose, library_mask, load,  # noqa: E402
                   mask_iou)

GOOD_IOU = 0.9
EXPOSURES = (0, -2, 2)  # stops


def overlap(guess, truth):
    """Of two 8-bit masks, each cut at 128: (IoU, the share of the union that only the guess calls
    person, the share that only the truth does)."""
    g, t = guess >= 128, truth >= 128
    union = max(1, (g | t).sum())
    return mask_iou(g, t), (g & ~t).sum() / union, (t & ~g).sum() / union


def written_exposed(images, stops, folder):
    """The paths of the (name, rgb) `images`, `stops` brighter, written into `folder` by name."""
    paths = []
    for name, rgb in images:
        path = pathlib.Path(folder) / f"{name}.png"
        shown = expose(rgb, stops) if stops else rgb
        cv2.imwrite(str(path), cv2.cvtColor(shown, cv2.COLOR_RGB2BGR))
        paths.append(path)
    return paths


def library_masks(tool, photos, cpu):
    with tempfile.TemporaryDirectory() as out:
        command = [str(tool), "-o", out] + (["--cpu"] if cpu else []) + [str(p) for p in photos]
        subprocess.run(command, check=True, stderr=subprocess.DEVNULL)
        return [cv2.imread(str(pathlib.Path(out) / (p.stem + ".png")), cv2.IMREAD_GRAYSCALE)
                for p in photos]


@torch.no_grad()
def pytorch_masks(checkpoint, images):
    """As the segmenter makes them, with the network in float."""
    net = PortraitNet()
    net.load_state_dict(torch.load(checkpoint, map_location="cpu")["model"])
    net.eval()
    masks = []
    for bgr in images:
        rgb = cv2.cvtColor(cv2.resize(bgr, (SIZE, SIZE), interpolation=cv2.INTER_LINEAR),
                           cv2.COLOR_BGR2RGB)
        p = torch.softmax(net(normalise(rgb[None])), 1)[0, 1].numpy()
        masks.append(library_mask(p, bgr.shape[:2]))
    return masks


def summary(name, overlaps):
    overlaps = np.asarray(overlaps)
    scores, extra, missed = overlaps[:, 0], overlaps[:, 1], overlaps[:, 2]
    return (f"{name:<34} mean IoU {scores.mean():.4f}  IoU >= {GOOD_IOU}: "
            f"{(scores >= GOOD_IOU).mean() * 100:5.1f} %  worst {scores.min():.3f}  "
            f"of the union: {extra.mean() * 100:.1f} % too much, {missed.mean() * 100:.1f} % missed")


def person_free(data, held):
    """(name, rgb) of the held-out frames without a person: the scenes in which the teacher sees
    nobody, and crops of the held-out street photographs' background, away from the true mask's
    person and the teacher's people."""
    frames = []
    for p in split(scenes(data))[1]:
        teacher = cv2.imread(str(HERE / "teacher-masks" / "kodak" / (p.stem + ".png")),
                             cv2.IMREAD_GRAYSCALE)
        if (teacher >= 128).mean() < TEACHER_EMPTY:
            frames.append((p.stem, load(p)[0]))
    for m in held:
        rgb, mask, teacher = load(data / "people" / "street" / (m.stem + ".jpg"), m,
                                  HERE / "teacher-masks" / "street" / (m.stem + ".png"))
        crops = fixed_background_crops(m.stem, rgb, free_area(mask, teacher), BACKGROUND_CROPS)
        frames += [(f"{m.stem}-{i}", crop) for i, crop in enumerate(crops)]
    return frames


def false_person_lines(tool, frames, cpu, tmp):
    """The person-free frames' mean mask and the share taken for a person, at 0 and +-2 stops,
    for the scenes and the street crops apart and together."""
    lines = []
    for stops in EXPOSURES:
        paths = written_exposed(frames, stops, tmp)
        means = np.array([m.mean() for m in library_masks(tool, paths, cpu)])
        scene = np.array([name.startswith("kodim") for name, _ in frames])
        parts = []
        for what, pick in (("scenes", scene), ("street crops", ~scene), ("all", scene | ~scene)):
            if pick.any():
                parts.append(f"{what} ({pick.sum()}) mean {means[pick].mean():5.1f}, "
                             f"{(means[pick] >= PERSON_MEAN).mean() * 100:5.1f} % >= {PERSON_MEAN}")
        lines.append(f"person-free, {stops:+d} stops: " + "; ".join(parts))
        if stops == 0:
            lines.append("  scenes: " + ", ".join(f"{name} {mean:.0f}" for (name, _), mean, s in
                                                   zip(frames, means, scene) if s))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--data", type=pathlib.Path, required=True)
    parser.add_argument("--tool", type=pathlib.Path,
                        default=ROOT / "build" / "release" / "bin" / "qohdr_portrait")
    parser.add_argument("--cpu", action="store_true", help="run the engine on the CPU")
    parser.add_argument("--checkpoint", type=pathlib.Path)
    args = parser.parse_args()
    torch.set_num_threads(4)

    people = args.data / "people"
    _, held = split(sorted((people / "street-masks").glob("*.png")))
    photos = [people / "street" / (m.stem + ".jpg") for m in held]
    truths = [cv2.imread(str(m), cv2.IMREAD_GRAYSCALE) for m in held]
    lines = [f"{len(photos)} held-out street photographs"]
    by_stops = {}
    teacher_at = {}
    with_teacher = (TEACHERS / "node_modules").exists()
    with tempfile.TemporaryDirectory() as tmp:
        for stops in EXPOSURES:
            shown = photos if stops == 0 else written_exposed(
                ((p.stem, cv2.cvtColor(cv2.imread(str(p)), cv2.COLOR_BGR2RGB)) for p in photos),
                stops, tmp)
            masks = library_masks(args.tool, shown, args.cpu)
            if stops and with_teacher:
                teacher_at[stops] = [overlap(np.where(c >= 128, 255, 0).astype(np.uint8), t)
                                     for c, t in zip(segment_all(shown, pathlib.Path(tmp)),
                                                     truths)]
            by_stops[stops] = [overlap(m, t) for m, t in zip(masks, truths)]
            where = "CPU" if args.cpu else "OpenCL"
            lines.append(summary(f"library ({where}), {stops:+d} stops", by_stops[stops]))
            if args.checkpoint and stops == 0:
                images = [cv2.imread(str(p)) for p in shown]
                lines.append(summary("PyTorch, float, 0 stops",
                                     [overlap(m, t) for m, t in
                                      zip(pytorch_masks(args.checkpoint, images), truths)]))
    teacher = [overlap(cv2.imread(str(HERE / "teacher-masks" / "street" / (m.stem + ".png")),
                              cv2.IMREAD_GRAYSCALE), t) for m, t in zip(held, truths)]
    lines.append(summary("selfie teacher, +0 stops", teacher))
    for stops, overlaps in teacher_at.items():
        lines.append(summary(f"selfie teacher, {stops:+d} stops", overlaps))
    if not with_teacher:
        lines.append(f"(the teacher at -2 and +2 stops needs {TEACHERS / 'node_modules'})")
    worst = sorted(zip([o[0] for o in by_stops[0]], [p.stem for p in photos]))[:5]
    lines.append("weakest at 0 stops: " + ", ".join(f"{n} {s:.3f}" for s, n in worst))
    with tempfile.TemporaryDirectory() as tmp:
        lines += false_person_lines(args.tool, person_free(args.data, held), args.cpu, tmp)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
