// The face detector and the portrait segmenter. Each is made by the first capture that needs it,
// and kept until hdr_finalize.
#pragma once

#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "facecnn/face_detector.h"

namespace qohdr {
namespace bokeh {
class VexaPortraitSegmenter;
}

// The faces in a continuous CV_8UC1 image.
using FindFaces = std::function<std::vector<facecnn::FaceBox>(const cv::Mat& gray)>;

// How surely each place of a BGR image is a person, from 0 to 255, at a size of the segmenter's
// own. All zero if the network did not run. The image is let go before the network runs.
using SegmentPerson = std::function<cv::Mat(cv::Mat bgr)>;

// For frames that are turned by `rotate` degrees. The results may be called on any thread, and keep
// their model alive.
FindFaces face_finder(int rotate);
SegmentPerson person_segmenter(int rotate);

// For tests: models with other weights, already initialised, until hdr_finalize.
// No capture calls these; their tests do.
void install_face_detector(std::shared_ptr<facecnn::FaceDetector> detector);
void install_portrait_segmenter(std::shared_ptr<bokeh::VexaPortraitSegmenter> segmenter);

}  // namespace qohdr
