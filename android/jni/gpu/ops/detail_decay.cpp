/*
 * Adds detail to a coarser layer while changing its strength by the level that it leads to. Two of
 * the steps check their layers and leave the work to a kernel, which writes the result over the
 * detail. The third collapses a whole pyramid on the CPU, using decayed() on each level but the
 * finest.
 */
#include "gpu/ops/detail_decay.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "gpu/cl_image_mat.h"
#include "gpu/launch.h"

namespace qohdr {
namespace {

// Moves the detail down where the level is bright and up where it is dark, whatever its sign; from
// 36 to 128 it stays as it is. At a level of 192, `bright` is 0.5, so a detail of 12 becomes 9 and
// one of -12 becomes -15.
float decayed(float detail, float coarse) {
  constexpr float kBrightFrom = 128;
  constexpr float kDarkFrom = 36;
  const float level = coarse + detail;
  const float bright = std::clamp((level - kBrightFrom) / kBrightFrom, 0.0f, 1.0f);
  const float dark = std::clamp((kDarkFrom - level) / kDarkFrom, 0.0f, 1.0f);
  return detail + 0.5f * std::abs(detail) * (dark - bright);
}

}  // namespace

void ocl_decay_laplace_detail(const ClImage& coarse_layer, ClImage& detail_layer,
                              const ClImage& ev0_layer, float shrink, float boost, float thre) {
  QO_ASSERT(have_type(kHalf, coarse_layer, detail_layer) && ev0_layer.type == CV_8UC1);
  QO_ASSERT(same_size(coarse_layer, detail_layer, ev0_layer));
  QO_ASSERT(thre > 0);
  launch("kernel_decay_laplace_detail", spans(detail_layer), coarse_layer, detail_layer, ev0_layer,
         shrink, boost, thre, detail_layer.dims());
}

void ocl_lift_detail_to_coarse(const ClImage& coarse_layer, ClImage& detail_layer,
                               const ClImage& base_layer, const ClImage& ev0_layer,
                               const ClImage& ceiling_layer, float most) {
  QO_ASSERT(have_type(kHalf, coarse_layer, detail_layer, base_layer, ceiling_layer));
  QO_ASSERT(ev0_layer.type == CV_8UC1);
  QO_ASSERT(same_size(coarse_layer, detail_layer, base_layer, ev0_layer, ceiling_layer));
  // A smaller limit would shrink the detail instead of raising it.
  QO_ASSERT(most >= 1);
  launch("kernel_lift_detail_to_coarse", spans(detail_layer), coarse_layer, detail_layer,
         base_layer, ev0_layer, ceiling_layer, most, detail_layer.dims());
}

void cpuMergeLaplacePyr_decay(const SharedImages& pyr) {
  // A shared pyramid ends in an empty entry, which stands for no coarser level.
  const int count = static_cast<int>(pyr.size()) - (!pyr.empty() && !pyr.back() ? 1 : 0);
  // Runs from coarse to fine, since each level is added to the already collapsed one above it.
  // With fewer than two levels there is nothing to do, and the loop does not start.
  for (int i = count - 2; i >= 0; --i) {
    QO_ASSERT(pyr[i] && pyr[i + 1] && have_type(kHalf, *pyr[i], *pyr[i + 1]));
    ClImageMat detail(*pyr[i]);
    cv::Mat coarse;
    // The size is given because pyrUp() would double the coarser one by default: a level 25 pixels
    // wide lies over one of 13, which would become 26.
    cv::pyrUp(pyr[i + 1]->to_mat(), coarse, detail.size());
    if (i > 0) {
      std::transform(detail.begin<float>(), detail.end<float>(), coarse.begin<float>(),
                     detail.begin<float>(), decayed);
    }
    detail = cv::Mat(detail + coarse);
  }
}

}  // namespace qohdr
