#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vexa/utils/status.h"

namespace vexa {

class PairContainer;

// One way to launch a kernel.
using LaunchParams = std::vector<uint32_t>;

// A kernel with its arguments and its grid, which can be launched in several ways.
class Tunable {
 public:
  virtual ~Tunable() = default;

  virtual std::vector<LaunchParams> Candidates() const = 0;
  // Fails without harm for parameters that do not fit.
  virtual VexaStatus Run(const LaunchParams& params) = 0;
  // Runs, waits and answers the microseconds, or nothing if it failed. It may refine `params`.
  virtual std::optional<double> Measure(LaunchParams* params) = 0;
};

// The fastest launch parameters of each kernel on each shape. With VEXA_TUNING=1 every launch
// measures its candidates and keeps the best, and launches must not overlap. The table is written
// to VEXA_RUN_PARAMETER_PATH, if that is set, when the tuner ends. The environment is read once.
class Tuner {
 public:
  // Starts from the blob, or without one from the file. Both are pair files.
  Tuner(const std::string& tuned_param_path, std::span<const unsigned char> param_data);
  ~Tuner();
  Tuner(const Tuner&) = delete;
  Tuner& operator=(const Tuner&) = delete;

  bool tuning_mode() const { return tuning_mode_; }

  // Launches with what tuning finds or has found under the key; failing that, with the default.
  VexaStatus TuningOrRun(const std::string& tuning_key, const LaunchParams& default_params,
                         Tunable& launch);

  // After so many launches a thread waits for the last of them; 0 means never.
  uint32_t StoredQueueWindowSize() const;

 private:
  void AddParameters(const PairContainer& pairs);
  void ReadTunedParamFile(const std::string& path);
  void WriteRunParameterFile() const;

  std::string run_parameter_path_;
  std::map<std::string, LaunchParams> tuned_params_;  // by the scrambled tuning key
  bool tuning_mode_;
};

}  // namespace vexa
