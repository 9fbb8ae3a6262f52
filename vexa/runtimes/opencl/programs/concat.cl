// Both kernels have one work item for each pixel: (channel block, x, row).

// The channels of `input0`, and then those of `input1`. With DIVISIBLE_FOUR no pixel of the output
// takes from both.
#ifdef concat_channel
// The four lanes that start `shift` lanes before `high`, where `low` precedes it.
INLINE real4 straddle(real4 low, real4 high, int shift) {
  if (shift == 1) return (real4)(low.w, high.xyz);
  if (shift == 2) return (real4)(low.zw, high.xy);
  return (real4)(low.yzw, high.x);
}

kernel void concat_channel(IMAGE_KERNEL_3D, read_only image2d_t input0, read_only image2d_t input1,
                           int channels0, int channels1, write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = get_global_id(1);
  const int row = get_global_id(2);
  const int width = global_size1;
  const int block1 = block - channels0 / 4;

  real4 value;
  if (block1 < 0) {
    value = read_pixel(input0, block * width + x, row);
  } else {
    value = 4 * block1 < channels1 ? read_pixel(input1, block1 * width + x, row) : (real4)0;
#ifndef DIVISIBLE_FOUR
    // The last channels of `input0`, moved to the end of their pixel, lead those of `input1`.
    const int shift = channels0 % 4;
    const real4 before =
        block1 > 0 ? read_pixel(input1, (block1 - 1) * width + x, row)
                   : straddle((real4)0, read_pixel(input0, block * width + x, row), 4 - shift);
    value = straddle(before, value, shift);
#endif
  }
  WRITE_PIXEL(output, block * width + x, row, value);
}
#endif

// Copies the input into the output from the channel block `block_offset` on.
#ifdef concat_channel_multi
kernel void concat_channel_multi(IMAGE_KERNEL_3D, read_only image2d_t input, int block_offset,
                                 write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int width = global_size1;
  const int x = get_global_id(0) * width + get_global_id(1);
  const int row = get_global_id(2);
  WRITE_PIXEL(output, block_offset * width + x, row, read_pixel(input, x, row));
}
#endif
