// The QVR_HDR family: checks a request, and sends it to the DSP variant or to the capture driver.
#include <qohdr/qohdr.h>

#include <algorithm>
#include <mutex>

#include "interface/blank_record.h"
#include "interface/capture_driver.h"
#include "interface/capture_dumps.h"
#include "interface/dsp_variant.h"
#include "interface/frame_views.h"
#include "interface/meta_text.h"
#include "interface/packed_copies.h"
#include "interface/results.h"
#include "support/clock.h"
#include "support/exposure_reports.h"
#include "support/properties.h"
#include "support/text.h"
#include "support/version.h"

namespace qohdr {
namespace {

constexpr int kZoomIsZero = -2;
constexpr int kHandleIsNull = 2;

std::mutex gProcessMutex;  // guards the three below, and serialises whole captures
DspVariant gDspVariant;
// Filled by QVR_HDR_PreProcess and emptied by QVR_HDR_Init.
PackedCopies gPackedCopies;
ExposureBlock gAEInfoBlock;

// The arguments of QVR_HDR_Process.
struct Request {
  DspRequest call;  // the host's arguments as the DSP variant gets them too
  HostImage& output;
  HDRMetaData& meta;
  AEInfo* exposure;                // may be null
  const ExposureReports& reports;  // as they were filed when the capture began

  int count() const { return call.inputs.count; }
  void deliver_first_frame() const { copy_first_frame(call.inputs.images[0], output); }
  void report(const exif_needed_info& debug) const {
    if (exposure) exposure->debug = debug;
  }
};

// Zeroes the block but carries a scene over: the host's if it passed an AEInfo, else the one
// already held. So the scene given to QVR_HDR_PreProcess still reaches a QVR_HDR_Process call
// without an AEInfo. The scene is copied out first because the blanking would erase it.
void reset_exposure_block(const AEInfo* exposure) {
  const SceneExposure scene = exposure ? exposure->scene : gAEInfoBlock.scene;
  gAEInfoBlock = blank_record<ExposureBlock>();
  gAEInfoBlock.scene = scene;
}

// The conversions in the format match the fields by position alone, so a field added or moved in
// one list must be added or moved in the other.
void log_debug_record(const exif_needed_info& d) {
  HDR_LOGD_ALWAYS(
      "qohdr, QVR_HDR_Process-QVR_HDR_Process exif_needed_info: %d, %d, %d, %s, %s, %s, %d, %f, "
      "%f, "
      "%f, %f, is_fusion_phase2:%d, %d, %d, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f \n",
      d.rotation, d.width, d.height, d.implement_branch, d.normalize_branch, d.revision, d.face_num,
      d.ev1x, d.y_mul, d.ev0_expo_area, d.ev0_face_mean, d.is_fusion_phase2, d.is_use_PWL_1st,
      d.is_use_PWL_2nd, d.pwl_1st_line1_first, d.pwl_1st_line1_second, d.pwl_1st_line2_first,
      d.pwl_1st_line2_second, d.pwl_2nd_line1_first, d.pwl_2nd_line1_second, d.pwl_2nd_line2_first,
      d.pwl_2nd_line2_second, d.linear_mul, d.linear_minus);
}

// With the disable switch set, the first frame is the photograph.
bool pass_through_if_disabled(const Request& request, Moment start) {
  const std::string value = property_get("persist.vendor.camera.qoaihdrDisC2", "0");
  HDR_LOGD_ALWAYS("QVR_HDR_Process, DisC2=%s", value.c_str());
  const int disabled = leading_integer(value);
  // Any number from 1 up counts as set; 0 and below let the capture go on.
  if (disabled < 1) return false;
  request.report(gAEInfoBlock.debug);
  HDR_LOGD_ALWAYS("qohdr, In QVR_HDR_Process or QVR_LLHDR_Process disable, time cost=%lf, prop=%d",
                  seconds_since(start), disabled);
  request.deliver_first_frame();
  return true;
}

// Where it cannot, the first frame is delivered if that is possible.
bool driver_can_take(const Request& request, std::span<const QoImageBuffer> inputs) {
  // process() turns away only counts below 1, so a single frame, or four and more, gets this far
  // when the DSP variant has not taken the capture.
  if (request.count() != 2 && request.count() != 3) {
    HDR_LOGD_ALWAYS("qohdr, QVR_HDR_Process gNumOfInputCount = %d", request.count());
    request.deliver_first_frame();
    HDR_LOGD_ALWAYS("qohdr, QVR_HDR_Process, copy first frame to output\n");
    return false;
  }
  if (!std::ranges::all_of(inputs, has_planes)) {
    HDR_LOGD_ALWAYS("qohdr, QVR_HDR_Process, exists nullptr in input frame\n");
    request.deliver_first_frame();
    return false;
  }
  // Nothing is delivered in this case, since the output itself lacks a plane to copy into.
  if (!has_planes(to_buffer(request.output))) {
    HDR_LOGD_ALWAYS("qohdr, QVR_HDR_Process, exists nullptr in output buffer plane");
    return false;
  }
  return true;
}

int process_on_cpu(const Request& request, std::span<const QoImageBuffer> inputs, Moment start) {
  uint8_t& hdr_type = request.meta.config.hdr_type;
  // Two frames run as bokeh even if the host asked for flash or low light; SR keeps its type, and
  // choose_branch sends it to the same branch. hdr_type is a reference into the host's metadata,
  // so the host sees the change, also when driver_can_take then refuses the capture.
  if (request.count() == 2 && hdr_type != QOAI_HDR_SR) hdr_type = QOAI_HDR_BOKEH;
  if (!driver_can_take(request, inputs)) return kFailed;

  // If the driver gives up before its session has run, the record reported below is this blank one
  // and not the last capture's.
  reset_exposure_block(request.exposure);
  for (size_t i = 0; i < inputs.size(); ++i) {
    HDR_LOGD_ALWAYS("qohdr, QVR_HDR_Process, %s,gNeedConvert=%d\n", describe(inputs[i], i).c_str(),
                    gPackedCopies.needed());
  }
  QoImageBuffer output = to_buffer(request.output);
  HDR_LOGD(
      "qohdr, In QVR_HDR_Process do nightProcess, "
      "gOutputFrame->Plane[0]=%p,gOutputFrame->Plane[1]=%p,width=%d, height=%d\n",
      output.Plane[0], output.Plane[1], output.width, output.height);
  // The driver reads the scene from gAEInfoBlock and writes its debug record back into it, so the
  // report and the log must follow this call.
  const int result = run_night_process(request.reports, inputs.data(), request.count(), &output,
                                       rotation_of(request.meta), &gAEInfoBlock, request.meta,
                                       request.call.callback, request.call.callback_ctx);

  request.report(gAEInfoBlock.debug);
  log_debug_record(gAEInfoBlock.debug);
  HDR_LOGD("qohdr, In QVR_HDR_Process or QVR_LLHDR_Process, time cost=%lf", seconds_since(start));
  dumpProcessOutput(request.count(), output);
  return result;
}

// Nothing if the capture stays with us.
std::optional<int64_t> offer_to_dsp(const Request& request) {
  // Made even if the DSP is not wanted, because its debug record is reported either way. When the
  // capture goes on to process_on_cpu and the driver runs, that report replaces this one.
  DspBriefing briefing = brief_dsp(request.meta, request.exposure, request.reports,
                                   {request.output.width, request.output.height});
  std::optional<int64_t> result;
  // An empty result means that the capture was not taken. Any value, a failure code included, is
  // final: process() returns it without trying the CPU.
  if (wants_dsp(request.meta)) result = gDspVariant.process(request.call, briefing.info);
  request.report(briefing.info.debug);
  if (result) {
    HDR_LOGFILE("qohdr, QVR_HDR_Process-QVR_HDR_Process_cdsp success.\n");
    dumpProcessOutput(request.count(), to_buffer(request.output));
  }
  return result;
}

int64_t process(const Request& request) {
  const HDRMetaData& meta = request.meta;
  // A count of 1 is logged here but carries on, as the DSP variant or the disable switch may still
  // deal with it; 0 and below fail in the next test.
  if (request.count() <= 1) {
    HDR_LOGD_ALWAYS("qohdr, In QVR_HDR_Process or QVR_LLHDR_Process, invalid number of images!\n");
  }
  if (request.count() < 1) {
    HDR_LOGD_ALWAYS("qohdr, QVR_HDR_Process gNumOfInputCount = %d", request.count());
    return kFailed;
  }
  const std::vector<QoImageBuffer> inputs = to_buffers(request.call.inputs);
  dumpProcessInput(inputs, request.reports);
  if (!geometries_agree(inputs, to_buffer(request.output))) return kFailed;

  HDR_LOGFILE(
      "qohdr, QVR_HDR_Process currentCameraId=%d, hdr_type=%d, orientation=%d,pCallBackObj=%p\n",
      meta.config.camera_id, meta.config.hdr_type, meta.config.orientation,
      request.call.callback_ctx);
  // Started after the input dumps, so the logged time cost leaves out the writing of those files.
  const Moment start = now_moment();
  // Ahead of the zoom and handle tests, so with the switch set the first frame is delivered even
  // for a zoom of 0 or a null handle.
  if (pass_through_if_disabled(request, start)) return kDone;

  HDR_LOGE_ALWAYS("qohdr preprocess of ev0: %d", meta.ev0_preprocess);
  if (meta.zoom == 0) {
    HDR_LOGE_ALWAYS("qohdr invalid zoom 0\n");
    return kZoomIsZero;
  }
  // Written before process_on_cpu can change hdr_type, so the text holds the type that the host
  // asked for. A capture that is then refused for its null handle, or taken by the DSP, has its
  // text too.
  if (property_get_int(kDumpProperty) != 0)
    writeProcessMetaText(meta, request.exposure, request.reports);
  HDR_LOGFILE(
      "qohdr, QVR_HDR_Process-QVR_HDR_Process_cdsp.fd[0]=%d, fd=%p, hdr_type:%d, "
      "qohdr_Sensitivity[0]:%f, qohdr_Sensitivity[1]:%f\n",
      meta.fd[0], meta.fd, meta.config.hdr_type, request.reports.sensitivity[0],
      request.reports.sensitivity[1]);
  if (!request.call.handle) return kHandleIsNull;

  // The CPU path is reached only if the DSP variant leaves the capture.
  if (const std::optional<int64_t> result = offer_to_dsp(request)) return *result;
  return process_on_cpu(request, inputs, start);
}

int preprocess(const HostImageList& list, const AEInfo* exposure) {
  // The lower bound also guards frames[0] below, which needs at least one frame.
  if (list.count < 1 || list.count > HostImageList::kCapacity) {
    HDR_LOGD("qohdr, QVR_HDR_PreProcess gNumOfInputCount = %d\n", list.count);
    return kFailed;
  }
  const std::vector<QoImageBuffer> frames = to_buffers(list);
  // There is no output at this stage, so the first frame stands in for it in the check. A request
  // that fails here leaves the exposure block and the packed copies as they were.
  if (!is_sound_request(frames, frames[0])) return kFailed;
  reset_exposure_block(exposure);
  gPackedCopies.take(frames);
  return kDone;
}

}  // namespace
}  // namespace qohdr

using namespace qohdr;

const HdrVersion* QVR_HDR_GetVersion() {
  // Static, so the pointer handed to the host stays valid after the return.
  static constexpr HdrVersion kVersion = {
      {}, "VCS=" QOHDR_VERSION, "qoaihdr_" QOHDR_RELEASE_TIME, "The qohdr authors"};
  return &kVersion;
}

int QVR_HDR_GetDefaultParam(HdrDefaultParam* pParam) {
  // A null pointer fails and nothing is written.
  if (!pParam) return kFailed;
  *pParam = {{20, -15, 5, 50}};
  HDR_LOGD("qohdr, QVR_HDR_GetDefaultParam\n");
  return kDone;
}

// Accepts the callback without keeping it: the one that a capture uses comes with each
// QVR_HDR_Process call.
int QVR_HDR_SetCallback(void*, FlushCallback, void*) { return kDone; }

int QVR_HDR_Init(void* hHandle, int i32Mode, int i32Type) {
  return exported_entry(__func__, [&] {
    constexpr char kLine[] = "qohdr, QVR_HDR_Init, i32Mode=%d, i32Type=%d %s\n";
    HDR_LOGD(kLine, i32Mode, i32Type, log_time_text().c_str());
    HDR_LOGFILE(kLine, i32Mode, i32Type, log_time_text().c_str());
    // Waits for a running capture to end before its copies are dropped and the DSP variant is
    // loaded.
    const std::lock_guard lock(gProcessMutex);
    gPackedCopies.clear();
    gDspVariant.load(hHandle, i32Mode, i32Type);
  });
}

int QVR_HDR_Uninit(void* hHandle) {
  return exported_entry(__func__, [&] {
    HDR_LOGFILE("qohdr, QVR_HDR_Uninit %s\n", log_time_text().c_str());
    // The same lock as a capture holds, so the variant is not unloaded while QVR_HDR_Process is
    // using it.
    const std::lock_guard lock(gProcessMutex);
    gDspVariant.unload(hHandle);
  });
}

// The index is only logged. Each call takes the whole list of frames, and a null list fails.
int QVR_HDR_PreProcess(void*, const HostImageList* pInputImages, const AEInfo* pAEInfo, int index) {
  return exported_entry(__func__, [&] {
    HDR_LOGD("qohdr, QVR_HDR_PreProcess, pInputImages = %p, pAEInfo = %p, index=%d\n", pInputImages,
             pAEInfo, index);
    const std::lock_guard lock(gProcessMutex);
    return pInputImages ? preprocess(*pInputImages, pAEInfo) : kFailed;
  });
}

int64_t QVR_HDR_Process(void* hHandle, HostImageList* pInputImages, AEInfo* pAEInfo,
                        void* pDspParam, HostImage* pOutput, HDRMetaData* pMetaData,
                        FlushCallback callback, void* pCallBackObj) {
  return exported_entry(__func__, [&]() -> int64_t {
    const std::lock_guard lock(gProcessMutex);
    // Taken once, under the lock, so that the dumps, the DSP briefing and the capture driver work
    // from the same reports. This comes before the null tests, so a call refused by them has taken
    // its reports as well.
    const ExposureReports reports = take_exposure_reports();
    if (!pInputImages || !pOutput || !pMetaData) return kFailed;
    // The request refers to the host's output and metadata and to the local reports, which is
    // sound because process() is done with it before this lambda returns.
    return process({.call = {hHandle, *pInputImages, pDspParam, *pOutput, callback, pCallBackObj},
                    .output = *pOutput,
                    .meta = *pMetaData,
                    .exposure = pAEInfo,
                    .reports = reports});
  });
}
