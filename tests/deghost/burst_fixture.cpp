/*
 * Renders a burst of shots, uploads it as GPU images and keeps the CPU originals, against which
 * later checks measure what deghosting changed.
 */
#include "tests/deghost/burst_fixture.h"

#include <algorithm>

#include "gpu/opencl_resource.h"

namespace qohdr::test {

BurstTest::BurstTest() { args_.meta.config.camera_id = REAR_CAMERA1; }

void BurstTest::TearDown() {
  // The fixture's own images must go before the pool is counted, or they could pass for leaks.
  Y_.clear();
  UV_.clear();
  EXPECT_EQ(OpenclResource::instance().pool().taken_count(), 0);
  GpuTest::TearDown();
}

void BurstTest::take(const std::vector<Shot>& shots) {
  taken_ = render_burst(scene_, shots);
  Y_.clear();
  UV_.clear();
  for (const Frame& taken : taken_) {
    Y_.push_back(make_cli_copy(taken.y));
    UV_.push_back(make_cli_copy(taken.uv));
  }
}

bool BurstTest::unchanged(int slot) const {
  return error(frame(slot), taken_[slot], {{}, scene_.size()}) == 0;
}

cv::Rect BurstTest::at_rest() const {
  // Trims 12 pixels off each side, so the outline stays out.
  return scene_.object() + cv::Point(12, 12) - cv::Size(24, 24);
}

double BurstTest::error(const Frame& a, const Frame& b, cv::Rect area) {
  const cv::Rect half(area.tl() / 2, area.size() / 2);
  // UV holds two channels per half-size pixel, hence the doubled divisor.
  return std::max(cv::norm(a.y(area), b.y(area), cv::NORM_L1) / area.area(),
                  cv::norm(a.uv(half), b.uv(half), cv::NORM_L1) / (2 * half.area()));
}

double BurstTest::ghost_error(int slot, int ev) const {
  return error(frame(slot), scene_.render({.ev = ev}), path());
}

}  // namespace qohdr::test
