#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vexa/port/file_system.h"
#include "vexa/port/malloc_logger.h"
#include "vexa/utils/log_writer.h"
#include "vexa/utils/status.h"

namespace vexa {

// What every core is said to reach, in kHz, on a system that does not tell.
inline constexpr float kUnknownCoreFrequency = 1;

// The engine's one door to the operating system. It has no mutable state: any thread may call.
class Env {
 public:
  // The process-wide environment, which is never destroyed.
  static Env* Default();

  virtual ~Env() = default;

  // Wall-clock time.
  virtual int64_t NowMicros() = 0;

  // The CRC-32 of IEEE 802.3.
  virtual uint32_t CalculateCRC32(const unsigned char* data, uint64_t size);
  // Whether the last four bytes are the little-endian CRC-32 of those before them.
  virtual bool CheckArrayCRC32(const unsigned char* data, uint64_t size);

  // Lets the system take back the whole pages inside the range. Their contents are lost.
  virtual VexaStatus AdviseFree(void* address, size_t length);

  // Appends each core's highest frequency in kHz, by core number. An isolated core has 0.
  virtual VexaStatus GetCPUMaxFreq(std::vector<float>* max_freqs);
  // Confines the calling thread to the given cores.
  virtual VexaStatus SchedSetAffinity(const std::vector<size_t>& cores);
  // The cores that the calling thread may run on.
  virtual VexaStatus SchedGetAffinity(std::vector<size_t>* cores);

  virtual FileSystem* GetFileSystem() = 0;
  virtual logging::LogWriter* GetLogWriter() = 0;

  // One line per frame of the calling thread, innermost first.
  virtual std::vector<std::string> GetBackTrace(int max_frames) = 0;

  virtual std::unique_ptr<MallocLogger> NewMallocLogger(std::ostringstream* stream,
                                                        const std::string& name);
};

inline FileSystem* GetFileSystem() { return Env::Default()->GetFileSystem(); }

}  // namespace vexa
