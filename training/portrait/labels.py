"""Person masks from the selfie teacher, for the photographs that have no true mask (close ones,
and the street photographs of the training side that have none), and for the held-out street
photographs so that the teacher can be scored beside the network.

Runs once: the masks are committed under teacher-masks/, 0/255 PNGs at each photograph's size.
"""

import argparse
import pathlib
import subprocess
import sys
import tempfile

import cv2
import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from common.split import split  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
TEACHERS = HERE.parent / "teachers"
OUT = HERE / "teacher-masks"
TEACHER_SIZE = 256
CHUNK = 64  # photographs a Node process takes at once


def teacher_jobs(data):
    people = data / "people"
    jobs = [("heads", p) for p in sorted((people / "heads").glob("*.jpg"))]
    jobs += [("portraits", p) for p in sorted((people / "portraits").glob("*.jpg"))]
    _, held = split(sorted((people / "street-masks").glob("*.png")))
    jobs += [("street", people / "street" / (m.stem + ".jpg")) for m in held]
    jobs += [("street", p) for p in unmasked_street(people)]
    return jobs


def unmasked_street(people):
    """The street photographs of the training side that have no true mask."""
    labelled = {m.stem for m in (people / "street-masks").glob("*.png")}
    unmasked, _ = split(p for p in (people / "street").glob("*.jpg") if p.stem not in labelled)
    return unmasked


def segment(photos, workdir):
    """Teacher chance maps (0..255), each at its photograph's size."""
    pictures = []
    for photo in photos:
        bgr = cv2.imread(str(photo), cv2.IMREAD_COLOR)
        rgb = cv2.cvtColor(cv2.resize(bgr, (TEACHER_SIZE, TEACHER_SIZE),
                                      interpolation=cv2.INTER_AREA), cv2.COLOR_BGR2RGB)
        pictures.append((rgb, bgr.shape[:2]))
    src, dst = workdir / "in.bin", workdir / "out.bin"
    src.write_bytes(b"".join(np.ascontiguousarray(p).tobytes() for p, _ in pictures))
    subprocess.run(["node", str(TEACHERS / "selfie.js"), str(src), str(dst)], check=True)
    maps = np.frombuffer(dst.read_bytes(), np.uint8).reshape(-1, TEACHER_SIZE, TEACHER_SIZE)
    return [cv2.resize(m, (w, h), interpolation=cv2.INTER_LINEAR)
            for m, (_, (h, w)) in zip(maps, pictures)]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--data", type=pathlib.Path, required=True)
    args = parser.parse_args()
    if not (TEACHERS / "node_modules").exists():
        sys.exit(f"labels.py: {TEACHERS / 'node_modules'} is missing; make train-portrait "
                 "installs the teacher's packages")
    jobs = [(folder, p) for folder, p in teacher_jobs(args.data)
            if not (OUT / folder / (p.stem + ".png")).exists()]
    with tempfile.TemporaryDirectory() as tmp:
        for start in range(0, len(jobs), CHUNK):
            chunk = jobs[start:start + CHUNK]
            for (folder, photo), chance in zip(chunk, segment([p for _, p in chunk],
                                                              pathlib.Path(tmp))):
                (OUT / folder).mkdir(parents=True, exist_ok=True)
                mask = np.where(chance >= 128, 255, 0).astype(np.uint8)
                cv2.imwrite(str(OUT / folder / (photo.stem + ".png")), mask,
                            [cv2.IMWRITE_PNG_COMPRESSION, 9])
            print(f"teacher: {min(start + CHUNK, len(jobs))} of {len(jobs)}", flush=True)


if __name__ == "__main__":
    main()
