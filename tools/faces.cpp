// Prints the faces that the library's detector finds in pictures, found as a capture asks for them:
// on the picture's luma, upright, and larger than a fifteenth of its longer side.
//
//   qohdr_faces [--model MODEL] FILE...
//
// One line for each picture: its name, then each face as x1,y1,x2,y2 (inclusive corners). MODEL
// stands in for the model that the build embedded, to measure one before it is built in.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "facecnn/face_detector.h"
#include "tools/frame.h"

int main(int argc, char** argv) {
  int first = 1;
  std::vector<uint8_t> model;
  if (argc > 2 && std::strcmp(argv[1], "--model") == 0) {
    std::ifstream file(argv[2], std::ios::binary);
    model.assign(std::istreambuf_iterator<char>(file), {});
    // Measuring the embedded model in its place would pass for the figures of the one asked for.
    if (model.empty()) {
      std::fprintf(stderr, "%s: cannot read the face model %s\n", argv[0], argv[2]);
      return 1;
    }
    first = 3;
  }
  if (argc <= first) {
    std::fprintf(stderr, "usage: %s [--model MODEL] FILE...\n", argv[0]);
    return 2;
  }
  facecnn::FaceDetector detector(model.empty() ? facecnn::EmbeddedFaceModel()
                                               : std::span<const uint8_t>(model));
  if (!detector.Init(facecnn::FaceDetector::kDefaultMinFaceDivisor)) {
    std::fprintf(stderr, "%s: the face model does not load\n", argv[0]);
    return 1;
  }
  int failures = 0;
  for (int i = first; i < argc; ++i) {
    const cv::Mat picture = cv::imread(argv[i], cv::IMREAD_COLOR);
    if (picture.empty()) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
      ++failures;
      continue;
    }
    const cv::Mat luma = tools::from_bgr(picture).y.clone();  // continuous rows
    std::printf("%s", argv[i]);
    for (const facecnn::FaceBox& face : detector.Detect(luma.data, luma.cols, luma.rows, 0)) {
      std::printf(" %d,%d,%d,%d", face.x1, face.y1, face.x2, face.y2);
    }
    std::printf("\n");
  }
  return failures == 0 ? 0 : 1;
}
