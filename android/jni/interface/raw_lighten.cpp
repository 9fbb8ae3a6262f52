// Replaces the second raw frame of a pair by the first, brightened to match. Samples have 10 bits.
#include <qohdr/qohdr.h>

#include <algorithm>
#include <atomic>
#include <opencv2/core.hpp>
#include <utility>

#include "image/brightness_curve.h"
#include "interface/raw_frame.h"
#include "interface/results.h"
#include "platform/arm_arithmetic.h"
#include "support/clock.h"

namespace qohdr {
namespace {

constexpr float kWhite = 1023;
constexpr int kBorder = 12;  // pixels that the brightness ratio ignores

// A sensor, with the gain that applies at each place of its 2x2 Bayer cell.
struct Sensor {
  int width, height;
  float GainInfo::*cell[2][2];
};
constexpr auto kR = &GainInfo::rGain, kG = &GainInfo::gGain, kB = &GainInfo::bGain;
constexpr Sensor kSensors[] = {{5184, 3880, {{kR, kG}, {kG, kB}}},
                               {5792, 4344, {{kG, kR}, {kB, kG}}},
                               {4032, 3024, {{kG, kR}, {kB, kG}}}};

// The first frame of a pair, until the second comes, and its EV, which stays for the captures.
cv::Mat1w kept_frame;
std::atomic<int32_t> kept_ev = 0;

const Sensor* find_sensor(const QoImageBuffer& frame) {
  const auto found = std::ranges::find_if(kSensors, [&](const Sensor& sensor) {
    return sensor.width == frame.width && sensor.height == frame.height;
  });
  return found != std::end(kSensors) ? found : nullptr;
}

cv::Mat1b top_eight_bits(const cv::Mat1w& raw) {
  cv::Mat1b bytes(raw.size());
  std::transform(raw[0], raw[0] + raw.total(), bytes[0],
                 [](uint16_t sample) { return std::min(sample >> 2, 255); });
  return bytes;
}

// No sample may pass white once its channel's white-balance gain is applied.
void scale_within_white(const cv::Mat1w& kept, float ratio, const Sensor& sensor,
                        const GainInfo& gains, cv::Mat1w& current) {
  for (int y = 0; y < kept.rows; ++y) {
    const auto limit = [&](int x) {
      return static_cast<float>(
          platform::arm_cast<uint16_t>(kWhite / gains.*sensor.cell[y % 2][x]));
    };
    const float even_limit = limit(0), odd_limit = limit(1);
    const uint16_t* in = kept[y];
    uint16_t* out = current[y];
    for (int x = 0; x < kept.cols; x += 2) {
      out[x] = static_cast<uint16_t>(std::clamp(in[x] * ratio, 0.f, even_limit));
      out[x + 1] = static_cast<uint16_t>(std::clamp(in[x + 1] * ratio, 0.f, odd_limit));
    }
  }
}

void lighten(const cv::Mat1w& kept, const Sensor& sensor, const GainInfo& gains,
             cv::Mat1w& current) {
  Moment start = now_moment();
  const auto lap = [&] { return seconds_since(std::exchange(start, now_moment())); };

  const cv::Mat1b current_bytes = top_eight_bits(current), kept_bytes = top_eight_bits(kept);
  HDR_LOGD("====convert to uint8 cost time : %f ====\n", lap());
  const float ratio = get_slope(current_bytes, kept_bytes, kBorder);
  HDR_LOGD("====get_slope cost time : %f ====\n", lap());
  HDR_LOGD("======radio = %f ======\n", ratio);
  scale_within_white(kept, ratio, sensor, gains, current);
  HDR_LOGD("====lighten cost time : %f ====\n", lap());
}

void process_raw(const QoImageBuffer& frame, int ev, int frame_number, const GainInfo& gains) {
  const Sensor* sensor = find_sensor(frame);
  HDR_LOGD("===qohdr, isLighten = %d=======\n", sensor != nullptr);
  if (!sensor || frame_number % 2 < 0) return;  // a negative odd number belongs to no pair
  HDR_LOGD("========deal with ev : %d frameNum : %d=========\n", ev, frame_number);
  HDR_LOGD("=======rGain : %f gGain : %f bGain : %f =======\n", gains.rGain, gains.gGain,
           gains.bGain);

  cv::Mat1w current(frame.height, frame.width, reinterpret_cast<uint16_t*>(frame.Plane[0]));
  // A pair is an odd-numbered frame, which is kept, and the even-numbered one after it, which is
  // replaced by the kept one.
  if (frame_number % 2 == 1) {
    current.copyTo(kept_frame);
    kept_ev = ev;
    return;
  }
  const cv::Mat1w kept = std::exchange(kept_frame, {});
  if (kept.size() == current.size() && gains.rGain > 0 && gains.gGain > 0 && gains.bGain > 0) {
    lighten(kept, *sensor, gains, current);
  }
}

}  // namespace

int32_t kept_raw_frame_ev() { return kept_ev; }

}  // namespace qohdr

void processRawData(qohdr::QoImageBuffer* frame, int ev, int frameNum, GainInfo* gains,
                    HDRMetaData*) {
  if (!frame || !frame->Plane[0] || !gains) return;
  qohdr::catching(__func__, [&] { qohdr::process_raw(*frame, ev, frameNum, *gains); });
}
