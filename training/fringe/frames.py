"""Pictures as the library's tools read them: NV12 with full-range BT.601, chroma by area."""

import cv2
import numpy as np


def from_bgr(bgr):
    """-> (luma H x W, chroma H/2 x W/2 x 2 in Cb, Cr order); an odd last row or column is dropped."""
    h, w = bgr.shape[0] // 2 * 2, bgr.shape[1] // 2 * 2
    ycrcb = cv2.cvtColor(np.ascontiguousarray(bgr[:h, :w]), cv2.COLOR_BGR2YCrCb)
    uv = np.ascontiguousarray(ycrcb[..., [2, 1]])
    return ycrcb[..., 0].copy(), cv2.resize(uv, (w // 2, h // 2), interpolation=cv2.INTER_AREA)


def to_bgr(y, uv):
    chroma = cv2.resize(uv, (y.shape[1], y.shape[0]))
    return cv2.cvtColor(np.dstack([y, chroma[..., 1], chroma[..., 0]]), cv2.COLOR_YCrCb2BGR)


def write_nv12(path, y, uv):
    with open(path, "wb") as file:
        file.write(np.ascontiguousarray(y).tobytes())
        file.write(np.ascontiguousarray(uv).tobytes())


def read_nv12(path, width, height):
    data = np.fromfile(path, np.uint8)
    assert data.size == width * height * 3 // 2, path
    y = data[:width * height].reshape(height, width)
    uv = data[width * height:].reshape(height // 2, width // 2, 2)
    return y, uv
