// The DSP variant: a library of the device that can take a whole capture off our hands.
#pragma once

#include <qohdr/qohdr.h>

#include <memory>
#include <opencv2/core.hpp>
#include <optional>

#include "support/exposure_reports.h"

namespace qohdr {

// What the variant is told about a capture.
struct dsp_info {
  HDRMetaData::Config config;
  float zoom;
  uint64_t frame_num;
  int32_t fd[20];
  uint32_t cropsize[4];
  uint8_t ev0_preprocess;
  uint8_t reserved0[3];
  float luxindex;
  int32_t evlist[10];
  exif_needed_info debug;    // the variant fills it
  const uint8_t* face_mask;  // 1 inside the face boxes, at an eighth of the frame's size; or null
  int32_t mask_width;
  int32_t mask_height;
  int32_t face_num;
  float max_face_area;  // in pixels of the mask
  uint8_t reserved1[24];
};

// A dsp_info and the mask that it points to.
struct DspBriefing {
  dsp_info info;
  cv::Mat face_mask;
};

// Also reduces the first eight face boxes of `meta` to the mask's scale, where the capture expects
// them. `exposure` may be null.
DspBriefing brief_dsp(HDRMetaData& meta, const AEInfo* exposure, const ExposureReports& reports,
                      cv::Size frame_size);

// Whether the host asks for the variant and the capture is of its kind.
bool wants_dsp(const HDRMetaData& meta);

// The arguments of QVR_HDR_Process that the variant gets too.
struct DspRequest {
  void* handle;
  const HostImageList& inputs;
  void* dsp_param;
  const HostImage& output;
  FlushCallback callback;
  void* callback_ctx;
};

class DspVariant {
 public:
  // Does nothing if the variant is loaded already, or the device has none.
  void load(void* handle, int mode, int type);
  void unload(void* handle);

  // The variant's result; nothing if it is not there to ask.
  std::optional<int64_t> process(const DspRequest& request, dsp_info& info) const;

 private:
  struct Closer {
    void operator()(void* library) const;
  };

  template <typename Function>
  Function* entry(const char* name) const;

  std::unique_ptr<void, Closer> library_;
};

}  // namespace qohdr
