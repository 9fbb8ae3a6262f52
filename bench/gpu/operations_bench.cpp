// The kernels that a capture runs at full size, at 12 MP, each beside OpenCV's equivalent or the
// plain copy. For equal terms, run with POCL_MAX_PTHREAD_COUNT=1 OPENCV_FOR_THREADS_NUM=1.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "gpu/opencl_resource.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/binning.h"
#include "gpu/ops/color.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/equalize.h"
#include "gpu/ops/filters.h"
#include "gpu/ops/frame_average.h"
#include "gpu/ops/levels.h"
#include "gpu/ops/nlm.h"
#include "gpu/ops/perspective.h"
#include "gpu/ops/pyramid.h"
#include "gpu/ops/statistics.h"

namespace qohdr {
namespace {

const cv::Size kFull(4000, 3000);
const cv::Matx33f kShake(1.001f, 0.004f, -7, -0.004f, 1.001f, 5, 1e-7f, 0, 1);

cv::Mat random_image(cv::Size size, int type) {
  cv::Mat m(size, type);
  cv::randu(m, 0, 256);
  return m;
}

// The same pixels on both sides.
struct Image {
  Image(cv::Size size, int type) : cpu(random_image(size, type)), gpu(cpu) {}
  cv::Mat cpu;
  ClImage gpu;
};

struct Images {
  Image y{kFull, CV_8U}, y2{kFull, CV_8U}, uv{kFull / 2, CV_8UC2}, uv2{kFull / 2, CV_8UC2};
  Image y_by2{kFull / 2, CV_8U}, y_by4{kFull / 4, CV_8U}, bgr{kFull, CV_8UC3};
  Image gx{kFull, CV_16S}, gy{kFull, CV_16S}, lut{{256, 1}, CV_8U}, histogram{{766, 1}, CV_32F};
  ClImage half = ocl_converted(y.gpu, kHalf), half2 = half.clone(), half_by2 = ocl_reduced(half);
};

Images& images() {
  static Images& shared = []() -> Images& {
    const HDRMetaData meta = {};
    CV_Assert(OpenclResource::instance().initialize(kFull.width, kFull.height, &meta));
    return *new Images;
  }();
  return shared;
}

void measure(benchmark::State& state, void (*operation)(Images&)) {
  operation(images());  // compiles the kernel
  ocl_finish();
  for (auto _ : state) {
    operation(images());
    ocl_finish();
  }
}

#define MEASURE(name, ...)                                         \
  BENCHMARK_CAPTURE(measure, name, [](Images& m) { __VA_ARGS__; }) \
      ->Unit(benchmark::kMillisecond)                              \
      ->UseRealTime()

MEASURE(copy_8u, m.y2.gpu.copy_cli(m.y.gpu));
MEASURE(scale_8u, ocl_scale_sat(m.y.gpu, m.y2.gpu, 1.3f));
MEASURE(scale_8u_opencv, m.y.cpu.convertTo(m.y2.cpu, CV_8U, 1.3));
MEASURE(add_8u, ocl_add_8u_minus128(m.y.gpu, m.y2.gpu, m.y2.gpu));
MEASURE(copy_half, m.half2.copy_cli(m.half));
MEASURE(add_half, ocl_add(m.half, m.half, m.half2));
MEASURE(clamp_half, ocl_clamp(m.half, m.half2, 0, 255));
MEASURE(half_to_8u, ocl_convert_16f_to_8u(m.half, m.y2.gpu));
MEASURE(lut, ocl_LUT_8UC1(m.y.gpu, m.lut.gpu, m.y2.gpu));
MEASURE(lut_opencv, cv::LUT(m.y.cpu, m.lut.cpu, m.y2.cpu));
MEASURE(gaussian3, ocl_gaussianBlur3(m.y.gpu, m.y2.gpu));
MEASURE(gaussian3_opencv, cv::GaussianBlur(m.y.cpu, m.y2.cpu, {3, 3}, 0));
MEASURE(box3, ocl_boxBlur3(m.y.gpu, m.y2.gpu));
MEASURE(box3_opencv, cv::blur(m.y.cpu, m.y2.cpu, {3, 3}));
MEASURE(median3, ocl_median_blur3(m.y.gpu, m.y2.gpu));
MEASURE(median3_opencv, cv::medianBlur(m.y.cpu, m.y2.cpu, 3));
MEASURE(sobel, ocl_spatial_gradient(m.y.gpu, m.gx.gpu, m.gy.gpu));
MEASURE(sobel_opencv, cv::spatialGradient(m.y.cpu, m.gx.cpu, m.gy.cpu));
MEASURE(pyr_down, oclPyrDown(m.y.gpu, m.y_by2.gpu));
MEASURE(pyr_down_opencv, cv::pyrDown(m.y.cpu, m.y_by2.cpu));
MEASURE(pyr_down_half, oclPyrDown(m.half, m.half_by2));
MEASURE(pyr_up, oclPyrUp(m.y_by2.gpu, m.y2.gpu));
MEASURE(pyr_up_opencv, cv::pyrUp(m.y_by2.cpu, m.y2.cpu));
MEASURE(pyr_up_half, oclPyrUp(m.half_by2, m.half2));
MEASURE(bin4, ocl_binning_8UC1_by4(m.y.gpu, m.y_by4.gpu));
MEASURE(bin4_opencv, cv::resize(m.y.cpu, m.y_by4.cpu, kFull / 4, 0, 0, cv::INTER_AREA));
MEASURE(yuv2bgr, ocl_yuv2bgr(m.y.gpu, m.uv.gpu, m.bgr.gpu));
MEASURE(yuv2bgr_opencv, cv::cvtColorTwoPlane(m.y.cpu, m.uv.cpu, m.bgr.cpu, cv::COLOR_YUV2BGR_NV12));
MEASURE(warp_frame, oclTrans(m.y.gpu, m.uv.gpu, m.y2.gpu, m.uv2.gpu, kShake));
MEASURE(warp_luma_opencv, cv::warpPerspective(m.y.cpu, m.y2.cpu, kShake, kFull));
MEASURE(mix_by_map, ocl_my_mix_y(m.y.gpu, m.y2.gpu, m.y_by4.gpu, m.y2.gpu));
MEASURE(recolor, ocl_yuv_lut_add_shift(m.y.gpu, m.uv.gpu, m.lut.gpu, m.bgr.cpu({0, 0, 32, 24}),
                                       m.y2.gpu, m.uv2.gpu));
MEASURE(image_sum, calc_image_sum(m.half));
MEASURE(wide_histogram, ocl_calc_clhe_hist(m.half, m.histogram.gpu, 3, 766));
MEASURE(nlm_low_band, ocl_NLM_5_3_on_site(m.y_by2.gpu, 1, 6));

}  // namespace
}  // namespace qohdr
