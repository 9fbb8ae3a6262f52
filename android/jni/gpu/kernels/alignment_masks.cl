// Where local alignment can be trusted. The first three kernels run over the pixels of their
// destination, whose cells are squares of `cell` source pixels.

// The side of a block of the direction map, in pixels; the host's kDirectionBlock.
#define DIRECTION_BLOCK 4

// 255 where the mean of |gx| + |gy| is below that of a slope of one grey level a pixel.
kernel void kernel_get_lf_mask(global const short* gx, global const short* gy, int src_width,
                               int src_height, int cell, global uchar* flat, int width,
                               int height) {
  const float kFlatGradient = 8.0f;
  if (outside(width, height)) return;
  const int x = get_global_id(0), y = get_global_id(1);
  float8 sum = 0.0f;
  for (int row = 0; row < cell; ++row) {
    for (int column = 0; column < cell; column += SPAN_LENGTH) {
      const Span at = span_at(x * cell + column, y * cell + row, src_width, src_height);
      sum += column + LANES < cell ? fabs(load(gx, at)) + fabs(load(gy, at)) : 0.0f;
    }
  }
  flat[y * width + x] =
      dot(sum.lo + sum.hi, (float4)(1.0f)) < kFlatGradient * cell * cell ? 255 : 0;
}

// From the block's structure tensor: 1 for gradients along x, 2 along y, 3 and 4 along the
// diagonals, if the stronger eigenvalue is at least nine times the weaker.
kernel void kernel_get_max_dir_img(global const short* gx, global const short* gy, int src_width,
                                   global const uchar* flat, int flat_width, int flat_height,
                                   int cell, global uchar* direction, int width, int height) {
  const float kMinCoherence = 0.8f;
  if (outside(width, height)) return;
  const int left = get_global_id(0) * DIRECTION_BLOCK, top = get_global_id(1) * DIRECTION_BLOCK;
  float xx = 0.0f, yy = 0.0f, xy = 0.0f;
  for (int row = 0; row < DIRECTION_BLOCK; ++row) {
    const int first = (top + row) * src_width + left;
    const float4 dx = convert_float4(vload4(0, gx + first)),
                 dy = convert_float4(vload4(0, gy + first));
    xx += dot(dx, dx);
    yy += dot(dy, dy);
    xy += dot(dx, dy);
  }
  const float axial = xx - yy, diagonal = 2.0f * xy;
  const bool coherent = sqrt(axial * axial + diagonal * diagonal) > kMinCoherence * (xx + yy);
  const bool is_flat =
      flat[min(top / cell, flat_height - 1) * flat_width + min(left / cell, flat_width - 1)] != 0;
  const int strongest =
      fabs(axial) >= fabs(diagonal) ? (axial > 0 ? 1 : 2) : (diagonal > 0 ? 3 : 4);
  direction[get_global_id(1) * width + get_global_id(0)] = coherent && !is_flat ? strongest : 0;
}

// 255 for a cell that is not flat, and in which three quarters of the blocks share a direction.
kernel void kernel_get_mask(global const uchar* direction, int src_width, int cell,
                            global const uchar* flat, global uchar* mask, int width, int height) {
  if (outside(width, height)) return;
  const int x = get_global_id(0), y = get_global_id(1);
  int4 votes = 0;
  for (int row = y * cell; row < (y + 1) * cell; ++row) {
    for (int column = x * cell; column < (x + 1) * cell; ++column) {
      votes -= (int4)(1, 2, 3, 4) == (int)direction[row * src_width + column];
    }
  }
  mask[y * width + x] = any(4 * votes >= 3 * cell * cell) && !flat[y * width + x] ? 255 : 0;
}

// score = 128 + |lut[global warp] - reference| - |lut[local warp] - reference|
kernel void kernel_get_weight_mix_align(global const uchar* local_warp,
                                        global const uchar* global_warp,
                                        global const uchar* reference, global const uchar* lut,
                                        global uchar* score, int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 wanted = load(reference, at);
  const float8 global_error = fabs(lookup(lut, load(global_warp, at)) - wanted);
  const float8 local_error = fabs(lookup(lut, load(local_warp, at)) - wanted);
  store(score, at, 128.0f + global_error - local_error);
}
