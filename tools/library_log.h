#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace tools {

// The library logs to standard output. For the length of a scope, this shows or hides that.
class LibraryLog {
 public:
  explicit LibraryLog(bool shown) : standard_output_(dup(STDOUT_FILENO)) {
    if (shown) return;
    const int nowhere = open("/dev/null", O_WRONLY);
    redirect_to(nowhere);
    close(nowhere);
  }
  LibraryLog(const LibraryLog&) = delete;
  LibraryLog& operator=(const LibraryLog&) = delete;

  ~LibraryLog() {
    std::putchar('\n');  // not every message ends its line
    redirect_to(standard_output_);
    close(standard_output_);
  }

 private:
  static void redirect_to(int file) {
    std::fflush(stdout);
    dup2(file, STDOUT_FILENO);
  }

  const int standard_output_;
};

}  // namespace tools
