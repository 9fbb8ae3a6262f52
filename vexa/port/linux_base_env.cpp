/*
 * Answers questions about time, memory and cores with Linux calls and with text files under /proc
 * and /sys. GetCPUMaxFreq takes the number of cores from CountCores, then reads one sysfs path per
 * core, built by CorePath; both paths begin with root_, so another directory tree can stand in for
 * the real one. The affinity calls act on the calling thread and ignore root_.
 */
#include "vexa/port/linux_base_env.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "vexa/utils/check.h"

namespace vexa {

int64_t LinuxBaseEnv::NowMicros() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

VexaStatus LinuxBaseEnv::AdviseFree(void* address, size_t length) {
  const size_t page = sysconf(_SC_PAGESIZE);
  // std::align moves address up to a page boundary and takes the skipped bytes off length; it
  // returns null when no whole page is left, so there is nothing to give back. With 4096-byte
  // pages, address 4100 and length 10000 become 8192 and 5908, and one page is advised. Rounding
  // outward instead would wipe neighbouring data.
  if (std::align(page, page, address, length) == nullptr) return VEXA_SUCCESS;
  if (madvise(address, length / page * page, MADV_DONTNEED) == 0) return VEXA_SUCCESS;
  const char* reason = std::strerror(errno);
  VEXA_LOG(ERROR) << "Advise free failed: " << reason;
  return VEXA_RUNTIME_ERROR;
}

std::string LinuxBaseEnv::CorePath(size_t core, const char* file) const {
  return MakeString(root_, "/sys/devices/system/cpu/cpu", core, "/", file);
}

std::optional<size_t> LinuxBaseEnv::CountCores() const {
  const std::string path = root_ + "/proc/cpuinfo";
  std::ifstream file(path);
  if (!file.is_open()) {
    VEXA_LOG(ERROR) << "failed to open " << path;
    return std::nullopt;
  }
  size_t count = 0;
  for (std::string line; std::getline(file, line);) count += line.starts_with("processor");
  if (file.bad()) VEXA_LOG(ERROR) << "failed to read " << path;
  if (!file.eof()) VEXA_LOG(ERROR) << "failed to read end of " << path;
  VEXA_VLOG(1) << "CPU cores: " << count;
  return count;
}

VexaStatus LinuxBaseEnv::GetCPUMaxFreq(std::vector<float>* max_freqs) {
  VEXA_CHECK_NOTNULL(max_freqs);
  const std::optional<size_t> cores = CountCores();
  if (!cores) return VEXA_RUNTIME_ERROR;

  std::vector<std::string> paths;
  for (size_t i = 0; i < *cores; ++i) paths.push_back(CorePath(i, "cpufreq/cpuinfo_max_freq"));
  // One readable file is enough to expect one from each core. If none is readable, four cores
  // yield {1, 1, 1, 1}.
  const bool has_cpufreq = std::ranges::any_of(
      paths, [](const std::string& path) { return access(path.c_str(), R_OK) == 0; });

  for (const std::string& path : paths) {
    if (!has_cpufreq) {
      max_freqs->push_back(kUnknownCoreFrequency);
      continue;
    }
    std::ifstream file(path);
    if (!file.is_open()) {
      VEXA_LOG(ERROR) << "failed to open " << path;
      return VEXA_RUNTIME_ERROR;
    }
    if (std::string line; std::getline(file, line)) {
      max_freqs->push_back(std::strtof(line.c_str(), nullptr));
    }
    if (file.bad()) VEXA_LOG(ERROR) << "failed to read " << path;
  }
  VEXA_VLOG(1) << "CPU freq: " << MakeString(*max_freqs);
  return VEXA_SUCCESS;
}

VexaStatus LinuxBaseEnv::SchedSetAffinity(const std::vector<size_t>& cores) {
  constexpr pid_t kCallingThread = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const size_t core : cores) {
    // The set has no bit for numbers from CPU_SETSIZE up, so these are dropped. If no core
    // remains, the kernel refuses the empty set and the call fails.
    if (core < CPU_SETSIZE) CPU_SET(core, &set);
  }
  if (sched_setaffinity(kCallingThread, sizeof(set), &set) == 0) return VEXA_SUCCESS;
  const std::string message = MakeString("SchedSetAffinity failed: ", std::strerror(errno));
  VEXA_LOG(WARNING) << message;
  return {VEXA_INVALID_ARGS, message};
}

VexaStatus LinuxBaseEnv::SchedGetAffinity(std::vector<size_t>* cores) {
  constexpr pid_t kCallingThread = 0;
  cpu_set_t set;
  if (sched_getaffinity(kCallingThread, sizeof(set), &set) != 0) return VEXA_RUNTIME_ERROR;
  // Cleared only once the kernel has answered, so a failure leaves the caller's list as it was.
  cores->clear();
  for (size_t core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &set)) cores->push_back(core);
  }
  return VEXA_SUCCESS;
}

}  // namespace vexa
