/*
 * Looks fixtures up by name in the table built into the test binary and decodes pictures straight
 * from those bytes.
 */
#include "tests/facecnn/fixture_files.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "platform/embedded_file.h"

namespace facecnn {

std::span<const platform::EmbeddedFile> TrainedModelFixtures();  // defined by the build

std::span<const uint8_t> FixtureFile(std::string_view name) {
  if (const platform::EmbeddedFile* file =
          platform::FindEmbeddedFile(TrainedModelFixtures(), name)) {
    return {reinterpret_cast<const uint8_t*>(file->contents.data()), file->contents.size()};
  }
  ADD_FAILURE() << "no fixture " << name;
  return {};
}

cv::Mat FixturePicture(std::string_view name, int flags) {
  const std::span<const uint8_t> bytes = FixtureFile(name);
  // FixtureFile has already failed the test here.
  if (bytes.empty()) return {};
  // Wraps the bytes as a one-row matrix without copying them. The constructor wants a mutable
  // pointer, but decoding only reads.
  return cv::imdecode(
      cv::Mat(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<uint8_t*>(bytes.data())),
      flags);
}

}  // namespace facecnn
