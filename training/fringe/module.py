"""What the library's purple-fringe module does around the network, in NumPy: the conversion of
8-bit chroma into the network's colour space and back, the luma that follows the chroma, and the
overlapping patches. Training feeds the network what the module feeds it; the ties to the library
compare against this."""

import numpy as np
import torch

from fringe.network import BATCH, PATCH

F32 = np.float32


def to_network(uv):
    """H x W x 2 bytes (Cb, Cr) -> H x W x 2 float32: 0.5 + (G - R) / 510 and 0.5 + (B - R) / 510."""
    cb = uv[..., 0].astype(F32) - F32(128)
    cr = uv[..., 1].astype(F32) - F32(128)
    green = cr * F32(-0.0041492865) - cb * F32(0.0006747765) + F32(0.5)
    blue = cb * F32(0.0034745098) - cr * F32(0.0027490198) + F32(0.5)
    return np.stack([green, blue], axis=-1)


def _to_byte(value):
    return np.clip(np.nan_to_num(value, nan=0.0), 0, 255).astype(np.uint8)


def from_network(pairs):
    """The inverse, truncating as the module does."""
    green = pairs[..., 0].astype(np.float64) - 0.5
    blue = pairs[..., 1].astype(F32) - F32(0.5)
    u = (green * float(F32(-0.662528)) + blue.astype(np.float64)) * 255 + 128
    v = (green * float(F32(-0.837376)) + (blue * F32(-0.162624)).astype(np.float64)) * 255 + 128
    return np.stack([_to_byte(u), _to_byte(v)], axis=-1)


def luma_change(after, before):
    """The change of luma that a corrected chroma implies when red is held, in levels."""
    d = after - before
    return (d[..., 0] * F32(2 * 0.587) + d[..., 1] * F32(2 * 0.114)) * F32(255)


class Axis:
    """The patches along one direction: what each reads and what it writes."""

    def __init__(self, extent, patch, least_overlap):
        self.extent, self.patch = extent, patch
        self.count = extent // (patch - least_overlap) + 1
        spare = patch * self.count % extent
        self.overlap = spare // (self.count - 1) if self.count > 1 else least_overlap
        self.stride = patch - (2 * self.overlap if self.count > 1 else self.overlap)

    def origin(self, i):
        return i * (self.overlap + self.stride)

    def source(self, i):
        return min(self.origin(i), self.extent), min(self.origin(i) + self.patch, self.extent)

    def share_start(self, i):
        if i == 0:
            return 0
        if i == self.count:
            return self.extent
        return min(self.origin(i) + self.overlap // 2, self.extent)

    def share(self, i):
        return self.share_start(i), self.share_start(i + 1)


def patch_grid(rows, cols):
    return Axis(cols, PATCH[1], 2), Axis(rows, PATCH[0], 20)


def run_network(net, patches):
    """N x 512 x 672 x 2 float32 -> the same, batch by batch as the module runs them."""
    out = np.zeros_like(patches)
    with torch.no_grad():
        for start in range(0, len(patches), BATCH):
            x = torch.from_numpy(patches[start:start + BATCH]).permute(0, 3, 1, 2)
            out[start:start + BATCH] = net(x).permute(0, 2, 3, 1).numpy()
    return out


def process(net, y, uv):
    """A frame (luma H x W, chroma H/2 x W/2 x 2) as the module corrects it."""
    rows, cols = uv.shape[:2]
    columns, grid_rows = patch_grid(rows, cols)
    count = columns.count * grid_rows.count
    slots = (count + BATCH - 1) // BATCH * BATCH
    patches = np.zeros((slots, PATCH[0], PATCH[1], 2), F32)
    float_uv = to_network(uv)
    cells = [(k % columns.count, k // columns.count) for k in range(count)]
    for k, (cx, cy) in enumerate(cells):
        x0, x1 = columns.source(cx)
        y0, y1 = grid_rows.source(cy)
        patches[k, :y1 - y0, :x1 - x0] = float_uv[y0:y1, x0:x1]
    out = run_network(net, patches)

    y_out, uv_out = y.copy(), uv.copy()
    for k, (cx, cy) in enumerate(cells):
        sx0, sx1 = columns.share(cx)
        sy0, sy1 = grid_rows.share(cy)
        if sx1 <= sx0 or sy1 <= sy0:
            continue
        ox, oy = sx0 - columns.source(cx)[0], sy0 - grid_rows.source(cy)[0]
        result = out[k, oy:oy + sy1 - sy0, ox:ox + sx1 - sx0]
        uv_out[sy0:sy1, sx0:sx1] = from_network(result)
        change = luma_change(result, float_uv[sy0:sy1, sx0:sx1])
        change = np.repeat(np.repeat(change, 2, axis=0), 2, axis=1)
        luma = y[2 * sy0:2 * sy1, 2 * sx0:2 * sx1].astype(F32) + change
        y_out[2 * sy0:2 * sy1, 2 * sx0:2 * sx1] = _to_byte(luma)
    return y_out, uv_out
