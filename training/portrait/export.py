"""Writes merged filters and biases into the blob that the library embeds: little-endian halves,
the depthwise biases first, then every convolution's filter (output, input, row, column), each
ordinary convolution's followed by its bias."""

import numpy as np

from network import LAYERS, is_convolution

BLOB_HALVES = 2_701_374


def blob_order():
    """(layer, 'filter' | 'bias') in the order of the blob."""
    convolutions = [i for i in range(len(LAYERS)) if is_convolution(i)]
    head = [(i, "bias") for i in convolutions if LAYERS[i][0]["type"] == "dw"]
    rest = []
    for i in convolutions:
        rest.append((i, "filter"))
        if LAYERS[i][0]["type"] != "dw":
            rest.append((i, "bias"))
    return head + rest


def to_blob(values):
    parts = []
    for layer, role in blob_order():
        w, b = values[layer]
        t = w if role == "filter" else b
        parts.append(t.detach().cpu().double().numpy().reshape(-1))
    flat = np.concatenate(parts)
    if flat.size != BLOB_HALVES:
        raise ValueError(f"{flat.size} values, the library reads {BLOB_HALVES}")
    halves = flat.astype("<f2")
    if not np.isfinite(halves).all():
        raise ValueError("a value does not fit a half float")
    return halves.tobytes()


def write_blob(values, path):
    with open(path, "wb") as f:
        f.write(to_blob(values))


def from_blob(data):
    """{layer: (filter, bias)} as float32 tensors, read back from a blob."""
    import torch
    halves = np.frombuffer(data, dtype="<f2").astype(np.float32)
    shapes = _shapes()
    values, offset = {}, 0
    for layer, role in blob_order():
        shape = shapes[layer][0 if role == "filter" else 1]
        n = int(np.prod(shape))
        values.setdefault(layer, [None, None])[0 if role == "filter" else 1] = \
            torch.from_numpy(halves[offset:offset + n].reshape(shape).copy())
        offset += n
    assert offset == halves.size
    return {k: tuple(v) for k, v in values.items()}


def _shapes():
    from network import PortraitNet
    net = PortraitNet()
    return {int(k): (tuple(c.weight.shape), (c.weight.shape[0],)) for k, c in net.convs.items()}


def main():
    import argparse
    import pathlib

    import torch

    import reference
    from network import PortraitNet

    root = pathlib.Path(__file__).resolve().parents[2]
    parser = argparse.ArgumentParser(description="Exports a checkpoint into the library's blob, "
                                     "and the tests' reference outputs from that blob.")
    parser.add_argument("checkpoint", type=pathlib.Path)
    parser.add_argument("--out", type=pathlib.Path, default=root / "models" / "portrait" /
                        "weights.bin")
    args = parser.parse_args()
    torch.set_num_threads(4)
    net = PortraitNet()
    net.load_state_dict(torch.load(args.checkpoint, map_location="cpu")["model"])
    net.eval()
    write_blob(net.folded(), args.out)
    print(f"export: {args.out}, {args.out.stat().st_size} bytes")
    reference.write(args.out)


if __name__ == "__main__":
    main()
