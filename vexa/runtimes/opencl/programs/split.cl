// Copies the input's channel blocks from `first_block` on. A work item makes one pixel:
// (channel block, x, row).
kernel void split(IMAGE_KERNEL_3D, read_only image2d_t input, int first_block,
                  write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int width = global_size1;
  const int column = get_global_id(0) * width + get_global_id(1);
  const int row = get_global_id(2);
  WRITE_PIXEL(output, column, row, read_pixel(input, first_block * width + column, row));
}
