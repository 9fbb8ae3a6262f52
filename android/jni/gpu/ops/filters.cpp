/*
 * Runs small neighbourhood filters as OpenCL kernels. The functions that fill a caller's image
 * check its type and, but for the gradient, go through filter(), which holds the rules on size and
 * aliasing that they share. The wider maxima are built by repeating the 3x3 maximum, and the
 * functions that lift or compare bright areas build on those maxima and return new images.
 */
#include "gpu/ops/filters.h"

#include "gpu/launch.h"

namespace qohdr {
namespace {

// `grid` is strips or spans, whichever the named kernel is launched over. `arguments` land between
// the two images and the closing size, so their order must follow the kernel's parameters.
template <typename... Arguments>
void filter(std::string_view kernel, Grid (*grid)(cv::Size), const ClImage& cli_src,
            ClImage& cli_dst, const Arguments&... arguments) {
  QO_ASSERT(cli_dst.type == cli_src.type);
  // A pixel's result depends on its neighbours in the source, so writing over the source would
  // feed later pixels with filtered values. The test compares the ClImage objects, not their
  // buffers.
  QO_ASSERT(same_size(cli_src, cli_dst) && &cli_src != &cli_dst);
  launch(kernel, grid(cli_dst.dims()), cli_src, cli_dst, arguments..., cli_dst.dims());
}

// The middle tap of a 3x3 blur whose outer taps are 1.
constexpr float kBox = 1;
// The taps along one axis are then 1 2 1, where kBox gives 1 1 1.
constexpr float kGaussian = 2;

}  // namespace

void ocl_boxBlur3(const ClImage& cli_src, ClImage& cli_dst) {
  QO_ASSERT(cli_src.type == CV_8UC1 || cli_src.type == CV_16SC1 || cli_src.type == kHalf);
  filter("kernel_blur3", strips, cli_src, cli_dst, cli_src.depth(), kBox);
}

void ocl_boxBlur5(const ClImage& cli_src, ClImage& cli_dst) {
  QO_ASSERT(cli_src.type == CV_8UC1);
  filter("kernel_boxBlur5_8u", spans, cli_src, cli_dst);
}

void ocl_gaussianBlur3(const ClImage& cli_src, ClImage& cli_dst) {
  QO_ASSERT(cli_src.type == CV_8UC1);
  filter("kernel_blur3", strips, cli_src, cli_dst, cli_src.depth(), kGaussian);
}

void ocl_boxblurUV_3x3(const ClImage& src_uv, ClImage& dst_uv) {
  QO_ASSERT(src_uv.type == CV_8UC2);
  filter("kernel_boxBlurUV3_8u", spans, src_uv, dst_uv);
}

void ocl_median_blur3(const ClImage& cli_src, ClImage& cli_dst) {
  QO_ASSERT(cli_src.type == CV_8UC1 || cli_src.type == kHalf || cli_src.type == CV_32FC2);
  if (cli_src.type == CV_32FC2) {
    filter("kernel_median_blur3_32fC2", spans, cli_src, cli_dst);
  } else {
    filter("kernel_median_blur3", strips, cli_src, cli_dst, cli_src.depth());
  }
}

void ocl_max_filter3(const ClImage& cli_src, ClImage& cli_dst) {
  QO_ASSERT(cli_src.type == CV_8UC1 || cli_src.type == kHalf);
  filter("kernel_max_filter3", spans, cli_src, cli_dst, cli_src.depth());
}

SharedImage ocl_max_filter(const ClImage& cli_src, int window) {
  QO_ASSERT(window >= 3 && window % 2 == 1);
  // Each 3x3 pass extends the reach by one pixel on each side: window 7 takes 3 passes, which
  // reach 3, 5 and then 7 pixels across.
  const int passes = window / 2;
  const SharedImage result = make_cli_like(cli_src);
  ClImage between(cli_src.dims(), cli_src.type);
  // The passes take turns between the two images, and the last one writes the result.
  ClImage* written = passes % 2 == 1 ? result.get() : &between;
  ocl_max_filter3(cli_src, *written);
  for (int pass = 1; pass < passes; ++pass) {
    // Window 7 writes result, between, result; window 5 has 2 passes and writes between, then
    // result. Starting on the wrong image would leave the last maximum in `between`, which is
    // dropped on return.
    ClImage* next = written == result.get() ? &between : result.get();
    ocl_max_filter3(*written, *next);
    written = next;
  }
  return result;
}

SharedImage ocl_max_filter7(const ClImage& cli_src) { return ocl_max_filter(cli_src, 7); }

SharedImage ocl_toward_bright_nearby(const ClImage& cli_src, float from, float to) {
  return ocl_toward_bright(cli_src, *ocl_max_filter7(cli_src), from, to);
}

SharedImage ocl_toward_bright(const ClImage& cli_src, const ClImage& brightest, float from,
                              float to) {
  QO_ASSERT(cli_src.type == CV_8UC1 && from < to);
  QO_ASSERT(brightest.type == CV_8UC1 && same_size(cli_src, brightest));
  const SharedImage result = make_cli_like(cli_src);
  launch("kernel_toward_bright_nearby", spans(cli_src), cli_src, brightest, from, to, *result,
         cli_src.dims());
  return result;
}

SharedImage ocl_brightest_nearby_in_both(const ClImage& a, const ClImage& b, int reach) {
  QO_ASSERT(a.type == CV_8UC1 && b.type == CV_8UC1 && same_size(a, b) && reach >= 1);
  // The centre pixel plus `reach` on either side, so the window is odd as ocl_max_filter()
  // demands: reach 4 gives window 9, in 4 passes.
  const int window = 2 * reach + 1;
  // The lower of the two is written over the first.
  const SharedImage brightest = ocl_max_filter(a, window);
  const SharedImage brightest_b = ocl_max_filter(b, window);
  // Reading and writing `brightest` in one launch needs no third image, as the lower of two values
  // at a pixel needs none of its neighbours.
  launch("kernel_lower_8u", spans(a), *brightest, *brightest_b, *brightest, a.dims());
  return brightest;
}

void ocl_spatial_gradient(const ClImage& src, ClImage& sobelX, ClImage& sobelY) {
  QO_ASSERT(src.type == CV_8UC1 && have_type(CV_16SC1, sobelX, sobelY));
  QO_ASSERT(same_size(src, sobelX, sobelY));
  launch("kernel_sobel", strips(src), src, sobelX, sobelY, src.dims());
}

}  // namespace qohdr
