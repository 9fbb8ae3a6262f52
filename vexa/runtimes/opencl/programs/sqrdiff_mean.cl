// output(n, c) = the mean of (input(n, h, w, c) - centres(n, c))^2 over h and w. A work group,
// along axes 0 and 1, shares the pixels of one channel block. Axis 2 is batch entry * channel
// blocks + channel block. The grid has no surplus.
kernel void sqrdiff_mean(IMAGE_KERNEL_3D, read_only image2d_t input, read_only image2d_t centres,
                         local float4* partial_sums, int height, int width, int channels,
                         write_only image2d_t output) {
  const int group_size = global_size0 * global_size1;
  const int member = get_local_id(1) * global_size0 + get_local_id(0);
  const int block = get_global_id(2) % round_up_div4(channels);
  const int entry = get_global_id(2) / round_up_div4(channels);

  const float4 centre = read_pixel(centres, block, entry);
  float4 sum = 0.f;
  for (int i = member; i < height * width; i += group_size) {
    const float4 difference =
        read_pixel(input, block * width + i % width, entry * height + i / width) - centre;
    sum += difference * difference;
  }
  partial_sums[member] = sum;
  barrier(CLK_LOCAL_MEM_FENCE);

  if (member != 0) return;
  for (int i = 1; i < group_size; ++i) sum += partial_sums[i];
  WRITE_PIXEL(output, block, entry, first_lanes(sum / (height * width), channels - 4 * block, 0.f));
}
