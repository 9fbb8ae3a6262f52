// output = input / (norm + epsilon). The norm is L1 or L2 as PARAM_P says, and spans the NHWC axes
// from PARAM_AXIS on. The grid is (channel block, x, row). The first work item of each span makes
// all of it, so that a norm is only computed once.
kernel void lpnorm(IMAGE_KERNEL_3D, read_only image2d_t input, int height, int channels,
                   float epsilon, write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int blocks = global_size0, width = global_size1;
  const int columns = PARAM_AXIS <= 2 ? width : 1;
  const int rows = PARAM_AXIS == 1 ? height : 1;
  const int left = get_global_id(1);
  const int top = get_global_id(2);
  if (get_global_id(0) != 0 || left % columns != 0 || top % rows != 0) return;

  float4 sums = 0.f;
  for (int row = top; row < top + rows; ++row) {
    for (int block = 0; block < blocks; ++block) {
      float4 run = 0.f;
      for (int x = left; x < left + columns; ++x) {
        const float4 pixel = read_pixel(input, block * width + x, row);
        run += PARAM_P == 1 ? fabs(pixel) : pixel * pixel;
      }
      sums += first_lanes(run, channels - 4 * block, 0.f);
    }
  }
  const float norm = PARAM_P == 1 ? sum_of_lanes(sums) : sqrt(sum_of_lanes(sums));

  for (int row = top; row < top + rows; ++row) {
    for (int block = 0; block < blocks; ++block) {
      for (int x = left; x < left + columns; ++x) {
        const float4 pixel = read_pixel(input, block * width + x, row);
        WRITE_PIXEL(output, block * width + x, row,
                    first_lanes(pixel, channels - 4 * block, 0.f) / (norm + epsilon));
      }
    }
  }
}
