/*
 * Creates each model on first use and lends it out inside a callable that shares its ownership.
 * One mutex covers creation, replacement, release and inference, so the two models never run at
 * once through these callables.
 */
#include "capture/faces/face_models.h"

#include <mutex>

#include "bokeh/portrait_segmenter.h"
#include "capture/capture.h"
#include "support/log.h"
#include "support/mat_allocator.h"

namespace qohdr {
namespace {

std::mutex face_model_lock;  // guards the slots, and every use of their models
std::shared_ptr<facecnn::FaceDetector> face_detector;
std::shared_ptr<bokeh::VexaPortraitSegmenter> portrait_segmenter;

template <typename Model>
std::shared_ptr<Model> model_in(std::shared_ptr<Model>& slot, const char* creation_message) {
  const std::lock_guard lock(face_model_lock);
  if (!slot) {
    const MatAllocatorGuard standard_allocator;
    HDR_LOGD("%s\n", creation_message);
    auto model = std::make_shared<Model>();
    model->Init();
    // The slot is filled only after Init returns; if it throws, the next call starts afresh.
    slot = std::move(model);
  }
  return slot;
}

}  // namespace

FindFaces face_finder(int rotate) {
  // The model is fetched when the callable is made, not when it runs. model_in has released the
  // mutex by then, which matters because it is not recursive. A rotation of 270 is passed as 3.
  return [detector = model_in(face_detector, "new face detector"), rotate](const cv::Mat& gray) {
    const std::lock_guard lock(face_model_lock);
    return detector->Detect(gray.data, gray.cols, gray.rows, rotate / 90);
  };
}

SegmentPerson person_segmenter(int rotate) {
  return [segmenter = model_in(portrait_segmenter, "new vexa engine"), rotate](cv::Mat bgr) {
    const std::lock_guard lock(face_model_lock);
    segmenter->SetInput(bgr, rotate);
    // Drops this handle on the image before the slow step.
    bgr.release();
    cv::Mat mask;
    segmenter->Run(mask);
    return mask;
  };
}

void install_face_detector(std::shared_ptr<facecnn::FaceDetector> detector) {
  const std::lock_guard lock(face_model_lock);
  face_detector = std::move(detector);
}

void install_portrait_segmenter(std::shared_ptr<bokeh::VexaPortraitSegmenter> segmenter) {
  const std::lock_guard lock(face_model_lock);
  portrait_segmenter = std::move(segmenter);
}

// Waits for a running inference; callables already handed out keep their model.
void hdr_finalize() {
  const std::lock_guard lock(face_model_lock);
  HDR_LOGD("hdr finalize");
  portrait_segmenter.reset();
  face_detector.reset();
  HDR_LOGD("finalizeHDR result111: %p", portrait_segmenter.get());
  HDR_LOGD("finalizeHDR result222: %p", face_detector.get());
}

}  // namespace qohdr
