// Each input pixel's channels become a square of size x size pixels. The output's depth is a
// multiple of 4, or else below 4. The first two kernels then get it as DEPTH, and compute output(y
// * size + dy, x * size + dx, c) = input(y, x, (dy * size + dx) * depth + c).

// For a depth from 3 on. A work item makes one pixel of the output: (channel block, x, row).
kernel void depth_to_space(IMAGE_KERNEL_3D, read_only image2d_t input, int in_width, int size,
                           int depth, write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = get_global_id(1);
  const int row = get_global_id(2);
  const int in_x = x / size, in_row = row / size;
  const int first = (row % size * size + x % size) * depth + 4 * block;
#ifdef DEPTH
  const real4 pixel = (real4)(read_channel(input, first, in_width, in_x, in_row),
                              read_channel(input, first + 1, in_width, in_x, in_row),
                              read_channel(input, first + 2, in_width, in_x, in_row), 0);
#else
  const real4 pixel = read_pixel(input, first / 4 * in_width + in_x, in_row);
#endif
  WRITE_PIXEL(output, block * global_size1 + x, row, pixel);
}

#ifdef depth_to_space_d1_d2
// For a depth of 1 or 2. A work item deals out one pixel of the input: (channel block, x, row).
kernel void depth_to_space_d1_d2(IMAGE_KERNEL_3D, read_only image2d_t input, int in_width, int size,
                                 int depth, write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = get_global_id(1);
  const int row = get_global_id(2);

  real4 rest = read_pixel(input, block * in_width + x, row);
  const int end = min(4 * (block + 1) / DEPTH, size * size);
  for (int place = 4 * block / DEPTH; place < end; ++place) {
    const real4 pixel = (real4)(rest.x, DEPTH == 2 ? rest.y : 0, 0, 0);
    WRITE_PIXEL(output, x * size + place % size, row * size + place / size, pixel);
    rest = DEPTH == 2 ? rest.zwxy : rest.yzwx;
  }
}
#endif

// output(2 y + dy, 2 x + dx, c) = input(y, x, 4 c + 2 dy + dx). A work item turns four channel
// blocks of the input into one of a 2 x 2 square: (output channel block, input x, input row).
kernel void depth_to_space_crd_2x2(IMAGE_KERNEL_3D, read_only image2d_t input, int in_width,
                                   int size, int depth, write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = get_global_id(1);
  const int row = get_global_id(2);

  real4 square[4];
  for (int i = 0; i < 4; ++i) {
    const int channel = 4 * block + i;
    square[i] = read_pixel(input, channel < depth ? channel * in_width + x : NOWHERE, row);
  }
  transpose_square(square);
  for (int i = 0; i < 4; ++i) {
    WRITE_PIXEL(output, 2 * (block * in_width + x) + i % 2, 2 * row + i / 2, square[i]);
  }
}
