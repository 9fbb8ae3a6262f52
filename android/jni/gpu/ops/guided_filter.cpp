/*
 * Solves a linear colour model from window moments on the GPU and applies it to a three-channel
 * image. The model may be smaller than the image, so both sizes are passed to the kernels.
 */
#include "gpu/ops/guided_filter.h"

#include "gpu/launch.h"

namespace qohdr {
namespace {

cv::Size plane_size(const ClImage& vectors, const ClImage& matrices) {
  // The size of a single plane: vectors of 64 x 144 hold three planes of 64 x 48, and the matrices
  // must then be 64 x 288.
  const cv::Size plane(vectors.width, vectors.height / kVectorPlanes);
  QO_ASSERT(have_type(CV_32FC1, vectors, matrices));
  QO_ASSERT(matrices.dims() == cv::Size(plane.width, plane.height * kMatrixPlanes));
  return plane;
}

void apply(std::string_view kernel, const ClImage& psrc, ClImage& pdst, const GuideModel& model) {
  QO_ASSERT(psrc.type == CV_8UC3);
  launch(kernel, spans(pdst), psrc, pdst, model.alpha, model.beta,
         plane_size(model.beta, model.alpha), pdst.dims());
}

}  // namespace

GuideModel ocl_gf_compute_alpha_beta(const GuideMoments& moments, float eps) {
  QO_ASSERT(eps > 0);
  const cv::Size plane = plane_size(moments.mean_I, moments.corr_I);
  // Alpha takes the six-plane shape of the products and beta the three-plane shape of the means,
  // which plane_size() checks again when the model is applied.
  GuideModel model = {{moments.corr_I.dims(), CV_32FC1}, {moments.mean_I.dims(), CV_32FC1}};
  launch("kernel_gf_compute_alpha_beta", spans(plane), moments.mean_I, moments.corr_I, model.alpha,
         model.beta, eps, plane);
  return model;
}

void ocl_gf_apply_transform(const ClImage& psrc, ClImage& pdst, const GuideModel& model) {
  QO_ASSERT(pdst.type == CV_8UC3 && same_size(psrc, pdst));
  apply("kernel_gf_apply_transform", psrc, pdst, model);
}

void ocl_gf_apply_transform_replaceUV(const ClImage& psrc, ClImage& pdst, const GuideModel& model) {
  // NV12 chroma has one pixel for each 2 x 2 of luma, so a 640 x 480 source needs a 320 x 240
  // destination.
  QO_ASSERT(pdst.type == CV_8UC2 && psrc.dims() == pdst.dims() * 2);
  apply("kernel_gf_apply_transform_replace_uv", psrc, pdst, model);
}

}  // namespace qohdr
