// An OpenCL image object, for kernels that read through the GPU's sampler.
// No capture calls what this file declares; its tests do.
#pragma once

#include <CL/cl.h>

#include <opencv2/core.hpp>

namespace qohdr {

// Kernels read 8- and 16-bit values as fractions of their range. Not every device has two-channel
// images, so such a matrix becomes a one-channel image of twice the width.
//
// Where OpenCL runs on CPU cores a sampled read costs 50 ns. Maps that are stretched over a whole
// frame therefore travel as a ClImage, which sample_map() reads forty times as fast.
class Image2d {
 public:
  Image2d() = default;
  Image2d(const Image2d&) = delete;
  Image2d& operator=(const Image2d&) = delete;
  ~Image2d() { release(); }

  // These replace what the image held, and throw cv::Exception if they fail.
  void create(int width, int height, int type, bool read_only = false);
  void create_copy_mat(const cv::Mat& m, bool read_only = false);
  void release();

  // The matrix must have this image's size and type.
  void upload(const cv::Mat& m);
  void copy_data_to_mat(cv::Mat& mat) const;

  // The pixels as a matrix, whose rows may be padded, until unmap().
  cv::Mat& use_as_mat();
  void unmap();
  bool mapped() const { return !mat_.empty(); }

  cv::Size dims() const { return {width, height}; }

  // To be read, not written. The numbers are -1 while the image is empty.
  cl_mem image = nullptr;
  int width = -1;
  int height = -1;
  int type = -1;

 private:
  size_t region_[3] = {};  // the whole image, in OpenCL's pixels
  cv::Mat mat_;
};

}  // namespace qohdr
