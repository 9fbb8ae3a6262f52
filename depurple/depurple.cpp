/*
 * Guards one shared processor with a mutex that starting, processing and releasing each hold until
 * they return. A frame is checked first, then copied, and only then corrected, so a refused frame
 * leaves dst alone while a failed network still leaves a complete picture.
 */
#include "depurple/depurple.h"

#include <mutex>

#include "depurple/log.h"
#include "depurple/processor.h"

namespace qoa_deblur {
namespace {

using qohdr::QoImageBuffer;

std::mutex deblur_mutex;
std::unique_ptr<QOAIDepurple> deblur_instance;

// The caller must already hold deblur_mutex, which is not recursive, so locking it again here
// would not work. Does nothing without an instance.
void release_instance() {
  if (deblur_instance) deblur_instance->release();
  deblur_instance.reset();
}

bool has_planes(const QoImageBuffer& frame, const char* role) {
  if (frame.Plane[0] && frame.Plane[1]) return true;
  log_line(kError, "%s buffer is null, Y=%p, UV=%p, do nothing..", role, frame.Plane[0],
           frame.Plane[1]);
  return false;
}

bool geometries_agree(const QoImageBuffer& src, const QoImageBuffer& dst) {
  const int pitch = src.Pitch[0];
  // Chroma rows hold two-byte pairs, so the pitch must be even: width 641 is refused with pitch
  // 641 and accepted with 642.
  const bool is_sound = src.width > 0 && src.height > 0 && pitch >= src.width && pitch % 2 == 0;
  if (is_sound && dst.width == src.width && dst.height == src.height && src.Pitch[1] == pitch &&
      dst.Pitch[0] == pitch && dst.Pitch[1] == pitch) {
    return true;
  }
  log_line(kError, "src and dst need one valid size and one even pitch, do nothing..");
  return false;
}

// The views wrap the caller's memory. Halves round down, so a 641x481 frame has 320x240 chroma
// pairs.
Frame view_of(const QoImageBuffer& frame) {
  return {cv::Mat(frame.height, frame.width, CV_8UC1, frame.Plane[0], frame.Pitch[0]),
          cv::Mat(frame.height / 2, frame.width / 2, CV_8UC2, frame.Plane[1], frame.Pitch[1])};
}

}  // namespace

int deblur_init(const DepurpleClBlobs* blobs, const Network& network) {
  const std::lock_guard lock(deblur_mutex);
  log_line(kError, "deblur_init: depurple_init=%s,%s", "QOAI_SR_DEPURPLE_2022_0106_1612",
           "DEPURPLE_HDR_VCS=2f6a9c4");
  release_instance();
  deblur_instance = std::make_unique<QOAIDepurpleHDR>(network);
  // On failure the instance stays with an empty engine slot, so deblurProcess still copies frames
  // but its network runs fail.
  return deblur_instance->init(blobs);
}

bool deblurProcess(const QoImageBuffer* src, QoImageBuffer* dst) {
  const std::lock_guard lock(deblur_mutex);
  if (!src || !dst) {
    log_line(kError, "src=%p, dst=%p, do nothing..", src, dst);
    return false;
  }
  if (!has_planes(*src, "src input") || !has_planes(*dst, "dst output") ||
      !geometries_agree(*src, *dst)) {
    return false;
  }

  // A plane that both frames share is not copied.
  const Frame source = view_of(*src), destination = view_of(*dst);
  source.y.copyTo(destination.y);
  // A frame one pixel wide or high has no chroma pairs, and copyTo from an empty matrix releases
  // its destination instead of copying.
  if (!source.uv.empty()) source.uv.copyTo(destination.uv);
  if (!deblur_instance) return false;

  Stopwatch watch;
  const bool processed = deblur_instance->process(source, destination);
  log_line(kDebug, "deblurProcess total cost:%f", watch.lap_ms());
  return processed;
}

void deblur_release() {
  const std::lock_guard lock(deblur_mutex);
  release_instance();
}

}  // namespace qoa_deblur
