/*
 * Checks the border and the pixel type, allocates the destination, and hands each reduction or
 * expansion to the kernels of neon/pyramid_step.h. The short forms at the end only fix the default
 * border. A whole pyramid is a chain of reductions, each reading the level before it.
 */
#include "image/pyramids.h"

#include "neon/pyramid_step.h"
#include "support/check.h"

// Two channels pass here, and are refused by the first step.
#define ASSERT_PYRAMID_TYPE()                                                            \
  QO_ASSERT(src.type() == CV_32F || src.type() == CV_32S || src.type() == CV_16S ||      \
            src.type() == CV_8S || src.type() == CV_8U || src.type() == CV_32FC2 ||      \
            src.type() == CV_32SC2 || src.type() == CV_16SC2 || src.type() == CV_8SC2 || \
            src.type() == CV_8UC2)

namespace qohdr {

void mytestpyrDown(const cv::Mat& src, cv::Mat& dst, const cv::Size& dsize, int borderType) {
  QO_ASSERT(borderType != cv::BORDER_CONSTANT);
  ASSERT_PYRAMID_TYPE();
  // This header holds a reference to the pixels, so they outlive a reallocation of dst below.
  const cv::Mat source = src;  // dst may be the same object
  dst.create(dsize.empty() ? (src.size() + cv::Size(1, 1)) / 2 : dsize, src.type());
  pyrDown_(source, dst, borderType);
}

void mytestpyrUp(const cv::Mat& src, cv::Mat& dst, const cv::Size& dsize, int borderType) {
  QO_ASSERT(borderType == cv::BORDER_DEFAULT);
  ASSERT_PYRAMID_TYPE();
  const cv::Mat source = src;  // dst may be the same object
  dst.create(dsize.empty() ? src.size() * 2 : dsize, src.type());
  pyrUp_(source, dst);
}

void mytestbuildPyramid(const cv::Mat& src, std::vector<cv::Mat>& dst, int maxlevel,
                        int borderType) {
  QO_ASSERT(borderType != cv::BORDER_CONSTANT);
  ASSERT_PYRAMID_TYPE();
  // The clone is made before the old contents of dst are released, so src may be one of its
  // elements.
  dst = {src.clone()};
  for (int level = 1; level <= maxlevel; ++level) {
    // The new level is appended before the call, since growing the vector would invalidate
    // references to its elements.
    dst.emplace_back();
    mytestpyrDown(dst[level - 1], dst[level], {}, borderType);
  }
}

void mypyrDown(const cv::Mat& src, cv::Mat& dst) {
  mytestpyrDown(src, dst, {}, cv::BORDER_DEFAULT);
}

void mypyrUp(const cv::Mat& src, cv::Mat& dst, const cv::Size& dsize) {
  mytestpyrUp(src, dst, dsize, cv::BORDER_DEFAULT);
}

void mybuildPyramid(const cv::Mat& src, std::vector<cv::Mat>& pyramid, int maxlevel) {
  mytestbuildPyramid(src, pyramid, maxlevel, cv::BORDER_DEFAULT);
}

}  // namespace qohdr
