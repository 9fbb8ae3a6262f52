"""Trains the purple-fringe network and writes the weight file that the library embeds.

  python3 -m fringe.train [--steps N] [--out WEIGHTS]

Resumes from training/work/fringe/checkpoint.pt when it is there, else from the checkpoint that
was committed beside this file, which has run its steps: give more to train further.
"""

import argparse
import math
import pathlib
import time

import torch

from fringe import data, network

WORK = pathlib.Path(__file__).resolve().parents[1] / "work" / "fringe"
FRINGE_WEIGHT = 8.0  # a fringe sample counts this much more than any other
KEEP_WEIGHT = 4.0  # and a sample of a painted thing, whose colour is to stay, this much more
# Outside the fringes the frame is to come back as it was, and PSNR counts squares: a few samples
# that lose their colour cost more there than many that move by a fraction of a level. Where purple
# next to white may be a fringe or a print, this holds what the network takes to a few levels.
KEPT_SQUARES = 0.1
# R = Y + 1.402 Cr, so the module, which holds red, moves the luma by 1.402 levels against each level
# of Cr; a chroma sample carries four luma pixels.
LUMA_PER_CR = 1.402
KEPT_CR_SQUARES = 1 + 4 * LUMA_PER_CR**2
SNAPSHOT_STEPS = 1000  # a weight file is kept this often, so that a tuning run can choose


def chroma_levels(delta):
    """A change in the network's colour space (N x 2 x H x W) -> the change of Cb and Cr, in levels."""
    green, blue = delta[:, 0], delta[:, 1]
    return torch.stack([(-0.662528 * green + blue) * 255,
                        (-0.837376 * green - 0.162624 * blue) * 255], 1)


def loss_of(net, batch):
    source, target, mask, painted, valid = batch
    error = chroma_levels(net(source) - target)
    # Charbonnier, so that clean areas are pulled to no change and fringes are fitted robustly.
    fit = error.pow(2).sum(1).add(0.25).sqrt() - 0.5
    weight = valid * (1 + FRINGE_WEIGHT * mask + KEEP_WEIGHT * painted)
    kept = valid * (1 - mask)
    squares = error[:, 0].pow(2) + KEPT_CR_SQUARES * error[:, 1].pow(2)
    squares = squares * (1 + KEEP_WEIGHT * painted)
    return ((fit * weight).sum() / weight.sum() +
            KEPT_SQUARES * (squares * kept).sum() / kept.sum().clamp(min=1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--steps", type=int, default=9000)
    parser.add_argument("--batch", type=int, default=16)
    parser.add_argument("--lr", type=float, default=1e-3)
    parser.add_argument("--workers", type=int, default=2, help="processes that draw the crops")
    parser.add_argument("--out", default=str(WORK.parents[2] / "models/purple_fringe/weights.bin"))
    args = parser.parse_args()
    torch.set_num_threads(1)
    WORK.mkdir(parents=True, exist_ok=True)

    training, tuning = data.tuning_split()
    print(f"{len(training)} photographs to train on, {len(tuning)} to tune on, "
          f"{len(data.photographs()[1])} held out", flush=True)
    torch.manual_seed(0)
    net = network.FringeNet()
    net.start()
    optimiser = torch.optim.Adam(net.parameters(), lr=args.lr)
    step = 0
    checkpoint = WORK / "checkpoint.pt"
    committed = pathlib.Path(__file__).with_name("checkpoint.pt")
    start = checkpoint if checkpoint.exists() else committed
    if start.exists():
        state = torch.load(start)
        net.load_state_dict(state["net"])
        optimiser.load_state_dict(state["optimiser"])
        step = state["step"]
        print(f"resumed at step {step} from {start}", flush=True)
    # A run that goes on draws crops it has not drawn before.
    loader = torch.utils.data.DataLoader(data.Crops(training, seed=1 + step), batch_size=args.batch,
                                         num_workers=args.workers, prefetch_factor=4)

    started, running = time.time(), None
    for batch in loader:
        if step >= args.steps:
            break
        progress = step / args.steps
        for group in optimiser.param_groups:  # warm up, then a cosine down to a twentieth
            warm = min(1.0, (step + 1) / 300)
            group["lr"] = args.lr * warm * (0.05 + 0.95 * 0.5 * (1 + math.cos(math.pi * progress)))
        loss = loss_of(net, batch)
        optimiser.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
        optimiser.step()
        step += 1
        running = loss.item() if running is None else 0.98 * running + 0.02 * loss.item()
        if step % 50 == 0:
            print(f"step {step} loss {running:.4f} lr {optimiser.param_groups[0]['lr']:.2e} "
                  f"{time.time() - started:.0f} s", flush=True)
        if step % 500 == 0 or step == args.steps:
            torch.save({"net": net.state_dict(), "optimiser": optimiser.state_dict(),
                        "step": step}, WORK / "checkpoint.tmp")
            (WORK / "checkpoint.tmp").replace(checkpoint)
            network.export(net, WORK / "weights.bin")
        if step % SNAPSHOT_STEPS == 0:
            network.export(net, WORK / f"weights-{step}.bin")
    network.export(net, args.out)
    print(f"wrote {args.out}", flush=True)


if __name__ == "__main__":
    main()
