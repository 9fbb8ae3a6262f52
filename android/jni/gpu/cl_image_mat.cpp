/*
 * Holds a host copy of a GPU image as a matrix and uploads it again on destruction, through the
 * GPU's conversion if the image is half float.
 */
#include "gpu/cl_image_mat.h"

#include "gpu/ops/convert.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {

ClImageMat::ClImageMat(ClImage& img) : image_(img) {
  QO_ASSERT(img.depth() == 7 || img.depth() == 0);
  // The base class's assignment adopts the new matrix, where this class's own would demand
  // matching size and type.
  cv::Mat::operator=(img.to_mat());
}

ClImageMat::~ClImageMat() {
  try {
    write_back();
  } catch (const std::exception& error) {
    HDR_LOGE("ClImageMat write_back failed: %s\n", error.what());
  }
}

ClImageMat& ClImageMat::operator=(const cv::Mat& m) {
  QO_ASSERT(m.type() == this->type() && m.size() == this->size());
  m.copyTo(*this);
  return *this;
}

void ClImageMat::write_back() {
  if (image_.depth() == kHalf) {
    ocl_convert_32f_to_16f(ClImage(*this), image_);
  } else {
    image_.upload(*this);
  }
}

cv::Mat operator*(const ClImage& cli, float s) { return cli.to_mat() * s; }

cv::Mat operator+(const ClImage& cli, float s) { return cli.to_mat() + cv::Scalar(s); }

}  // namespace qohdr
