// An image in GPU memory.
#pragma once

#include <CL/cl.h>

#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace qohdr {

// The type, and depth, of half-float images. They keep the 0..255 scale of 8-bit ones.
constexpr int kHalf = 7;

// Rows lie one after another, without padding, in a buffer of the capture's pool. The buffer goes
// back when the image is destroyed, which is safe while kernels that use it are still queued.
// Every failure throws cv::Exception. One thread at a time may change an image.
class ClImage {
 public:
  ClImage() = default;
  ClImage(int width, int height, int type) { create(width, height, type); }
  ClImage(cv::Size dims, int type) { create(dims.width, dims.height, type); }
  // Uploads m.
  explicit ClImage(const cv::Mat& m) { create_copy_mat(m); }
  ClImage(ClImage&& other) noexcept { swap(other); }
  ClImage& operator=(ClImage&& other) noexcept;
  ~ClImage();

  // These replace what the image held. The pixels of create() are undefined.
  void create(int width, int height, int type);
  void create(const cv::Mat& like) { create(like.cols, like.rows, like.type()); }
  void create(const ClImage& like) { create(like.width, like.height, like.type); }
  void create_copy_mat(const cv::Mat& m);
  // No capture calls this; only the interface keeps it.
  void create_copy_cli(const ClImage& other);
  // The values of an 8-bit or float matrix as half floats: how tables reach the GPU.
  void create_16f_copy_mat(const cv::Mat& m);
  void release();

  // The other side must have this image's size and type; it may be a view with padded rows.
  // download() allocates an empty matrix.
  void upload(const cv::Mat& m);
  void download(cv::Mat& m) const;
  void copy_cli(const ClImage& cli);

  ClImage clone() const;
  // A copy in host memory, with half floats widened to CV_32F.
  cv::Mat to_mat() const;
  // Writes value * scale + shift to an image file. A file that cannot be written is only logged.
  // No capture calls this; its tests do.
  void dump_to_file(const std::string& path, float scale = 1, float shift = 0) const;

  // The buffer as a matrix, once all queued work is done. It is valid until unmap(), and no kernel
  // may be given the image until then. MappedMat does the same by scope.
  const cv::Mat& map_read() const;
  cv::Mat& use_as_mat();
  void unmap() const;
  bool mapped() const { return !mat_.empty(); }

  // Set every byte.
  void set_to_zero() { fill(0); }
  void set_to_zero_32() { fill(0); }
  void set_to_128() { fill(128); }
  void set_to_255();

  bool empty() const { return buffer == nullptr; }
  cv::Size dims() const { return {width, height}; }
  int depth() const { return CV_MAT_DEPTH(type); }
  int channels() const { return CV_MAT_CN(type); }

  // To be read, not written. The numbers are -1 while the image is empty.
  cl_mem buffer = nullptr;
  int width = -1;
  int height = -1;
  int type = -1;       // an OpenCV type, or kHalf
  int elem_size = -1;  // bytes per pixel
  int size = -1;       // bytes

 private:
  void swap(ClImage& other) noexcept;
  cv::Mat& map(cl_map_flags flags) const;
  void fill(uchar byte);

  mutable cv::Mat mat_;
};

// An image's pixels as a matrix, for as long as this object lives; read-only for a const image.
// Other matrices that share its data must not outlive it.
class MappedMat : public cv::Mat {
 public:
  explicit MappedMat(ClImage& image) : cv::Mat(image.use_as_mat()), image_(image) {}
  explicit MappedMat(const ClImage& image) : cv::Mat(image.map_read()), image_(image) {}
  MappedMat(const MappedMat&) = delete;
  MappedMat& operator=(const MappedMat&) = delete;
  ~MappedMat() { image_.unmap(); }

 private:
  const ClImage& image_;
};

using SharedImage = std::shared_ptr<ClImage>;
using SharedImages = std::vector<SharedImage>;

SharedImage make_cli(cv::Size dims, int type);
SharedImage make_cli_like(const ClImage& like);
SharedImage make_cli_like(const cv::Mat& like);
SharedImage make_cli_copy(const ClImage& image);
SharedImage make_cli_copy(const cv::Mat& m);

// For the wrappers' checks: a kernel trusts the sizes and types that it is given.

template <typename... Images>
bool same_size(const ClImage& first, const Images&... others) {
  return ((others.dims() == first.dims()) && ...);
}

template <typename... Images>
bool have_type(int type, const Images&... images) {
  return ((images.type == type) && ...);
}

// Whether an optional image is null or empty, or else has this size and type.
inline bool is_absent_or(const ClImage* image, cv::Size dims, int type) {
  return !image || image->empty() || (image->dims() == dims && image->type == type);
}

// Whether the two are the luma and chroma plane of one frame.
inline bool is_nv12(const ClImage& y, const ClImage& uv) {
  return y.type == CV_8UC1 && uv.type == CV_8UC2 && y.dims() == uv.dims() * 2;
}

// Whether each has the type and at least the 256 entries of a look-up table.
template <typename... Images>
bool are_tables(int type, const Images&... tables) {
  return ((tables.type == type && tables.dims().area() >= 256) && ...);
}

}  // namespace qohdr
