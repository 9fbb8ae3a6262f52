"""Trains the purple-fringe network and writes the weight file that the library embeds.

  python3 -m fringe.train [--steps N] [--out WEIGHTS] [--threads N] [--work FOLDER]
                         [--start-from CHECKPOINT] [--until HH:MM] [--fringe-weight W]
                         [--clean-bound DB]

Resumes from training/work/fringe/checkpoint.pt when it is there, else from the checkpoint that
was committed beside this file, which has run its steps: give more to train further.
--start-from begins a new schedule of --steps steps from another checkpoint's network and
optimiser. --until shortens what is left of the schedule so that the run ends by then; a step that
a paused process stretched counts as a usual one. --fringe-weight and --clean-bound change the
loss (below) for a run that is to be compared with the shipped one on the tuning tenth.
"""

import argparse
import math
import os
import pathlib
import time

import torch

from common import clock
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
# A frame without fringes must come back within 45 dB of itself over its bytes. With --clean-bound,
# a crop whose samples outside the fringes come back further from it than that bound pays for the
# share by which their square error exceeds it, so that the fringes may count more without the
# worst frame paying for them. A crop holds more of a purple print than its photograph does.
CLEAN_WEIGHT = 10.0  # about eight times the pull of KEPT_SQUARES on a crop past its bound
BYTES_PER_SAMPLE = 6  # a chroma sample carries two chroma bytes and four luma pixels
SNAPSHOT_STEPS = 1000  # a weight file is kept this often, so that a tuning run can choose
DEFAULT_STEPS = 9000
WARM_STEPS = 300  # of a schedule, in which the learning rate rises to its peak


def learning_rate(peak, done, steps):
    """Warm up, then a cosine down to a twentieth, over a schedule of `steps`."""
    warm = min(1.0, (done + 1) / WARM_STEPS)
    return peak * warm * (0.05 + 0.95 * 0.5 * (1 + math.cos(math.pi * min(done / steps, 1.0))))


def counted_steps(took, left, rest):
    """How far a step of `took` seconds moves a schedule that has `rest` steps to go and must end
    in `left` seconds (None: whenever): one step, or its share of the rest as it is of the time
    left, so that the schedule shrinks evenly over the steps left instead of at once."""
    if left is None:
        return 1.0
    return max(1.0, rest * took / (left + took) if left > 0 else rest)


def chroma_levels(delta):
    """A change in the network's colour space (N x 2 x H x W) -> the change of Cb and Cr, in levels."""
    green, blue = delta[:, 0], delta[:, 1]
    return torch.stack([(-0.662528 * green + blue) * 255,
                        (-0.837376 * green - 0.162624 * blue) * 255], 1)


def loss_of(net, batch, fringe_weight=FRINGE_WEIGHT, clean_bound=None):
    """`clean_bound`: the PSNR in dB, over a frame's bytes, below which a crop's kept samples pay."""
    source, target, mask, painted, valid = batch
    error = chroma_levels(net(source) - target)
    # Charbonnier, so that clean areas are pulled to no change and fringes are fitted robustly.
    fit = error.pow(2).sum(1).add(0.25).sqrt() - 0.5
    weight = valid * (1 + fringe_weight * mask + KEEP_WEIGHT * painted)
    kept = valid * (1 - mask)
    squares = error[:, 0].pow(2) + KEPT_CR_SQUARES * error[:, 1].pow(2)
    loss = KEPT_SQUARES * (squares * kept * (1 + KEEP_WEIGHT * painted)).sum() / kept.sum().clamp(
        min=1) + (fit * weight).sum() / weight.sum()
    if clean_bound is not None:
        crop = (squares * kept).sum((1, 2)) / (BYTES_PER_SAMPLE * kept.sum((1, 2)).clamp(min=1))
        loss = loss + CLEAN_WEIGHT * torch.relu(crop / (255**2 / 10**(clean_bound / 10)) - 1).mean()
    return loss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--steps", type=int, help="the step at which the schedule ends (9,000 "
                        "from nothing); with --start-from, how many steps the new one has")
    parser.add_argument("--batch", type=int, default=16)
    parser.add_argument("--lr", type=float, default=1e-3)
    parser.add_argument("--workers", type=int, default=2, help="processes that draw the crops")
    parser.add_argument("--threads", type=int, default=int(os.environ.get("OMP_NUM_THREADS", 1)),
                        help="of the network (OMP_NUM_THREADS, else 1)")
    parser.add_argument("--work", default=str(WORK), help="checkpoints and weight files")
    parser.add_argument("--start-from", default="")
    parser.add_argument("--fringe-weight", type=float, default=FRINGE_WEIGHT)
    parser.add_argument("--clean-bound", type=float, help="dB; see CLEAN_WEIGHT")
    parser.add_argument("--until", type=clock.time_of_day, help="the time of day (HH:MM) to end by")
    parser.add_argument("--out", default=str(WORK.parents[2] / "models/purple_fringe/weights.bin"))
    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    work = pathlib.Path(args.work)
    work.mkdir(parents=True, exist_ok=True)

    training, tuning = data.tuning_split()
    print(f"{len(training)} photographs to train on, {len(tuning)} to tune on, "
          f"{len(data.photographs()[1])} held out; network threads: {torch.get_num_threads()}",
          flush=True)
    torch.manual_seed(0)
    net = network.FringeNet()
    net.start()
    optimiser = torch.optim.Adam(net.parameters(), lr=args.lr)
    # The schedule begins at step `origin` and has `length` steps, of which `position` have gone (a
    # run that must end by a time of day counts a step for more), at a peak learning rate `peak`.
    step, origin, length, position, peak = 0, 0, args.steps or DEFAULT_STEPS, 0.0, args.lr
    checkpoint = work / "checkpoint.pt"
    committed = pathlib.Path(__file__).with_name("checkpoint.pt")
    start = checkpoint if checkpoint.exists() else committed
    if args.start_from and not checkpoint.exists():
        start = pathlib.Path(args.start_from)
    if start.exists():
        state = torch.load(start)
        net.load_state_dict(state["net"])
        optimiser.load_state_dict(state["optimiser"])
        step = state["step"]
        position = step
        if start == checkpoint and "length" in state:
            origin, position, peak = state["origin"], state["position"], state["peak"]
            # The command that began a schedule goes on with it: with --start-from its --steps
            # counted the new schedule's steps, and without it they name the step it ends at.
            if args.steps:
                length = args.steps if args.start_from else args.steps - origin
            else:
                length = state["length"]
        elif args.start_from:
            origin, length, position = step, args.steps or DEFAULT_STEPS, 0.0
        if length <= 0:
            parser.error(f"--steps {args.steps} ends the schedule begun at step {origin} before it "
                         "starts")
        print(f"resumed at step {step} from {start}, {position:.0f} of the {length} steps of a "
              f"schedule begun at step {origin}", flush=True)
    # A run that goes on draws crops it has not drawn before.
    loader = torch.utils.data.DataLoader(data.Crops(training, seed=1 + step), batch_size=args.batch,
                                         num_workers=args.workers, prefetch_factor=4)

    def save():
        torch.save({"net": net.state_dict(), "optimiser": optimiser.state_dict(), "step": step,
                    "origin": origin, "length": length, "position": position, "peak": peak},
                   work / "checkpoint.tmp")
        (work / "checkpoint.tmp").replace(checkpoint)
        network.export(net, work / "weights.bin")

    # The seconds that the steps took, a pause counted as a usual step; it has no end of its own.
    steady = clock.StepClock(math.inf)
    running, last = None, time.time()
    for batch in loader:
        if position >= length:
            break
        for group in optimiser.param_groups:
            group["lr"] = learning_rate(peak, position, length)
        loss = loss_of(net, batch, args.fringe_weight, args.clean_bound)
        optimiser.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
        optimiser.step()
        step += 1
        took, last = steady.count(time.time() - last), time.time()
        left = args.until - last if args.until else None
        position += counted_steps(took, left, length - position)
        running = loss.item() if running is None else 0.98 * running + 0.02 * loss.item()
        if step % 50 == 0:
            print(f"step {step}, {position:.0f} of {length} in the schedule, loss {running:.4f} "
                  f"lr {optimiser.param_groups[0]['lr']:.2e} {steady.spent:.0f} s",
                  flush=True)
        if step % 500 == 0:
            save()
        if step % SNAPSHOT_STEPS == 0:
            network.export(net, work / f"weights-{step}.bin")
    save()
    network.export(net, args.out)
    print(f"wrote {args.out}", flush=True)


if __name__ == "__main__":
    main()
