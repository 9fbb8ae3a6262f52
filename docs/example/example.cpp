/*
 * Announces the exposures of a bracket of three frames, then fuses the frames between one init and
 * one uninit of the same handle. The main function tries this on flat grey frames.
 */
#include <qohdr/qohdr.h>

#include <cmath>
#include <vector>

// Fuses three NV12 frames, taken at -2, 0 and +2 stops, into `output`.
bool fuse(HostImage dark, HostImage normal, HostImage bright, HostImage output) {
  for (const int ev : {-12, 0, 12}) {  // in sixths of a stop
    const float light = std::exp2(ev / 6.f);
    // At -12 sixths light is 0.25, which makes the first value 2500000 and the last 2500.
    ExposureInfo exposure = {static_cast<int64_t>(1e7 * light), 1, 1e4f * light};
    processQOAI_HDRMetaData(ev, &exposure, &exposure, nullptr);
  }

  HostImageList frames = {3, {dark, normal, bright}};
  HDRMetaData meta = {};
  meta.config = {1, REAR_CAMERA1, QOAI_HDR_NORMAL, 0};
  meta.zoom = 1;
  meta.cropSize[2] = normal.width;
  meta.cropSize[3] = normal.height;

  void* handle = &frames;  // any value but null
  QVR_HDR_Init(handle, 0, 0);
  const int64_t result =
      QVR_HDR_Process(handle, &frames, nullptr, nullptr, &output, &meta, nullptr, nullptr);
  QVR_HDR_Uninit(handle);
  return result == 0;
}

int main() {
  constexpr int kWidth = 640, kHeight = 480;
  std::vector<std::vector<uint8_t>> memory;
  const auto grey_frame = [&](uint8_t level) {
    // When the outer vector grows it moves the inner ones and their buffers stay put, so luma
    // survives the next emplace_back.
    memory.emplace_back(kWidth * kHeight, level);
    uint8_t* luma = memory.back().data();
    memory.emplace_back(kWidth * kHeight / 2, 128);
    return HostImage{
        HostImage::kNv12, kWidth, kHeight, {luma, memory.back().data()}, {kWidth, kWidth}};
  };
  return fuse(grey_frame(60), grey_frame(120), grey_frame(220), grey_frame(0)) ? 0 : 1;
}
