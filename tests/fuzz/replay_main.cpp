// Runs a target on its seeds, and then on the files that the arguments name.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/fuzz/fuzz_target.h"

// Opens and reads every named file before running anything, so that a wrong path is found at once.
// Only a seed that returns false sets the exit status to 1; the result of a named file is dropped.
int main(int argc, char** argv) {
  std::vector<fuzz::Bytes> files;
  for (const char* path : std::span(argv + 1, argc - 1)) {
    std::ifstream file(path, std::ios::binary);
    fuzz::expect(file.is_open(), "every argument names a file");
    files.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  int failures = 0;
  for (const auto& [name, bytes] : fuzz::seeds()) {
    if (fuzz::run(bytes)) continue;
    std::fprintf(stderr, "The seed %s no longer runs all the way\n", name.c_str());
    ++failures;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    // Printed before the run, so that a run which ends the process leaves its file's name as the
    // last one.
    std::fprintf(stderr, "%s\n", argv[i + 1]);
    fuzz::run(files[i]);
  }
  return failures > 0;
}
