/*
 * Stores key-value pairs with a trailing checksum and reads them back. Reading maps the file,
 * checks the CRC and then parses what precedes it; writing builds all bytes in memory and moves a
 * finished temporary file over the target. Failures come back as an empty optional or false.
 */
#include "vexa/core/pair_file.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "vexa/port/env.h"
#include "vexa/utils/logging.h"

namespace vexa {
namespace {

constexpr size_t kCrcBytes = sizeof(uint32_t);

// Beside `path`, and shared with no other writer.
std::string TemporaryPath(const std::string& path) {
  // The process id separates processes and the counter separates calls within one: process 42
  // writes "a.42.0.tmp", then "a.42.1.tmp".
  static std::atomic<unsigned> count = 0;
  return MakeString(path, ".", getpid(), ".", count++, ".tmp");
}

}  // namespace

std::optional<PairContainer> DecodePairs(const unsigned char* data, size_t size) {
  // `ParseFromArray` takes its length as an int, so a larger size must be turned away before the
  // cast.
  if (size > INT_MAX || !Env::Default()->CheckArrayCRC32(data, size)) return std::nullopt;
  PairContainer pairs;
  if (!pairs.ParseFromArray(data, static_cast<int>(size - kCrcBytes))) return std::nullopt;
  return pairs;
}

std::optional<PairContainer> ReadPairFile(const std::string& path) {
  std::unique_ptr<ReadOnlyMemoryRegion> region;
  if (!GetFileSystem()->NewReadOnlyMemoryRegionFromFile(path.c_str(), &region).ok()) {
    VEXA_LOG(WARNING) << "Failed to read kv store file: " << path;
    return std::nullopt;
  }
  auto pairs = DecodePairs(static_cast<const unsigned char*>(region->data()), region->length());
  if (!pairs)
    VEXA_LOG(WARNING) << "CRC32 value of " << path << " is invalid, aborting loading file";
  return pairs;
}

bool WritePairFile(const std::string& path, const PairContainer& pairs) {
  std::string bytes;
  if (!pairs.SerializeToString(&bytes)) return false;
  const uint32_t crc = Env::Default()->CalculateCRC32(
      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // Shifting gives the same order on any host: 0x11223344 is stored as 44 33 22 11.
  for (size_t i = 0; i < kCrcBytes; ++i) bytes.push_back(static_cast<char>(crc >> (8 * i)));

  const std::string temporary = TemporaryPath(path);
  std::unique_ptr<WritableFile> file;
  if (!GetFileSystem()->NewWritableFile(temporary.c_str(), &file).ok()) {
    const char* reason = std::strerror(errno);
    VEXA_LOG(WARNING) << "open file " << path << " failed, error code: " << reason;
    return false;
  }
  // The chain stops at the first failure, so the rename happens after a successful append and
  // close, and the old file stays otherwise.
  const bool written = file->Append(bytes.data(), bytes.size()).ok() && file->Close().ok() &&
                       std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!written) std::remove(temporary.c_str());
  return written;
}

}  // namespace vexa
