// The exported writers and the reader of NV12 files.
#include <qohdr/qohdr.h>

#include <algorithm>
#include <atomic>
#include <opencv2/imgcodecs.hpp>

#include "interface/results.h"
#include "interface/text_stamp.h"
#include "support/file.h"
#include "support/log.h"
#include "support/text.h"
#include "support/writable_folder.h"

using namespace qohdr;

namespace {

std::string makeDumpPath(int width, int height, const char* name, const char* directory) {
  constexpr int kSequenceLength = 9999999;
  static std::atomic<uint64_t> paths_made;
  const int number = static_cast<int>(++paths_made % kSequenceLength);
  if (directory && *directory) return format_text("%s/%s", directory, name);
  return format_text("%s/%sC%d_%dx%d_%s.jpg", getKernelFilePath().c_str(), getEpochMsText().c_str(),
                     number, width, height, name);
}

// Both planes are packed. An odd last row or column takes its neighbour's colour.
cv::Mat nv12PlanesToBgrMat(const unsigned char* luma, const unsigned char* chroma, int width,
                           int height) {
  cv::Mat3b picture(height, width);
  const auto last_pair = [](int pixels) { return pixels / 2 - 1; };
  const bool has_chroma = width > 1 && height > 1;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const int64_t pair = int64_t{std::min(row / 2, last_pair(height))} * width +
                           2 * std::min(column / 2, last_pair(width));
      const float y = *luma++;
      const float u = has_chroma ? chroma[pair] - 128 : 0;
      const float v = has_chroma ? chroma[pair + 1] - 128 : 0;
      picture(row, column) = cv::Vec3f(y + 1.773f * u, y - 0.714f * v - 0.344f * u, y + 1.403f * v);
    }
  }
  return picture;
}

cv::Mat nv12ToBgrMat(const unsigned char* frame, int width, int height) {
  return nv12PlanesToBgrMat(frame, frame + int64_t{width} * height, width, height);
}

}  // namespace

void dumpYuvData(const char* name, const unsigned char* luma, const unsigned char* chroma,
                 int width, int height, int stride, const char* directory) {
  const int row_bytes = std::max(stride, width);
  const std::string path = makeDumpPath(row_bytes, height, name, directory) + ".yuv";
  const File file = row_bytes > 0 && height > 0 ? open_file(path, "wb+") : nullptr;
  if (!file) {
    HDR_LOGD("dumpYuvData %s, error\n", path.c_str());
    return;
  }
  const size_t luma_blocks = std::fwrite(luma, size_t{1} * row_bytes * height, 1, file.get());
  const size_t chroma_blocks =
      std::fwrite(chroma, size_t{1} * row_bytes * (height / 2), 1, file.get());
  HDR_LOGD("dumpYuvData %s, %zd, %zd\n", path.c_str(), luma_blocks, chroma_blocks);
}

void dumpYuvData(const char* name, const unsigned char* frame, int width, int height,
                 int chroma_offset, int stride, const char* directory) {
  dumpYuvData(name, frame, frame + chroma_offset, width, height, stride, directory);
}

void dumpYuvData(const char* name, const unsigned char* frame, int width, int height,
                 int chroma_offset, int stride) {
  dumpYuvData(name, frame, width, height, chroma_offset, stride, nullptr);
}

void dumpYuvToJpg(const char* name, const unsigned char* frame, int width, int height, int, int,
                  const char* directory) {
  const std::string path = makeDumpPath(width, height, name, directory);
  HDR_LOGD("dumpYuvToJpg write image: %s", path.c_str());
  catching(__func__, [&] {
    cv::Mat picture = nv12ToBgrMat(frame, width, height);
    draw_caption(picture, name);
    cv::imwrite(path, picture);
  });
}

void dumpYuvToJpg(const char* name, const unsigned char* frame, int width, int height, int, int) {
  dumpYuvToJpg(name, frame, width, height, 0, 0, nullptr);
}

void readYuvData(const char* path, unsigned char* buffer, int width, int height) {
  const File file = width > 0 && height > 0 ? open_file(path, "rb") : nullptr;
  if (!file) {
    HDR_LOGD("readYuvData read %s error\n", path);
    return;
  }
  const size_t bytes = std::fread(buffer, 1, size_t{3} * width * height / 2, file.get());
  HDR_LOGD("readYuvData read %s, %d\n", path, static_cast<int>(bytes));
}
