/*
 * Snapshots the C library's heap counters when a logger is built and again when it is destroyed,
 * then writes out those that differ. ReadCounters supplies both snapshots, and kLabels names each
 * value by its index.
 */
#include "vexa/port/malloc_logger.h"

#include <malloc.h>

#include <utility>

namespace vexa {
namespace {

// Must keep the order in which ReadCounters lists the fields, since label and counter meet only by
// index.
constexpr const char* kLabels[] = {
    "Non-mmapped space allocated (bytes): ",
    "Number of free chunks: ",
    "Number of free fastbin blocks: ",
    "Number of mmapped regions: ",
    "Space allocated in mmapped regions (bytes): ",
    "Maximum total allocated space (bytes): ",
    "Space in freed fastbin blocks (bytes): ",
    "Total allocated space (bytes): ",
    "Total free space (bytes): ",
    "Top-most, releasable space (bytes): ",
};

AndroidMallocLogger::Counters ReadCounters() {
#ifdef __GLIBC__
  const auto info = mallinfo2();  // glibc's mallinfo has 32-bit counters
#else
  const auto info = mallinfo();
#endif
  return {info.arena,   info.ordblks, info.smblks,   info.hblks,    info.hblkhd,
          info.usmblks, info.fsmblks, info.uordblks, info.fordblks, info.keepcost};
}

}  // namespace

AndroidMallocLogger::AndroidMallocLogger(std::ostringstream* stream, std::string name)
    : stream_(stream), name_(std::move(name)), before_(ReadCounters()) {}

AndroidMallocLogger::~AndroidMallocLogger() {
  // Taken before any output, as writing to the stream can itself allocate.
  const Counters after = ReadCounters();
  for (size_t i = 0; i < after.size(); ++i) {
    // The counters are unsigned: a drop from 300 to 100 wraps around, and the cast to a signed
    // type turns it back into -200.
    if (after[i] == before_[i]) continue;
    *stream_ << '[' << name_ << "] " << kLabels[i] << after[i]
             << ", diff: " << static_cast<std::ptrdiff_t>(after[i] - before_[i]);
  }
}

}  // namespace vexa
