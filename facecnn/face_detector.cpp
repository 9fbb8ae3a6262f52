#include "facecnn/face_detector.h"

#include <cstdio>
#include <future>
#include <system_error>

#include "facecnn/detect/fixed_face_detector.h"
#include "facecnn/image/resize.h"
#include "facecnn/log.h"
#include "facecnn/out_of_memory.h"
#include "platform/embedded_file.h"

namespace facecnn {

std::span<const platform::EmbeddedFile> FaceModelFiles();  // defined by the build

namespace {

// The longer side of the image that each network sees.
constexpr int kSmallFacesLength = 256;
constexpr int kLargeFacesLength = 96;

// The export of a trained model moves its face scores so that the threshold chosen in tuning lies
// at this one: a new threshold is a new model, not a new value here.
constexpr FixedFaceDetectorParams kParams{.first_level = 0, .final_threshold = -0.45f};

// Runs `work` on a thread of its own or, if none can be had, when its result is asked for.
template <class Work>
std::future<FaceRecords> StartWorker(Work work) {
  try {
    return std::async(std::launch::async, work);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, work);
  }
}

}  // namespace

std::span<const uint8_t> EmbeddedFaceModel() {
  const std::string_view model = FaceModelFiles().front().contents;
  return {reinterpret_cast<const uint8_t*>(model.data()), model.size()};
}

FaceDetector::FaceDetector(std::span<const uint8_t> model) : model_(model) {}

FaceDetector::~FaceDetector() = default;

bool FaceDetector::Init(int min_face_divisor) {
  min_face_divisor_ = min_face_divisor;
  release();
  const bool loaded = UnlessOutOfMemory([this] {
    small_faces_ = std::make_unique<FixedFaceDetector>();
    large_faces_ = std::make_unique<FixedFaceDetector>();
    return small_faces_->Create(model_, kParams, Backend::kCpu) &&
           large_faces_->Create(model_, kParams, Backend::kCpu);
  });
  if (!loaded) {
    Print("Initialize failed\n");
    release();
  }
  return loaded;
}

std::vector<FaceBox> FaceDetector::Detect(const uint8_t* gray, int width, int height,
                                          int orientation) {
  const Size size{width, height};
  if (!small_faces_ || !gray || size.empty()) return {};
  return UnlessOutOfMemory([&] {
    const GrayImage shrunk =
        ResizeGrayNearest({gray, size}, FitLongerSide(size, kSmallFacesLength));
    std::future<FaceRecords> worker = StartWorker(
        [&] { return large_faces_->DetectAtSize(shrunk, kLargeFacesLength, orientation, size); });
    FaceRecords records = small_faces_->DetectAtSize(shrunk, kSmallFacesLength, orientation, size);
    for (const FaceDetectRecord& record : worker.get()) {
      if (records.size() < kMaxFaceRecords) records.push_back(record);
    }
    return SelectFaces(small_faces_->FilterFaces(records), size, min_face_divisor_);
  });
}

void FaceDetector::release() {
  small_faces_.reset();
  large_faces_.reset();
}

}  // namespace facecnn
