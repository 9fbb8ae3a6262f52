/*
 * Chooses launch parameters for kernels from a table that maps scrambled tuning keys to lists of
 * numbers. The constructor fills the table from a blob or a file, `TuningOrRun` looks entries up
 * or, while tuning, replaces them with the fastest measured candidate, and the destructor writes
 * the table out. The queue window size travels in the same table, under a key that is not
 * scrambled.
 */
#include "vexa/runtimes/opencl/core/tuner.h"

#include "vexa/core/pair_file.h"
#include "vexa/port/env.h"
#include "vexa/runtimes/opencl/core/scrambling.h"
#include "vexa/utils/environment.h"
#include "vexa/utils/logging.h"

namespace vexa {
namespace {

// An environment variable while tuning, and from then on a key of the table.
constexpr const char* kQueueWindowSize = "VEXA_OPENCL_QUEUE_WINDOW_SIZE";

struct Timing {
  LaunchParams params;
  double mean_micros;
};

// A slow candidate gets fewer runs.
std::optional<Timing> TimeRuns(Tunable& launch, const LaunchParams& candidate, int max_runs) {
  // The limit is checked after a run, not during one. With runs of 30,000 microseconds the total
  // passes 100,000 at the fourth, so the mean covers 4 runs. A first run of 150,000 still gets a
  // second one, but a first run of 250,000 does not.
  constexpr int64_t kEnoughMicros = 100'000;  // twice that, for a single run
  LaunchParams refined;
  int64_t total = 0;
  int runs = 0;
  do {
    // `Measure` may change its argument, so each run starts again from the candidate, and the
    // parameters returned are those of the last run.
    refined = candidate;
    const std::optional<double> micros = launch.Measure(&refined);
    if (!micros) return std::nullopt;
    total += static_cast<int64_t>(*micros);
  } while (++runs < max_runs && total <= (runs == 1 ? 2 * kEnoughMicros : kEnoughMicros));
  return Timing{refined, static_cast<double>(total) / runs};
}

// The first of the fastest. Nothing if none can be launched.
std::optional<Timing> TuneCandidates(Tunable& launch) {
  constexpr int kWarmUpRuns = 1;
  constexpr int kTimedRuns = 10;
  std::optional<Timing> best;
  for (const LaunchParams& candidate : launch.Candidates()) {
    // The warm-up time is thrown away, which keeps the cost of a first launch out of the mean. A
    // candidate that fails here is not timed.
    if (!TimeRuns(launch, candidate, kWarmUpRuns)) continue;
    std::optional<Timing> timing = TimeRuns(launch, candidate, kTimedRuns);
    if (timing && (!best || timing->mean_micros < best->mean_micros)) best = std::move(timing);
  }
  return best;
}

}  // namespace

Tuner::Tuner(const std::string& tuned_param_path, std::span<const unsigned char> param_data)
    : run_parameter_path_(ReadEnvVariable("VEXA_RUN_PARAMETER_PATH")),
      tuning_mode_(IsEnvSwitchOn("VEXA_TUNING")) {
  if (tuning_mode_) {
    // This entry goes in before the blob or file is read, and `AddParameters` does not overwrite,
    // so while tuning the environment wins over a stored window. Text without a leading number
    // parses as 0.
    const long window = std::strtol(ReadEnvVariable(kQueueWindowSize).c_str(), nullptr, 10);
    tuned_params_[kQueueWindowSize] = {static_cast<uint32_t>(window)};
  }
  if (param_data.data() == nullptr || param_data.empty()) {
    ReadTunedParamFile(tuned_param_path);
  } else if (const auto pairs = DecodePairs(param_data.data(), param_data.size())) {
    AddParameters(*pairs);
  } else {
    VEXA_LOG(WARNING) << "CRC value of provided array is invalid";
  }
}

Tuner::~Tuner() { WriteRunParameterFile(); }

VexaStatus Tuner::TuningOrRun(const std::string& tuning_key, const LaunchParams& default_params,
                              Tunable& launch) {
  const std::string key = ScrambleKernelSymbol(tuning_key);
  if (tuning_mode_) {
    // Measuring has already run the kernel, so success returns without another launch. If no
    // candidate could be measured, the default runs and the table stays as it was.
    if (const std::optional<Timing> best = TuneCandidates(launch)) {
      VEXA_VLOG(3) << "Tuning " << tuning_key << " result: " << MakeString(best->params);
      tuned_params_[key] = best->params;
      return VEXA_SUCCESS;
    }
  } else if (const auto stored = tuned_params_.find(key); stored != tuned_params_.end()) {
    VEXA_VLOG(3) << tuning_key << ": " << MakeString(stored->second);
    if (launch.Run(stored->second).ok()) return VEXA_SUCCESS;
  }
  return launch.Run(default_params);
}

uint32_t Tuner::StoredQueueWindowSize() const {
  const auto stored = tuned_params_.find(kQueueWindowSize);
  // While tuning the answer is 0 although the table holds a window, which is there only to be
  // written out.
  if (tuning_mode_ || stored == tuned_params_.end() || stored->second.empty()) return 0;
  return stored->second.front();
}

// A key keeps the values that it has.
void Tuner::AddParameters(const PairContainer& pairs) {
  for (const KVPair& pair : pairs.pairs()) {
    tuned_params_.try_emplace(pair.key(), pair.uint32_value().begin(), pair.uint32_value().end());
  }
}

void Tuner::ReadTunedParamFile(const std::string& path) {
  if (path.empty()) {
    VEXA_VLOG(1) << "There is no tuned parameters.";
    return;
  }
  std::unique_ptr<ReadOnlyMemoryRegion> region;
  if (!GetFileSystem()->NewReadOnlyMemoryRegionFromFile(path.c_str(), &region).ok()) {
    VEXA_LOG(WARNING) << "Failed to read tuned param file: " << path;
    return;
  }
  const auto* bytes = static_cast<const unsigned char*>(region->data());
  if (const auto pairs = DecodePairs(bytes, region->length())) {
    AddParameters(*pairs);
  } else {
    VEXA_LOG(WARNING) << "CRC value of " << path << "is invalid";
  }
}

void Tuner::WriteRunParameterFile() const {
  if (run_parameter_path_.empty()) return;
  PairContainer pairs;
  for (const auto& [key, params] : tuned_params_) {
    KVPair* pair = pairs.add_pairs();
    pair->set_key(key);
    pair->mutable_uint32_value()->Add(params.begin(), params.end());
  }
  if (!WritePairFile(run_parameter_path_, pairs)) {
    VEXA_LOG(WARNING) << "Write run parameter file failed.";
  }
}

}  // namespace vexa
