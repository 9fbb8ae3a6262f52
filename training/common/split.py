"""The one rule that sets photographs aside for evaluation.

A photograph is held out when the CRC-32 of its file name without the extension is 0 modulo 10.
The rule depends on the name alone, so a photograph and its mask (street/0001.jpg and
street-masks/0001.png) always fall on the same side, every network sets aside the same
photographs, and adding files to a folder moves none of the others.
"""

import pathlib
import zlib

HELD_OUT_SHARE = 10  # one photograph in ten
TUNING_REMAINDER = 1  # the next remainder: a tenth of the training side that chooses among runs


def remainder(path, share=HELD_OUT_SHARE) -> int:
    """The CRC-32 of the name without its extension, modulo `share`."""
    return zlib.crc32(pathlib.Path(path).stem.encode("utf-8")) % share


def is_held_out(path) -> bool:
    return remainder(path) == 0


def is_tuning(path) -> bool:
    """A tenth of the training photographs, never trained on, by which runs and settings are
    compared, so that the held-out tenth gives only the figures of the one chosen."""
    return remainder(path) == TUNING_REMAINDER


def split(paths):
    """Returns (training, held_out), each sorted by name."""
    paths = sorted(paths, key=lambda p: str(p))
    held = [p for p in paths if is_held_out(p)]
    kept = [p for p in paths if not is_held_out(p)]
    return kept, held
