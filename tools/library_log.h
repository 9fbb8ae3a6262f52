#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace tools {

// The library logs to standard output, and some of its modules to standard error. For the length of
// a scope, this shows or hides one of them.
class LibraryLog {
 public:
  explicit LibraryLog(bool shown, int stream = STDOUT_FILENO)
      : stream_(stream), saved_(dup(stream)) {
    if (shown) return;
    const int nowhere = open("/dev/null", O_WRONLY);
    redirect_to(nowhere);
    close(nowhere);
  }
  LibraryLog(const LibraryLog&) = delete;
  LibraryLog& operator=(const LibraryLog&) = delete;

  ~LibraryLog() {
    if (stream_ == STDOUT_FILENO) std::putchar('\n');  // not every message ends its line
    redirect_to(saved_);
    close(saved_);
  }

 private:
  void redirect_to(int file) const {
    std::fflush(stream_ == STDOUT_FILENO ? stdout : stderr);
    dup2(file, stream_);
  }

  const int stream_;
  const int saved_;  // where the stream went before
};

}  // namespace tools
