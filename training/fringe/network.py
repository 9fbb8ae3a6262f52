"""The purple-fringe network as the library's engine computes it, and its weight file.

An encoder of five steps down to a sixteenth, a decoder of four transposed convolutions back up
with the encoder's detail added at an eighth and a quarter, and a last sum with the input: the
network gives a correction of the chroma that it is shown.

Padding follows the engine. A convolution pads with zeros, the far side getting one more where
the padding is odd; a transposed convolution of a 3 x 3 filter with stride 2 drops the last row and
column of what it spreads.
"""

import struct

import numpy as np
import torch
import torch.nn.functional as F
from torch import nn

# Layer by layer: (kind, input channels, output channels, kernel, stride). The order is that of the
# library's table of layers; sums have no weights.
LAYERS = [
    ("conv", 2, 4, 2, 2),
    ("conv", 4, 8, 3, 2),
    ("conv", 8, 8, 3, 1),  # detail at a quarter
    ("conv", 8, 16, 3, 2),
    ("conv", 16, 16, 3, 1),  # detail at an eighth
    ("conv", 16, 32, 3, 2),
    ("conv", 32, 32, 3, 1),
    ("conv", 32, 32, 3, 1),
    ("up", 32, 16, 3, 2),
    ("sum",),
    ("conv", 16, 16, 3, 1),
    ("up", 16, 8, 3, 2),
    ("sum",),
    ("conv", 8, 8, 3, 1),
    ("up", 8, 4, 3, 2),
    ("conv", 4, 4, 3, 1),
    ("up", 4, 2, 2, 2),
    ("sum",),
]
PATCH = (512, 672)  # rows and columns of the patches that the library runs
BATCH = 4
BLOB_BYTES = 73_468
PARAMETERS = 36_702


def same_padding(size, kernel, stride):
    """(before, after) of a convolution whose output is ceil(size / stride) long."""
    out = (size + stride - 1) // stride
    total = max((out - 1) * stride + kernel - size, 0)
    return total // 2, total - total // 2


class Filter(nn.Module):
    """A layer's weights, kept as output, input, row, column, as the weight file has them, and its
    bias."""

    def __init__(self, cin, cout, kernel, stride):
        super().__init__()
        self.kernel, self.stride = kernel, stride
        self.weight = nn.Parameter(torch.empty(cout, cin, kernel, kernel))
        self.bias = nn.Parameter(torch.zeros(cout))


class Conv(Filter):
    def __init__(self, cin, cout, kernel, stride):
        super().__init__(cin, cout, kernel, stride)
        nn.init.kaiming_normal_(self.weight, nonlinearity="relu")

    def forward(self, x):
        top, bottom = same_padding(x.shape[2], self.kernel, self.stride)
        left, right = same_padding(x.shape[3], self.kernel, self.stride)
        x = F.pad(x, (left, right, top, bottom))
        return F.relu(F.conv2d(x, self.weight, self.bias, stride=self.stride))


class Up(Filter):
    def __init__(self, cin, cout, kernel, stride):
        super().__init__(cin, cout, kernel, stride)
        # Each output sums about kernel^2 / stride^2 taps of every input channel.
        fan = cin * (kernel // stride) ** 2
        nn.init.normal_(self.weight, std=(2 / fan) ** 0.5)

    def forward(self, x):
        h, w = x.shape[2] * self.stride, x.shape[3] * self.stride
        full = F.conv_transpose2d(x, self.weight.transpose(0, 1), stride=self.stride)
        crop = (self.kernel - self.stride) // 2  # of the excess, the near side takes half
        return full[:, :, crop:crop + h, crop:crop + w] + self.bias.view(1, -1, 1, 1)


class FringeNet(nn.Module):
    def __init__(self):
        super().__init__()
        self.layers = nn.ModuleList()
        for kind, *shape in LAYERS:
            if kind == "conv":
                self.layers.append(Conv(*shape))
            elif kind == "up":
                self.layers.append(Up(*shape))
            else:
                self.layers.append(nn.Identity())

    def forward(self, x):
        """x: N x 2 x H x W in the module's colour space; H and W multiples of 16."""
        outputs = []
        for i, layer in enumerate(self.layers):
            if i == 9:
                y = outputs[8] + outputs[4]
            elif i == 12:
                y = outputs[11] + outputs[2]
            elif i == 17:
                y = outputs[16] + x
            else:
                y = layer(outputs[-1] if outputs else x)
            outputs.append(y)
        return outputs[-1]

    def start(self):
        """The first layer sees its input about neutral chroma, which is 0.5 in both channels, and
        the last gives no correction at first."""
        with torch.no_grad():
            first = self.layers[0]
            first.bias.copy_(-0.5 * first.weight.sum(dim=(1, 2, 3)))
            self.layers[16].weight.zero_()
            self.layers[16].bias.zero_()


def weighted_layers():
    return [i for i, (kind, *_) in enumerate(LAYERS) if kind != "sum"]


def export(net, path):
    """The library's weight file: four shape vectors of 32-bit integers, then bias and filter of
    each layer from the last to the first, all little-endian half floats."""
    shapes = [(BATCH, PATCH[0] // 8, PATCH[1] // 8, 16), (BATCH, PATCH[0] // 4, PATCH[1] // 4, 8),
              (BATCH, PATCH[0] // 2, PATCH[1] // 2, 4), (BATCH, PATCH[0], PATCH[1], 2)]
    blob = bytearray()
    for shape in shapes:
        blob += struct.pack("<4i", *shape)
    for i in reversed(weighted_layers()):
        layer = net.layers[i]
        for tensor in (layer.bias, layer.weight):
            blob += tensor.detach().cpu().numpy().astype("<f2").tobytes()
    assert len(blob) == BLOB_BYTES, len(blob)
    with open(path, "wb") as file:
        file.write(bytes(blob))


def load(path):
    """A network with the weights of a weight file, as the library rounds them."""
    with open(path, "rb") as file:
        blob = file.read()
    assert len(blob) == BLOB_BYTES, len(blob)
    net = FringeNet()
    offset = 64
    for i in reversed(weighted_layers()):
        layer = net.layers[i]
        for tensor in (layer.bias, layer.weight):
            count = tensor.numel()
            values = np.frombuffer(blob, "<f2", count, offset).astype(np.float32)
            offset += 2 * count
            with torch.no_grad():
                tensor.copy_(torch.from_numpy(values.reshape(tensor.shape)))
    return net


def round_to_half(net):
    """The weights as the library stores them."""
    with torch.no_grad():
        for p in net.parameters():
            p.copy_(p.half().float())
