#pragma once

#include <optional>
#include <string>
#include <utility>

#include "vexa/port/env.h"

namespace vexa {

class LinuxBaseEnv : public Env {
 public:
  // `root` is put in front of /proc and /sys.
  explicit LinuxBaseEnv(std::string root = "") : root_(std::move(root)) {}

  int64_t NowMicros() override;
  VexaStatus AdviseFree(void* address, size_t length) override;
  // Where no core tells its frequency, as in a virtual machine, all count as equal.
  VexaStatus GetCPUMaxFreq(std::vector<float>* max_freqs) override;
  VexaStatus SchedSetAffinity(const std::vector<size_t>& cores) override;
  VexaStatus SchedGetAffinity(std::vector<size_t>* cores) override;
  FileSystem* GetFileSystem() override { return &file_system_; }

 protected:
  // The path of a file in a core's sysfs folder.
  std::string CorePath(size_t core, const char* file) const;

 private:
  std::optional<size_t> CountCores() const;

  std::string root_;
  LinuxBaseFileSystem file_system_;
};

}  // namespace vexa
