"""How far the fringe figure could go, and what keeps it where it is, on the tuning tenth.

Each line removes the fringes of the same photographs as `evaluate.py` counts them, with more
knowledge than the network has:

- exact: the clean chroma itself: the most that the measure can give, since every line goes through
  the module's own way back as the network's aim does (truncated, Cr a level low so that the luma
  comes back exactly);
- weight and colour known: the fringe undone where its weight and the colour that it pulls toward
  are known, sample by sample;
- colour and place known: the chroma under the fringe filled from around it, the weight found by
  projecting what is seen onto the fringe's colour;
- place known: only that fill (`breakdown.py` has it too);
- memorised: the library's network trained on a few photographs' own fringes, always the same, and
  measured on them: what its form can hold at all, with nothing left to generalise (with --large,
  the bound experiment's network, 26 times larger, from nothing).

  python3 -m fringe.limits [--limit N] [--memorise STEPS] [--large] [--weights WEIGHTS]
"""

import argparse

import cv2
import numpy as np
import torch

from fringe import bound, data, evaluate, module, network, synth, train

MEMORISED = 4  # photographs that the network learns by heart
MOST_WEIGHT = 0.95  # of a fringe that is undone; past it the chroma under it is lost


def _fringed(path):
    details = {}
    _, clean, fringed, mask = evaluate.fringed_scene(path, details)
    return clean, fringed, mask, details


def _halved(plane, shape):
    return cv2.resize(plane.astype(np.float32), (shape[1], shape[0]), interpolation=cv2.INTER_AREA)


def _fill(uv, mask):
    three = np.dstack([uv, np.zeros(mask.shape, np.uint8)])  # inpainting takes one or three planes
    return cv2.inpaint(three, mask.astype(np.uint8), 3, cv2.INPAINT_TELEA)[..., :2]


def _returned(chroma):
    """Chroma (about 0) as the module gives it back when the network aims at it as trained to."""
    return module.from_network(module.to_network(chroma + 128 + data.TARGET_OFFSET))


def _undone(fringed_uv, weight, colour):
    """The chroma before a fringe of this weight pulled it toward `colour` (both about 0)."""
    weight = np.clip(weight, 0, MOST_WEIGHT)[..., None]
    return (fringed_uv.astype(np.float32) - 128 - weight * colour) / (1 - weight)


def knowing(clean, fringed, mask, details):
    """-> {what is known: corrected chroma} for one photograph, as the module would return it."""
    shape = mask.shape
    weight = details["weight"]
    colour = np.dstack([_halved(c, shape) for c in details["target"]])
    pulled = np.dstack([_halved(weight * c, shape) for c in details["target"]])
    halved = np.maximum(_halved(weight, shape), 1e-6)[..., None]
    around = _fill(fringed[1], mask).astype(np.float32) - 128
    toward = colour - around
    seen = fringed[1].astype(np.float32) - 128 - around
    guessed = (seen * toward).sum(2) / np.maximum((toward * toward).sum(2), 1)
    inside = mask[..., None]
    return {
        "exact": _returned(clean[1].astype(np.float32) - 128),
        "weight and colour known": _returned(_undone(fringed[1], halved[..., 0], pulled / halved)),
        "colour and place known": _returned(np.where(
            inside, _undone(fringed[1], guessed, colour), fringed[1].astype(np.float32) - 128)),
        "place known": _returned(around),
    }


def _removed(net, scenes):
    before = after = 0.0
    for clean, fringed, mask in scenes:
        out = module.process(net, *fringed)
        before += synth.chroma_error(fringed[1], clean[1])[mask].sum()
        after += synth.chroma_error(out[1], clean[1])[mask].sum()
    return 1 - after / before


def memorised(weights, paths, steps, large=False):
    """-> the shares that the network removes of a few photographs' fringes before and after it
    learned them alone; with `large`, the bound experiment's network, from nothing."""
    torch.manual_seed(0)
    net = bound.BoundNet(bound.KINDS["chroma"]) if large else network.load(weights).float()
    optimiser = torch.optim.Adam(net.parameters(), lr=1e-3)
    scenes, batches = [], []
    for path in paths:
        clean, fringed, mask, _ = _fringed(path)
        rows, cols = mask.shape
        pad = lambda a: np.pad(a, ((0, -rows % 16), (0, -cols % 16)) + ((0, 0),) * (a.ndim - 2))
        tensor = lambda a: torch.from_numpy(pad(a).astype(np.float32))
        source = tensor(module.to_network(fringed[1])).permute(2, 0, 1)[None]
        target = tensor(module.to_network(clean[1] + data.TARGET_OFFSET)).permute(2, 0, 1)[None]
        fringes, everywhere = tensor(mask)[None], tensor(np.ones(mask.shape))[None]
        scenes.append((clean, fringed, mask))
        batches.append((source, target, fringes, torch.zeros_like(fringes), everywhere))
    first = _removed(net, scenes)
    for step in range(steps):
        if step and step % max(1, steps // 4) == 0:
            for group in optimiser.param_groups:
                group["lr"] /= 2
        for batch in batches:
            loss = train.loss_of(net, batch)
            optimiser.zero_grad()
            loss.backward()
            optimiser.step()
    return first, _removed(net, scenes)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--limit", type=int, default=60, help="tuning photographs; 0 for all")
    parser.add_argument("--memorise", type=int, default=800, help="steps; 0 to leave it out")
    parser.add_argument("--large", action="store_true", help="memorise with the bound's network")
    parser.add_argument("--weights", default=str(train.WORK.parents[2] /
                                                 "models/purple_fringe/weights.bin"))
    args = parser.parse_args()
    torch.set_num_threads(1)
    _, tuning = data.tuning_split()
    paths = tuning[::max(1, len(tuning) // args.limit)][:args.limit] if args.limit else tuning
    before, after = 0.0, {}
    for path in paths:
        clean, fringed, mask, details = _fringed(path)
        before += synth.chroma_error(fringed[1], clean[1])[mask].sum()
        for what, uv in knowing(clean, fringed, mask, details).items():
            after[what] = after.get(what, 0.0) + synth.chroma_error(uv, clean[1])[mask].sum()
    print(f"{len(paths)} tuning photographs; the share of the fringes' chroma error removed:")
    for what, left in after.items():
        print(f"  {what:24} {100 * (1 - left / before):5.1f} %")
    if args.memorise:
        first, last = memorised(args.weights, paths[:MEMORISED], args.memorise, args.large)
        start = "the bound experiment's network" if args.large else args.weights
        print(f"  {'memorised':24} {100 * last:5.1f} % of {MEMORISED} photographs' fringes after "
              f"{args.memorise} steps on them alone, from {start}, which took {100 * first:.1f} %")


if __name__ == "__main__":
    main()
