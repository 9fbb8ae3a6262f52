#pragma once

#include <span>
#include <string_view>

namespace platform {

// A file that the build put into the library; see embed_files() in cmake/Rooms.cmake.
struct EmbeddedFile {
  std::string_view name;      // without its folder
  std::string_view contents;  // aligned to 64 bytes, and followed by a zero byte
};

// The file of that name among `files`, or null.
inline const EmbeddedFile* FindEmbeddedFile(std::span<const EmbeddedFile> files,
                                            std::string_view name) {
  for (const EmbeddedFile& file : files) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

}  // namespace platform
