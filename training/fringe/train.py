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
THREADS = 3  # one steps the network, the others draw the fringes, which takes longer
FRINGE_WEIGHT = 4.0  # a fringe sample counts this much more than any other
KEEP_WEIGHT = 4.0  # and so does a sample of a painted thing, whose colour is to stay


def loss_of(net, batch):
    source, target, mask, painted, valid = batch
    out = net(source)
    # In levels of (G - R) and (B - R); Charbonnier, so that clean areas are pulled to no change.
    error = ((out - target) * 510).pow(2).sum(1).add(0.25).sqrt() - 0.5
    weight = valid * (1 + FRINGE_WEIGHT * mask + KEEP_WEIGHT * painted)
    return (error * weight).sum() / weight.sum()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--steps", type=int, default=9000)
    parser.add_argument("--batch", type=int, default=16)
    parser.add_argument("--lr", type=float, default=1e-3)
    parser.add_argument("--out", default=str(WORK.parents[2] / "models/purple_fringe/weights.bin"))
    args = parser.parse_args()
    torch.set_num_threads(1)
    WORK.mkdir(parents=True, exist_ok=True)

    training, held_out = data.photographs()
    print(f"{len(training)} photographs to train on, {len(held_out)} held out", flush=True)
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
                                         num_workers=THREADS - 1, prefetch_factor=4)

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
    network.export(net, args.out)
    print(f"wrote {args.out}", flush=True)


if __name__ == "__main__":
    main()
