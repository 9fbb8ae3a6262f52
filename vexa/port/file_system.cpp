/*
 * Maps whole files read-only and writes files through stdio streams. MapFile turns an open
 * descriptor into a MappedRegion, which owns the mapping until destroyed; NewWritableFile gives a
 * fresh stream to a StdioFile, which owns it until Close or destruction. Failures on the writing
 * side go through FileError and are logged with errno, while the mapping side returns its error
 * silently.
 */
#include "vexa/port/file_system.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "vexa/utils/check.h"

namespace vexa {
namespace {

class MappedRegion : public ReadOnlyMemoryRegion {
 public:
  MappedRegion(void* address, uint64_t length) : address_(address), length_(length) {}
  ~MappedRegion() override {
    // An empty file was never mapped, and munmap rejects a length of zero.
    if (length_ != 0) munmap(address_, length_);
  }

  const void* data() const override { return address_; }
  uint64_t length() const override { return length_; }

 private:
  void* address_;
  uint64_t length_;
};

// Logs the parts and errno.
template <typename... Parts>
VexaStatus FileError(const Parts&... parts) {
  // Read first, since building and logging the message can change errno.
  const int error = errno;
  VEXA_LOG(ERROR) << MakeString(parts...) << ", error: " << error;
  return VEXA_RUNTIME_ERROR;
}

class StdioFile : public WritableFile {
 public:
  StdioFile(std::string path, FILE* stream) : path_(std::move(path)), stream_(stream) {}
  ~StdioFile() override {
    // The result is dropped here, so a caller that must know whether the buffered bytes were
    // written has to call Close itself.
    if (stream_ != nullptr) std::fclose(stream_);
  }

  VexaStatus Append(const void* data, size_t length) override {
    const size_t written = std::fwrite(data, 1, length, VEXA_CHECK_NOTNULL(stream_));
    if (written == length) return VEXA_SUCCESS;
    return FileError("Failed to append file: ", path_, ", requested: ", length,
                     ", written: ", written);
  }

  VexaStatus Close() override {
    VEXA_CHECK_NOTNULL(stream_);
    // fclose ends the stream even when it fails, so stream_ is nulled beforehand: the destructor
    // then does not close it twice, and a later Append, Flush or Close trips the null check.
    if (std::fclose(std::exchange(stream_, nullptr)) == 0) return VEXA_SUCCESS;
    return FileError("Failed to close file: ", path_);
  }

  VexaStatus Flush() override {
    if (std::fflush(VEXA_CHECK_NOTNULL(stream_)) == 0) return VEXA_SUCCESS;
    return FileError("Failed to flush file: ", path_);
  }

 private:
  std::string path_;
  FILE* stream_;
};

// Only a regular file has bytes to map: a directory, a device or a pipe is refused.
VexaStatus MapFile(int descriptor, std::unique_ptr<ReadOnlyMemoryRegion>* result) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return VEXA_RUNTIME_ERROR;
  void* address = nullptr;
  // mmap fails on a length of zero, so an empty file succeeds with a null address and length 0.
  if (status.st_size > 0) {
    address = mmap(nullptr, status.st_size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (address == MAP_FAILED) return VEXA_RUNTIME_ERROR;
  }
  *result = std::make_unique<MappedRegion>(address, status.st_size);
  return VEXA_SUCCESS;
}

}  // namespace

VexaStatus FileSystem::NewWritableFile(const char* path, std::unique_ptr<WritableFile>* result) {
  // The "e" sets close-on-exec, so a program started later does not inherit the descriptor.
  FILE* stream = std::fopen(path, "we");
  if (stream == nullptr) return FileError("Failed to open file to write: ", path);
  *result = std::make_unique<StdioFile>(path, stream);
  return VEXA_SUCCESS;
}

VexaStatus LinuxBaseFileSystem::NewReadOnlyMemoryRegionFromFile(
    const char* path, std::unique_ptr<ReadOnlyMemoryRegion>* result) {
  // Without O_NONBLOCK, opening a pipe would wait for a writer that may never come.
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return VEXA_RUNTIME_ERROR;
  VexaStatus status = MapFile(descriptor, result);
  // A mapping outlives its descriptor, so this is right whether or not MapFile succeeded.
  close(descriptor);
  return status;
}

}  // namespace vexa
