"""How much of the fringes a far larger network could take away, with and without the luma.

The module gives its network the two 4:2:0 chroma planes and nothing else. This trains two copies
of one network, some 26 times larger than the library's, with a receptive field of over a
hundred samples and every layer of its last stage at the chroma's full resolution, side by side on
the same crops: one sees the chroma alone, as the module's network does, the other the fringed luma
as well (its 2 x 2 pixels under each chroma sample as four channels). Both learn with the training's
own loss, in single precision. They are measured as `evaluate.py` measures the library, on the same
photographs with the same fringes, but in PyTorch: the chroma is decoded and truncated as the module
does it, and the network runs on the whole frame instead of in patches. The library's own network,
run the same way, stands beside them.

  python3 -m fringe.bound [--minutes M] [--until HH:MM] [--threads T]
                                                          trains both, writes work/fringe/bound/
  python3 -m fringe.bound --evaluate [--tuning]           the figures of the last checkpoints

Nothing of this ships: it tells whether what the network is given or how it learns holds the
figure down.
"""

import argparse
import math
import time

import cv2
import numpy as np
import torch
import torch.nn.functional as F
from torch import nn

from common import clock
from fringe import data, evaluate, frames, module, network, synth, train

WORK = train.WORK / "bound"
WIDTHS = (16, 32, 64, 128)  # channels at the full chroma resolution, a half, a quarter, an eighth
KINDS = {"chroma": 2, "luma": 6}  # input channels: the chroma alone, or with the luma's four


def _conv(cin, cout, dilation=1):
    return nn.Sequential(nn.Conv2d(cin, cout, 3, padding=dilation, dilation=dilation),
                         nn.ReLU(inplace=True))


def _down(cin, cout):
    return nn.Sequential(nn.Conv2d(cin, cout, 3, 2, 1), nn.ReLU(inplace=True),
                         _conv(cout, cout), _conv(cout, cout))


class BoundNet(nn.Module):
    """A U-net of four levels down to an eighth, dilated at the bottom, with a correction of the
    chroma as its output, as the library's network gives one."""

    def __init__(self, inputs):
        super().__init__()
        a, b, c, d = WIDTHS
        self.inputs = inputs
        self.e0 = nn.Sequential(_conv(inputs, a), _conv(a, a))
        self.e1, self.e2 = _down(a, b), _down(b, c)
        self.e3 = nn.Sequential(nn.Conv2d(c, d, 3, 2, 1), nn.ReLU(inplace=True), _conv(d, d),
                                _conv(d, d, 2), _conv(d, d, 4), _conv(d, d, 8))
        self.u2, self.d2 = nn.ConvTranspose2d(d, c, 2, 2), nn.Sequential(_conv(2 * c, c), _conv(c, c))
        self.u1, self.d1 = nn.ConvTranspose2d(c, b, 2, 2), nn.Sequential(_conv(2 * b, b), _conv(b, b))
        self.u0, self.d0 = nn.ConvTranspose2d(b, a, 2, 2), nn.Sequential(_conv(2 * a, a), _conv(a, a))
        self.out = nn.Conv2d(a, 2, 3, padding=1)
        nn.init.zeros_(self.out.weight)
        nn.init.zeros_(self.out.bias)

    def forward(self, chroma, luma=None):
        """chroma: N x 2 x H x W in the module's colour space; luma: N x 1 x 2H x 2W, 0 to 1.
        H and W are multiples of 8."""
        x = (chroma - 0.5) * 4
        if self.inputs > 2:
            x = torch.cat([x, F.pixel_unshuffle(luma - 0.5, 2)], 1)
        x0 = self.e0(x)
        x1 = self.e1(x0)
        x2 = self.e2(x1)
        y = self.e3(x2)
        y = self.d2(torch.cat([self.u2(y), x2], 1))
        y = self.d1(torch.cat([self.u1(y), x1], 1))
        y = self.d0(torch.cat([self.u0(y), x0], 1))
        return chroma + self.out(y) / 4


def _run_whole(net, y, uv):
    """A frame through a network on its whole chroma, decoded and truncated as the module does."""
    rows, cols = uv.shape[:2]
    pad_rows, pad_cols = -rows % 8, -cols % 8
    chroma = np.pad(module.to_network(uv), ((0, pad_rows), (0, pad_cols), (0, 0)))
    luma = np.pad(y.astype(np.float32) / 255, ((0, 2 * pad_rows), (0, 2 * pad_cols)))
    with torch.no_grad():
        out = net(torch.from_numpy(chroma).permute(2, 0, 1)[None],
                  torch.from_numpy(luma)[None, None])
    out = out[0].permute(1, 2, 0).numpy()[:rows, :cols]
    change = module.luma_change(out, module.to_network(uv))
    change = np.repeat(np.repeat(change, 2, axis=0), 2, axis=1)
    return module._to_byte(y.astype(np.float32) + change), module.from_network(out)


class Library:
    """The library's network, in patches as the module runs it."""

    def __init__(self, weights):
        self.net = network.load(weights)

    def __call__(self, y, uv):
        return module.process(self.net, y, uv)


def scenes(tuning, limit=0):
    """The photographs with the fringes that `evaluate.py` draws on them, and how strongly the
    fringe covers each of its samples."""
    for path in evaluate.photographs(tuning, limit):
        details = {}
        bgr, clean, fringed, mask = evaluate.fringed_scene(path, details)
        cover = cv2.resize(details["weight"], (mask.shape[1], mask.shape[0]),
                           interpolation=cv2.INTER_AREA)
        yield clean, fringed, mask, cover[mask], frames.from_bgr(bgr)


COVERS = (0.25, 0.5)  # edges of the buckets of fringe cover, as breakdown.py has them


def measure(correctors, tuning, limit=0, clean_psnr=True):
    """-> {name: (fringe error removed, clean PSNR mean, lowest, removed in each cover bucket)}
    as `evaluate.py` counts them, and the share of fringe samples in each bucket."""
    buckets = len(COVERS) + 1
    before, samples = np.zeros(buckets), np.zeros(buckets)
    after = {n: np.zeros(buckets) for n in correctors}
    psnrs = {n: [] for n in correctors}
    for clean, fringed, mask, cover, plain in scenes(tuning, limit):
        bucket = np.searchsorted(COVERS, cover, side="right")
        before += np.bincount(bucket, synth.chroma_error(fringed[1], clean[1])[mask], buckets)
        samples += np.bincount(bucket, minlength=buckets)
        for name, correct in correctors.items():
            out = correct(*fringed)
            after[name] += np.bincount(bucket, synth.chroma_error(out[1], clean[1])[mask], buckets)
            if clean_psnr:
                back = correct(*plain)
                psnrs[name].append(evaluate.psnr(evaluate.frame_bytes(*back),
                                                 evaluate.frame_bytes(*plain)))
    figures = {n: (100 * (1 - after[n].sum() / before.sum()),
                   np.mean(psnrs[n]) if psnrs[n] else float("nan"),
                   np.min(psnrs[n]) if psnrs[n] else float("nan"),
                   100 * (1 - after[n] / before)) for n in correctors}
    return figures, samples / samples.sum()


def _whole(net):
    net.eval()
    return lambda y, uv: _run_whole(net, y, uv)


def load(kind):
    net = BoundNet(KINDS[kind])
    net.load_state_dict(torch.load(WORK / f"{kind}.pt")["net"])
    return net


def trainer(args):
    torch.set_num_threads(args.threads)
    torch.manual_seed(0)
    WORK.mkdir(parents=True, exist_ok=True)
    training, _ = data.tuning_split()
    nets = {kind: BoundNet(inputs) for kind, inputs in KINDS.items()}
    optimisers = {k: torch.optim.Adam(n.parameters(), lr=args.lr) for k, n in nets.items()}
    step, spent = 0, 0.0
    if (WORK / "chroma.pt").exists():
        for kind in nets:
            state = torch.load(WORK / f"{kind}.pt")
            nets[kind].load_state_dict(state["net"])
            optimisers[kind].load_state_dict(state["optimiser"])
            step, spent = state["step"], state["seconds"]
        print(f"resumed at step {step} after {spent / 60:.1f} minutes", flush=True)
    print(", ".join(f"{k}: {sum(p.numel() for p in n.parameters())} weights"
                    for k, n in nets.items()), flush=True)
    loader = torch.utils.data.DataLoader(data.Crops(training, seed=1000 + step, with_luma=True),
                                         batch_size=args.batch, num_workers=1, prefetch_factor=8)
    run_clock = clock.StepClock(args.minutes * 60, spent, args.until)
    saved = last = time.time()
    running = {k: None for k in nets}
    for batch in loader:
        now = time.time()
        run_clock.count(now - last, now)
        last = now
        if run_clock.done:
            break
        progress = run_clock.fraction
        lr = args.lr * min(1.0, (step + 1) / 100) * (0.05 + 0.95 * 0.5 * (1 + math.cos(math.pi * progress)))
        chroma_batch, luma = batch[:5], batch[5]
        for kind, net in nets.items():
            for group in optimisers[kind].param_groups:
                group["lr"] = lr
            net.train()
            loss = train.loss_of(lambda s: net(s, luma), chroma_batch)
            optimisers[kind].zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
            optimisers[kind].step()
            value = loss.item()
            running[kind] = value if running[kind] is None else 0.98 * running[kind] + 0.02 * value
        step += 1
        if step % 20 == 0:
            print(f"step {step} {run_clock.spent / 60:.1f} min lr {lr:.2e} " +
                  " ".join(f"{k} {v:.4f}" for k, v in running.items()), flush=True)
        if time.time() - saved > 300:
            save(nets, optimisers, step, run_clock.spent)
            saved = time.time()
            if args.watch:
                figures, _ = measure({k: _whole(n) for k, n in nets.items()}, True, args.watch,
                                     clean_psnr=False)
                print(f"step {step} tuning ({args.watch} photographs): " +
                      " ".join(f"{k} {v[0]:.1f} %" for k, v in figures.items()), flush=True)
                last = time.time()
    save(nets, optimisers, step, run_clock.spent)
    print(f"done at step {step}", flush=True)


def save(nets, optimisers, step, spent):
    for kind, net in nets.items():
        torch.save({"net": net.state_dict(), "optimiser": optimisers[kind].state_dict(),
                    "step": step, "seconds": spent}, WORK / f"{kind}.tmp")
        (WORK / f"{kind}.tmp").replace(WORK / f"{kind}.pt")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--until", type=clock.time_of_day, help="the time of day (HH:MM) to end by")
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--batch", type=int, default=16)
    parser.add_argument("--lr", type=float, default=1e-3)
    parser.add_argument("--watch", type=int, default=30, help="tuning photographs every 5 minutes")
    parser.add_argument("--evaluate", action="store_true")
    parser.add_argument("--tuning", action="store_true")
    parser.add_argument("--limit", type=int, default=0)
    args = parser.parse_args()
    if not args.evaluate:
        trainer(args)
        return
    torch.set_num_threads(args.threads)
    weights = train.WORK.parents[2] / "models" / "purple_fringe" / "weights.bin"
    correctors = {"library": Library(weights), **{k: _whole(load(k)) for k in KINDS}}
    figures, shares = measure(correctors, args.tuning, args.limit)
    edges = (0,) + COVERS
    print(f"{'tuning' if args.tuning else 'held-out'} photographs: fringe error removed, PSNR "
          f"without fringes (mean, lowest), and the error removed by fringe cover: " +
          ", ".join(f">= {e} ({100 * s:.1f} % of samples)" for e, s in zip(edges, shares)))
    for name, (removed, mean, lowest, by_cover) in figures.items():
        print(f"{name:8} {removed:5.1f} %  {mean:5.1f} dB  {lowest:5.1f} dB  " +
              "  ".join(f"{r:5.1f} %" for r in by_cover))


if __name__ == "__main__":
    main()
