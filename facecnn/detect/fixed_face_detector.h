// One network, and the steps between it and an image: resize, turn upright, pad, run, decode, and
// map the boxes back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "facecnn/detect/face_records.h"
#include "facecnn/net/network.h"

namespace facecnn {

struct FixedFaceDetectorParams {
  int first_level = 0;            // there is only this one
  float final_threshold = -0.5f;  // the least score of a face
};

// Two detectors on the CPU may run at the same time. Failures give no faces; the records that the
// detections return are sorted by falling score.
class FixedFaceDetector {
 public:
  // Replaces the network. Without `params` the current ones stay.
  bool Create(std::span<const uint8_t> model, std::optional<FixedFaceDetectorParams> params,
              Backend backend);
  void Release() { net_.reset(); }

  // Looks for faces with the image's longer side scaled to `target_length` (below 1: as it is) and
  // turned by `orientation` clockwise quarter turns. The boxes are for the unturned image at
  // `full_size`.
  FaceRecords DetectAtSize(GrayView image, int target_length, int orientation,
                           Size full_size) const;
  FaceRecords DetectAtOwnSize(GrayView image, int target_length, int orientation) const {
    return DetectAtSize(image, target_length, orientation, image.size);
  }

  // For a two-stage network with the outputs that rfcn_proposals.h describes, with the image scaled
  // as above. It is given the planes B, G and R, each normalised like the gray image. Scores run
  // from 0 to 100.
  FaceRecords DetectRfcn(BgrView image, int target_length) const;

  FaceRecords FilterFaces(const FaceRecords& records) const {
    return facecnn::FilterFaces(records, params_.final_threshold);
  }

 private:
  using Context = MM_CFixedCNNFaceCls::Context;

  // Scales `image` as DetectAtSize says, turns it, searches it and maps the boxes back.
  template <int kChannels>
  FaceRecords Detect(ImageView<kChannels> image, int target_length, int orientation,
                     Size full_size) const;
  template <int kChannels>
  FaceRecords DetectLevels(ImageView<kChannels> image) const;
  FaceRecords DetectLevel(GrayView image) const;
  FaceRecords DetectLevelRfcn(BgrView image) const;
  // Null if the network fails.
  std::unique_ptr<Context> Run(std::span<const uint8_t> planes, Size size, int channels) const;

  FixedFaceDetectorParams params_;
  std::unique_ptr<MM_CFixedCNNFaceCls> net_;
};

}  // namespace facecnn
