// Writes the face model that the build embeds when there is no trained one.
#include <cstdio>

#include "facecnn/model/face_graph.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  if (!facecnn::SaveModel(argv[1], facecnn::WriteFaceModel(facecnn::NeutralFaceWeights()))) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
