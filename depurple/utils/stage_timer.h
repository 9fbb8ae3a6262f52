#pragma once

#include <sstream>
#include <string>
#include <utility>

#include "depurple/log.h"

namespace QoDeBlur {

// Reports a stage once, as "<name> <elapsed>ms; <notes>": when it is stopped, or else when it goes.
class StageTimer {
 public:
  StageTimer(std::string name, std::ostream& out) : name_(std::move(name)), out_(out) {}
  ~StageTimer() { stop(); }

  std::ostream& notes() { return notes_; }

  void stop() {
    if (std::exchange(stopped_, true)) return;
    out_ << name_ << ' ' << watch_.lap_ms() << "ms; " << notes_.str();
  }

 private:
  std::string name_;
  qoa_deblur::Stopwatch watch_;
  std::ostringstream notes_;
  std::ostream& out_;
  bool stopped_ = false;
};

}  // namespace QoDeBlur
