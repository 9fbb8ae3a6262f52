"""The portrait network, layer for layer as the library runs it (models/portrait/graph.cpp).

Every convolution trains with a batch normalisation after it, which `folded()` merges into its
filter and bias, since the library's graph has none. `forward_folded()` runs the merged values
with the library's own arithmetic (padding, resizes, softmax), so that the exported weights can
be checked against the engine.
"""

import torch
import torch.nn as nn
import torch.nn.functional as F

SIZE = 184
MEAN = (122.66, 110.39, 105.84)  # R, G, B, subtracted before dividing by 255
STD = 255.0

LINEAR, RELU, RELU6 = "linear", "relu", "relu6"


def _conv(channels, kernel, stride, act):
    return {"type": "conv", "channels": channels, "kernel": kernel, "stride": stride,
            "dilation": 1, "act": act}


def _pointwise(channels, act):
    return _conv(channels, 1, 1, act)


def _depthwise(stride, dilation, act):
    return {"type": "dw", "kernel": 3, "stride": stride, "dilation": dilation, "act": act}


def _op(kind, **fields):
    return {"type": kind, **fields}


# (operation, sources); None reads the previous layer, -1 the input.
LAYERS = [
    (_conv(32, 3, 2, RELU6), None),  # 0
    (_depthwise(1, 1, RELU6), None),
    (_pointwise(16, LINEAR), None),
    (_pointwise(96, RELU6), None),
    (_depthwise(2, 1, RELU6), None),
    (_pointwise(24, LINEAR), None),  # 5
    (_pointwise(144, RELU6), None),
    (_depthwise(1, 1, RELU6), None),
    (_pointwise(24, LINEAR), None),
    (_op("sum"), [8, 5]),
    (_pointwise(144, RELU6), None),  # 10
    (_depthwise(2, 1, RELU6), None),
    (_pointwise(32, LINEAR), None),
    (_pointwise(192, RELU6), None),
    (_depthwise(1, 1, RELU6), None),
    (_pointwise(32, LINEAR), None),  # 15
    (_op("sum"), [15, 12]),
    (_pointwise(192, RELU6), None),
    (_depthwise(1, 1, RELU6), None),
    (_pointwise(32, LINEAR), None),
    (_op("sum"), [19, 16]),  # 20
    (_pointwise(192, RELU6), None),
    (_depthwise(2, 1, RELU6), None),
    (_pointwise(64, LINEAR), None),
    (_pointwise(384, RELU6), None),
    (_depthwise(1, 1, RELU6), None),  # 25
    (_pointwise(64, LINEAR), None),
    (_op("sum"), [26, 23]),
    (_pointwise(384, RELU6), None),
    (_depthwise(1, 1, RELU6), None),
    (_pointwise(64, LINEAR), None),  # 30
    (_op("sum"), [30, 27]),
    (_pointwise(384, RELU6), None),
    (_depthwise(1, 1, RELU6), None),
    (_pointwise(64, LINEAR), None),
    (_op("sum"), [34, 31]),  # 35
    (_pointwise(384, RELU6), None),
    (_depthwise(1, 1, RELU6), None),
    (_pointwise(96, LINEAR), None),
    (_pointwise(576, RELU6), None),
    (_depthwise(1, 1, RELU6), None),  # 40
    (_pointwise(96, LINEAR), None),
    (_op("sum"), [41, 38]),
    (_pointwise(576, RELU6), None),
    (_depthwise(1, 1, RELU6), None),
    (_pointwise(96, LINEAR), None),  # 45
    (_op("sum"), [45, 42]),
    (_pointwise(576, RELU6), None),
    (_depthwise(1, 1, RELU6), None),
    (_pointwise(160, LINEAR), None),
    (_pointwise(960, RELU6), None),  # 50
    (_depthwise(1, 2, RELU6), None),
    (_pointwise(160, LINEAR), None),
    (_op("sum"), [52, 49]),
    (_pointwise(960, RELU6), None),
    (_depthwise(1, 2, RELU6), None),  # 55
    (_pointwise(160, LINEAR), None),
    (_op("sum"), [56, 53]),
    (_pointwise(960, RELU6), None),
    (_depthwise(1, 2, RELU6), None),
    (_pointwise(320, LINEAR), None),  # 60
    (_op("avg", window=12), None),
    (_pointwise(256, RELU), None),
    (_op("resize", size=12), None),
    (_pointwise(256, RELU), [60]),
    (_depthwise(1, 6, RELU), [60]),  # 65
    (_pointwise(256, RELU), None),
    (_depthwise(1, 12, RELU), [60]),
    (_pointwise(256, RELU), None),
    (_depthwise(1, 18, RELU), [60]),
    (_pointwise(256, RELU), None),  # 70
    (_op("concat"), [63, 64, 66, 68, 70]),
    (_pointwise(256, RELU), None),
    (_op("resize", size=46), None),
    (_pointwise(48, RELU), [7]),
    (_op("resize", size=46), None),  # 75
    (_op("concat"), [73, 75]),
    (_depthwise(1, 1, RELU), None),
    (_pointwise(256, RELU), None),
    (_depthwise(1, 1, RELU), None),
    (_pointwise(256, RELU), None),  # 80
    (_pointwise(2, LINEAR), None),
    (_op("resize", size=46), None),
    (_op("resize", size=184), None),
    (_conv(2, 3, 1, RELU), None),
    (_conv(2, 3, 1, LINEAR), None),  # 85
    (_op("sum"), [83, 85]),
    (_op("softmax"), None),
]

# The class scores and their correction train without normalisation.
UNNORMALISED = {81, 84, 85}
LOGITS = 86  # the scores before the softmax
UPSAMPLED = 83  # the decoder's scores, at full size


def sources(index):
    given = LAYERS[index][1]
    return given if given is not None else [index - 1]


def is_convolution(index):
    return LAYERS[index][0]["type"] in ("conv", "dw")


def _shapes():
    """Channels and size of every layer's output, as the library derives them."""
    shapes = []
    for i, (op, _) in enumerate(LAYERS):
        ins = [shapes[s] if s >= 0 else (3, SIZE) for s in sources(i)]
        channels, size = ins[0]
        kind = op["type"]
        if kind == "conv":
            shapes.append((op["channels"], -(-size // op["stride"])))
        elif kind == "dw":
            shapes.append((channels, -(-size // op["stride"])))
        elif kind == "avg":
            shapes.append((channels, (size - op["window"]) // op["window"] + 1))
        elif kind == "resize":
            shapes.append((channels, op["size"]))
        elif kind == "concat":
            shapes.append((sum(c for c, _ in ins), size))
        else:
            shapes.append((channels, size))
    return shapes


SHAPES = _shapes()


def input_channels(index):
    source = sources(index)[0]
    return 3 if source < 0 else SHAPES[source][0]


def same_padding(size, kernel, stride, dilation):
    """Zeros before and after, so that the output has ceil(size / stride) places: the engine's
    rule, which puts the odd one after."""
    out = -(-size // stride)
    extent = (kernel - 1) * dilation + 1
    total = max(0, (out - 1) * stride + extent - size)
    return total // 2, total - total // 2


def _activate(x, act):
    if act == RELU6:
        return F.relu6(x)
    if act == RELU:
        return F.relu(x)
    return x


def _run(layers, x, convolve, store=None):
    """Runs the table; convolve(index, tensor) does the convolutions, and store(tensor), if given,
    what keeping a tensor between layers does to it."""
    store = store or (lambda t: t)
    x = store(x)
    outputs = []
    for i, (op, _) in enumerate(layers):
        ins = [outputs[s] if s >= 0 else x for s in sources(i)]
        kind = op["type"]
        if kind in ("conv", "dw"):
            size = ins[0].shape[-1]
            before, after = same_padding(size, op["kernel"], op["stride"], op["dilation"])
            padded = F.pad(ins[0], (before, after, before, after)) if before or after else ins[0]
            y = _activate(convolve(i, padded), op["act"])
        elif kind == "sum":
            y = ins[0] + ins[1]
        elif kind == "avg":
            y = F.avg_pool2d(ins[0], op["window"], op["window"])
        elif kind == "resize":
            y = ins[0]
            if y.shape[-1] != op["size"]:
                y = F.interpolate(y, size=(op["size"], op["size"]), mode="bilinear",
                                  align_corners=True)
        elif kind == "concat":
            y = torch.cat(ins, dim=1)
        elif kind == "softmax":
            y = torch.softmax(ins[0], dim=1)
        outputs.append(store(y))
    return outputs


class PortraitNet(nn.Module):
    def __init__(self):
        super().__init__()
        convs, norms = {}, {}
        for i, (op, _) in enumerate(LAYERS):
            if not is_convolution(i):
                continue
            cin = input_channels(i)
            depthwise = op["type"] == "dw"
            cout = cin if depthwise else op["channels"]
            normalised = i not in UNNORMALISED
            convs[str(i)] = nn.Conv2d(cin, cout, op["kernel"], op["stride"], 0, op["dilation"],
                                      groups=cin if depthwise else 1, bias=not normalised)
            if normalised:
                norms[str(i)] = nn.BatchNorm2d(cout)
        self.convs = nn.ModuleDict(convs)
        self.norms = nn.ModuleDict(norms)
        for conv in self.convs.values():
            nn.init.kaiming_normal_(conv.weight, mode="fan_out", nonlinearity="relu")
            if conv.bias is not None:
                nn.init.zeros_(conv.bias)

    def _convolve(self, i, x):
        y = self.convs[str(i)](x)
        norm = self.norms[str(i)] if str(i) in self.norms else None
        return norm(y) if norm is not None else y

    def forward(self, x, with_upsampled=False):
        """x: N x 3 x 184 x 184, normalised RGB. Returns the two class scores, and with
        `with_upsampled` those before the correction too."""
        outputs = _run(LAYERS[:LOGITS + 1], x, self._convolve)
        return (outputs[LOGITS], outputs[UPSAMPLED]) if with_upsampled else outputs[LOGITS]

    @torch.no_grad()
    def folded(self):
        """{layer: (filter, bias)} with every normalisation merged in, in float64."""
        values = {}
        for key, conv in self.convs.items():
            w = conv.weight.double()
            b = conv.bias.double() if conv.bias is not None else torch.zeros(w.shape[0]).double()
            if key in self.norms:
                n = self.norms[key]
                scale = n.weight.double() / torch.sqrt(n.running_var.double() + n.eps)
                w = w * scale.view(-1, 1, 1, 1)
                b = (b - n.running_mean.double()) * scale + n.bias.double()
            values[int(key)] = (w, b)
        return values


def forward_folded(values, x, in_half=False):
    """Runs merged filters and biases ({layer: (filter, bias)}) as the library does; returns the
    softmax output, N x 2 x 184 x 184. With `in_half` every tensor is kept in half precision
    between layers, as the engine keeps them on OpenCL, and computed in float."""
    def convolve(i, t):
        op = LAYERS[i][0]
        w, b = values[i]
        w, b = w.to(t.dtype), b.to(t.dtype)
        return F.conv2d(t, w, b, op["stride"], 0, op["dilation"],
                        groups=t.shape[1] if op["type"] == "dw" else 1)
    store = (lambda t: t.half().to(x.dtype)) if in_half else None
    return _run(LAYERS, x, convolve, store)[-1]


def normalise(rgb):
    """uint8 N x H x W x 3 RGB (numpy or tensor) -> N x 3 x H x W float, as the library feeds it."""
    t = torch.as_tensor(rgb).float()
    mean = torch.tensor(MEAN).view(1, 1, 1, 3)
    return ((t - mean) * (1.0 / STD)).permute(0, 3, 1, 2).contiguous()
