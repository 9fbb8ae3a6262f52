// The face detector of the capture: one network run at two scales, side by side.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace facecnn {

class FixedFaceDetector;

// Inclusive corners in the frame's pixels. A box may hang a little over the frame's edges.
struct FaceBox {
  int x1, y1, x2, y2;

  bool operator==(const FaceBox&) const = default;
};

// The model that the build put into the library: facecnn/model/face_model.bin if that file exists,
// otherwise a neutral model that finds no face.
std::span<const uint8_t> EmbeddedFaceModel();

// To be used by one thread at a time. Nothing here throws.
class FaceDetector {
 public:
  static constexpr int kMaxFaces = 4;
  static constexpr int kDefaultMinFaceDivisor = 15;

  // `model` must stay valid for as long as Init may be called.
  explicit FaceDetector(std::span<const uint8_t> model = EmbeddedFaceModel());
  ~FaceDetector();

  // Loads the networks anew. Faces must be larger than the frame's longer side divided by
  // `min_face_divisor`. After a failure Detect finds nothing.
  bool Init(int min_face_divisor = kDefaultMinFaceDivisor);

  // The faces in an 8-bit frame whose rows are `width` bytes apart; `orientation` is the number of
  // clockwise quarter turns that make it upright. More than kMaxFaces faces count as none, and so
  // does any failure.
  std::vector<FaceBox> Detect(const uint8_t* gray, int width, int height, int orientation);

  // Frees the networks, as the destructor does.
  void release();

 private:
  std::span<const uint8_t> model_;
  std::unique_ptr<FixedFaceDetector> small_faces_;
  std::unique_ptr<FixedFaceDetector> large_faces_;
  int min_face_divisor_ = kDefaultMinFaceDivisor;
};

}  // namespace facecnn
