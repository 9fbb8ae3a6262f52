// The reverse of space_to_batch.cl: weaves the tiles into one image, and drops its margins. A work
// item moves one pixel of a tile: (channel block, x, row).
kernel void batch_to_space(IMAGE_KERNEL_3D, read_only image2d_t batch, write_only image2d_t space,
                           TILING_PARAMS) {
  if (SURPLUS_3D) return;
  const int2 to = untiled_pixel(TILING_ARGS);
  if (any(to == NOWHERE)) return;
  WRITE_PIXEL(
      space, to.x, to.y,
      read_pixel(batch, get_global_id(0) * global_size1 + get_global_id(1), get_global_id(2)));
}
