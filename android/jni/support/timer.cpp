/*
 * Logs how long labelled intervals take. stop() ends the running one and either adds it to its
 * label's sum or reports it with the sums so far; restart() ends it and begins the next.
 */
#include "support/timer.h"

#include <utility>

#include "support/clock.h"
#include "support/log.h"

namespace qohdr {
namespace {

void report(const std::string& label, double seconds) {
  HDR_LOGD("==== %s takes time: %lf s\n", label.c_str(), seconds);
}

}  // namespace

MyTimer::MyTimer(std::string label, bool enabled)
    : name_(std::move(label)), start_(now_moment()), enabled_(enabled) {}

MyTimer::~MyTimer() {
  // Out of lap mode, so that an interval still running is reported together with the sums.
  lap_mode_ = false;
  stop();
}

void MyTimer::stop() {
  // The exchange marks the interval as ended, so a second stop() adds and reports nothing.
  if (!enabled_ || std::exchange(stopped_, true)) return;
  const double seconds = seconds_since(start_);
  if (lap_mode_) {
    laps_[name_] += seconds;
    return;
  }
  report(name_, seconds);
  for (const auto& [label, sum] : laps_) report(label, sum);
  laps_.clear();
}

void MyTimer::restart(std::string label) {
  if (!enabled_) return;
  stop();
  name_ = std::move(label);
  start_ = now_moment();
  stopped_ = false;
}

MyTrace::MyTrace(std::string label) : name_(std::move(label)) {
  HDR_LOGD("begin trace %s\n", name_.c_str());
}

MyTrace::~MyTrace() { HDR_LOGD("end trace %s\n", name_.c_str()); }

}  // namespace qohdr
