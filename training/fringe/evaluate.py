"""Measures the network through the library's own tool, qohdr_depurple, on the held-out photographs:
how much of the synthetic fringes' chroma error it takes away, and how little it changes
photographs without fringes.

  python3 -m fringe.evaluate TOOL [--tuning] [--cpu] [--limit N] [--pictures FOLDER]

--tuning measures on the tenth of the training side that compares runs and settings, so that the
held-out photographs give only the figures of the weights that ship.
"""

import argparse
import concurrent.futures
import json
import pathlib
import subprocess
import tempfile

import cv2
import numpy as np

from fringe import data, frames, synth


def run_tool(tool, y, uv, folder, name, options=()):
    source, result = f"{folder}/{name}.nv12", f"{folder}/{name}-out.nv12"
    frames.write_nv12(source, y, uv)
    subprocess.run([tool, *options, "--size", f"{y.shape[1]}x{y.shape[0]}", "-o", result, source],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return frames.read_nv12(result, y.shape[1], y.shape[0])


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return float("inf") if mse == 0 else 10 * np.log10(255 ** 2 / mse)


def frame_bytes(y, uv):
    return np.concatenate([y.ravel(), uv.ravel()])


def photographs(tuning=False, limit=0):
    """The photographs to measure on: the held-out ones, or with `tuning` the tuning tenth; with
    `limit`, that many of them, spread over the list."""
    _, paths = data.tuning_split() if tuning else data.photographs()
    if limit:
        paths = paths[::max(1, len(paths) // limit)][:limit]
    return paths


def fringed_scene(path, details=None):
    """The photograph as 8-bit BGR, and what `synth.pair` makes of it with the fringes that every
    measurement draws on it: (bgr, clean, fringed, mask). `details` as for `synth.pair`."""
    bgr = cv2.imread(str(path))
    rng = np.random.default_rng(data.seed_of(path, "held out"))
    return (bgr, *synth.pair(bgr, rng, details=details))


def measure(tool, path, folder, options=()):
    bgr, clean, fringed, mask = fringed_scene(path)
    name = path.stem
    out = run_tool(tool, *fringed, folder, name + "-fringed", options)
    before, after = synth.chroma_error(fringed[1], clean[1]), synth.chroma_error(out[1], clean[1])

    y, uv = frames.from_bgr(bgr)
    back = run_tool(tool, y, uv, folder, name + "-clean", options)
    change = synth.chroma_error(back[1], uv)
    return {
        "name": path.name,
        "fringe_samples": int(mask.sum()),
        "before_sum": float(before[mask].sum()),
        "after_sum": float(after[mask].sum()),
        "outside_change": float(synth.chroma_error(out[1], fringed[1])[~mask].mean()),
        "clean_psnr": psnr(frame_bytes(*back), frame_bytes(y, uv)),
        "clean_psnr_luma": psnr(back[0], y),
        "clean_psnr_chroma": psnr(back[1], uv),
        "clean_changed_3": float((change >= 3).mean()),
        "clean_max": float(max(change.max(), np.abs(back[0].astype(int) - y).max())),
    }, (bgr, fringed, out, (y, uv), back)


def side_by_side(images, height=320):
    shown = [cv2.resize(i, (int(i.shape[1] * height / i.shape[0]), height)) for i in images]
    return np.hstack(shown)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("--tuning", action="store_true")
    parser.add_argument("--cpu", action="store_true", help="the network in single precision")
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--pictures", default="")
    parser.add_argument("--json", default="")
    args = parser.parse_args()
    held_out = photographs(args.tuning, args.limit)
    pictures = pathlib.Path(args.pictures) if args.pictures else None
    if pictures:
        pictures.mkdir(parents=True, exist_ok=True)

    results = []
    with tempfile.TemporaryDirectory() as folder:
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            options = ["--cpu"] if args.cpu else []
            jobs = [pool.submit(measure, args.tool, p, folder, options) for p in held_out]
            for job in jobs:
                result, shown = job.result()
                results.append(result)
                if pictures:
                    bgr, fringed, out, clean, back = shown
                    cv2.imwrite(str(pictures / f"{pathlib.Path(result['name']).stem}.jpg"),
                                side_by_side([frames.to_bgr(*fringed), frames.to_bgr(*out),
                                              frames.to_bgr(*clean), frames.to_bgr(*back)]))

    before = sum(r["before_sum"] for r in results)
    after = sum(r["after_sum"] for r in results)
    samples = sum(r["fringe_samples"] for r in results)
    psnrs = np.array([r["clean_psnr"] for r in results])
    print(f"{len(results)} {'tuning' if args.tuning else 'held-out'} photographs")
    print(f"fringes: {samples} chroma samples; mean chroma error {before / samples:.2f} levels "
          f"before, {after / samples:.2f} after: {100 * (1 - after / before):.1f} % less")
    print(f"outside the fringes the chroma moved by {np.mean([r['outside_change'] for r in results]):.3f} levels on average")
    print(f"without fringes: PSNR of output against input {psnrs.mean():.2f} dB on average "
          f"(luma {np.mean([r['clean_psnr_luma'] for r in results]):.2f}, chroma "
          f"{np.mean([r['clean_psnr_chroma'] for r in results]):.2f}), lowest {psnrs.min():.2f} dB "
          f"({results[int(psnrs.argmin())]['name']}), {np.mean(psnrs < 45) * 100:.1f} % below 45 dB; "
          f"{100 * np.mean([r['clean_changed_3'] for r in results]):.3f} % of chroma samples moved "
          f"by 3 levels or more")
    if args.json:
        pathlib.Path(args.json).write_text(json.dumps(results, indent=1))


if __name__ == "__main__":
    main()
