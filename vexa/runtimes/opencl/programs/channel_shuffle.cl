// Output channel j * groups + k is input channel k * group_size + j. A work item moves four values
// of j in every group, which fill `groups` blocks of the output: (j / 4, x, row).

INLINE float shuffled_channel(read_only image2d_t input, int groups, int group_size, int channel,
                              int width, int x, int row) {
  if (channel >= groups * group_size) return 0.f;
  return read_channel(input, channel % groups * group_size + channel / groups, width, x, row);
}

kernel void channel_shuffle(IMAGE_KERNEL_3D, read_only image2d_t input, int groups, int group_size,
                            write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int quartet = get_global_id(0);
  const int x = get_global_id(1), width = global_size1;
  const int row = get_global_id(2);
  const int first_block = quartet * groups;

  // Where pixels line up, four of them from four groups only have to be transposed.
  if (groups % 4 == 0 && group_size % 4 == 0) {
    for (int k = 0; k < groups; k += 4) {
      float4 square[4];
      for (int i = 0; i < 4; ++i) {
        square[i] = read_pixel(input, ((k + i) * group_size / 4 + quartet) * width + x, row);
      }
      transpose_square(square);
      for (int i = 0; i < 4; ++i) {
        WRITE_PIXEL(output, (first_block + (i * groups + k) / 4) * width + x, row, square[i]);
      }
    }
    return;
  }

  const int end = min(first_block + groups, round_up_div4(groups * group_size));
  for (int block = first_block; block < end; ++block) {
    float lanes[4];
    for (int i = 0; i < 4; ++i) {
      lanes[i] = shuffled_channel(input, groups, group_size, 4 * block + i, width, x, row);
    }
    WRITE_PIXEL(output, block * width + x, row, vload4(0, lanes));
  }
}
