// output(y, x, (dy * size + dx) * depth + c) = input(y * size + dy, x * size + dx, c). The depth is
// a multiple of 4, or else below 4 and given as DEPTH. A work item makes one pixel of the output:
// (channel block, x, row).

#ifdef DEPTH
// An output channel of the square whose corner is at (left, top); 0 past the last one.
INLINE real folded_channel(read_only image2d_t input, int left, int top, int size, int channel) {
  const int place = channel / DEPTH;
  if (place >= size * size) return 0;
  return read_lane(input, left + place % size, top + place / size, channel % DEPTH);
}
#endif

kernel void space_to_depth(IMAGE_KERNEL_3D, read_only image2d_t input, int in_depth, int size,
                           write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = get_global_id(1), width = global_size1;
  const int row = get_global_id(2);
  const int left = x * size, top = row * size;
#ifdef DEPTH
  const real4 pixel = (real4)(folded_channel(input, left, top, size, 4 * block),
                              folded_channel(input, left, top, size, 4 * block + 1),
                              folded_channel(input, left, top, size, 4 * block + 2),
                              folded_channel(input, left, top, size, 4 * block + 3));
#else
  const int place = block / (in_depth / 4);
  const int in_block = block % (in_depth / 4);
  const real4 pixel =
      read_pixel(input, in_block * width * size + left + place % size, top + place / size);
#endif
  WRITE_PIXEL(output, block * width + x, row, pixel);
}
