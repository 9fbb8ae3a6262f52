"""The picture of the model card: a crop of a held-out photograph with synthetic fringes, before
and after the library's module, enlarged.

  python3 -m fringe.picture TOOL OUTPUT
"""

import sys
import tempfile

import cv2
import numpy as np

from fringe import data, evaluate, frames, synth

PHOTOGRAPH = data.DATA / "scenes/kodak/kodim20.png"  # held out: an aeroplane against a bright sky
CROP = (168, 120)  # luma width and height
ZOOM = 3


def main(tool, output):
    _, held_out = data.photographs()
    assert PHOTOGRAPH in held_out
    bgr = cv2.imread(str(PHOTOGRAPH))
    rng = np.random.default_rng(data.seed_of(PHOTOGRAPH, "picture"))
    y, cb, cr, _ = synth.add_fringes(bgr[:bgr.shape[0] // 2 * 2, :bgr.shape[1] // 2 * 2], rng,
                                     strength=1.0)
    fringed = synth.to_nv12(y, cb, cr)
    clean = frames.from_bgr(bgr)
    with tempfile.TemporaryDirectory() as folder:
        out = evaluate.run_tool(tool, *fringed, folder, "picture")

    # Where the fringes are densest.
    moved = synth.chroma_error(fringed[1], clean[1]) >= synth.MASK_LEVELS
    density = cv2.boxFilter(moved.astype(np.float32), -1, (CROP[0] // 2, CROP[1] // 2),
                            anchor=(0, 0), borderType=cv2.BORDER_CONSTANT)
    top, left = np.unravel_index(np.argmax(density[:-CROP[1] // 2, :-CROP[0] // 2]),
                                 density[:-CROP[1] // 2, :-CROP[0] // 2].shape)
    top, left = 2 * top, 2 * left
    panels = []
    for frame in (fringed, out):
        picture = frames.to_bgr(*frame)[top:top + CROP[1], left:left + CROP[0]]
        panels.append(cv2.resize(picture, None, fx=ZOOM, fy=ZOOM, interpolation=cv2.INTER_NEAREST))
    gap = np.full((panels[0].shape[0], 8, 3), 255, np.uint8)
    cv2.imwrite(output, np.hstack([panels[0], gap, panels[1]]), [cv2.IMWRITE_JPEG_QUALITY, 92])
    print(f"wrote {output}: {PHOTOGRAPH.name} at ({left}, {top}), with fringes and corrected")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
