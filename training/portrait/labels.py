"""Person masks from the selfie teacher, for the photographs that have no true mask (close ones,
the street photographs of the training side that have none, and the scenes, most of which hold
nobody), and for the held-out street photographs so that the teacher can be scored beside the
network.

Runs once: the masks are committed under teacher-masks/, 0/255 PNGs at each photograph's size.
The teacher's chance maps themselves (0..255), which training learns from beside the true masks,
go for every photograph of the training side to work/portrait/teacher-maps/; they take a minute
or two to make again and are not committed.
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
MAPS = HERE.parent / "work" / "portrait" / "teacher-maps"
TEACHER_SIZE = 256
CHUNK = 64  # photographs a Node process takes at once


def teacher_jobs(data):
    people = data / "people"
    jobs = [("heads", p) for p in sorted((people / "heads").glob("*.jpg"))]
    jobs += [("portraits", p) for p in sorted((people / "portraits").glob("*.jpg"))]
    _, held = split(sorted((people / "street-masks").glob("*.png")))
    jobs += [("street", people / "street" / (m.stem + ".jpg")) for m in held]
    jobs += [("street", p) for p in unmasked_street(people)]
    jobs += [("kodak", p) for p in scenes(data)]
    return jobs


def scenes(data):
    """The scenes, mostly without people, that teach the network what no person looks like."""
    return sorted((data / "scenes" / "kodak").glob("*.png"))


def map_jobs(data):
    """The photographs of the training side, masked or not, whose chance maps training reads."""
    people = data / "people"
    masked, _ = split(sorted((people / "street-masks").glob("*.png")))
    jobs = [("street", people / "street" / (m.stem + ".jpg")) for m in masked]
    jobs += [("street", p) for p in unmasked_street(people)]
    for folder in ("heads", "portraits"):
        photos, _ = split(sorted((people / folder).glob("*.jpg")))
        jobs += [(folder, p) for p in photos]
    jobs += [("kodak", p) for p in split(scenes(data))[0]]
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


def segment_all(photos, workdir, done=None):
    """The teacher's chance maps of the `photos`, in turn, as segment() makes them, CHUNK to a Node
    process; after each chunk, done(count) hears how many photographs have their maps."""
    for start in range(0, len(photos), CHUNK):
        yield from segment(photos[start:start + CHUNK], workdir)
        if done:
            done(min(start + CHUNK, len(photos)))


def label(jobs, write, what):
    """Runs the teacher over (folder, photograph) jobs and hands each chance map to
    write(folder, photograph, chance)."""
    def progress(count):
        print(f"teacher {what}: {count} of {len(jobs)}", flush=True)

    with tempfile.TemporaryDirectory() as tmp:
        chances = segment_all([p for _, p in jobs], pathlib.Path(tmp), progress)
        for (folder, photo), chance in zip(jobs, chances, strict=True):
            write(folder, photo, chance)


def save(root, folder, photo, picture):
    (root / folder).mkdir(parents=True, exist_ok=True)
    cv2.imwrite(str(root / folder / (photo.stem + ".png")), picture,
                [cv2.IMWRITE_PNG_COMPRESSION, 9])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--data", type=pathlib.Path, required=True)
    args = parser.parse_args()
    if not (TEACHERS / "node_modules").exists():
        sys.exit(f"labels.py: {TEACHERS / 'node_modules'} is missing; make train-portrait "
                 "installs the teacher's packages")
    masks = [(folder, p) for folder, p in teacher_jobs(args.data)
             if not (OUT / folder / (p.stem + ".png")).exists()]
    label(masks, lambda folder, photo, chance: save(
        OUT, folder, photo, np.where(chance >= 128, 255, 0).astype(np.uint8)), "masks")
    maps = [(folder, p) for folder, p in map_jobs(args.data)
            if not (MAPS / folder / (p.stem + ".png")).exists()]
    label(maps, lambda folder, photo, chance: save(MAPS, folder, photo, chance), "maps")


if __name__ == "__main__":
    main()
