// A GPU image on loan to CPU code.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// A host copy of an 8-bit or half-float image, the latter as CV_32F, that is written back when it
// goes out of scope. To only read an image, ClImage::to_mat() is cheaper.
class ClImageMat : public cv::Mat {
 public:
  explicit ClImageMat(ClImage& img);
  ClImageMat(const ClImageMat&) = delete;
  // A failure to write back is logged.
  ~ClImageMat();

  // Copies the pixels of a matrix of the same size and type.
  ClImageMat& operator=(const cv::Mat& m);
  void write_back();

 private:
  ClImage& image_;
};

// No capture calls these two; its tests do.
cv::Mat operator*(const ClImage& cli, float s);
cv::Mat operator+(const ClImage& cli, float s);

}  // namespace qohdr
