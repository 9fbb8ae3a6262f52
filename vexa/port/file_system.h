#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "vexa/utils/status.h"

namespace vexa {

// A file's bytes, valid for the life of the object. An empty file has no address.
class ReadOnlyMemoryRegion {
 public:
  virtual ~ReadOnlyMemoryRegion() = default;
  virtual const void* data() const = 0;
  virtual uint64_t length() const = 0;
};

// Closed on destruction if `Close` was not called.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual VexaStatus Append(const void* data, size_t length) = 0;
  virtual VexaStatus Close() = 0;
  virtual VexaStatus Flush() = 0;
};

// A failed call leaves its `result` as it was.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual VexaStatus NewReadOnlyMemoryRegionFromFile(
      const char* path, std::unique_ptr<ReadOnlyMemoryRegion>* result) = 0;
  // Creates the file, or empties it.
  virtual VexaStatus NewWritableFile(const char* path, std::unique_ptr<WritableFile>* result);
};

class LinuxBaseFileSystem : public FileSystem {
 public:
  VexaStatus NewReadOnlyMemoryRegionFromFile(
      const char* path, std::unique_ptr<ReadOnlyMemoryRegion>* result) override;
};

}  // namespace vexa
