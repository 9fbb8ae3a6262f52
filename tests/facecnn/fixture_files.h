// The files of tests/facecnn/fixtures, which the build puts into the tests: CC0 portraits that the
// face model never saw in training, and what training computed for the model that it wrote.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <span>
#include <string_view>

namespace facecnn {

// Fails the test and returns nothing if there is no such file.
std::span<const uint8_t> FixtureFile(std::string_view name);

// A picture among them, as cv::imdecode reads it with `flags`.
cv::Mat FixturePicture(std::string_view name, int flags);

}  // namespace facecnn
