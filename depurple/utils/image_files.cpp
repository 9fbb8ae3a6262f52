/*
 * Writes frames and pixel buffers to files for inspection, and reads raw floats back. The two
 * dumps check the name and build their own path on the device, while the other functions use the
 * caller's path as it is. Whole buffers go through one helper that reports a failed open, write or
 * flush as a single result for the log; a frame with separate planes is written row by row
 * instead, to drop its padding.
 */
#include "depurple/utils/image_files.h"

#include <vector>

#include "depurple/log.h"
#include "platform/device.h"
#include "support/file.h"
#include "support/text.h"

namespace QoDeBlur {
namespace {

using qoa_deblur::kDebug;
using qoa_deblur::kError;
using qoa_deblur::kInfo;
using qoa_deblur::log_line;

// The width is widened before the multiplication, as 50000 x 50000 would overflow an int.
size_t pixel_count(cv::Size size) {
  return size.empty() ? 0 : static_cast<size_t>(size.width) * size.height;
}

bool write_file(const std::string& path, const void* data, size_t bytes) {
  const qohdr::File file = qohdr::open_file(path, "wb");
  // fwrite may leave bytes in the stream's buffer, so a full disk may show only at the flush.
  return file && std::fwrite(data, 1, bytes, file.get()) == bytes && std::fflush(file.get()) == 0;
}

// A 24-bit bitmap. Its rows are padded to whole words.
std::vector<uint8_t> encode_bmp(ConstBytes pixels, cv::Size size) {
  constexpr uint32_t kHeaderBytes = 54, kInfoBytes = 40, kPixelsPerMetre = 5000;
  // Two 16-bit fields in one word: the plane count in the low half, the bits per pixel in the high
  // half.
  constexpr uint32_t kOnePlaneOf24Bits = 1 | 24 << 16;
  // Negative sides count as 0, which leaves a file of headers alone.
  const uint32_t width = std::max(size.width, 0), height = std::max(size.height, 0);
  // For a width of 5, 15 bytes become 18 / 4 * 4 = 16, so one byte of padding.
  const size_t row_bytes = (size_t{3} * width + 3) / 4 * 4;
  const auto file_bytes = static_cast<uint32_t>(kHeaderBytes + row_bytes * height);

  std::vector<uint8_t> file = {'B', 'M'};
  // These 13 words and the two letters make up the 54 header bytes, so adding or dropping one
  // would shift the pixels.
  for (const uint32_t word :
       {file_bytes, 0u, kHeaderBytes, kInfoBytes, width, height, kOnePlaneOf24Bits, 0u, 0u,
        kPixelsPerMetre, kPixelsPerMetre, 0u, 0u}) {
    // Bytes go out lowest first whatever the host's order: 54 becomes 54, 0, 0, 0.
    for (int shift = 0; shift < 32; shift += 8) file.push_back(word >> shift);
  }
  // The new bytes are zero, which also settles the row padding, since the copies below do not
  // reach it.
  file.resize(kHeaderBytes + row_bytes * height);
  for (int y = 0; y < size.height; ++y) {
    std::copy_n(pixels.row(y), 3 * width, file.data() + kHeaderBytes + y * row_bytes);
  }
  return file;
}

// A dump's name is one part of a file name in a fixed folder, so it may not lead out of it.
bool keeps_to_folder(const std::string& name) {
  // Without a slash even ".." is harmless to the path, because the name is joined to text before
  // and after it within one file name.
  if (name.find('/') == std::string::npos) return true;
  log_line(kError, "dump name %s would leave the dump folder, do nothing..", name.c_str());
  return false;
}

}  // namespace

void dumpFile(const std::string& name, ConstYuv420sp frame, cv::Size size, bool nv21,
              int orientation, int index) {
  if (!keeps_to_folder(name)) return;
  const std::string path = platform::device_path(
      qohdr::format_text("/sdcard/deblur_dump/deblur_%s_%d.yuv", name.c_str(), index));
  log_line(kInfo, "dumpFile filepath = %s, w = %d, h = %d, orientation = %d, nv21 = %d",
           path.c_str(), size.width, size.height, orientation, nv21);
  const qohdr::File file = qohdr::open_file(path, "wb");
  // The size is tested only after the open, so an empty one ends here with no rows written.
  if (!file || size.empty()) return;
  qohdr::write_rows(file, frame.luma.data, size.height, size.width, frame.luma.stride);
  // A pair takes two bytes for two columns, so chroma rows are as long as luma rows but half as
  // many: 640 x 480 adds 240 rows of 640.
  qohdr::write_rows(file, frame.chroma.data, size.height / 2, size.width, frame.chroma.stride);
}

void dumpYuv(const std::string& name, ConstBytes frame, cv::Size size) {
  if (!keeps_to_folder(name)) return;
  const std::string path = platform::device_path("/sdcard/deblur_" + name + ".yuv");
  // The stride stands in for the width so that padding is counted: 704 x 480 gives 337920 * 3 / 2
  // = 506880 bytes, read in one run from the start of the luma.
  if (write_file(path, frame.data, pixel_count({frame.stride, size.height}) * 3 / 2)) {
    log_line(kDebug, "dumpYuv success. filepath = %s , w=%d , h=%d", path.c_str(), size.width,
             size.height);
  } else {
    // A short write or failed flush ends here too, not only a failed open.
    log_line(kDebug, "dumpYuv---> fopen failed : %s", path.c_str());
  }
}

void saveRaw(const std::string& path, const uint8_t* pixels, cv::Size size) {
  const bool written = write_file(path, pixels, 3 * pixel_count(size));
  log_line(kDebug, written ? "saveRaw success...%s" : "Could not write file\n", path.c_str());
}

void dumpRaw(const std::string& path, const float* pixels, cv::Size size) {
  const bool written = write_file(path, pixels, 3 * pixel_count(size) * sizeof(float));
  log_line(kDebug, written ? "dumpRaw success...%s" : "Could not dumpRaw file\n", path.c_str());
}

void readRaw(const std::string& path, float* pixels, cv::Size size) {
  const qohdr::File file = qohdr::open_file(path, "rb");
  if (!file) return log_line(kDebug, "Could not readRaw...\n");
  // The count is not acted on, so after a short read the remaining floats keep their earlier
  // values.
  [[maybe_unused]] const size_t count =
      std::fread(pixels, sizeof(float), 3 * pixel_count(size), file.get());
  log_line(kDebug, "readRaw over... %s", path.c_str());
}

void saveRgbToBmp(const std::string& path, const uint8_t* pixels, cv::Size size) {
  log_line(kDebug, "start saveRgbToBmp.....width: %d , height:%d", size.width, size.height);
  const std::vector<uint8_t> file = encode_bmp(packed(pixels, size), size);
  const bool written = write_file(path, file.data(), file.size());
  log_line(kDebug, written ? "save success...%s" : "Could not write file\n", path.c_str());
}

}  // namespace QoDeBlur
