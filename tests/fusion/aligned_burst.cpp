/*
 * Renders a scene at several exposures and runs a fusion entry on them. Each fuse uploads the
 * frames afresh and builds a new merger, while the face lock and the debug notes live in the burst
 * and carry over to the next fusion.
 */
#include "tests/fusion/aligned_burst.h"

#include <algorithm>
#include <cmath>

#include "neon/binning.h"

namespace qohdr::test {

AlignedBurst::AlignedBurst(const Scene& scene, const std::vector<int>& evs, int camera_id)
    : reference(static_cast<int>(std::ranges::find(evs, 0) - evs.begin())) {
  for (size_t i = 0; i < evs.size(); ++i) {
    frames.push_back(scene.render({.ev = evs[i]}));
    // EVs count sixths of a stop: -12 gives 100 * 2^-2 = 25.
    exposures.sensitivity[i] = 100 * std::exp2(evs[i] / 6.0f);
  }
  for (int i = 0; i < 2; ++i) dark_masks.emplace_back(scene.size(), CV_8UC1, 255);
  args.meta.config.camera_id = camera_id;
  exposures.ev = {0, evs.front(), evs.back()};
}

void AlignedBurst::add_face(cv::Rect box) {
  // Integer division: a 64 x 64 box at (80, 40) becomes 8 x 8 at (10, 5), and a side under 8
  // vanishes.
  const cv::Rect small(box.tl() / 8, box.size() / 8);
  faces.mask = cv::Mat::zeros(frames[0].y.size() / 8, CV_8UC1);
  faces.mask(small) = 1;
  faces.max_face_area = small.area();
}

FusionInput AlignedBurst::upload() {
  FusionInput input{
      .y_images = {}, .uv_images = {}, .reference = reference, .dark_masks = dark_masks};
  input.discard_dark_frame = discard_dark_frame;
  input.faces = faces;
  input.face_lock = &face_lock;
  input.exposures = exposures;
  // Without this reset a second upload would append its binned frames to the first's.
  hdr_data = {};
  for (const Frame& frame : frames) {
    input.y_images.push_back(make_cli_copy(frame.y));
    input.uv_images.push_back(make_cli_copy(frame.uv));
    hdr_data.YUV_bin4.push_back(binning_by4_y_uv(frame.y, frame.uv));
  }
  return input;
}

Frame AlignedBurst::fuse(const Entry& entry) {
  Frame fused{{}, cv::Mat::zeros(frames[0].uv.size(), CV_8UC2)};
  const MyMergeMertens merge(true, args, debug_info);
  entry(merge, upload(), hdr_data, fused.uv)->to_mat().convertTo(fused.y, CV_8U);
  return fused;
}

}  // namespace qohdr::test
