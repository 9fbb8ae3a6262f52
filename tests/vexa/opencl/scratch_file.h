#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "vexa/utils/string_util.h"

namespace vexa::test {

// A path that is free at first, and again afterwards.
struct ScratchFile {
  ~ScratchFile() { std::filesystem::remove(path); }

  std::vector<unsigned char> Bytes() const {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  // Spoils the checksum of a pair file.
  void FlipLastByte() const {
    const char flipped = static_cast<char>(~Bytes().back());
    std::fstream(path, std::ios::in | std::ios::out | std::ios::binary)
        .seekp(-1, std::ios::end)
        .put(flipped);
  }

  const std::string path = MakeString(testing::TempDir(), "vexa_opencl_", getpid());
};

}  // namespace vexa::test
