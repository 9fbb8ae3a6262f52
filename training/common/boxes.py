"""Face boxes as (x1, y1, x2, y2), corners in pixels."""


def iou(a, b):
    """The area of the two boxes' intersection over that of their union; 0 if they do not meet."""
    ix = min(a[2], b[2]) - max(a[0], b[0])
    iy = min(a[3], b[3]) - max(a[1], b[1])
    if ix <= 0 or iy <= 0:
        return 0.0
    inter = ix * iy
    return inter / ((a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter)
