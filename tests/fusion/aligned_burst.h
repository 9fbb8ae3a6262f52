// A burst as alignment and deghosting leave it, for the tests of the fusion pipelines.
#pragma once

#include <functional>
#include <vector>

#include "fusion/merge_mertens.h"
#include "fusion/statistics/face_lock.h"
#include "tools/burst.h"

namespace qohdr::test {

// A burst as a capture hands it to its fusion: aligned, with the host's exposure reports.
class AlignedBurst {
 public:
  using Entry = std::function<SharedImage(const MyMergeMertens&, FusionInput, HDRData&, cv::Mat&)>;

  // `evs` are in the order of the fusion; the host is taken to have reported the reference first.
  AlignedBurst(const Scene& scene, const std::vector<int>& evs, int camera_id = REAR_CAMERA1);
  AlignedBurst(const AlignedBurst&) = delete;

  // Marks a box, in the frames' pixels, as a face.
  void add_face(cv::Rect box);

  // The frames on the GPU; also fills `hdr_data`.
  FusionInput upload();

  // The fused picture in 8 bits. Chroma that the fusion does not deliver is 0.
  Frame fuse(const Entry& entry = &MyMergeMertens::process);

  std::vector<Frame> frames;
  int reference;                    // the frame at 0 EV, if there is one
  std::vector<cv::Mat> dark_masks;  // two that trust everything
  bool discard_dark_frame = false;
  FaceMask faces;
  Face_relate_para face_lock;  // what the fusion keeps for the next capture of the scene
  ExposureReports exposures;   // the host's reports, in the fusion's order
  HdrImplementArgs args;
  HDRData hdr_data;
  exif_needed_info debug_info;  // what the last fusion noted
};

// The low-light entry in the shape of the others.
inline SharedImage process_low_light(const MyMergeMertens& merge, FusionInput input, HDRData&,
                                     cv::Mat& uv_output) {
  return merge.process_ll(std::move(input), uv_output);
}

}  // namespace qohdr::test
