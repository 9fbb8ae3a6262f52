/*
 * Turns the planar outputs of a face network into boxes and thins them out in stages. DecodeFaces
 * merges candidates while it reads them, FilterFaces compares the records with each other, and
 * SelectFaces judges the boxes against the frame. The first two share IsSameFace as their test for
 * a match.
 */
#include "facecnn/detect/face_records.h"

#include <algorithm>
#include <cmath>

#include "facecnn/math/fixed_point.h"
#include "facecnn/model/face_graph.h"

namespace facecnn {
namespace {

// Corners from ToCorner lie within ±2^24, so a side can reach 2^25 and the product 2^50, hence the
// 64-bit factor.
int64_t Area(const FaceBox& box) { return int64_t{box.x2 - box.x1} * (box.y2 - box.y1); }

// Only the first match is compared, and a tie keeps the known record. A replacement brings its own
// box, which may then match another record in the list; FilterFaces can still settle that. Once
// the list is full, new faces are ignored but better candidates still replace their match.
void MergeCandidate(FaceRecords& records, const FaceDetectRecord& candidate) {
  const auto same = std::ranges::find_if(
      records, [&](const FaceDetectRecord& known) { return IsSameFace(known.box, candidate.box); });
  if (same == records.end()) {
    if (records.size() < kMaxFaceRecords) records.push_back(candidate);
  } else if (same->score < candidate.score) {
    *same = candidate;
  }
}

bool LiesInside(const FaceBox& box, Size frame) {
  // How far a box may hang over an edge, as a share of its width or height.
  constexpr float kSideOverhang = 1.0f / 7;
  // A box 100 high passes with 9 pixels below the frame, but not with 9 above it.
  constexpr float kTopOverhang = 0.04f;
  constexpr float kBottomOverhang = 0.1f;
  const auto exceeds = [](int pixels, int side, float limit) {
    return pixels > 0 && static_cast<float>(pixels) / static_cast<float>(side) > limit;
  };
  const int width = box.x2 - box.x1;
  const int height = box.y2 - box.y1;
  return !exceeds(-box.x1, width, kSideOverhang) &&
         !exceeds(box.x2 - frame.width, width, kSideOverhang) &&
         !exceeds(-box.y1, height, kTopOverhang) &&
         !exceeds(box.y2 - frame.height, height, kBottomOverhang);
}

// The far limits are the indices of the last pixels, so a box across a frame 640 wide counts as
// 639.
int MeanVisibleSide(const FaceBox& box, Size frame) {
  const int width = std::min(box.x2, frame.width - 1) - std::max(box.x1, 0);
  const int height = std::min(box.y2, frame.height - 1) - std::max(box.y1, 0);
  return (width + height) / 2;
}

}  // namespace

int ToCorner(float position) {
  constexpr int kFarthest = 1 << 24;
  return std::clamp(AddHalfAndTruncate(position), -kFarthest, kFarthest);
}

bool IsSameFace(const FaceBox& a, const FaceBox& b) {
  const FaceBox shared{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2),
                       std::min(a.y2, b.y2)};
  // The sides are tested first because two negative ones would multiply to a positive area. With
  // areas of 400 and 100, a shared area of 25 is enough.
  return shared.x2 > shared.x1 && shared.y2 > shared.y1 &&
         Area(shared) >= std::min(Area(a), Area(b)) / 4;
}

FaceRecords DecodeFaces(const FaceHeads& heads, float threshold) {
  constexpr int kSubCellSize = kCellSize / kSubCellsPerSide;
  // One group holds a value for each sub-cell of each cell. The scores need two groups, face and
  // then background, and the boxes four, in the order x1, y1, x2, y2.
  const size_t group = kSubCells * heads.cells.area();
  FaceRecords records;
  size_t i = 0;
  for (int sub_cell = 0; sub_cell < kSubCells; ++sub_cell) {
    const int centre_x = sub_cell % kSubCellsPerSide * kSubCellSize + kSubCellSize / 2;
    const int centre_y = sub_cell / kSubCellsPerSide * kSubCellSize + kSubCellSize / 2;
    for (int row = 0; row < heads.cells.height; ++row) {
      // The index advances in the loop header, so it stays in step with the layout when a
      // candidate is skipped.
      for (int column = 0; column < heads.cells.width; ++column, ++i) {
        const float score = heads.scores[i];
        // A face score of 2.1 passes against a background of 2.7, which counts as 2.
        if (score < threshold || score < std::trunc(heads.scores[i + group])) continue;
        const auto x = static_cast<float>(column * kCellSize + centre_x);
        const auto y = static_cast<float>(row * kCellSize + centre_y);
        const auto corner = [&](int index, float centre) {
          return ToCorner(std::trunc(heads.boxes[i + index * group] + centre));
        };
        MergeCandidate(records, {{corner(0, x), corner(1, y), corner(2, x), corner(3, y)}, score});
      }
    }
  }
  return records;
}

FaceRecords FilterFaces(const FaceRecords& records, float threshold) {
  // One pass is enough: a record that survives its turn has dropped all that match it.
  std::vector<bool> dropped(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    for (size_t j = 0; j < records.size() && !dropped[i]; ++j) {
      if (j == i || dropped[j] || !IsSameFace(records[i].box, records[j].box)) continue;
      // A record that loses here ends its own turn, but those it dropped before stay dropped, even
      // if they do not match the winner.
      dropped[records[i].score <= records[j].score ? i : j] = true;
    }
  }
  FaceRecords kept;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!dropped[i] && records[i].score >= threshold) kept.push_back(records[i]);
  }
  return kept;
}

std::vector<FaceBox> SelectFaces(const FaceRecords& records, Size frame, int min_face_divisor) {
  // The crowd is counted before the tests below, so records that would fail them count too.
  if (records.size() > FaceDetector::kMaxFaces) return {};
  // A frame of 1920 by 1080 with a divisor of 20 gives 96, and a face must exceed that.
  const float min_side = static_cast<float>(frame.longer_side()) / min_face_divisor;
  std::vector<FaceBox> faces;
  for (const auto& [box, score] : records) {
    if (LiesInside(box, frame) && MeanVisibleSide(box, frame) > min_side) faces.push_back(box);
  }
  return faces;
}

}  // namespace facecnn
