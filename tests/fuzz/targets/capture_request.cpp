// Whatever a host may say in a request, through every entry that takes a photograph. The frames
// that it describes do exist.
#include <qohdr/qohdr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/fuzz/awkward_values.h"
#include "tests/fuzz/captures/quick_frames.h"
#include "tests/interface/modes.h"
#include "tests/support/settings.h"

namespace fuzz {
namespace {

// Turns raw bytes into a Request, lays out the frames that it describes, and hands them to one of
// the library's entries. `run` copies the record, sets two properties and builds a Host, which
// makes the frames and two parallel descriptions of them. take_photograph then chooses the entry,
// and the destructor of Host checks the bytes between the rows. Both seeds and mutate write the
// same record as bytes, so a field added to Request changes what existing inputs mean.
constexpr int kMaxFrames = 6;
constexpr int kMaxSide = 800;

// Taken modulo kCount, so that every word names an entry: 6 is kHdr again and 8 is kDriver. A new
// entry goes before kCount and needs its own case in take_photograph, or it ends in the default
// there.
enum class Entry : uint32_t { kHdr, kLowLight, kDriver, kEyeAware, kPacked, kOneFrame, kCount };

// What is wrong with one of the frames. Larger values mean nothing.
enum class Flaw : uint32_t { kNone, kNoLuma, kNoChroma, kNarrower, kLower, kPitches, kNegative };

// The input is this record, in words of four bytes.
struct Request {
  struct Shot {
    // What the host claims. A mutated request may contradict brightness here, while a sound one
    // has the same value in both.
    int32_t ev;
    float sensitivity;
    int32_t brightness;  // the EV at which it was really taken
    uint32_t pose;
  };

  // Host reduces these to their ranges: a count of 9 gives 2 frames, and a width of 800 gives 0.
  uint32_t entry, content, count;
  uint32_t width, height, padding;
  uint32_t is_v2_product, is_flushing, stamp;  // each counts when it is 1
  Flaw flaw;
  // Counts modulo the frames and the output together, so the output can be the flawed one.
  uint32_t flawed_frame;
  Shot shots[kMaxFrames];
  int32_t exposure_time;
  float gain, lux_index, denoise_level, drc_gain;
  int32_t camera, type, orientation, zsl_mode, se_trigger, dsp_fd, ev0_preprocess;
  float zoom;
  uint32_t crop[4];
  int32_t face_count;
  HDRMetaData::Face faces[2];  // and the same again
};

// Each plane is a block of its own, so that the sanitizer sees both its ends.
class HostFrame {
 public:
  // Fills what the rows leave free. The check compares with the copies of the planes and not with
  // this value, so a picture may contain it too.
  static constexpr uint8_t kUntouched = 0xA5;

  // Members are initialised in the order of their declaration, and padded reads pitch_, so size_
  // and pitch_ must stay declared before the planes. The copies come last, from planes that are
  // complete.
  HostFrame(const tools::Frame& frame, int padding)
      : size_(frame.y.size()),
        pitch_(size_.width + padding),
        luma_(padded(frame.y)),
        chroma_(padded(frame.uv)),
        laid_out_luma_(luma_),
        laid_out_chroma_(chroma_) {}

  // The result points into this frame's planes, so the frame must outlive it and stay where it is.
  // The chroma pitch is remembered because expect_untouched_padding judges by what the host was
  // told.
  HostImage image(Flaw flaw) {
    // The comparison counts as 0 or 1: with a width of 200 and a padding of 6, the pitch of 206 is
    // declared as 205 for this flaw alone.
    declared_chroma_pitch_ = pitch_ - (flaw == Flaw::kPitches);
    return {HostImage::kNv21,
            flaw == Flaw::kNegative ? -size_.width : size_.width - (flaw == Flaw::kNarrower),
            size_.height - (flaw == Flaw::kLower),
            {flaw == Flaw::kNoLuma ? nullptr : luma_.data(),
             flaw == Flaw::kNoChroma ? nullptr : chroma_.data()},
            {pitch_, declared_chroma_pitch_}};
  }

  // Luma rows and then chroma rows, without the bytes between them. It reads the planes as they
  // were laid out, so no flaw changes the result.
  Bytes packed() const {
    Bytes bytes;
    for_each_row([&](const uint8_t* row) { bytes.insert(bytes.end(), row, row + size_.width); });
    return bytes;
  }

  // Only the rows of the layout that the host gave may change, which for a flawed pitch are not
  // those that the frame was laid out with: outside them every byte stays as it was laid out.
  void expect_untouched_padding() const {
    expect_only_rows_written(luma_, laid_out_luma_, pitch_);
    expect_only_rows_written(chroma_, laid_out_chroma_, declared_chroma_pitch_);
  }

 private:
  Bytes padded(const cv::Mat& plane) const {
    // The last row gets its full pitch too, so a write just behind it is seen as well.
    Bytes bytes(plane.rows * pitch_, kUntouched);
    // A plane without columns can still have rows. With no padding either, there would be no byte
    // for the index below to refer to.
    for (int y = 0; y < plane.rows && !plane.empty(); ++y) {
      std::copy_n(plane.ptr(y), plane.cols * plane.channels(), &bytes[y * pitch_]);
    }
    return bytes;
  }

  // The number of rows follows the pitch of the layout, and their places follow the declared one.
  // With 206 and 205, row 2 may be written from byte 410 on, although it was laid out at 412. The
  // declared pitch is never the larger, so the last row still ends inside the plane.
  void expect_only_rows_written(const Bytes& plane, const Bytes& laid_out, int pitch) const {
    std::vector<bool> in_a_row(plane.size());
    for (size_t row = 0; row * pitch_ < plane.size(); ++row) {
      std::fill_n(in_a_row.begin() + row * pitch, size_.width, true);
    }
    for (size_t i = 0; i < plane.size(); ++i) {
      expect(in_a_row[i] || plane[i] == laid_out[i], "nothing is written between the rows");
    }
  }

  // A pitch of 0 needs a width of 0 without padding. Both planes are then empty, so the loop ends
  // although its step is 0.
  void for_each_row(const auto& visit) const {
    for (const Bytes* plane : {&luma_, &chroma_}) {
      for (size_t start = 0; start < plane->size(); start += pitch_) visit(&(*plane)[start]);
    }
  }

  cv::Size size_;
  int pitch_;
  int declared_chroma_pitch_ = pitch_;
  Bytes luma_, chroma_;
  const Bytes laid_out_luma_, laid_out_chroma_;
};

// Shares the planes of the image and carries its flaw along, so that both families of entries meet
// the same frames.
qohdr::QoImageBuffer as_buffer(const HostImage& image) {
  return {qohdr::QoImageBuffer::kNv21,
          image.width,
          image.height,
          {image.pitches[0], image.pitches[1]},
          {image.planes[0], image.planes[1]}};
}

// Each entry's function is true if the call succeeded and, where it tells, reached a branch.
class Host {
 public:
  explicit Host(const Request& request)
      : request_(request),
        count_(static_cast<int>(request.count % (kMaxFrames + 1))),
        size_(static_cast<int>(request.width % kMaxSide),
              static_cast<int>(request.height % kMaxSide)) {
    const auto content = Content{request.content % static_cast<uint32_t>(Content::kCount)};
    // Keeps the frames in place while images_ collects pointers into them. Growing would copy
    // them, since their const members keep the move from being noexcept, and the pointers would
    // dangle.
    frames_.reserve(count_ + 1);
    for (int i = 0; i <= count_; ++i) {  // the last is the output
      // With six frames the output has index 6 and takes the content of shot 0.
      const Request::Shot& shot = request.shots[i % kMaxFrames];
      frames_.emplace_back(quick_frame(size_, content, shot.brightness, shot.pose),
                           request.padding % 64);
      // With a count of 4, a flawed_frame of 4 means the output and 5 means the first input again.
      const bool is_flawed = request.flawed_frame % (count_ + 1) == static_cast<uint32_t>(i);
      images_.push_back(frames_.back().image(is_flawed ? request.flaw : Flaw::kNone));
      buffers_.push_back(as_buffer(images_.back()));
    }
  }

  // Runs after the photograph whatever its result, and covers the inputs as well as the output.
  ~Host() { std::ranges::for_each(frames_, &HostFrame::expect_untouched_padding); }

  bool take_photograph() {
    // Announces at most three exposures and no more than there are frames: none for a count of 0,
    // two for a count of 2. This comes before the entry, whichever that is.
    for (const Request::Shot& shot : std::span(request_.shots).first(std::min(count_, 3))) {
      ExposureInfo exposure = {request_.exposure_time, request_.gain, shot.sensitivity};
      processQOAI_HDRMetaData(shot.ev, &exposure, &exposure, nullptr);
    }
    switch (Entry{request_.entry % static_cast<uint32_t>(Entry::kCount)}) {
      case Entry::kHdr:
        return through_hdr_api();
      case Entry::kLowLight:
        return through_low_light_api();
      case Entry::kDriver:
        return through_driver(/*eye_aware=*/false);
      case Entry::kEyeAware:
        return through_driver(/*eye_aware=*/true);
      case Entry::kPacked:
        return through_packed_entry();
      default:
        return through_one_frame_entries();
    }
  }

 private:
  HDRMetaData metadata() const {
    HDRMetaData meta = {};
    // Only the low byte of each word arrives here: a camera of 257 becomes 1.
    meta.config = {1, static_cast<uint8_t>(request_.camera), static_cast<uint8_t>(request_.type),
                   static_cast<uint8_t>(request_.orientation)};
    meta.zsl_mode = request_.zsl_mode;
    meta.se_trigger = request_.se_trigger;
    meta.zoom = request_.zoom;
    meta.fd[0] = request_.dsp_fd;
    std::ranges::copy(request_.crop, meta.cropSize);
    meta.ev0_preprocess = request_.ev0_preprocess;
    // Passed on as it is, so it may be negative or exceed kMaxFaces, while the array below is
    // filled to its end in any case.
    meta.nface = request_.face_count;
    for (int i = 0; i < HDRMetaData::kMaxFaces; ++i) meta.faces[i] = request_.faces[i % 2];
    return meta;
  }

  SceneExposure scene() const {
    return {request_.lux_index, request_.denoise_level, 0, request_.drc_gain, {}};
  }

  // The unsigned factor makes a huge orientation wrap around, where a signed product would
  // overflow in this code and not in the library. An orientation of 3 gives 270.
  int rotation() const { return static_cast<int>(90u * request_.orientation); }

  FlushCallback callback() const {
    if (request_.is_flushing != 1) return nullptr;
    return [](long, long, void*) { return 1L; };
  }

  // The four calls share `this` as their handle. The results of the first two are dropped, so that
  // QVR_HDR_Process also runs after they failed.
  bool through_hdr_api() {
    HostImageList list = {count_, {}};
    std::copy_n(images_.begin(), count_, list.images);
    HDRMetaData meta = metadata();
    AEInfo exposure = {scene(), {}, {}};
    QVR_HDR_Init(this, 0, 0);
    QVR_HDR_PreProcess(this, &list, &exposure, 0);
    const int64_t result = QVR_HDR_Process(this, &list, &exposure, nullptr, &images_.back(), &meta,
                                           callback(), nullptr);
    QVR_HDR_Uninit(this);
    // The block starts as zeros, so a branch that is still 0 means that none was noted, and
    // success alone does not count.
    return result == 0 && exposure.debug.implement_branch[0] != 0;
  }

  bool through_low_light_api() {
    LowLightInputList list = {count_, {}};
    // The list holds pointers into images_, which is complete once the constructor ends and must
    // not grow after that.
    for (int i = 0; i < count_; ++i) list.images[i] = &images_[i];
    const HDRMetaData meta = metadata();
    // No exposure block is passed here that could name a branch, so the result alone decides.
    return QVR_LLHDR_Process(this, &list, nullptr, &images_.back(), nullptr, nullptr, nullptr,
                             &meta, callback(), nullptr) == 0;
  }

  bool through_driver(bool eye_aware) {
    ExposureBlock exposure = {scene(), {}, {}, {}};
    // The same count also goes through metadata(), so the two always agree, even on an impossible
    // number.
    _tag_ARC_FACEINFO faces = {request_.face_count};
    const int result = eye_aware
                           ? nightProcess_eyeinfo(buffers_.data(), count_, &buffers_.back(),
                                                  rotation(), 0, &exposure, metadata(), &faces,
                                                  nullptr, callback(), nullptr, [] {})
                           : nightProcess(buffers_.data(), count_, &buffers_.back(), rotation(), 0,
                                          &exposure, metadata(), callback(), nullptr, [] {});
    return result == 0 && exposure.debug.implement_branch[0] != 0;
  }

  // This entry takes neither pitches nor descriptions, so neither padding nor flaw reaches it. The
  // output goes to the last packed block and leaves frames_ as they were.
  bool through_packed_entry() const {
    std::vector<Bytes> packed(frames_.size());
    std::ranges::transform(frames_, packed.begin(), &HostFrame::packed);
    std::vector<unsigned char*> inputs(count_);
    for (int i = 0; i < count_; ++i) inputs[i] = packed[i].data();
    return dohdr(inputs, size_.width, size_.height, packed.back().data()) == 0;
  }

  // With a count of 0 there is only the output, so front and back are the same frame and the
  // library reads what it writes. Only the last of the three calls decides the result.
  bool through_one_frame_entries() {
    int32_t preview[6] = {0, request_.se_trigger};
    nightPreviewProcess(&buffers_.front(), &buffers_.back(), rotation(), 0, nullptr, preview);
    EyeBlock eyes = {};
    eyes.records[0].num = 1;
    remove_redeyes(&buffers_.front(), &buffers_.back(), eyes.records, 1);
    return QVR_REDEYE_REDUCTION(this, &images_.front(), &eyes, request_.face_count,
                                &images_.back()) == 0;
  }

  // Only a reference: the record must outlive the Host.
  const Request& request_;
  int count_;
  cv::Size size_;
  // The three vectors run in parallel with the output last. This one owns the pixels to which the
  // other two point.
  std::vector<HostFrame> frames_;
  std::vector<HostImage> images_;
  std::vector<qohdr::QoImageBuffer> buffers_;
};

Bytes sound_request(const qohdr::test::Mode& mode, Entry entry, Content content, cv::Size size,
                    bool disc_moved = false) {
  Request request = {};
  request.entry = static_cast<uint32_t>(entry);
  request.content = static_cast<uint32_t>(content);
  // The mode must have one to kMaxFrames values: none would divide by zero below, and seven would
  // be reduced to 0 frames.
  request.count = mode.evs.size();
  request.width = request.crop[2] = size.width;
  request.height = request.crop[3] = size.height;
  request.is_v2_product = *mode.product != 0;
  for (size_t i = 0; i < kMaxFrames; ++i) {
    const int ev = mode.evs[i % mode.evs.size()];
    // Without the moved disc, the reference has pose 0, a first frame that is not the reference
    // has 1, and the others have 2. With reference 1 among four frames that makes 1, 0, 2, 2.
    const uint32_t pose = disc_moved ? (i == mode.reference ? kDiscAtRest : kDiscMoved)
                                     : (i == mode.reference ? 0u : 1 + (i > 0));
    // The sensitivity doubles with every 6 steps of ev: -6 gives 5000, 0 gives 10000 and 6 gives
    // 20000.
    request.shots[i] = {ev, 1e4f * std::exp2(ev / 6.f), ev, pose};
  }
  request.exposure_time = 1e7;
  request.gain = request.drc_gain = request.zoom = 1;
  request.lux_index = 200;
  request.denoise_level = 50;
  request.camera = mode.camera;
  request.type = mode.type;
  request.face_count = content == Content::kFace;
  // For 200 by 136 this is {100, 68, 140, 102}.
  request.faces[0] = {size.width / 2, size.height / 2, size.width * 7 / 10, size.height * 3 / 4};
  request.faces[1] = {1, 2, 9, 12};
  const auto* first = reinterpret_cast<const uint8_t*>(&request);
  return {first, first + sizeof request};
}

}  // namespace

bool run(std::span<const uint8_t> input) {
  // A shorter input is refused, and whatever follows the record is ignored.
  if (input.size() < sizeof(Request)) return false;
  Request request;
  // Copied, since the input need not be aligned for a Request.
  std::memcpy(&request, input.data(), sizeof request);
  prepare_library();
  using qohdr::test::ScopedProperty;
  const ScopedProperty product("ro.build.product", request.is_v2_product == 1 ? "tqr" : "");
  const ScopedProperty stamp("persist.camera.capture.qohdr.stamp", request.stamp == 1 ? "2" : "");
  // The Host is a temporary, so its check of the padding is over before the two properties leave
  // their scope.
  return Host(request).take_photograph();
}

std::vector<Seed> seeds() {
  const cv::Size small(200, 136);
  const std::vector<qohdr::test::Mode> modes = qohdr::test::all_modes();
  std::vector<Seed> seeds;
  for (const qohdr::test::Mode& mode : modes) {
    // The low-light entry gets the modes of four frames, and every other mode goes through the HDR
    // entry.
    const Entry entry = mode.evs.size() == 4 ? Entry::kLowLight : Entry::kHdr;
    seeds.push_back({mode.name, sound_request(mode, entry, Content::kFace, kFullSize)});
    seeds.push_back({mode.name + std::string("_small"),
                     sound_request(mode, Entry::kDriver, Content::kScene, small)});
    seeds.push_back({mode.name + std::string("_far_mover"),
                     sound_request(mode, entry, Content::kScene, kFullSize, /*disc_moved=*/true)});
  }
  qohdr::test::Mode normal = modes.front();
  seeds.push_back({"packed", sound_request(normal, Entry::kPacked, Content::kScene, small)});
  seeds.push_back({"one_frame", sound_request(normal, Entry::kOneFrame, Content::kScene, small)});
  seeds.push_back({"eye_aware", sound_request(normal, Entry::kEyeAware, Content::kFace, small)});
  for (const int ev : {-24, 24}) {
    // The mode keeps growing: if it had 3 values, the seeds are 4_frames and 5_frames. The total
    // must stay within kMaxFrames.
    normal.evs.push_back(ev);
    seeds.push_back({std::to_string(normal.evs.size()) + "_frames",
                     sound_request(normal, Entry::kDriver, Content::kScene, small)});
  }
  return seeds;
}

// Captures are slow, so each is to try several values at once.
void mutate(Bytes& input, Random& random) {
  // Brings any input to exactly one record, filled up with zeros, so that `run` does not refuse it
  // for its size.
  input.resize(sizeof(Request));
  // This word is one of the 11 before the shots, which choose the entry, the sizes and the flaw.
  // The next three may fall anywhere in the record, even on the same word.
  put_awkward_word(input, 4 * below(offsetof(Request, shots) / 4, random), random);
  for (int i = 0; i < 3; ++i) put_awkward_word(input, 4 * below(input.size() / 4, random), random);
}

}  // namespace fuzz
