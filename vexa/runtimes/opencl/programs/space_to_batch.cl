// Pads images with zeros and deals them out into interleaved tiles. A work item makes one pixel of
// a tile: (channel block, x, row).
kernel void space_to_batch(IMAGE_KERNEL_3D, read_only image2d_t space, write_only image2d_t batch,
                           TILING_PARAMS) {
  if (SURPLUS_3D) return;
  const int2 from = untiled_pixel(TILING_ARGS);
  WRITE_PIXEL(batch, get_global_id(0) * global_size1 + get_global_id(1), get_global_id(2),
              read_pixel(space, from.x, from.y));
}
