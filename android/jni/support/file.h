#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace qohdr {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Null if the file does not open. `mode` is that of fopen.
inline File open_file(const std::string& path, const char* mode) {
  return File(std::fopen(path.c_str(), mode));
}

// Whether the path names a regular file, after any links. Anything else may block whoever opens
// it, as a pipe does, or never end, as a device may.
bool is_regular_file(const std::string& path);

// The contents of a regular file of at most `max_bytes`; nothing if the path names anything else,
// or the file does not read or is longer.
std::optional<std::string> read_regular_file(const std::string& path, size_t max_bytes);

// Writes `rows` rows of `row_bytes` each, which lie `pitch` bytes apart.
inline void write_rows(const File& file, const unsigned char* data, int rows, size_t row_bytes,
                       size_t pitch) {
  for (int row = 0; row < rows; ++row) std::fwrite(data + row * pitch, 1, row_bytes, file.get());
}

}  // namespace qohdr
