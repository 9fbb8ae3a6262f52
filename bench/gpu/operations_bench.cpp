// The kernels that a capture runs at full size, at 12 MP, each beside OpenCV's equivalent or the
// plain copy.
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "bench/side_by_side.h"
#include "gpu/opencl_resource.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/binning.h"
#include "gpu/ops/chroma_merge.h"
#include "gpu/ops/color.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/equalize.h"
#include "gpu/ops/filters.h"
#include "gpu/ops/finest_level.h"
#include "gpu/ops/frame_average.h"
#include "gpu/ops/levels.h"
#include "gpu/ops/nlm.h"
#include "gpu/ops/perspective.h"
#include "gpu/ops/pyramid.h"
#include "gpu/ops/statistics.h"
#include "gpu/ops/tone_curve.h"

namespace qohdr::bench {
namespace {

// The rivals get one thread, and so does a device that is made of CPU cores.
[[maybe_unused]] const int kEqualTerms = setenv("POCL_MAX_PTHREAD_COUNT", "1", /*replace=*/0);

// Both sides divide by 4 without remainder, so the halves are exactly 2000 x 1500 and the quarters
// 1000 x 750, and doubling a half gives the full size again.
const cv::Size kFull(4000, 3000);
// A slight turn, scale, shift and perspective in homogeneous form: (4000, 3000) goes to (4009,
// 2992, 1.0004), which is about (4007.4, 2990.8), so the far corner moves by less than 10 pixels
// each way.
const cv::Matx33f kShake(1.001f, 0.004f, -7, -0.004f, 1.001f, 5, 1e-7f, 0, 1);

// The same pixels on both sides.
struct Image {
  // The upper bound of the noise is exclusive, so shorts and floats also hold values from 0 to
  // below 256. The device copy is made here, so the device has to be initialised before an Image
  // is constructed.
  Image(cv::Size size, int type) : cpu(size, type) {
    cv::randu(cpu, cv::Scalar::all(0), cv::Scalar::all(256));
    gpu.create_copy_mat(cpu);
  }
  cv::Mat cpu;
  ClImage gpu;
};

// Members are initialised in the order of their declaration, and the later ones are built from y,
// uv, y_by4, lut and pyramid, so those have to stay ahead of them.
struct Images {
  Image y{kFull, CV_8U}, y2{kFull, CV_8U}, uv{kFull / 2, CV_8UC2}, uv2{kFull / 2, CV_8UC2};
  Image y_by2{kFull / 2, CV_8U}, y_by4{kFull / 4, CV_8U}, bgr{kFull, CV_8UC3};
  Image f_by4{kFull / 4, CV_32F}, f2_by4{kFull / 4, CV_32F};
  // The rivals of the half-float kernels work on these shorts: both types take two bytes a pixel,
  // and OpenCV's pyramid functions accept no half floats.
  Image g_by2{kFull / 2, CV_16S}, gx{kFull, CV_16S}, gy{kFull, CV_16S}, lut{{256, 1}, CV_8U},
      histogram{{766, 1}, CV_32F};
  ClImage half = ocl_converted(y.gpu, kHalf), half2 = half.clone(), half_by2 = ocl_reduced(half);
  // The factor 1/255 brings the table's bytes into 0 to 1: 51 becomes 0.2.
  ClImage weights = ocl_converted(lut.gpu, kHalf, 1.0f / 255);
  ClImage half_by4 = ocl_converted(y_by4.gpu, kHalf), half2_by4 = half_by4.clone();
  SharedPyramid pyramid = oclBuildGaussianPyr(make_cli_copy(y.gpu), 2);
  std::vector<SharedPyramid> four_frames = std::vector(4, pyramid);
  Tables four_tables = Tables(4, weights);
  ChromaSources chroma = {SharedImages(3, make_cli_copy(uv.gpu)), SharedImages(3, pyramid[1]), {}};
};

Images& m() {
  // Initialises the device before constructing Images, whose members need it. This happens once,
  // within the first call that uses m(); as the best time of several turns is reported, that slow
  // first one drops out. The object is never deleted, so its device images are not released during
  // static destruction at exit.
  static Images& shared = []() -> Images& {
    const HDRMetaData meta = {};
    CV_Assert(OpenclResource::instance().initialize(kFull.width, kFull.height, &meta));
    return *new Images;
  }();
  return shared;
}

// Kernels are queued, so without the wait the clock would stop before the device had done the
// work. The parentheses and the comma operator make the call and the wait one macro argument.
#define GPU_BESIDE(name, ours, rival) SIDE_BY_SIDE(name, (ours, ocl_finish()), rival)

GPU_BESIDE(scale_8u_vs_copy, ocl_scale_sat(m().y.gpu, m().y2.gpu, 1.3f),
           m().y.cpu.copyTo(m().y2.cpu));
// y2 is both an operand and the output, so its contents change from turn to turn. The kernel
// touches three planes, two read and one written, where the copy touches two.
GPU_BESIDE(add_8u_vs_copy, ocl_add_8u_minus128(m().y.gpu, m().y2.gpu, m().y2.gpu),
           m().y.cpu.copyTo(m().y2.cpu));
GPU_BESIDE(add_half_vs_copy, ocl_add(m().half, m().half, m().half2), m().gx.cpu.copyTo(m().gy.cpu));
GPU_BESIDE(clamp_half_vs_copy, ocl_clamp(m().half, m().half2, 0, 255),
           m().gx.cpu.copyTo(m().gy.cpu));
// Three bytes move per pixel, two read and one written, against the copy's four.
GPU_BESIDE(half_to_8u_vs_copy, ocl_convert_16f_to_8u(m().half, m().y2.gpu),
           m().gx.cpu.copyTo(m().gy.cpu));
GPU_BESIDE(image_sum_vs_copy, calc_image_sum(m().half), m().gx.cpu.copyTo(m().gy.cpu));
GPU_BESIDE(wide_histogram_vs_copy, ocl_calc_clhe_hist(m().half, m().histogram.gpu, 3, 766),
           m().gx.cpu.copyTo(m().gy.cpu));
GPU_BESIDE(lut, ocl_LUT_8UC1(m().y.gpu, m().lut.gpu, m().y2.gpu),
           cv::LUT(m().y.cpu, m().lut.cpu, m().y2.cpu));
// A sigma of 0 lets OpenCV choose the weights from the size: 1/4, 1/2, 1/4 for a width of 3.
GPU_BESIDE(gaussian3, ocl_gaussianBlur3(m().y.gpu, m().y2.gpu),
           cv::GaussianBlur(m().y.cpu, m().y2.cpu, cv::Size(3, 3), 0));
GPU_BESIDE(box3, ocl_boxBlur3(m().y.gpu, m().y2.gpu),
           cv::blur(m().y.cpu, m().y2.cpu, cv::Size(3, 3)));
GPU_BESIDE(median3, ocl_median_blur3(m().y.gpu, m().y2.gpu),
           cv::medianBlur(m().y.cpu, m().y2.cpu, 3));
GPU_BESIDE(sobel, ocl_spatial_gradient(m().y.gpu, m().gx.gpu, m().gy.gpu),
           cv::spatialGradient(m().y.cpu, m().gx.cpu, m().gy.cpu));
GPU_BESIDE(pyr_down, oclPyrDown(m().y.gpu, m().y_by2.gpu), cv::pyrDown(m().y.cpu, m().y_by2.cpu));
GPU_BESIDE(pyr_down_half, oclPyrDown(m().half, m().half_by2),
           cv::pyrDown(m().gx.cpu, m().g_by2.cpu));
GPU_BESIDE(pyr_up, oclPyrUp(m().y_by2.gpu, m().y2.gpu), cv::pyrUp(m().y_by2.cpu, m().y2.cpu));
GPU_BESIDE(pyr_up_half, oclPyrUp(m().half_by2, m().half2), cv::pyrUp(m().g_by2.cpu, m().gy.cpu));
GPU_BESIDE(bin4, ocl_binning_8UC1_by4(m().y.gpu, m().y_by4.gpu),
           cv::resize(m().y.cpu, m().y_by4.cpu, kFull / 4, 0, 0, cv::INTER_AREA));
GPU_BESIDE(yuv2bgr, ocl_yuv2bgr(m().y.gpu, m().uv.gpu, m().bgr.gpu),
           cv::cvtColorTwoPlane(m().y.cpu, m().uv.cpu, m().bgr.cpu, cv::COLOR_YUV2BGR_NV12));
// The rival only enlarges the quarter-size map to full size; it does none of the mixing.
GPU_BESIDE(mix_by_map_vs_resize, ocl_my_mix_y(m().y.gpu, m().y2.gpu, m().y_by4.gpu, m().y2.gpu),
           cv::resize(m().y_by4.cpu, m().y2.cpu, kFull));
GPU_BESIDE(warp, oclTrans(m().y.gpu, m().uv.gpu, m().y2.gpu, m().uv2.gpu, kShake),
           (cv::warpPerspective(m().y.cpu, m().y2.cpu, kShake, kFull),
            cv::warpPerspective(m().uv.cpu, m().uv2.cpu, kShake, kFull / 2)));
// The patch is a view into the corner of bgr.cpu, not a copy: its rows lie 12000 bytes apart (4000
// pixels of 3 bytes). The rival puts all three channels through one table, in place.
GPU_BESIDE(recolor_vs_lut,
           ocl_yuv_lut_add_shift(m().y.gpu, m().uv.gpu, m().lut.gpu,
                                 m().bgr.cpu(cv::Rect(0, 0, 32, 24)), m().y2.gpu, m().uv2.gpu),
           cv::LUT(m().bgr.cpu, m().lut.cpu, m().bgr.cpu));
// Both sides overwrite their input, so each turn filters the last one's result. The rival compares
// patches of 3 x 3 within a window of 5 x 5, at strength 6.
GPU_BESIDE(nlm_low_band, ocl_NLM_5_3_on_site(m().y_by2.gpu, 1, 6),
           cv::fastNlMeansDenoising(m().y_by2.cpu, m().y_by2.cpu, 6, 3, 5));

// A level of the blend beside the expansions alone that OpenCV would need for its frames.
void expand_with_opencv(int frames) {
  for (int k = 0; k < frames; ++k) cv::pyrUp(m().y_by2.cpu, m().y2.cpu);
}
// Five expansions: one for each of the four frames and one for the coarser result in half_by2. The
// kernel's weighting and adding come on top, with nothing on the rival's side to match them.
GPU_BESIDE(finest_level_vs_expansions,
           ocl_PyrUp_add_laplace(m().half_by2, m().four_frames, m().y2.gpu, m().four_tables, 1,
                                 1.2f, 1),
           expand_with_opencv(5));
// Two frames and the coarser result make three expansions.
GPU_BESIDE(second_phase_vs_expansions,
           ocl_PyrUp_add_laplace_2frame(m().half_by2, m().pyramid, m().pyramid, m().y2.gpu,
                                        m().weights, m().weights, true, 1, 1.1f),
           expand_with_opencv(3));
GPU_BESIDE(chroma_merge_vs_yuv2bgr,
           merge_chroma(m().chroma, m().weights, m().weights, m().half_by2,
                        {.knee = 215, .follow = 0.7f, .reference = 2}, m().uv2.gpu),
           cv::cvtColorTwoPlane(m().y.cpu, m().uv.cpu, m().bgr.cpu, cv::COLOR_YUV2BGR_NV12));

// The tone level's kept shading, every pixel counting, beside the edge-keeping blur alone that it
// took on the host.
constexpr KeptShading kEveryTone = {.reach = 8,
                                    .step = 2,
                                    .edge_step = 24,
                                    .above = -16,
                                    .rising = 16,
                                    .white_from = 235,
                                    .white_at = 250};
// The rival's 24 and 8 repeat kEveryTone's edge_step and reach, and a diameter of 33 reaches 16
// pixels each way, two spatial sigmas. It runs on floats, as OpenCV's filter takes bytes or floats
// only, and needs a separate output because it cannot work in place.
GPU_BESIDE(kept_shading_vs_bilateral,
           ocl_keep_highlight_shading(m().half2_by4, m().half_by4, m().weights, kEveryTone),
           cv::bilateralFilter(m().f_by4.cpu, m().f2_by4.cpu, 33, 24, 8));

}  // namespace
}  // namespace qohdr::bench
