"""How much of the portrait figure the network's form can hold at all.

Two measures, on masked street photographs of the training side only (never the held-out tenth,
nor the photographs that choose a run's network):

- fit: the committed network fitted to a small fixed set of photographs with their true masks,
  each seen whole and as taken, as the segmenter sees it (stretched to the square, upright, no
  re-exposure), and scored every few minutes on the very same photographs through the library's
  way of making the mask (the 7 x 7 median at the network's size, bilinear to the photograph's
  size, cut at 128). What it cannot reach on photographs it has learnt by heart no training or
  data can give it on photographs it has not seen.
- ceiling: the true masks themselves pushed through the network's output path, against the true
  masks: at the network's size (the mask shrunk to 184 x 184 as a chance, then the median, the
  scaling and the cut), and at the decoder's 46 x 46, through the network's bilinear scaling to
  184 x 184, as the mask shrunk to 46 x 46 and, for the fitted set, as the best map of 46 x 46
  scores that a descent on each photograph finds. They are what the path leaves of the true mask
  itself: a network's mask may come near them, not far past.

  python3 portrait/fit_bound.py --data DATA [--count 64] [--threads 4] fit [--minutes 40]
      [--lr 5e-4] [--exposures]
  python3 portrait/fit_bound.py --data DATA [--threads 2] ceiling [--steps 150]

The fit logs to WORK/fit.log and keeps each scored network as WORK/fit-MINUTES.pt; nothing it
writes is read by the export.
"""

import argparse
import math
import os
import pathlib
import sys
import time

os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")

import cv2  # noqa: E402
import numpy as np  # noqa: E402
import torch  # noqa: E402
import torch.nn.functional as F  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
sys.path.insert(0, str(HERE))
from common.split import split  # noqa: E402
from network import SIZE, PortraitNet, normalise  # noqa: E402
from train import (EDGE_WEIGHT, expose, iou_loss, is_tuning, library_mask,  # noqa: E402
                   loss_of, mask_iou, outline, run_log)

DECODER = 46  # the size of the decoder's class scores, which the network scales to SIZE
GOOD_IOU = 0.9
COUNT = 64
BATCH = 16
SCORE_EVERY = 8  # minutes
PEAK_LR = 5e-4
# Scores per unit of the person's share of a decoder cell: steep enough that the cut follows the
# line where the share is a half.
SHARP = 16


def masked(data):
    """The masked street photographs of the training side, without those that choose a run's
    network, by name."""
    kept, _ = split(sorted((data / "people" / "street-masks").glob("*.png")))
    return [m for m in kept if not is_tuning(m)]


def tuning(data):
    """The masked street photographs by which a run chooses its network."""
    kept, _ = split(sorted((data / "people" / "street-masks").glob("*.png")))
    return [m for m in kept if is_tuning(m)]


def fitted_set(data, count):
    """`count` photographs spread evenly over the names of `masked`: always the same ones (all of
    them for 0)."""
    paths = masked(data)
    count = min(count, len(paths)) or len(paths)
    return [paths[i * len(paths) // count] for i in range(count)]


def read(data, mask_path):
    """(RGB, mask) at the photograph's own size, as the library receives them."""
    bgr = cv2.imread(str(data / "people" / "street" / (mask_path.stem + ".jpg")), cv2.IMREAD_COLOR)
    mask = cv2.imread(str(mask_path), cv2.IMREAD_GRAYSCALE)
    if mask.shape != bgr.shape[:2]:
        mask = cv2.resize(mask, (bgr.shape[1], bgr.shape[0]), interpolation=cv2.INTER_LINEAR)
    return cv2.cvtColor(bgr, cv2.COLOR_BGR2RGB), mask


def shrunk(mask, size):
    """The true person's share of each cell of a size x size grid over the photograph."""
    person = (mask > 127).astype(np.float32)
    return cv2.resize(person, (size, size), interpolation=cv2.INTER_AREA)


def frame(rgb):
    """The photograph stretched to the network's square, as the segmenter stretches it."""
    return cv2.resize(rgb, (SIZE, SIZE), interpolation=cv2.INTER_LINEAR)


def figures(ious):
    ious = np.asarray(ious)
    return f"mean IoU {ious.mean():.4f}, IoU >= {GOOD_IOU}: {(ious >= GOOD_IOU).mean() * 100:.1f} %"


@torch.no_grad()
def library_ious(net, photographs):
    """Each photograph's IoU of the mask as the library makes it from the network's chance."""
    net.eval()
    ious = []
    for start in range(0, len(photographs), BATCH):
        chunk = photographs[start:start + BATCH]
        chances = torch.softmax(net(normalise(np.stack([frame(rgb) for rgb, _ in chunk]))), 1)
        ious += [mask_iou(library_mask(c, mask.shape) >= 128, mask > 127)
                 for c, (_, mask) in zip(chances[:, 1].numpy(), chunk)]
    net.train()
    return ious


def batch(rng, photographs):
    """Frames of the fitted photographs and their targets: the true person's share of each of the
    network's pixels, with the outline counting more as in training."""
    images, targets = [], []
    for i in rng.choice(len(photographs), BATCH, replace=len(photographs) < BATCH):
        rgb, mask = photographs[i]
        images.append(frame(rgb))
        targets.append(shrunk(mask, SIZE))
    x = normalise(np.stack(images)).contiguous(memory_format=torch.channels_last)
    y = torch.from_numpy(np.stack(targets)).unsqueeze(1)
    band = np.stack([outline((t * 255).astype(np.uint8)) for t in targets]).astype(np.float32)
    return x, y, torch.from_numpy(1 + EDGE_WEIGHT * band).unsqueeze(1)


def fit(args):
    names = fitted_set(args.data, args.count)
    photographs = [read(args.data, m) for m in names]
    choosing = [read(args.data, m) for m in tuning(args.data)]
    args.work.mkdir(parents=True, exist_ok=True)
    say = run_log(args.work / "fit.log")
    net = PortraitNet().to(memory_format=torch.channels_last)
    net.load_state_dict(torch.load(args.start, map_location="cpu")["model"])
    optimizer = torch.optim.AdamW(net.parameters(), lr=0.0, weight_decay=1e-4)
    say(f"fitting {args.start.name} to {len(photographs)} photographs "
        f"({names[0].stem} .. {names[-1].stem}) for {args.minutes} minutes from {args.lr:g}"
        f", {args.threads} threads")

    def report(minutes, step):
        fitted = library_ious(net, photographs)
        chosen = library_ious(net, choosing)
        say(f"after {minutes:.1f} min, step {step}: fitted set {figures(fitted)}, worst "
            f"{min(fitted):.3f}; the {len(choosing)} that choose, as taken: {figures(chosen)}")
        if args.exposures:
            exposed = {stops: np.mean(library_ious(net, [(expose(rgb, stops), mask)
                                                         for rgb, mask in choosing]))
                       for stops in (-2, 2)}
            say(f"  the {len(choosing)} that choose at -2 / +2 stops: mean IoU "
                f"{exposed[-2]:.4f} / {exposed[2]:.4f}")
        torch.save({"model": net.state_dict(), "step": step, "minutes": minutes,
                    "fitted": fitted, "choosing": chosen}, args.work / f"fit-{round(minutes)}.pt")

    rng = np.random.default_rng(0)
    report(0.0, 0)
    budget = args.minutes * 60
    trained, step, running = 0.0, 0, None
    next_score = SCORE_EVERY * 60
    while trained < budget:
        warmup = 0.02 * budget
        lr = args.lr * (trained / warmup if trained < warmup else
                        0.5 * (1 + math.cos(math.pi * (trained - warmup) / (budget - warmup))))
        for group in optimizer.param_groups:
            group["lr"] = max(lr, args.lr * 1e-2)
        begin = time.time()
        x, y, weight = batch(rng, photographs)
        scores, upsampled = net(x, with_upsampled=True)
        loss = loss_of(scores, y, weight, upsampled)
        optimizer.zero_grad(set_to_none=True)
        loss.backward()
        optimizer.step()
        trained += time.time() - begin
        step += 1
        running = loss.item() if running is None else 0.95 * running + 0.05 * loss.item()
        if step % 50 == 0:
            say(f"step {step} loss {running:.4f} lr {lr:.2e}")
        if trained >= next_score:
            report(trained / 60, step)
            next_score += SCORE_EVERY * 60
    report(trained / 60, step)


def best_decoder_scores(masks, steps):
    """For each mask, the 46 x 46 scores whose person, scaled to 184 x 184 as the network scales
    them and bilinearly to the photograph's size, best matches the true one (a descent on the
    cross-entropy and the Lovasz hinge of the IoU, from the shrunk mask)."""
    found = []
    for mask in masks:
        truth = torch.from_numpy((mask > 127).astype(np.float32))[None, None]
        start = shrunk(mask, DECODER)
        logits = torch.from_numpy(SHARP / 2 * (start - 0.5))[None, None].requires_grad_(True)
        optimizer = torch.optim.Adam([logits], lr=0.1)
        for _ in range(steps):
            big = F.interpolate(logits, size=(SIZE, SIZE), mode="bilinear", align_corners=True)
            full = F.interpolate(big, size=mask.shape, mode="bilinear", align_corners=False)
            loss = (F.binary_cross_entropy_with_logits(full, truth) +
                    iou_loss(full.clamp(-5, 5) / 5, truth))
            optimizer.zero_grad()
            loss.backward()
            optimizer.step()
        found.append(logits.detach())
    return found


def ceiling(args):
    torch.set_num_threads(args.threads)
    # The descent takes a few seconds a photograph: only the fitted set has it.
    for what, names, descend in (("every masked training photograph", masked(args.data), False),
                                 ("the fitted set", fitted_set(args.data, args.count), True)):
        masks = [read(args.data, m)[1] for m in names]
        at_network, at_decoder, best = [], [], []
        for mask in masks:
            truth = mask > 127
            at_network.append(mask_iou(library_mask(shrunk(mask, SIZE), mask.shape) >= 128,
                                       truth))
            scores = torch.from_numpy(SHARP * (shrunk(mask, DECODER) - 0.5))[None, None]
            chance = torch.sigmoid(F.interpolate(scores, size=(SIZE, SIZE), mode="bilinear",
                                                 align_corners=True))[0, 0].numpy()
            at_decoder.append(mask_iou(library_mask(chance, mask.shape) >= 128, truth))
        print(f"{what} ({len(masks)}):")
        print(f"  true mask at {SIZE} x {SIZE}, median, scaled, cut: {figures(at_network)}, "
              f"worst {min(at_network):.3f}")
        print(f"  true mask at {DECODER} x {DECODER}, scaled to {SIZE}, median, scaled, cut: "
              f"{figures(at_decoder)}, worst {min(at_decoder):.3f}", flush=True)
        if not descend:
            continue
        for mask, scores in zip(masks, best_decoder_scores(masks, args.steps)):
            chance = torch.sigmoid(F.interpolate(scores, size=(SIZE, SIZE), mode="bilinear",
                                                 align_corners=True))[0, 0].numpy()
            best.append(mask_iou(library_mask(chance, mask.shape) >= 128, mask > 127))
        print(f"  best {DECODER} x {DECODER} scores, the same way: {figures(best)}, "
              f"worst {min(best):.3f}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", type=pathlib.Path, required=True)
    parser.add_argument("--work", type=pathlib.Path,
                        default=HERE.parent / "work" / "portrait" / "fit")
    parser.add_argument("--count", type=int, default=COUNT, help="photographs fitted (0: all)")
    parser.add_argument("--threads", type=int, default=4)
    sub = parser.add_subparsers(dest="what", required=True)
    fitting = sub.add_parser("fit")
    fitting.add_argument("--start", type=pathlib.Path, default=HERE / "checkpoint.pt")
    fitting.add_argument("--minutes", type=float, default=40)
    fitting.add_argument("--lr", type=float, default=PEAK_LR)
    fitting.add_argument("--exposures", action="store_true",
                         help="also score the photographs that choose 2 stops darker and brighter")
    bounding = sub.add_parser("ceiling")
    bounding.add_argument("--steps", type=int, default=150,
                          help="steps of the descent on each photograph's decoder scores")
    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    torch.set_flush_denormal(True)
    cv2.setNumThreads(1)
    (fit if args.what == "fit" else ceiling)(args)


if __name__ == "__main__":
    main()
