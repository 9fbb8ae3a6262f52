// Stage times and trace scopes, reported as debug lines.
#pragma once

#include <map>
#include <string>

#include "support/clock.h"

namespace qohdr {

// Times one labelled interval after another, and reports each as it ends.
class MyTimer {
 public:
  explicit MyTimer(std::string label, bool enabled = true);
  MyTimer(const MyTimer&) = delete;
  MyTimer& operator=(const MyTimer&) = delete;
  ~MyTimer();

  void stop();
  void restart(std::string label);

  // In lap mode intervals are summed by label, and reported with the next one that is not a lap.
  void set_lap_mode(bool on) { lap_mode_ = on; }

 private:
  std::string name_;
  Moment start_;
  bool stopped_ = false;
  bool lap_mode_ = false;
  std::map<std::string, double> laps_;  // seconds
  const bool enabled_;
};

// Marks where a scope begins and ends.
class MyTrace {
 public:
  explicit MyTrace(std::string label);
  MyTrace(const MyTrace&) = delete;
  MyTrace& operator=(const MyTrace&) = delete;
  ~MyTrace();

 private:
  std::string name_;
};

}  // namespace qohdr
