// The face detector and the portrait segmenter. Each is made by the first capture that needs it,
// and kept until hdr_finalize.
#pragma once

#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "facecnn/face_detector.h"

namespace qohdr {

// The faces in a continuous CV_8UC1 image.
using FindFaces = std::function<std::vector<facecnn::FaceBox>(const cv::Mat& gray)>;

// How surely each place of a BGR image is a person, from 0 to 255, at a size of the segmenter's
// own. Empty if the segmenter could not start.
using SegmentPerson = std::function<cv::Mat(const cv::Mat& bgr)>;

// For frames that are turned by `rotate` degrees. The results may be called on any thread, and keep
// their model alive.
FindFaces face_finder(int rotate);
SegmentPerson person_segmenter(int rotate);

// For tests: a detector with another model, until hdr_finalize.
void install_face_detector(std::shared_ptr<facecnn::FaceDetector> detector);

}  // namespace qohdr
