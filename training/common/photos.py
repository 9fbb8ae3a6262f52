"""Photographs as the camera's reference frame shows them: luma, exposed anew, noisy, soft.

A capture's reference frame lies anywhere from two stops under to two stops over a good exposure,
carries sensor noise, and may be slightly out of focus or shaken. These turn a photograph into
such a frame, so that a network trained on them meets in training what it meets in a capture.
"""

import cv2
import numpy as np

MAX_STOPS = 2.0
DISPLAY_GAMMA = 2.2


def read_luma(path):
    """An 8-bit luma plane, as the Y of the camera's YUV (BT.601 weights)."""
    image = cv2.imread(str(path), cv2.IMREAD_COLOR)
    if image is None:
        raise OSError(f"cannot read {path}")
    return cv2.cvtColor(image, cv2.COLOR_BGR2GRAY)


def expose(luma, stops):
    """The same scene `stops` brighter (negative: darker), clipped where the sensor would be."""
    linear = (luma.astype(np.float32) / 255) ** DISPLAY_GAMMA * (2.0 ** stops)
    return np.clip(linear, 0, 1) ** (1 / DISPLAY_GAMMA) * 255


def add_noise(luma, rng, strength):
    """Sensor noise: a floor plus a part that grows with the signal (shot noise), in grey levels
    at mid grey for `strength`."""
    sigma = strength * np.sqrt(0.3 + 0.7 * luma / 128)
    return luma + rng.standard_normal(luma.shape).astype(np.float32) * sigma


def soften(luma, sigma):
    """Slight defocus or shake."""
    if sigma <= 0:
        return luma
    return cv2.GaussianBlur(luma, (0, 0), sigma)


def as_frame(luma, rng, stops=None):
    """A random reference frame of a bracket made from a photograph's luma: `stops` brighter, else
    anywhere from -2 to +2 stops, some contrast change, slight blur now and then, and noise;
    8-bit."""
    frame = expose(luma, rng.uniform(-MAX_STOPS, MAX_STOPS) if stops is None else stops)
    if rng.random() < 0.3:
        mean = frame.mean()
        frame = (frame - mean) * rng.uniform(0.7, 1.2) + mean
    if rng.random() < 0.35:
        frame = soften(frame, rng.uniform(0.4, 1.3))
    frame = add_noise(frame, rng, rng.uniform(0, 6))
    return np.clip(np.rint(frame), 0, 255).astype(np.uint8)
