#include "capture/faces/face_tasks.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "capture/faces/box_mask.h"
#include "image/brightness_curve.h"
#include "image/resized.h"
#include "neon/color.h"
#include "support/dump_config.h"
#include "support/log.h"

namespace qohdr {
namespace {

using Faces = std::vector<facecnn::FaceBox>;

// A face with its hair and neck.
HDRMetaData::Face head_around(const facecnn::FaceBox& face) {
  const int width = face.x2 - face.x1, height = face.y2 - face.y1;
  return {static_cast<int>(face.x1 - 0.4 * width), static_cast<int>(face.y1 - 0.6 * height),
          static_cast<int>(face.x2 + 0.7 * width), static_cast<int>(face.y2 + 0.4 * height)};
}

// A view shows the frame's width and height divided by `shrink`, from `origin` in the mask.
BoxMask paint_crop_faces(const Faces& faces, cv::Size mask_size, cv::Point origin, int shrink) {
  if (faces.empty()) return {};
  BoxMask painted = {cv::Mat(mask_size, CV_8UC1, cv::Scalar(0))};
  for (const facecnn::FaceBox& face : faces) {
    const HDRMetaData::Face box = {face.x1 / shrink + origin.x, face.y1 / shrink + origin.y,
                                   face.x2 / shrink + origin.x, face.y2 / shrink + origin.y};
    HDR_LOGD("FACE_D1 %d %d %d %d\n", box.left, box.right, box.top, box.bottom);
    painted.paint(box);
  }
  return painted;
}

cv::Rect box_of(const facecnn::FaceBox& face) {
  return cv::Rect(cv::Point(face.x1, face.y1), cv::Point(face.x2, face.y2));
}

// Whether `face` overlaps any of `faces`.
bool overlaps_any(const Faces& faces, const facecnn::FaceBox& face) {
  return std::any_of(faces.begin(), faces.end(), [&](const facecnn::FaceBox& seen) {
    return (box_of(seen) & box_of(face)).area() > 0;
  });
}

// A face not much larger than the least that the detector finds sits at its threshold, where which
// pixel of each cell a view samples can decide whether it is seen at all, and with it how bright
// the fusion makes the whole picture. Such a face counts only where the same view sampled at the
// cells' middles shows it too; a face the detector is sure of is seen on both.
Faces steady_faces(const cv::Mat& view, const cv::Mat& at_middles, const FindFaces& find_faces) {
  constexpr int kSureSizes = 2;  // times the least face
  const int least = std::max(view.cols, view.rows) / facecnn::FaceDetector::kDefaultMinFaceDivisor;
  const auto is_small = [&](const facecnn::FaceBox& face) {
    return std::max(face.x2 - face.x1, face.y2 - face.y1) < kSureSizes * least;
  };
  Faces faces = find_faces(view);
  if (std::none_of(faces.begin(), faces.end(), is_small)) return faces;
  const Faces again = find_faces(at_middles);
  std::erase_if(faces, [&](const facecnn::FaceBox& face) {
    return is_small(face) && !overlaps_any(again, face);
  });
  return faces;
}

// Whether two views of a face's box show the same thing. They are compared on a grid of 8 x 8
// cells: a hand's shake between the views, or a reference that clips the face, leaves each cell a
// few levels apart, while a thing that moved into or out of the box leaves a part of the cells
// tens of levels apart. A few such cells are forgiven, along an edge that the shake moved; a thing
// that covers an eighth of the box is already enough to make the detector see a face there or not.
bool shows_the_same(const cv::Mat& crop, const cv::Mat& other, cv::Rect box) {
  constexpr int kCells = 8;
  constexpr int kUnlikeLevels = 32;
  constexpr int kMostUnlikeCells = kCells * kCells / 16;
  box &= cv::Rect({}, crop.size());
  if (box.width < kCells || box.height < kCells) return true;
  const cv::Size grid(kCells, kCells);
  cv::Mat difference;
  cv::absdiff(resized(crop(box), grid, cv::INTER_AREA), resized(other(box), grid, cv::INTER_AREA),
              difference);
  const int unlike_cells = cv::countNonZero(difference > kUnlikeLevels);
  HDR_LOGD("FACE_UNLIKE %d %d %d %d %d\n", box.x, box.y, box.br().x, box.br().y, unlike_cells);
  return unlike_cells <= kMostUnlikeCells;
}

// The faces found on `crop`, of a frame taken at another moment than the reference, that the
// reference's view of the same place, at the same levels, shows too; and then the faces that only
// the reference shows. What moved between the two frames is thus neither taken for a face nor hides
// one.
Faces faces_the_reference_shows(const RearView& crop, const RearView& reference,
                                const FindFaces& find_faces) {
  Faces kept;
  for (const facecnn::FaceBox& face : crop.find(find_faces)) {
    if (shows_the_same(crop.view, reference.view, box_of(face))) kept.push_back(face);
  }
  for (const facecnn::FaceBox& face : reference.find(find_faces)) {
    if (!overlaps_any(kept, face)) kept.push_back(face);
  }
  return kept;
}

// Whether a face found on the whole frame's view would fit inside a crop, which shows half its
// width and height: such a face is the crops' to find.
bool fits_a_crop(const facecnn::FaceBox& face, const cv::Mat& whole) {
  return 2 * (face.x2 - face.x1) <= whole.cols && 2 * (face.y2 - face.y1) <= whole.rows;
}

// The three views of a rear frame, in the order in which they are searched.
enum class View { kCentre, kLeft, kWhole };

// The log names the views by their place in the order; the V2 form logs every view after the first
// whatever the log level.
void log_face_count(View view, bool is_v2, int count) {
  static constexpr const char* kOrdinals[] = {"first", "second", "third"};
  const char* ordinal = kOrdinals[static_cast<int>(view)];
  if (is_v2 && view != View::kCentre) {
    HDR_PRINT("%s FNum %d\n", ordinal, count);
  } else {
    HDR_LOGD("%s %s %d\n", ordinal, is_v2 ? "FNum" : "FaceNum", count);
  }
}

// The faces of one view, painted into a mask of its size from `origin`. The whole frame's view
// keeps only the faces that no crop could show. Outside the V2 form, faces whose boxes paint
// nothing leave no mask.
FaceFindings search_view(const RearView& crop, const RearView* reference_crop, cv::Point origin,
                         View view, const FindFaces& find_faces, bool is_v2) {
  Faces faces = reference_crop ? faces_the_reference_shows(crop, *reference_crop, find_faces)
                               : crop.find(find_faces);
  if (view == View::kWhole)
    std::erase_if(faces,
                  [&](const facecnn::FaceBox& face) { return fits_a_crop(face, crop.view); });
  const int count = static_cast<int>(faces.size());
  log_face_count(view, is_v2, count);
  const int shrink = view == View::kWhole ? 1 : 2;
  BoxMask painted = paint_crop_faces(faces, crop.view.size(), origin, shrink);
  if (!is_v2 && count > 0 && painted.max_face_area == 0) {
    HDR_LOGD("invalid_mask!!!\n");
    painted.mask.release();
  }
  return FaceFindings{painted.mask, painted.max_face_area, count};
}

FaceFindings search_crops(const RearCrops& crops, const RearCrops* reference,
                          const FindFaces& find_faces, FaceTask::Rear variant) {
  const bool is_v2 = variant == FaceTask::Rear::kV2;
  const auto search = [&](RearView RearCrops::*crop, cv::Point origin, View view) {
    return search_view(crops.*crop, reference ? &(reference->*crop) : nullptr, origin, view,
                       find_faces, is_v2);
  };

  const cv::Point centre_origin(crops.frame_size / (4 * kFaceMaskScale));
  FaceFindings findings = search(&RearCrops::centre, centre_origin, View::kCentre);
  if (findings.mask.empty())
    findings.mask = search(&RearCrops::left, {0, centre_origin.y}, View::kLeft).mask;
  // A face larger than a crop shows in neither crop whole; the whole frame shows it, and it counts
  // for its size as a face of the centre would.
  if (findings.mask.empty()) {
    const FaceFindings whole = search(&RearCrops::whole, {}, View::kWhole);
    findings.mask = whole.mask;
    findings.max_face_area = whole.max_face_area;
  }
  return findings;
}

void dump_mask(const char* key, const cv::Mat& mask, double gain, cv::Size size, int rotate) {
  const std::string path = get_dump_file_path(key, std::to_string(rotate), "jpg");
  if (mask.empty() || path.empty()) return;
  dump_mat_to_file(resized(mask * gain, size, cv::INTER_LINEAR), path);
}

FaceFindings bokeh_face_mask_task(cv::Mat bgr, const SegmentPerson& segment, int rotate) {
  const cv::Size frame_size = bgr.size();
  FaceFindings findings = {segment(std::move(bgr))};
  dump_mask("PORTRAIT_SEG", findings.mask, 1, frame_size, rotate);
  return findings;
}

}  // namespace

cv::Mat face_thumbnail(const cv::Mat& luma) {
  return resized(luma, luma.size() / kFaceMaskScale, cv::INTER_NEAREST);
}

// The thumbnail spans the whole frame, which leaves no room to shift it by half a cell as the rear
// crops are shifted, so each middle is picked on its own. The middles of the whole cells lie inside
// the frame.
cv::Mat face_thumbnail_at_middles(const cv::Mat& luma) {
  constexpr int kHalfCell = kFaceMaskScale / 2;
  cv::Mat_<uchar> thumbnail(luma.size() / kFaceMaskScale);
  for (int r = 0; r < thumbnail.rows; ++r) {
    const uchar* row = luma.ptr(r * kFaceMaskScale + kHalfCell);
    for (int c = 0; c < thumbnail.cols; ++c) thumbnail(r, c) = row[c * kFaceMaskScale + kHalfCell];
  }
  return thumbnail;
}

FaceFindings front_face_mask_task(const cv::Mat& person, const FrontThumbnails& thumbnails,
                                  const FindFaces& find_faces) {
  constexpr double kHeadGain = 5;
  constexpr double kMinMean = 20;
  const cv::Mat& thumbnail = thumbnails.at_corners;
  const Faces faces = steady_faces(thumbnail, thumbnails.at_middles, find_faces);
  FaceFindings findings = {.face_num = static_cast<int>(faces.size())};
  HDR_LOGD("FaceNum %d\n", *findings.face_num);

  // Every face found counts for the measures that gate on a face's size, even one whose head
  // reaches the border and so keeps the weak mask.
  const cv::Rect thumbnail_area({}, thumbnail.size());
  BoxMask heads = {cv::Mat(thumbnail.size(), CV_8UC1, cv::Scalar(0))};
  for (const facecnn::FaceBox& face : faces) {
    heads.paint(head_around(face));
    const cv::Rect seen = box_of(face) & thumbnail_area;
    findings.max_face_area = std::max(findings.max_face_area, static_cast<float>(seen.area()));
  }
  const cv::Mat mask = resized(person / kHeadGain, thumbnail.size(), cv::INTER_LINEAR);
  cv::Mat(mask * kHeadGain).copyTo(mask, heads.mask);

  if (cv::mean(mask)[0] < kMinMean) {
    HDR_LOGD("invalid_mask!!!\n");
  } else {
    findings.mask = mask;
  }
  return findings;
}

// Each crop shows half the frame's width at the mask's size, so the least face that the detector
// finds in it is the least that the fusion reckons with.
static_assert(kLeastFaceDivisor == 2 * facecnn::FaceDetector::kDefaultMinFaceDivisor);

RearCrops::RearCrops(const cv::Mat& luma) : frame_size(luma.size()) {
  // A crop takes the first pixel of each 4 x 4 cell of half the frame. It lies within the frame's
  // middle band, so the same crop shifted by half a cell samples the cells' middles through the
  // same resize.
  constexpr int kCell = kFaceMaskScale / 2;
  constexpr int kHalfCell = kCell / 2;
  const auto crop_from = [&](int x, int phase) {
    const cv::Rect region({x + phase, luma.rows / 4 + phase}, frame_size / 2);
    return resized(luma(region), frame_size / kFaceMaskScale, cv::INTER_NEAREST);
  };
  centre = {crop_from(luma.cols / 4, 0), crop_from(luma.cols / 4, kHalfCell)};
  left = {crop_from(0, 0), crop_from(0, kHalfCell)};
  // Each pixel of the whole frame's view averages the 8 x 8 pixels it stands for: a sample of one
  // of them would let the frame's noise, or its size, decide whether a large face is seen.
  whole = {resized(luma, frame_size / kFaceMaskScale, cv::INTER_AREA), {}};
}

Faces RearView::find(const FindFaces& find_faces) const {
  return at_middles.empty() ? find_faces(view) : steady_faces(view, at_middles, find_faces);
}

RearCrops::RearCrops(const cv::Mat& luma, const cv::Mat& exposed_as) : RearCrops(luma) {
  cv::Mat curve;
  get_curve(face_thumbnail(exposed_as), face_thumbnail(luma), curve,
            /*brighten=*/cv::mean(exposed_as)[0] > cv::mean(luma)[0]);
  for (RearView* crop : {&centre, &left, &whole}) {
    cv::LUT(crop->view, curve, crop->view);
    if (!crop->at_middles.empty()) cv::LUT(crop->at_middles, curve, crop->at_middles);
  }
}

FaceFindings rear_face_mask_task(const RearCrops& crops, const FindFaces& find_faces) {
  return search_crops(crops, nullptr, find_faces, FaceTask::Rear::kNormal);
}

FaceFindings rear_face_mask_task(const RearCrops& crops, const RearCrops& reference,
                                 const FindFaces& find_faces) {
  return search_crops(crops, &reference, find_faces, FaceTask::Rear::kNormal);
}

FaceFindings rear_face_mask_task_v2(const RearCrops& crops, const FindFaces& find_faces) {
  return search_crops(crops, nullptr, find_faces, FaceTask::Rear::kV2);
}

FaceTask FaceTask::find_faces(const Capture& capture, Rear variant, int reference) {
  const int rotate = capture.rotate;
  if (capture.args.meta.is_selfie()) {
    const YuvPlanes frame = capture.frame(2);
    return FaceTask(
        [bgr = yuv2bgr_neon(frame.y, frame.uv),
         thumbnails = FrontThumbnails{face_thumbnail(frame.y), face_thumbnail_at_middles(frame.y)},
         segment = person_segmenter(rotate), find = face_finder(rotate)]() mutable {
          const cv::Mat person = segment(std::exchange(bgr, {}));
          return front_face_mask_task(person, thumbnails, find);
        });
  }
  constexpr int kMiddleExposure = 1;
  const cv::Mat& middle = capture.images.at(kMiddleExposure);
  std::optional<RearCrops> at_reference;
  if (reference != kMiddleExposure) at_reference.emplace(capture.images.at(reference), middle);
  return FaceTask([crops = RearCrops(middle), at_reference = std::move(at_reference),
                   find = face_finder(rotate), variant, rotate] {
    if (variant == Rear::kV2) return rear_face_mask_task_v2(crops, find);
    FaceFindings findings = at_reference ? rear_face_mask_task(crops, *at_reference, find)
                                         : rear_face_mask_task(crops, find);
    dump_mask("FACE_DETECTION", findings.mask, 255, findings.mask.size() * kFaceMaskScale, rotate);
    return findings;
  });
}

FaceTask FaceTask::find_person(const YuvPlanes& frame, int rotate) {
  return FaceTask(
      [bgr = yuv2bgr_neon(frame.y, frame.uv), segment = person_segmenter(rotate),
       rotate]() mutable { return bokeh_face_mask_task(std::exchange(bgr, {}), segment, rotate); });
}

FaceMask FaceTask::join(exif_needed_info& debug_info) {
  const FaceFindings findings = findings_.get();
  if (findings.face_num) debug_info.face_num = *findings.face_num;
  return {findings.mask, findings.max_face_area};
}

}  // namespace qohdr
