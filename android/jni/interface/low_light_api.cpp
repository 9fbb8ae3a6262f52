// The QVR_LLHDR family. It keeps no state, and only QVR_LLHDR_Process has an effect.
#include <qohdr/qohdr.h>

#include <algorithm>
#include <array>

#include "interface/blank_record.h"
#include "interface/capture_driver.h"
#include "interface/frame_views.h"
#include "interface/results.h"
#include "support/clock.h"
#include "support/exposure_reports.h"
#include "support/properties.h"
#include "support/text.h"
#include "support/version.h"

namespace qohdr {
namespace {

constexpr int kFrames = 4;

bool is_disabled(Moment start) {
  const std::string value = property_get("persist.camera.qoaihdrDisC2", "0");
  HDR_LOGD("QVR_LLHDR_Process, DisC2=%s, VCS=%s", value.c_str(),
           QOHDR_VERSION ", timestamp=Fri Jul 23 15:39:44 2021, so_version=" QOHDR_RELEASE);
  const int disabled = leading_integer(value);
  if (disabled < 1) return false;
  HDR_LOGD("qohdr, In QVR_LLHDR_Process or QVR_HDR_Process disable, time cost=%lf, prop=%d",
           seconds_since(start), disabled);
  return true;
}

void deliver_first_frame(const LowLightInputList& list, HostImage& output) {
  HDR_LOGD("qohdr, QVR_LLHDR_Process NumOfInputCount = %d", list.count);
  if (list.count < 1 || !list.images[0]) return;
  if (geometries_agree(std::array{to_buffer(*list.images[0])}, to_buffer(output))) {
    copy_first_frame(*list.images[0], output);
  }
  HDR_LOGD("qohdr, QVR_LLHDR_Process, copy first frame to output\n");
}

int process(const LowLightInputList& list, HostImage& host_output, const HDRMetaData& meta,
            const ExposureReports& reports, FlushCallback callback, void* callback_ctx) {
  const Moment start = now_moment();
  if (is_disabled(start)) return kDone;
  // A list that the driver cannot take still gives the host its first frame, where it has one.
  const auto refuse = [&] {
    deliver_first_frame(list, host_output);
    return kFailed;
  };
  if (list.count != kFrames) return refuse();

  std::array<QoImageBuffer, kFrames> inputs;
  for (int i = 0; i < kFrames; ++i) {
    if (!list.images[i]) return refuse();
    inputs[i] = to_buffer(*list.images[i]);
    HDR_LOGD("qohdr, QVR_LLHDR_Process, %s", describe(inputs[i], i).c_str());
  }
  if (!std::ranges::all_of(inputs, has_planes)) return refuse();
  QoImageBuffer output = to_buffer(host_output);
  auto exposure = blank_record<ExposureBlock>();
  const int result = run_night_process(reports, inputs.data(), kFrames, &output, rotation_of(meta),
                                       &exposure, meta, callback, callback_ctx);
  HDR_LOGD("qohdr, In QVR_LLHDR_Process or QVR_HDR_Process, time cost=%lf", seconds_since(start));
  return result;
}

}  // namespace
}  // namespace qohdr

using namespace qohdr;

int QVR_LLHDR_Process(void* hHandle, const LowLightInputList* pInput, void*, HostImage* pOutput,
                      void*, void*, void*, const HDRMetaData* pMetaData, FlushCallback callback,
                      void* pCallBackObj) {
  return exported_entry(__func__, [&] {
    const ExposureReports reports = take_exposure_reports();
    if (!pInput || !pOutput || !pMetaData) return kFailed;
    HDR_LOGD("qohdr, QVR_LLHDR_Process, hHandle=%p, currentCameraId=%d, pCallBackObj=%p", hHandle,
             pMetaData->config.camera_id, pCallBackObj);
    return process(*pInput, *pOutput, *pMetaData, reports, callback, pCallBackObj);
  });
}

int QVR_LLHDR_GetDefaultParam(void* pParam, int isoValue, int cameratype) {
  HDR_LOGD("qohdr, QVR_LLHDR_GetDefaultParam, pParam=%p, isoValue=%d, cameratype=%d", pParam,
           isoValue, cameratype);
  return kDone;
}

int QVR_LLHDR_Init(void* phHandle) {
  HDR_LOGD("qohdr, QVR_LLHDR_Init, phHandle=%p", phHandle);
  return kDone;
}

int QVR_LLHDR_Uninit(void* phHandle) {
  HDR_LOGD("qohdr, QVR_LLHDR_Uninit, phHandle=%p", phHandle);
  return kDone;
}

void QVR_LLHDR_SetDRCGain(void* hEnhancer, float drcGainVal) {
  HDR_LOGD("qohdr, QVR_LLHDR_SetDRCGain, hEnhancer=%p, drcGainVal=%f", hEnhancer, drcGainVal);
}

void QVR_LLHDR_SetISPGain(void* hEnhancer, float ispGainVal) {
  HDR_LOGD("qohdr, QVR_LLHDR_SetISPGain, hEnhancer=%p, ispGainVal=%f", hEnhancer, ispGainVal);
}

void QVR_LLHDR_SetEVValue(void* hEnhancer, float EvValue) {
  HDR_LOGD("qohdr, QVR_LLHDR_SetEVValue, hEnhancer=%p, EvValue=%f", hEnhancer, EvValue);
}

// Not exported.
void QVR_LLHDR_SetCallback(void* hHandle) {
  HDR_LOGD("qohdr, QVR_LLHDR_SetCallback, hHandle=%p", hHandle);
}
