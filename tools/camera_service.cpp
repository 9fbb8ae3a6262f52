/*
 * Takes a burst through one of the library's entry points and records what came back.
 * take_photograph copies the frames into padded buffers, reports the exposures and only then makes
 * the call, through the helper for the chosen entry. Each helper builds that entry's own argument
 * structs from the same burst. Afterwards the output is checked for writes into its padding and
 * for being merely one of the inputs.
 */
#include "tools/camera_service.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "tools/padded_frame.h"

namespace tools {
namespace {

constexpr SceneExposure kDaylight = {200, 50, 0, 1, {}};

using PaddedFrames = std::vector<PaddedFrame>;

int64_t through_hdr_api(const Burst& burst, const PaddedFrames& inputs, const PaddedFrame& output,
                        exif_needed_info& debug) {
  HostImageList list = {};
  // Does no bounds check of its own: take_photograph has compared the frame count with the list's
  // capacity.
  for (const PaddedFrame& input : inputs) list.images[list.count++] = input.host_image();
  HostImage output_image = output.host_image();
  HDRMetaData meta = burst.metadata();
  AEInfo exposure = {kDaylight, {}, {}};
  void* handle = &list;  // any value but null

  // All four calls share one handle, and PreProcess and Process also share `exposure`, whose debug
  // record is copied out before this local struct goes away.
  QVR_HDR_Init(handle, 0, 0);
  QVR_HDR_PreProcess(handle, &list, &exposure, 0);
  const int64_t result = QVR_HDR_Process(handle, &list, &exposure, nullptr, &output_image, &meta,
                                         burst.flush_callback, nullptr);
  QVR_HDR_Uninit(handle);
  debug = exposure.debug;
  return result;
}

// The other entries expect the face boxes in eighths, to which QVR_HDR_Process reduces them itself.
HDRMetaData metadata_with_reduced_faces(Burst burst) {
  // Divides the corners, not the size: a 64x64 box at (80, 160) has corners (80, 160) and (144,
  // 224), which become (10, 20) and (18, 28). The burst is a copy, so the caller's boxes keep full
  // scale.
  for (cv::Rect& face : burst.faces) face = {face.tl() / 8, face.br() / 8};
  return burst.metadata();
}

int through_low_light_api(const Burst& burst, const PaddedFrames& inputs,
                          const PaddedFrame& output) {
  // The list holds pointers into this vector, so it is filled in a second loop: a push_back after
  // taking an address could move the images and leave that pointer dangling.
  std::vector<HostImage> images;
  for (const PaddedFrame& input : inputs) images.push_back(input.host_image());
  LowLightInputList list = {};
  CV_Assert(images.size() <= std::size(list.images));
  for (const HostImage& image : images) list.images[list.count++] = &image;
  HostImage output_image = output.host_image();
  const HDRMetaData meta = metadata_with_reduced_faces(burst);
  return QVR_LLHDR_Process(nullptr, &list, nullptr, &output_image, nullptr, nullptr, nullptr, &meta,
                           burst.flush_callback, nullptr);
}

int through_driver(const Burst& burst, Entry entry, const PaddedFrames& inputs,
                   const PaddedFrame& output, exif_needed_info& debug) {
  std::vector<qohdr::QoImageBuffer> buffers;
  for (const PaddedFrame& input : inputs) buffers.push_back(input.buffer());
  qohdr::QoImageBuffer output_buffer = output.buffer();
  ExposureBlock exposure = {kDaylight, {}, {}, {}};
  const int count = static_cast<int>(buffers.size());
  // Quarter turns to degrees: 3 becomes 270.
  const int rotation = 90 * burst.orientation;
  const HDRMetaData meta = metadata_with_reduced_faces(burst);
  _tag_ARC_FACEINFO face_info = {meta.nface};
  const int result =
      entry == Entry::kEyeAwareDriver
          ? nightProcess_eyeinfo(buffers.data(), count, &output_buffer, rotation, 0, &exposure,
                                 meta, &face_info, nullptr, burst.flush_callback, nullptr,
                                 burst.host_function)
          : nightProcess(buffers.data(), count, &output_buffer, rotation, 0, &exposure, meta,
                         burst.flush_callback, nullptr, burst.host_function);
  debug = exposure.debug;
  return result;
}

}  // namespace

HDRMetaData Burst::metadata() const {
  HDRMetaData meta = {};
  meta.config = {1, camera, type, orientation};
  meta.zoom = zoom;
  meta.zsl_mode = zsl_mode;
  // Without a crop, the whole first frame counts as kept; an empty burst then throws from at().
  const cv::Rect kept = crop.empty() ? cv::Rect({}, frames.at(0).y.size()) : crop;
  std::ranges::copy(std::array{kept.x, kept.y, kept.width, kept.height}, meta.cropSize);
  CV_Assert(faces.size() <= HDRMetaData::kMaxFaces);
  // Boxes go in as left, top, right, bottom, the last two exclusive: 30x40 at (10, 20) becomes 10,
  // 20, 40, 60.
  for (const cv::Rect& face : faces) {
    meta.faces[meta.nface++] = {face.x, face.y, face.br().x, face.br().y};
  }
  return meta;
}

// One report a frame, as a camera service makes them. The library keeps three, so a fourth
// overwrites the first: in a rear camera's four frames both are dark ones, and the fourth takes the
// first one's place. Each capture starts again from the first.
void Burst::report_exposures() const {
  constexpr double kNormalNanoseconds = 1e7, kNormalSensitivity = 1e4;
  for (const int ev : evs) {
    // Six steps double the gain, so EV -12 gives 1/4 and a time of 2.5e6 ns.
    const double gain = std::exp2(ev / 6.0);
    ExposureInfo exposure = {static_cast<int64_t>(kNormalNanoseconds * gain), 1,
                             static_cast<float>(kNormalSensitivity * gain)};
    processQOAI_HDRMetaData(ev, &exposure, &exposure, nullptr);
  }
}

Photograph take_photograph(const Burst& burst, Entry entry) {
  CV_Assert(burst.frames.size() <= HostImageList::kCapacity);
  const PaddedFrames inputs(burst.frames.begin(), burst.frames.end());
  const PaddedFrame output(burst.frames.at(0).y.size());
  // Before the clock starts, so that `seconds` covers the fusion call and its argument setup, not
  // the reports.
  burst.report_exposures();

  // The call fills `output` later, so this relies on pixels() giving headers onto its memory; a
  // copy would miss the result.
  Photograph photograph = {output.pixels()};
  const auto start = std::chrono::steady_clock::now();
  switch (entry) {
    case Entry::kHdrApi:
      photograph.result = through_hdr_api(burst, inputs, output, photograph.debug);
      break;
    case Entry::kLowLightApi:
      photograph.result = through_low_light_api(burst, inputs, output);
      break;
    case Entry::kDriver:
    case Entry::kEyeAwareDriver:
      photograph.result = through_driver(burst, entry, inputs, output, photograph.debug);
      break;
  }
  photograph.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  photograph.padding_is_untouched = output.padding_is_untouched();
  // A largest luma difference of 0 means every pixel agrees, as when a frame is handed back
  // unfused.
  photograph.is_an_input_frame = std::ranges::any_of(burst.frames, [&](const Frame& input) {
    return cv::norm(input.y, photograph.frame.y, cv::NORM_INF) == 0;
  });
  return photograph;
}

Photograph take_photograph(const Burst& burst) {
  return take_photograph(burst, burst.frames.size() <= 3 ? Entry::kHdrApi : Entry::kDriver);
}

}  // namespace tools
