// Writes the face model that the build embeds when there is no trained one.
#include <cstdio>
#include <fstream>

#include "facecnn/model/face_graph.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  const facecnn::Bytes model = facecnn::WriteFaceModel(facecnn::NeutralFaceWeights());
  std::ofstream file(argv[1], std::ios::binary);
  file.write(reinterpret_cast<const char*>(model.data()), std::ssize(model));
  file.close();
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
