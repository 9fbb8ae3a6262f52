/*
 * Moves pixels between host matrices and pooled GPU buffers through the one shared command queue.
 * create() takes a buffer from the pool and sets the fields that describe it, and release() gives
 * it back and resets them to -1. Uploads, downloads, copies and fills refuse to run while the
 * image is mapped, because the mapped matrix points into the same buffer. Mapping, reading and
 * writing block until done, while copies, fills and unmapping are only queued.
 */
#include "gpu/cl_image.h"

#include <climits>
#include <utility>

#include "gpu/opencl_resource.h"
#include "gpu/ops/convert.h"
#include "support/check.h"
#include "support/dump_config.h"
#include "support/log.h"

namespace qohdr {
namespace {

cl_command_queue queue() { return OpenclResource::instance().queue(); }

// Half floats are counted here as 2 bytes a channel, so a two-channel half image has 4 bytes per
// pixel. Doubles are refused.
int bytesize(int type) {
  if (CV_MAT_DEPTH(type) == CV_64F) CV_Error(1, "bad");
  const int channel_size = CV_MAT_DEPTH(type) == kHalf ? 2 : CV_ELEM_SIZE1(type);
  return channel_size * CV_MAT_CN(type);
}

}  // namespace

// The temporary takes the other image's buffer and, after the swap, gives this image's old one
// back as it dies. Moving an image onto itself leaves it unchanged.
ClImage& ClImage::operator=(ClImage&& other) noexcept {
  ClImage(std::move(other)).swap(*this);
  return *this;
}

ClImage::~ClImage() {
  if (!empty() && !OpenclResource::instance().ready()) {
    HDR_LOGW(4, "!!!!!!!!!! not released, width = %d, height = %d, size = %d\n", width, height,
             size);
  }
  release();
}

void ClImage::swap(ClImage& other) noexcept {
  std::swap(buffer, other.buffer);
  std::swap(width, other.width);
  std::swap(height, other.height);
  std::swap(type, other.type);
  std::swap(elem_size, other.elem_size);
  std::swap(size, other.size);
  cv::swap(mat_, other.mat_);
}

void ClImage::create(int new_width, int new_height, int new_type) {
  const int pixel_size = bytesize(new_type);
  // Dividing keeps the check itself from overflowing. At width 4000 and 4 bytes per pixel, the
  // height may reach 134217, so that the byte count below still fits an int.
  QO_ASSERT(new_width > 0 && new_height > 0 && new_height <= INT_MAX / new_width / pixel_size);
  OpenclResource& environment = OpenclResource::instance();
  QO_ASSERT(environment.ready());
  // Giving the old buffer back first lets the pool hand it out again at once. If no buffer can be
  // had, the image is left empty.
  release();

  const int bytes = new_width * new_height * pixel_size;
  buffer = environment.pool().get_gpu_mem(bytes);
  if (!buffer) check_cl(CL_MEM_OBJECT_ALLOCATION_FAILURE, "clCreateBuffer");
  width = new_width;
  height = new_height;
  type = new_type;
  elem_size = pixel_size;
  size = bytes;
}

void ClImage::create_copy_mat(const cv::Mat& m) {
  create(m);
  upload(m);
}

void ClImage::create_copy_cli(const ClImage& other) { *this = other.clone(); }

void ClImage::create_16f_copy_mat(const cv::Mat& m) {
  const int mat_depth = m.depth();
  QO_ASSERT(mat_depth == 0 || mat_depth == 5);
  const ClImage uploaded(m);
  create(m.cols, m.rows, CV_MAKETYPE(kHalf, m.channels()));
  ocl_convert(uploaded, *this);
}

void ClImage::release() {
  if (empty()) return;
  unmap();
  // The pool looks the buffer up by the size asked for, so `size` has to be passed before it is
  // reset.
  OpenclResource::instance().pool().return_gpu_mem(std::exchange(buffer, nullptr), size);
  width = height = type = elem_size = size = -1;
}

void ClImage::upload(const cv::Mat& m) {
  QO_ASSERT(m.size() == dims() && m.type() == type);
  QO_ASSERT(!mapped());
  if (m.isContinuous()) {
    check_cl(clEnqueueWriteBuffer(queue(), buffer, CL_TRUE, 0, size, m.data, 0, nullptr, nullptr),
             "clEnqueueWriteBuffer");
  } else {
    // The sizes and types match, so copyTo() writes into the mapped buffer, skipping the row
    // padding, and allocates nothing.
    m.copyTo(map(CL_MAP_WRITE));
    unmap();
  }
}

void ClImage::download(cv::Mat& m) const {
  QO_ASSERT(!empty() && !mapped());
  if (m.empty()) m.create(dims(), type);
  QO_ASSERT(m.size() == dims() && m.type() == type);
  if (m.isContinuous()) {
    const cl_int status =
        clEnqueueReadBuffer(queue(), buffer, CL_TRUE, 0, size, m.data, 0, nullptr, nullptr);
    if (status != CL_SUCCESS) HDR_LOGE("clEnqueueReadBuffer err = %d", status);
    check_cl(status, "clEnqueueReadBuffer");
  } else {
    MappedMat(*this).copyTo(m);
  }
}

void ClImage::copy_cli(const ClImage& cli) {
  QO_ASSERT(cli.width == width);
  QO_ASSERT(cli.height == height);
  QO_ASSERT(cli.type == type);
  QO_ASSERT(!mapped() && !cli.mapped());
  // OpenCL rejects a copy whose source and destination overlap.
  if (&cli == this) return;
  check_cl(clEnqueueCopyBuffer(queue(), cli.buffer, buffer, 0, 0, size, 0, nullptr, nullptr),
           "clEnqueueCopyBuffer");
}

ClImage ClImage::clone() const {
  ClImage copy(dims(), type);
  copy.copy_cli(*this);
  return copy;
}

cv::Mat ClImage::to_mat() const {
  // The widened image is CV_32F, so the inner call goes straight to download().
  if (!empty() && depth() == kHalf) return ocl_converted(*this, CV_32F).to_mat();
  cv::Mat m;
  download(m);
  return m;
}

void ClImage::dump_to_file(const std::string& path, float scale, float shift) const {
  dump_mat_to_file(cv::Mat(to_mat() * scale + cv::Scalar(shift)), path);
}

const cv::Mat& ClImage::map_read() const { return map(CL_MAP_READ); }

cv::Mat& ClImage::use_as_mat() { return map(CL_MAP_READ | CL_MAP_WRITE); }

cv::Mat& ClImage::map(cl_map_flags flags) const {
  QO_ASSERT(!empty());
  // An image has at most one mapping, so mapping again ends the earlier one and its pixels may no
  // longer be touched.
  unmap();
  cl_int status = CL_SUCCESS;
  void* pixels =
      clEnqueueMapBuffer(queue(), buffer, CL_TRUE, flags, 0, size, 0, nullptr, nullptr, &status);
  if (status != CL_SUCCESS) HDR_LOGD("clEnqueueMapBuffer err:%d", status);
  check_cl(status, "clEnqueueMapBuffer");
  mat_ = cv::Mat(height, width, type, pixels);
  return mat_;
}

// Runs in destructors, so a failure is left for the queue's next user to meet.
void ClImage::unmap() const {
  if (!mapped()) return;
  // OpenCL needs the mapped address, so mat_ is cleared only afterwards. It does not own the
  // pixels, and its being empty is what marks the image as unmapped.
  clEnqueueUnmapMemObject(queue(), buffer, mat_.data, 0, nullptr, nullptr);
  mat_.release();
}

void ClImage::set_to_255() {
  // Only in 8-bit pixels do bytes of 255 mean white; in half floats they would make NaN.
  QO_ASSERT(type == CV_8UC1);
  fill(255);
}

void ClImage::fill(uchar byte) {
  QO_ASSERT(!empty() && !mapped());
  check_cl(clEnqueueFillBuffer(queue(), buffer, &byte, 1, 0, size, 0, nullptr, nullptr),
           "clEnqueueFillBuffer");
}

SharedImage make_cli(cv::Size dims, int type) { return std::make_shared<ClImage>(dims, type); }
SharedImage make_cli_like(const ClImage& like) { return make_cli(like.dims(), like.type); }
SharedImage make_cli_like(const cv::Mat& like) { return make_cli(like.size(), like.type()); }
SharedImage make_cli_copy(const ClImage& image) { return std::make_shared<ClImage>(image.clone()); }
SharedImage make_cli_copy(const cv::Mat& m) { return std::make_shared<ClImage>(m); }

}  // namespace qohdr
