#include "support/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qohdr {
namespace {

struct Descriptor {
  explicit Descriptor(int fd) : fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  const int fd;
};

}  // namespace

bool is_regular_file(const std::string& path) {
  struct stat status = {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Looked at before it is opened, since even a short open of a pipe lets a writer that waits on it
// go; and opened without blocking, so that a pipe put in its place since the look is found out
// before anybody waits on it.
std::optional<std::string> read_regular_file(const std::string& path, size_t max_bytes) {
  if (!is_regular_file(path)) return std::nullopt;
  const Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat status = {};
  if (file.fd < 0 || fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<size_t>(status.st_size) > max_bytes) {
    return std::nullopt;
  }
  std::string text;
  char chunk[4096];
  while (true) {
    const ssize_t count = read(file.fd, chunk, sizeof chunk);
    if (count < 0) return std::nullopt;
    if (count == 0) return text;
    if (text.size() + count > max_bytes) return std::nullopt;
    text.append(chunk, count);
  }
}

}  // namespace qohdr
