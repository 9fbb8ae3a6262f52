"""The library's face engine, as far as training needs it: its image resizes, its fixed-point
convolution, and the file format of the face model.

The network here computes, in its quantised mode, exactly the integers that the library's engine
computes: the input becomes (pixel - 128)·128; each convolution scales its 16-bit input to 8 bits
by the largest magnitude of that input, multiplies with 8-bit weights, and turns the integer sums
into 16-bit outputs with a Q15 multiplier, a 16-bit bias and a rounding right shift. Gradients pass
through the same arithmetic in floating point (the straight-through rule), so that training learns
weights that keep their score after rounding.
"""

import struct

import numpy as np
import torch
import torch.nn.functional as F

# The network, layer for layer: name suffix, output channels, stride; all 3 x 3, pad 1, with a
# rectifier after each.
TRUNK = [("1", 16, 2), ("2", 16, 2), ("2_1", 16, 1), ("3", 16, 2), ("4", 32, 1), ("5", 32, 1),
         ("6", 32, 2), ("7", 48, 1), ("8", 48, 1), ("8_1", 48, 1)]
CELL = 16           # input pixels per output cell
SUB_CELLS = 8       # sub-cells per side of a cell, each 2 x 2 pixels
SUB_CELL = CELL // SUB_CELLS
INPUT_SCALE = 1.0 / 4096  # the input layer's output unit: pixel p becomes (p - 128)·128
PIXEL_MEAN = 128.0
BACKGROUND_SCORE = -8.0   # the background channel's constant: the face score alone decides
FINAL_THRESHOLD = -0.45   # the library keeps faces whose score reaches it


def f32(value):
    return np.float32(value)


# ---------------------------------------------------------------------------------------------
# Resizes, as the detector does them.

def fit_longer_side(width, height, length):
    ratio = f32(max(width, height)) / f32(length)
    return (int(np.float64(f32(width) / ratio) + 0.5), int(np.float64(f32(height) / ratio) + 0.5))


def resize_nearest(image, width, height):
    """What the detector does to the whole frame first."""
    h, w = image.shape
    step_x, step_y = f32(w) / f32(width), f32(h) / f32(height)
    xs = (step_x * np.arange(width, dtype=np.float32)).astype(np.int64)
    ys = (step_y * np.arange(height, dtype=np.float32)).astype(np.int64)
    return image[ys[:, None], xs[None, :]]


def _neighbours88(source, length):
    step = (source << 8) // length
    position = np.arange(length, dtype=np.int64) * step
    second = np.minimum((position >> 8) + 1, source - 1)
    first = np.maximum(second - 1, 0)
    fraction = np.maximum(position & 255, 1)
    return first, second, fraction


def resize_bilinear88(image, width, height):
    """The detector's 8.8 fixed-point bilinear resize: no prefilter, and a fraction never 0."""
    h, w = image.shape
    x0, x1, fx = _neighbours88(w, width)
    y0, y1, fy = _neighbours88(h, height)
    src = image.astype(np.int64)

    def rows(y):
        row = src[y]
        return (row[:, x0] * (256 - fx) + row[:, x1] * fx) >> 8

    upper, lower = rows(y0), rows(y1)
    return ((upper * (256 - fy)[:, None] + lower * fy[:, None]) >> 8).astype(np.uint8)


def network_input(shrunk, target):
    """The image that one detection runs its network on: `shrunk` (the frame at a longer side of
    256) resized to the target length and padded with black to multiples of 16. Returns it and
    the factor from its pixels to the shrunk image's."""
    h, w = shrunk.shape
    nw, nh = fit_longer_side(w, h, target)
    resized = resize_bilinear88(shrunk, nw, nh)
    padded = np.zeros(((nh + CELL - 1) // CELL * CELL, (nw + CELL - 1) // CELL * CELL), np.uint8)
    padded[:nh, :nw] = resized
    return padded


# ---------------------------------------------------------------------------------------------
# The fixed-point convolution.

def quantise_weights(weight):
    """8-bit weights by output channel, and the largest magnitude that 127 stands for."""
    largest = weight.detach().abs().amax(dim=(1, 2, 3))
    safe = torch.where(largest > 0, largest, torch.ones_like(largest))
    q = torch.clamp(torch.round(weight.detach() / safe[:, None, None, None] * 127), -127, 127)
    return q, largest


def weight_scales(largest, input_scale, output_scale):
    """The record's weight scales: output ≈ bias + Σ weight·input / scale, in integer units."""
    with np.errstate(divide="ignore"):
        scales = (127 * np.float64(output_scale) / (largest.double().numpy() * input_scale))
    scales = np.where(largest.numpy() > 0, scales, 0.0)
    return torch.from_numpy(scales.astype(np.float32))


def fixed_conv(x, weight_q, scales, bias_q, stride, padding):
    """The engine's convolution on integer inputs x (N, C, H, W), as float64 integers.

    Per image, the input is scaled by 127 / (its largest magnitude) to 8 bits; the Q15 output
    multiplier of each channel undoes that scale and the weight scale; the sum is rounded by a
    right shift and added to the bias. Everything wraps as the engine's 32- and 16-bit
    arithmetic does, although a well-scaled model never needs it."""
    n = x.shape[0]
    largest = x.abs().amax(dim=(1, 2, 3)).to(torch.float32)                   # m, per image
    s = (torch.tensor(127.0, dtype=torch.float32) / largest)                    # float32
    multiplier = torch.floor((s * 32768.0).to(torch.float64) + 0.5)             # M
    multiplier = torch.where(torch.isinf(s), torch.tensor(2.0 ** 31 - 1, dtype=torch.float64),
                             multiplier)
    xi = x.to(torch.int64)
    xq = ((xi * multiplier.to(torch.int64).view(n, 1, 1, 1) + 16384) >> 15)
    xq = ((xq + 128) & 255) - 128                                                # low 8 bits
    acc = F.conv2d(xq.to(torch.float32), weight_q.to(torch.float32), stride=stride,
                   padding=padding)
    acc = torch.round(acc).to(torch.int64)                                       # exact sums
    # mult[o] = trunc(32768 / (s·scale[o]) + 0.5), the quotient in float32; 0 for a scale of 0.
    product = (s.view(n, 1) * scales.view(1, -1)).to(torch.float32)
    quotient = (torch.tensor(32768.0, dtype=torch.float32) / product).to(torch.float64)
    mult = torch.floor(quotient + 0.5)
    mult = torch.where(scales.view(1, -1) == 0, torch.zeros_like(mult), mult)
    mult = torch.clamp(mult, -2.0 ** 31, 2.0 ** 31 - 1).to(torch.int64)
    total = mult.view(n, -1, 1, 1) * acc + 16384
    total = ((total + 2 ** 31) & (2 ** 32 - 1)) - 2 ** 31                        # 32-bit wrap
    y = bias_q.to(torch.int64).view(1, -1, 1, 1) + (total >> 15)
    y = ((y + 32768) & 65535) - 32768                                            # 16-bit wrap
    return y.to(torch.float64)


# ---------------------------------------------------------------------------------------------
# The network.

class FaceNet(torch.nn.Module):
    """The face network. In float mode a batch norm follows each trunk convolution; `fold()` moves
    it into the convolution, and `quantised = True` then runs the engine's arithmetic."""

    def __init__(self):
        super().__init__()
        self.convs = torch.nn.ModuleList()
        self.norms = torch.nn.ModuleList()
        channels = 1
        for _, out, stride in TRUNK:
            self.convs.append(torch.nn.Conv2d(channels, out, 3, stride, 1))
            self.norms.append(torch.nn.BatchNorm2d(out))
            channels = out
        self.box_head = torch.nn.Conv2d(channels, 4 * SUB_CELLS ** 2, 1)
        self.score_head = torch.nn.Conv2d(channels, SUB_CELLS ** 2, 1)  # the face score
        torch.nn.init.constant_(self.score_head.bias, -4.0)
        torch.nn.init.normal_(self.box_head.weight, std=0.01)
        self.folded = False
        self.quantised = False
        # The output unit of each convolution, from calibration; the heads last (box, score).
        self.register_buffer("output_scales", torch.zeros(len(TRUNK) + 2))

    def layers(self):
        """(convolution, stride, padding, rectified) in the order in which they run."""
        result = [(conv, TRUNK[i][2], 1, True) for i, conv in enumerate(self.convs)]
        return result + [(self.box_head, 1, 0, False), (self.score_head, 1, 0, False)]

    def fold(self):
        with torch.no_grad():
            for conv, norm in zip(self.convs, self.norms):
                factor = norm.weight / torch.sqrt(norm.running_var + norm.eps)
                conv.weight.mul_(factor[:, None, None, None])
                conv.bias.copy_((conv.bias - norm.running_mean) * factor + norm.bias)
        self.norms = torch.nn.ModuleList()
        self.folded = True

    def forward(self, pixels, record=None):
        """pixels: (N, 1, H, W) uint8 or float 0-255, H and W multiples of 16. Returns the face
        score (N, 1, H/2, W/2) and the box offsets (N, 4, H/2, W/2), one per sub-cell, as real
        values: a logit, and pixels from the sub-cell's centre to x1, y1, x2, y2. `record`, if
        given, receives the largest output magnitude of each convolution."""
        x = (pixels.to(torch.float32) - PIXEL_MEAN) * 128.0 * INPUT_SCALE  # real input
        input_scales = self.input_scales()
        outputs = []
        for i, (conv, stride, padding, rectified) in enumerate(self.layers()):
            y = F.conv2d(x, conv.weight, conv.bias, stride, padding)
            if not self.folded and i < len(TRUNK):
                y = self.norms[i](y)
            if self.quantised:
                scale = float(self.output_scales[i])
                exact = self.fixed_point(i, x, input_scales[i], stride, padding)
                y = y + (exact.to(torch.float32) * scale - y).detach()
            if record is not None:
                record.append(y.detach().abs().amax().item())
            if rectified:
                x = F.relu(y)
            else:
                outputs.append(y)
        box, score = outputs
        return F.pixel_shuffle(score, SUB_CELLS), F.pixel_shuffle(box, SUB_CELLS)

    def integer_parameters(self, i, input_scale):
        conv = self.layers()[i][0]
        output_scale = float(self.output_scales[i])
        weight_q, largest = quantise_weights(conv.weight)
        scales = weight_scales(largest, input_scale, output_scale)
        bias_q = torch.clamp(torch.round(conv.bias.detach() / output_scale), -32767, 32767)
        return weight_q, scales, bias_q

    def fixed_point(self, index, source, input_scale, stride, padding):
        weight_q, scales, bias_q = self.integer_parameters(index, input_scale)
        integers = torch.round(source.detach().double() / input_scale)
        return fixed_conv(integers, weight_q, scales, bias_q, stride, padding)

    def input_scales(self):
        """The input unit of each convolution, as the model file gives it."""
        scales = [INPUT_SCALE] + [float(s) for s in self.output_scales[:len(TRUNK) - 1]]
        trunk = float(self.output_scales[len(TRUNK) - 1])
        return scales + [trunk, trunk]


# ---------------------------------------------------------------------------------------------
# The model file.

VERSION = b"0.3"
HEADER_SIZE = (320, 240, 1)  # the input that the format names; any multiple of 16 runs
TYPE_INPUT, TYPE_CONV, TYPE_RELU, TYPE_SPLIT = 0, 1, 9, 10


class ModelWriter:
    def __init__(self):
        self.records = b""
        self.chunks = b""
        self.count = 0

    def add(self, type_id, name, bottoms, chunk, top_count=1):
        layers = [b[0] for b in bottoms] + [-1] * (128 - len(bottoms))
        outputs = [b[1] for b in bottoms] + [-1] * (128 - len(bottoms))
        self.records += struct.pack("<i128sii128i128i", type_id, name.encode(), len(bottoms),
                                    top_count, *layers, *outputs)
        self.chunks += struct.pack("<ii", self.count, len(chunk)) + chunk
        self.count += 1
        return self.count - 1

    def finish(self):
        header = struct.pack("<32s4i", VERSION, *HEADER_SIZE, self.count)
        return header + self.records + struct.pack("<i", len(self.chunks)) + self.chunks


def conv_chunk(cin, cout, k, stride, output_scale, weights, bias, scales):
    record = struct.pack("<9ifi", cin, cout, k, 1, k // 2, stride, stride, 1, 1,
                         output_scale, 0)
    w = np.asarray(weights, np.int8).tobytes()
    filler = b"\0" * (len(w) % 2)
    return (record + w + filler + np.asarray(bias, "<i2").tobytes() +
            np.asarray(scales, "<f4").tobytes())


def integer_model(net):
    """The integer parameters of every convolution, as the file holds them: (name, input
    channels, output channels, kernel, stride, output scale, weights, biases, weight scales).
    The score head gains its constant background channels."""
    layers = []
    input_scales = net.input_scales()
    channels = 1
    names = ["L" + t[0] for t in TRUNK] + ["bb-output", "pixel-conv"]
    for i, (conv, stride, _, _) in enumerate(net.layers()):
        weight_q, scales, bias_q = net.integer_parameters(i, input_scales[i])
        output_scale = float(net.output_scales[i])
        out = weight_q.shape[0]
        weights = weight_q.numpy().astype(np.int8)
        bias = bias_q.numpy().astype(np.int16)
        scales = scales.numpy()
        if names[i] == "pixel-conv":
            background = int(round(BACKGROUND_SCORE / output_scale))
            weights = np.concatenate([weights, np.zeros_like(weights)])
            bias = np.concatenate([bias, np.full(out, background, np.int16)])
            scales = np.concatenate([scales, np.zeros(out, np.float32)])
        layers.append((names[i], channels if i < len(TRUNK) else TRUNK[-1][1], len(bias),
                       conv.kernel_size[0], stride, output_scale, weights.reshape(-1), bias,
                       scales))
        if i < len(TRUNK):
            channels = out
    return layers


def write_model(layers):
    """The model file of the face network from its integer layers (see integer_model)."""
    model = ModelWriter()
    last = model.add(TYPE_INPUT, "input", [], struct.pack("<f", INPUT_SCALE))
    trunk = layers[:len(TRUNK)]
    for (name, cin, cout, k, stride, scale, w, b, s), (suffix, _, _) in zip(trunk, TRUNK):
        last = model.add(TYPE_CONV, name, [(last, 0)], conv_chunk(cin, cout, k, stride, scale,
                                                                   w, b, s))
        last = model.add(TYPE_RELU, "relu" + suffix, [(last, 0)], struct.pack("<ff", 0.0, scale))
    split = model.add(TYPE_SPLIT, "L8_1_relu8_1_0_split", [(last, 0)],
                      struct.pack("<f", trunk[-1][5]), top_count=2)
    for output, (name, cin, cout, k, stride, scale, w, b, s) in enumerate(layers[len(TRUNK):]):
        model.add(TYPE_CONV, name, [(split, output)], conv_chunk(cin, cout, k, stride, scale,
                                                                 w, b, s))
    return model.finish()


def run_integer_model(layers, padded):
    """Both heads of the model file's network on one padded image, as the engine's integers:
    (bb-output, pixel-conv), each (channels, H/16, W/16)."""
    x = torch.from_numpy((padded.astype(np.float64) - 128) * 128)[None, None]
    for i, (name, cin, cout, k, stride, scale, w, b, s) in enumerate(layers):
        weight = torch.from_numpy(w.astype(np.float32).reshape(cout, cin, k, k))
        source = trunk if i >= len(TRUNK) else x
        y = fixed_conv(source, weight, torch.from_numpy(s), torch.from_numpy(b), stride, k // 2)
        if i < len(TRUNK):
            x = torch.clamp(y, min=0)
            if i == len(TRUNK) - 1:
                trunk = x
        else:
            if name == "bb-output":
                box = y[0].numpy().astype(np.int16)
            else:
                score = y[0].numpy().astype(np.int16)
    return box, score


def read_model(model):
    """The integer layers (as integer_model gives them) of a face model file."""
    count = struct.unpack_from("<i", model, 44)[0]
    names = [struct.unpack_from("<i128s", model, 48 + 1164 * i)[1].split(b"\0")[0].decode()
             for i in range(count)]
    offset = 48 + 1164 * count + 4
    layers = []
    for i in range(count):
        _, length = struct.unpack_from("<ii", model, offset)
        chunk = model[offset + 8:offset + 8 + length]
        offset += 8 + length
        if struct.unpack_from("<i", model, 48 + 1164 * i)[0] != TYPE_CONV:
            continue
        cin, cout, k, _, _, stride, _, _, _, scale, _ = struct.unpack_from("<9ifi", chunk)
        taps = cin * cout * k * k
        at = 44 + taps + taps % 2
        layers.append((names[i], cin, cout, k, stride, scale,
                       np.frombuffer(chunk, np.int8, taps, 44).copy(),
                       np.frombuffer(chunk, "<i2", cout, at).copy(),
                       np.frombuffer(chunk, "<f4", cout, at + 2 * cout).copy()))
    return layers
