"""Face boxes as (x1, y1, x2, y2), corners in pixels."""


def iou(a, b):
    """The area of the two boxes' intersection over that of their union; 0 if they do not meet."""
    ix = min(a[2], b[2]) - max(a[0], b[0])
    iy = min(a[3], b[3]) - max(a[1], b[1])
    if ix <= 0 or iy <= 0:
        return 0.0
    inter = ix * iy
    return inter / ((a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter)


def shifted(boxes, dx, dy):
    """The boxes moved by (dx, dy)."""
    return [(b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy) for b in boxes]


def mirrored(boxes, width):
    """The boxes of a photograph `width` pixels wide turned left for right."""
    return [(width - b[2], b[1], width - b[0], b[3]) for b in boxes]


# A face that a crop cuts (a portrait's often reaches over the top of a capture's crop) still
# counts where it shows this much of itself, boxed as far as it shows: the detector drops a box
# that hangs over the frame's edge.
CUT_FACE_SHOWN = 0.7


def cropped(faces, unsure, x0, y0, scale, size):
    """The faces and unsure boxes of a crop from (x0, y0) of (width, height) `size`, shrunk
    `scale` times: a face that the crop cuts is a face where it shows CUT_FACE_SHOWN of itself,
    clipped to the crop, and otherwise unsure; an unsure box that shows at all stays unsure."""
    move = lambda b: ((b[0] - x0) / scale, (b[1] - y0) / scale, (b[2] - x0) / scale,
                      (b[3] - y0) / scale)
    clip = lambda b: (max(b[0], 0), max(b[1], 0), min(b[2], size[0]), min(b[3], size[1]))
    area = lambda b: max(b[2] - b[0], 0) * max(b[3] - b[1], 0)
    shown = lambda b: area(clip(b)) / max(area(b), 1e-6)
    faces, unsure = [move(b) for b in faces], [move(b) for b in unsure]
    return ([clip(b) for b in faces if shown(b) >= CUT_FACE_SHOWN],
            [b for b in faces if 0 < shown(b) < CUT_FACE_SHOWN] +
            [b for b in unsure if shown(b) > 0])
