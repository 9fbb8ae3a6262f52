// The two sides of a CPU flow: the reference, whose patches are searched for, and the frame, in
// which they are searched.
//
// Both are indexed by level and reach level 1 at least. Level 0 shares the pixels of the CV_8UC1
// plane given. A `lut` is a 256-entry brightness curve that is applied from level 1 on, so that two
// exposures meet at one brightness; an empty one changes nothing. `use_blur` smooths the levels
// from 2 up, save the four coarsest.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "align/flow/flow.h"
#include "align/flow/patch.h"

namespace qohdr {

// Per patch: the inverse of the gradients' 2x2 structure tensor (zero where it is singular), and
// the sums of the gradients.
struct StructureTensor {
  cv::Mat1f invHxx, invHyy, invHxy;
  cv::Mat1f sumIx, sumIy;
};

StructureTensor precomputeStructureTensor(const cv::Mat1s& Ix, const cv::Mat1s& Iy,
                                          const DIS_PARA& para);

// All but `img` is filled only at the levels that are searched.
struct DisRefLevel {
  cv::Mat1b img;
  cv::Mat1s Ix, Iy;  // 3x3 Sobel derivatives
  StructureTensor tensor;
};
using DisRefPyramid = std::vector<DisRefLevel>;

// All but `img` is filled from level 1 on.
struct DisFlowLevel {
  cv::Mat1b img;
  cv::Mat1b img_ext;  // `img` with a replicated border
  cv::Rect roi;       // the part of `img_ext` that corresponds to the reference's level
  Flow flow;          // on the patch grid of `roi`

  // The frame's patch that `vector` points to from the reference's patch at `top_left`. A vector
  // that leads astray ends at the border.
  Patch patch_at(cv::Point top_left, cv::Point2f vector) const {
    const auto limited = [](float position, int low, int high) {
      return std::min(static_cast<float>(high), std::max(static_cast<float>(low), position));
    };
    const int low = (img_ext.cols - img.cols) / 2 - kPatchSize + 1;
    return interp_patch_8x8(img_ext, {limited(vector.x + top_left.x + roi.x, low, roi.br().x - 1),
                                      limited(vector.y + top_left.y + roi.y, low, roi.br().y - 1)});
  }
};
using DisFlowPyramid = std::vector<DisFlowLevel>;

DisRefPyramid build_gradient_pyramid(const cv::Mat& img, const DIS_PARA& para,
                                     bool use_blur = false);
DisRefPyramid build_gradient_pyramid_lut(const cv::Mat& img, const DIS_PARA& para,
                                         const cv::Mat& lut, bool use_blur = false);

DisFlowPyramid build_binned_pyramid(const cv::Mat& img, const DIS_PARA& para,
                                    bool use_blur = false);
DisFlowPyramid build_binned_pyramid_lut(const cv::Mat& img, const DIS_PARA& para,
                                        const cv::Mat& lut, bool use_blur = false);

// For a reference that shows only the region `crop` of the frame `img`. The search sees the frame's
// own pixels around that region.
DisFlowPyramid build_crop_pyramid_lut(const cv::Mat& img, const DIS_PARA& para, const cv::Mat& lut,
                                      cv::Rect crop);

}  // namespace qohdr
