#include "facecnn/detect/fixed_face_detector.h"

#include <algorithm>

#include "facecnn/detect/rfcn_proposals.h"
#include "facecnn/image/resize.h"
#include "facecnn/image/rotate.h"
#include "facecnn/math/fixed_point.h"
#include "facecnn/math/matrix.h"
#include "facecnn/model/face_graph.h"
#include "facecnn/out_of_memory.h"

namespace facecnn {
namespace {

constexpr float kCandidateThreshold = -2.0f;
constexpr int kMinLevelLength = 64;  // an image with a shorter longer side is not searched

// The longer side of what the network is given: `target_length`, or below 1 the image's own.
int NetworkLength(Size image, int target_length) {
  return target_length >= 1 ? target_length : image.longer_side();
}

Size WholeCells(Size size) {
  return {RoundUp(size.width, kCellSize), RoundUp(size.height, kCellSize)};
}

FaceBox Clamp(const FaceBox& box, Size size) {
  const auto x = [&](int value) { return std::clamp(value, 0, size.width - 1); };
  const auto y = [&](int value) { return std::clamp(value, 0, size.height - 1); };
  return {x(box.x1), y(box.y1), x(box.x2), y(box.y2)};
}

FaceBox Scale(const FaceBox& box, float factor) {
  const auto scale = [factor](int value) { return Truncate(factor * value); };
  return {scale(box.x1), scale(box.y1), scale(box.x2), scale(box.y2)};
}

// Where a box of the turned image lies in the unturned one of this size.
FaceBox TurnBack(const FaceBox& box, int orientation, Size size) {
  const int right = size.width - 1;
  const int bottom = size.height - 1;
  switch (QuarterTurns(orientation)) {
    case 1:
      return {box.y1, bottom - box.x2, box.y2, bottom - box.x1};
    case 2:
      return {right - box.x2, bottom - box.y2, right - box.x1, bottom - box.y1};
    case 3:
      return {right - box.y2, box.x1, right - box.y1, box.x2};
    default:
      return box;
  }
}

// The same steps for the gray image and for the colour one.
GrayImage Resize(GrayView image, Size size) { return ResizeGrayBilinear88(image, size); }
BgrImage Resize(BgrView image, Size size) { return ResizeBgrBilinear88(image, size); }
GrayImage Rotate(GrayView image, int orientation) { return RotateGray(image, orientation); }
BgrImage Rotate(BgrView image, int orientation) { return RotateBgr(image, orientation); }

// By exchanges, which gives equal scores the same order with every standard library.
void SortByScore(FaceRecords& records) {
  for (size_t i = 0; i < records.size(); ++i) {
    for (size_t j = i + 1; j < records.size(); ++j) {
      if (records[i].score < records[j].score) std::swap(records[i], records[j]);
    }
  }
}

}  // namespace

bool FixedFaceDetector::Create(std::span<const uint8_t> model,
                               std::optional<FixedFaceDetectorParams> params, Backend backend) {
  Release();
  params_ = params.value_or(params_);
  net_ = UnlessOutOfMemory(CreateFixedCNNFaceCls);
  return net_ && params_.first_level == 0 && net_->LoadModel(model, backend);
}

FaceRecords FixedFaceDetector::DetectAtSize(GrayView image, int target_length, int orientation,
                                            Size full_size) const {
  return Detect(image, target_length, orientation, full_size);
}

FaceRecords FixedFaceDetector::DetectRfcn(BgrView image, int target_length) const {
  return Detect(image, target_length, 0, image.size);
}

template <int kChannels>
FaceRecords FixedFaceDetector::Detect(ImageView<kChannels> image, int target_length,
                                      int orientation, Size full_size) const {
  if (image.size.empty()) return {};
  const int length = NetworkLength(image.size, target_length);
  FaceRecords records = UnlessOutOfMemory([&] {
    const Image<kChannels> resized = Resize(image, FitLongerSide(image.size, length));
    if (QuarterTurns(orientation) == 0) return DetectLevels(resized.view());
    return DetectLevels(Rotate(resized.view(), orientation).view());
  });
  const float factor = static_cast<float>(full_size.longer_side()) / length;
  for (auto& [box, score] : records) box = TurnBack(Scale(box, factor), orientation, full_size);
  return records;
}

template <int kChannels>
FaceRecords FixedFaceDetector::DetectLevels(ImageView<kChannels> image) const {
  if (image.size.empty() || image.size.longer_side() < kMinLevelLength) return {};
  FaceRecords records;
  if constexpr (kChannels == 1) {
    records = FilterFaces(DetectLevel(image));
  } else {
    records = FilterFaces(DetectLevelRfcn(image));
  }
  for (auto& [box, score] : records) box = Clamp(box, image.size);
  SortByScore(records);
  return records;
}

FaceRecords FixedFaceDetector::DetectLevel(GrayView image) const {
  const GrayImage padded = PlaceOnCanvas(image, WholeCells(image.size));
  const std::unique_ptr<Context> context = Run(padded.pixels, padded.size, 1);
  if (!context) return {};

  const Size cells{padded.size.width / kCellSize, padded.size.height / kCellSize};
  const std::vector<float> scores = net_->GetOutputByName(*context, kScoreHead);
  const std::vector<float> boxes = net_->GetOutputByName(*context, kBoxHead);
  const size_t group = kSubCells * cells.area();
  if (scores.size() != 2 * group || boxes.size() != 4 * group) return {};
  return DecodeFaces({cells, scores, boxes}, kCandidateThreshold);
}

FaceRecords FixedFaceDetector::DetectLevelRfcn(BgrView image) const {
  BgrImage padded = PlaceOnCanvas(image, WholeCells(image.size));
  std::vector<uint8_t> planes(padded.pixels.size());
  Transpose(padded.pixels.data(), static_cast<int>(padded.size.area()), 3, planes.data());
  const std::unique_ptr<Context> context = Run(planes, padded.size, 3);
  if (!context) return {};

  const auto output = [&](const char* name) {
    return FloatBlob{net_->GetOutputShapeByName(*context, name).value_or(FixedBlobShape{}),
                     net_->GetOutputByName(*context, name)};
  };
  const RfcnOutputs outputs{output("rpn_cls_score"), output("rpn_bbox_pred"), output("rfcn_cls"),
                            output("rfcn_bbox")};
  FaceRecords records;
  for (const auto& [box, score] :
       GenerateRfcnProposals(RfcnProposalConfig{}, outputs, padded.size, kMaxFaceRecords)) {
    records.push_back(
        {{ToCorner(box.x1), ToCorner(box.y1), ToCorner(box.x2), ToCorner(box.y2)}, score});
  }
  return records;
}

std::unique_ptr<FixedFaceDetector::Context> FixedFaceDetector::Run(std::span<const uint8_t> planes,
                                                                   Size size, int channels) const {
  if (!net_) return nullptr;
  std::unique_ptr<Context> context = net_->CreateBlobs(size.width, size.height, channels);
  const std::vector<float> means(channels, kPixelMean);
  const std::vector<float> rates(channels, kPixelRate);
  if (!context || !net_->Forward(*context, {planes, means, rates})) return nullptr;
  return context;
}

}  // namespace facecnn
