#include "interface/front_depurple.h"

#include "depurple/depurple.h"
#include "interface/frame_views.h"
#include "support/log.h"
#include "support/properties.h"
#include "support/timer.h"

namespace qohdr {
namespace {

constexpr int kNotStarted = -1;
constexpr int kReady = 0;
int depurple_init_status = kNotStarted;  // or the status code of a failed start

bool start_module_if_due() {
  HDR_LOGD("Front Depurple, depurple_init_status: %d\n", depurple_init_status);
  if (depurple_init_status == kReady) return true;
  depurple_init_status = qoa_deblur::deblur_init();
  HDR_LOGD("Front Depurple, re-init depurple_init_status: %d\n", depurple_init_status);
  if (depurple_init_status != kReady) HDR_LOGD("depurple init failed\n");
  return depurple_init_status == kReady;
}

// The module truncates its results. The second byte of each pair gets a level back.
void raise_second_chroma_byte(cv::Mat uv) {
  if (!uv.empty()) uv += cv::Scalar(0, 1);
}

}  // namespace

void frontDepurpleProcess(QoImageBuffer* frame) {
  MyTimer timer("depurple_init");
  if (!start_module_if_due()) return;

  timer.restart("depurple_process");
  const bool processed = qoa_deblur::deblurProcess(frame, frame);

  timer.restart("depurple_postprocess");
  const int stride = QoGetBufferStride(frame);
  HDR_LOGD("depurple stride:%d\n", stride);
  if (processed) raise_second_chroma_byte(to_planes(*frame).uv);
  timer.restart("end depurple_postprocess");
}

void finalize_front_depurple() {
  if (depurple_init_status != kReady) return;
  HDR_LOGD("front depurple finalize\n");
  qoa_deblur::deblur_release();
  depurple_init_status = kNotStarted;
}

bool depurple_dump_enabled() {
  return property_get("persist.vendor.camera.quorvihdr.depurple.dump", "") == "1";
}

}  // namespace qohdr
