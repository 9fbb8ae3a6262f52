#pragma once

#include "vexa/port/linux_base_env.h"

namespace vexa {

// The environment of a phone. It serves on a desktop too, where no core is ever isolated.
class AndroidEnv : public LinuxBaseEnv {
 public:
  using LinuxBaseEnv::LinuxBaseEnv;

  VexaStatus GetCPUMaxFreq(std::vector<float>* max_freqs) override;
  logging::LogWriter* GetLogWriter() override { return &log_writer_; }
  std::vector<std::string> GetBackTrace(int max_frames) override;
  std::unique_ptr<MallocLogger> NewMallocLogger(std::ostringstream* stream,
                                                const std::string& name) override;

 private:
  logging::AndroidLogWriter log_writer_;
};

}  // namespace vexa
