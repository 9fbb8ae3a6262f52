/*
 * Keeps pixels in an OpenCL image object and moves them to and from matrices with blocking calls.
 * create() has to come first, since it sets the region that the transfers and mappings use. The
 * memory comes straight from the context rather than from the buffer pool, and release() hands it
 * back to OpenCL.
 */
#include "gpu/image2d.h"

#include <utility>

#include "gpu/opencl_resource.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

constexpr size_t kOrigin[3] = {};

cl_command_queue queue() { return OpenclResource::instance().queue(); }

cl_image_format image_format(int type) {
  // One and two channels both map to CL_R, so a CV_8UC2 matrix gives single 8-bit values, two to a
  // pixel.
  constexpr cl_channel_order kOrderByChannels[] = {CL_R, CL_R, CL_RGB, CL_RGBA};
  constexpr cl_channel_type kTypeByDepth[] = {CL_UNORM_INT8,  CL_SNORM_INT8,     CL_UNORM_INT16,
                                              CL_SNORM_INT16, CL_UNSIGNED_INT32, CL_FLOAT};
  if (CV_MAT_DEPTH(type) > CV_32F || CV_MAT_CN(type) > 4) CV_Error(1, "bad");
  return {kOrderByChannels[CV_MAT_CN(type) - 1], kTypeByDepth[CV_MAT_DEPTH(type)]};
}

}  // namespace

void Image2d::create(int new_width, int new_height, int new_type, bool read_only) {
  const cl_image_format format = image_format(new_type);
  QO_ASSERT(new_width > 0 && new_height > 0);
  const OpenclResource& environment = OpenclResource::instance();
  QO_ASSERT(environment.ready());
  release();

  cl_image_desc description = {};
  description.image_type = CL_MEM_OBJECT_IMAGE2D;
  // A two-channel matrix 100 wide makes an image 200 wide, while `width` below stays 100 for the
  // checks against matrices.
  description.image_width = region_[0] = CV_MAT_CN(new_type) == 2 ? 2 * new_width : new_width;
  description.image_height = region_[1] = new_height;
  region_[2] = 1;
  cl_int status = CL_SUCCESS;
  image = clCreateImage(environment.context(), read_only ? CL_MEM_READ_ONLY : CL_MEM_READ_WRITE,
                        &format, &description, nullptr, &status);
  if (status != CL_SUCCESS) HDR_LOGE("clCreateImage wrong ! errNum = %d\n", status);
  check_cl(status, "clCreateImage");
  width = new_width;
  height = new_height;
  type = new_type;
}

void Image2d::create_copy_mat(const cv::Mat& m, bool read_only) {
  create(m.cols, m.rows, m.type(), read_only);
  upload(m);
}

void Image2d::release() {
  if (!image) return;
  // Unmapping needs the image's handle, so it comes before the handle is given up.
  unmap();
  clReleaseMemObject(std::exchange(image, nullptr));
  width = height = type = -1;
}

void Image2d::upload(const cv::Mat& m) {
  QO_ASSERT(m.size() == dims() && m.type() == type);
  QO_ASSERT(!mapped());
  // The matrix's own row step is passed along, so a view with padded rows needs no copy first.
  check_cl(clEnqueueWriteImage(queue(), image, CL_TRUE, kOrigin, region_, m.step, 0, m.data, 0,
                               nullptr, nullptr),
           "clEnqueueWriteImage");
}

void Image2d::copy_data_to_mat(cv::Mat& mat) const {
  // Unlike ClImage::download(), this allocates nothing, so the caller brings a matrix of the right
  // size and type.
  QO_ASSERT(!mat.empty());
  QO_ASSERT(mat.size() == dims() && mat.type() == type);
  QO_ASSERT(!mapped());
  check_cl(clEnqueueReadImage(queue(), image, CL_TRUE, kOrigin, region_, mat.step, 0, mat.data, 0,
                              nullptr, nullptr),
           "clEnqueueReadImage");
}

cv::Mat& Image2d::use_as_mat() {
  QO_ASSERT(image != nullptr);
  unmap();
  size_t row_pitch = 0;
  cl_int status = CL_SUCCESS;
  void* pixels = clEnqueueMapImage(queue(), image, CL_TRUE, CL_MAP_READ | CL_MAP_WRITE, kOrigin,
                                   region_, &row_pitch, nullptr, 0, nullptr, nullptr, &status);
  check_cl(status, "clEnqueueMapImage");
  // The driver chooses the row pitch, so the matrix must be given it to find its rows.
  mat_ = cv::Mat(height, width, type, pixels, row_pitch);
  return mat_;
}

void Image2d::unmap() {
  if (!mapped()) return;
  clEnqueueUnmapMemObject(queue(), image, mat_.data, 0, nullptr, nullptr);
  mat_.release();
}

}  // namespace qohdr
