// Writes the weights that the build embeds for a network that has no trained ones.
#include <cstdio>
#include <fstream>
#include <string_view>

#include "models/portrait/graph.h"
#include "models/purple_fringe/graph.h"

int main(int argc, char** argv) {
  // A wrong argument count gives an empty name, which matches neither network, so it ends in the
  // usage message like an unknown name.
  const std::string_view network = argc == 3 ? argv[1] : "";
  if (network != "portrait" && network != "purple_fringe") {
    std::fprintf(stderr, "usage: %s portrait|purple_fringe OUTPUT\n", argv[0]);
    return 2;
  }
  const models::Weights weights = network == "portrait" ? models::NeutralPortraitWeights()
                                                        : models::NeutralPurpleFringeWeights();
  std::ofstream file(argv[2], std::ios::binary);
  file.write(reinterpret_cast<const char*>(weights.blob().data()), std::ssize(weights.blob()));
  // Closing flushes what is still buffered, so the test below also sees a late failure such as a
  // full disk. A failed open ends up there too.
  file.close();
  if (file) return 0;
  std::perror(argv[2]);
  return 1;
}
