#include "capture/faces/face_tasks.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "capture/faces/box_mask.h"
#include "fusion/statistics/face_region.h"

namespace qohdr {
namespace {

using Faces = std::vector<facecnn::FaceBox>;

// A made-up detector: whatever is white is one face.
Faces find_white(const cv::Mat& gray) {
  const cv::Rect box = cv::boundingRect(gray == 255);
  return box.empty() ? Faces() : Faces{{box.x, box.y, box.br().x, box.br().y}};
}

RearCrops crops_with_face(cv::Rect face) {
  cv::Mat luma = cv::Mat::zeros(960, 1280, CV_8UC1);
  luma(face) = 255;
  return RearCrops(luma);
}

TEST(RearFaces, ABoxLandsOnItsFaceFromEitherCrop) {
  const FaceFindings centre = rear_face_mask_task(crops_with_face({640, 400, 160, 80}), find_white);
  EXPECT_EQ(cv::boundingRect(centre.mask), cv::Rect(80, 50, 20, 10));
  EXPECT_EQ(centre.max_face_area, 200);
  EXPECT_EQ(centre.face_num, 1);

  const FaceFindings left = rear_face_mask_task(crops_with_face({80, 400, 160, 80}), find_white);
  EXPECT_EQ(cv::boundingRect(left.mask), cv::Rect(10, 50, 20, 10));
  EXPECT_EQ(left.max_face_area, 0);
  EXPECT_EQ(left.face_num, 0);
}

// A frame taken at another moment than the reference: a face found on it counts where the
// reference, at the same levels, shows much the same, and a face only the reference shows is added.
// A face that a thing covers in part, in the frame, counts only if the reference's own search finds
// it: what the detector saw there may be the thing's as much as the face's.
TEST(RearFaces, AFaceOfAnotherMomentCountsWhereTheReferenceShowsIt) {
  const cv::Rect face(640, 400, 160, 80), moved_to(480, 560, 160, 80), none;
  const cv::Rect face_box(80, 50, 20, 10), moved_box(60, 70, 20, 10);
  // The face's lower left corner: two columns and four rows of the grid that the views are
  // compared on.
  const cv::Rect thing(640, 440, 40, 40);
  const struct {
    const char* what;
    cv::Rect in_frame, in_reference;
    int reference_level;  // 255 is a face the made-up detector finds
    cv::Rect found;
    cv::Rect hidden_in_frame = {};
  } cases[] = {
      {"in both", face, face, 255, face_box},
      {"in both, the reference's barely found", face, face, 230, face_box},
      {"in both, the frame's an eighth hidden by a thing", face, face, 230, none, thing},
      {"a thing in the frame that the reference lacks", face, none, 255, none},
      {"hidden in the frame", none, face, 255, face_box},
      {"moved", face, moved_to, 255, moved_box},
      {"in neither", none, none, 255, none},
  };
  for (const auto& c : cases) {
    cv::Mat frame = cv::Mat::zeros(960, 1280, CV_8UC1), reference = frame.clone();
    frame(c.in_frame) = 255;
    frame(c.hidden_in_frame) = 0;
    reference(c.in_reference) = c.reference_level;
    const FaceFindings findings =
        rear_face_mask_task(RearCrops(frame), RearCrops(reference), find_white);
    EXPECT_EQ(cv::boundingRect(findings.mask), c.found) << c.what;
    EXPECT_EQ(findings.face_num, c.found.empty() ? 0 : 1) << c.what;
  }
}

// A made-up detector that sees a face, as large as the view, only in a view of smooth skin: one
// whose pixels lie, nearly all, within a few levels of the skin's.
Faces find_smooth_skin(const cv::Mat& gray) {
  constexpr int kSkin = 128, kLevels = 8;
  cv::Mat difference;
  cv::absdiff(gray, kSkin, difference);
  if (cv::countNonZero(difference <= kLevels) < 0.9 * gray.total()) return {};
  return {{1, 1, gray.cols - 2, gray.rows - 2}};
}

// A face that fills the frame, under the noise of a sensor: whether it is found must not depend on
// the noise's draw, on the frame's size, or on the search it goes through.
TEST(RearFaces, AFaceThatFillsTheFrameIsSeenWhateverItsNoiseAndSize) {
  for (const cv::Size size : {cv::Size(1280, 960), cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    for (const uint64_t seed : {1, 2}) {
      const auto face = [&](uint64_t draw) {
        cv::Mat luma(size, CV_8UC1);
        cv::RNG(draw).fill(luma, cv::RNG::NORMAL, 128, 12);
        return luma;
      };
      const RearCrops crops(face(seed));
      const std::string take = std::to_string(size.width) + " wide, draw " + std::to_string(seed);
      for (const FaceFindings& findings :
           {rear_face_mask_task(crops, find_smooth_skin),
            rear_face_mask_task(crops, RearCrops(face(seed + 10)), find_smooth_skin),
            rear_face_mask_task_v2(crops, find_smooth_skin)}) {
        EXPECT_GT(cv::countNonZero(findings.mask), 0) << take;
        EXPECT_GT(findings.max_face_area, 0) << take;
      }
    }
  }
}

// A made-up detector that sees a white face only whole: a face cut by the view's edge is none.
Faces find_uncut_white(const cv::Mat& gray) {
  Faces faces = find_white(gray);
  std::erase_if(faces, [&](const facecnn::FaceBox& face) {
    return face.x1 == 0 || face.y1 == 0 || face.x2 == gray.cols || face.y2 == gray.rows;
  });
  return faces;
}

// A face larger than a crop, which each crop shows cut by its edges, is found on the whole frame,
// by every form of the search, and counts for its size; a face that a crop could show whole is
// left to the crops.
TEST(RearFaces, AFaceLargerThanACropIsFoundOnTheWholeFrame) {
  const RearCrops large = crops_with_face({160, 120, 960, 720});
  const cv::Mat none = cv::Mat::zeros(960, 1280, CV_8UC1);
  const struct {
    const char* search;
    FaceFindings findings;
  } searches[] = {
      {"normal", rear_face_mask_task(large, find_uncut_white)},
      {"beside the reference", rear_face_mask_task(large, large, find_uncut_white)},
      {"hidden but in the reference",
       rear_face_mask_task(RearCrops(none), large, find_uncut_white)},
      {"v2", rear_face_mask_task_v2(large, find_uncut_white)},
  };
  for (const auto& s : searches) {
    EXPECT_EQ(cv::boundingRect(s.findings.mask), cv::Rect(20, 15, 120, 90)) << s.search;
    EXPECT_EQ(s.findings.max_face_area, 10800) << s.search;
    EXPECT_EQ(s.findings.face_num, 0) << s.search;
  }
  // Half the frame's width and height, and cut by both crops' edges.
  const RearCrops fits = crops_with_face({480, 120, 640, 480});
  EXPECT_TRUE(rear_face_mask_task(fits, find_uncut_white).mask.empty());
}

TEST(RearFaces, OnlyV2KeepsAMaskWithoutABox) {
  const RearCrops at_the_edge = crops_with_face({0, 400, 160, 80});
  EXPECT_TRUE(rear_face_mask_task(at_the_edge, find_white).mask.empty());
  const cv::Mat kept = rear_face_mask_task_v2(at_the_edge, find_white).mask;
  EXPECT_EQ(kept.size(), cv::Size(160, 120));
  EXPECT_EQ(cv::countNonZero(kept), 0);
}

// As on the front: a small face whose white shows only on the pixels that one sampling of a crop
// takes counts neither on its own nor, in a frame of another moment, from the reference.
TEST(RearFaces, AFaceAtTheLeastSizesCountsOnlyWhereBothSamplingsShowIt) {
  struct Case {
    int size;             // in crop pixels; the least face is 160 / 15 = 10
    bool on_every_pixel;  // else only on the pixels that a crop takes, one of each 4 x 4
    int found;            // faces
  };
  const Case cases[] = {{12, false, 0}, {12, true, 1}, {20, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << (c.on_every_pixel ? " every" : " sampled"));
    cv::Mat luma = cv::Mat::zeros(960, 1280, CV_8UC1);
    const cv::Rect face(640, 400, 4 * c.size, 4 * c.size);
    if (c.on_every_pixel) {
      luma(face) = 255;
    } else {
      for (int r = face.y; r < face.br().y; r += 4) {
        for (int x = face.x; x < face.br().x; x += 4) luma.at<uchar>(r, x) = 255;
      }
    }
    for (const FaceFindings& findings :
         {rear_face_mask_task(RearCrops(luma), find_white),
          rear_face_mask_task(RearCrops(cv::Mat::zeros(luma.size(), CV_8UC1)), RearCrops(luma),
                              find_white)}) {
      EXPECT_EQ(findings.face_num, c.found);
      EXPECT_EQ(findings.mask.empty(), c.found == 0);
    }
  }
}

TEST(FrontFaces, ThePersonIsStrongAroundTheHeadsOnceAndWeakElsewhere) {
  const cv::Mat thumbnail(80, 100, CV_8UC1, cv::Scalar(100));
  const auto overlapping = [](const cv::Mat&) {
    return Faces{{40, 30, 60, 60}, {42, 32, 58, 58}, {2, 30, 22, 50}};  // the last is at the edge
  };
  const auto person = [](int level) { return cv::Mat(64, 64, CV_8UC1, cv::Scalar(level)); };

  const FaceFindings findings =
      front_face_mask_task(person(128), {thumbnail, thumbnail}, overlapping);
  cv::Mat expected(thumbnail.size(), CV_8UC1, cv::Scalar(26));
  expected(cv::Rect(cv::Point(32, 12), cv::Point(74, 72))) = 130;
  EXPECT_EQ(cv::norm(findings.mask, expected, cv::NORM_INF), 0);
  EXPECT_EQ(findings.face_num, 3);
  // The faces count for the measures that gate on their size, as the rear camera's do.
  EXPECT_EQ(findings.max_face_area, 600);
  EXPECT_FLOAT_EQ(get_face_mean(thumbnail, {findings.mask, findings.max_face_area}), 100);

  EXPECT_TRUE(front_face_mask_task(person(90), {thumbnail, thumbnail}, find_white).mask.empty());
  EXPECT_TRUE(front_face_mask_task(person(0), {thumbnail, thumbnail}, overlapping).mask.empty());
}

// A face whose white shows only on the pixels that one sampling of the frame takes is found by the
// other sampling or not, as a face at the detector's threshold is found or not.
TEST(FrontFaces, AFaceAtTheLeastSizesCountsOnlyWhereBothSamplingsShowIt) {
  struct Case {
    int size;                  // in thumbnail pixels; the least face is 100 / 15 = 6
    bool on_every_pixel;       // else only on the first pixel of each 8 x 8 cell
    std::optional<int> found;  // faces
  };
  const Case cases[] = {{10, false, 0}, {10, true, 1}, {12, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << (c.on_every_pixel ? " every" : " first"));
    cv::Mat luma(640, 800, CV_8UC1, cv::Scalar(100));
    const cv::Rect face(320, 240, 8 * c.size, 8 * c.size);
    if (c.on_every_pixel) {
      luma(face) = 255;
    } else {
      for (int r = face.y; r < face.br().y; r += 8) {
        for (int x = face.x; x < face.br().x; x += 8) luma.at<uchar>(r, x) = 255;
      }
    }
    const FrontThumbnails thumbnails = {face_thumbnail(luma), face_thumbnail_at_middles(luma)};
    const FaceFindings findings =
        front_face_mask_task(cv::Mat(64, 64, CV_8UC1, cv::Scalar(128)), thumbnails, find_white);
    EXPECT_EQ(findings.face_num, c.found);
    EXPECT_EQ(findings.max_face_area > 0, *c.found > 0);
    EXPECT_EQ(cv::countNonZero(findings.mask > 26) > 0, *c.found > 0);
  }
}

TEST(HostFaces, TheFirstEightSoundBoxesCountIfTheyAreLargeEnough) {
  HDRMetaData meta = {};
  meta.nface = 9;
  meta.faces[0] = {10, 10, 18, 19};
  meta.faces[1] = {0, 10, 20, 30};
  meta.faces[2] = {-500, 9000, INT_MAX, INT_MIN};
  meta.faces[8] = {100, 100, 200, 200};
  EXPECT_TRUE(host_face_mask(meta, {4000, 3000}).mask.empty());

  meta.faces[0] = {10, 10, 20, 20};
  const BoxMask faces = host_face_mask(meta, {4000, 3000});
  EXPECT_EQ(cv::sum(faces.mask)[0], 100);
  EXPECT_EQ(faces.max_face_area, 100);
}

}  // namespace
}  // namespace qohdr
