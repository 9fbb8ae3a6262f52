/*
 * Writes a capture's input and output frames to files when the dump property asks for it. Each
 * dump function reads the property, names and opens a file, and passes the frame to write_frame; a
 * file that won't open is logged and not reported to the caller.
 */
#include "interface/capture_dumps.h"

#include "interface/frame_file.h"
#include "interface/frame_views.h"
#include "platform/device.h"
#include "support/clock.h"
#include "support/log.h"
#include "support/properties.h"
#include "support/text.h"

// The prefix joins the text as adjacent literals, so the first argument must be a string literal.
#define LOG_DUMP(...) \
  HDR_LOGD_ALWAYS("qohdr, In QVR_HDR_Process or QVR_LLHDR_Process, " __VA_ARGS__)

namespace qohdr {
namespace {

bool dumps_frames() {
  const std::string value = property_get(kDumpProperty, "0");
  HDR_LOGD_ALWAYS("QVR_HDR_Process, qoaihdrDump=%s", value.c_str());
  return leading_integer(value) >= 1;
}

// The file is already open, so a frame with unsound geometry or a missing plane leaves it empty.
void write_frame(const File& file, const QoImageBuffer& frame) {
  if (!has_sound_geometry(frame)) {
    LOG_DUMP("invalid width or height\n");
  } else if (has_planes(frame)) {
    write_packed_frame(file, frame);
  }
}

}  // namespace

std::string stamped_path() {
  return platform::device_path("/data/vendor/camera/IMG_") + local_time_text("%Y%m%d%H%M%S");
}

void dumpProcessInput(std::span<const QoImageBuffer> inputs, const ExposureReports& reports) {
  if (!dumps_frames()) return;
  // Taken once, so a burst's files share one time stamp even if the second turns between them.
  const std::string stem = stamped_path();
  for (int i = 0; i < std::ssize(inputs); ++i) {
    const QoImageBuffer& frame = inputs[i];
    // Frames past the last exposure slot are named with ev[0].
    const std::string name =
        format_text("_qoaiHdrDumpInAlgo_input_%d_%dx%d_ev[%d].yuv", i, frame.width, frame.height,
                    i < kExposureSlots ? reports.ev[i] : 0);
    const File file = open_file(stem + name, "wb");
    if (!file) {
      LOG_DUMP("invalid input dump dir!\n");
      return;
    }
    LOG_DUMP("width = %d, height = %d, frameNo = %d, stride0 = %d, stride1 = %d\n", frame.width,
             frame.height, i, frame.Pitch[0], frame.Pitch[1]);
    write_frame(file, frame);
  }
}

void dumpProcessOutput(int input_count, const QoImageBuffer& output) {
  if (input_count < 2) LOG_DUMP("invalid number of images!\n");
  if (!dumps_frames()) return;
  const std::string name =
      format_text("_qoaiHdrDumpInAlgo_output_%dx%d.yuv", output.width, output.height);
  // Stamped anew, so the time in this name can be later than in the inputs' names.
  const File file = open_file(stamped_path() + name, "wb");
  if (!file) {
    LOG_DUMP("invalid output dump dir!\n");
    return;
  }
  LOG_DUMP("width = %d, height = %d, stride0 = %d, stride1 = %d\n", output.width, output.height,
           output.Pitch[0], output.Pitch[1]);
  write_frame(file, output);
}

}  // namespace qohdr
