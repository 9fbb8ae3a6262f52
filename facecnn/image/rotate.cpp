#include "facecnn/image/rotate.h"

namespace facecnn {
namespace {

template <int N>
Image<N> Rotate(ImageView<N> source, int orientation) {
  const Size size = source.size;
  const Size turned{size.height, size.width};
  const int right = size.width - 1;
  const int bottom = size.height - 1;
  switch (QuarterTurns(orientation)) {
    case 1:
      return GatherPixels<N>(turned, [&](int x, int y) { return source.at(y, bottom - x); });
    case 2:
      return GatherPixels<N>(size, [&](int x, int y) { return source.at(right - x, bottom - y); });
    case 3:
      return GatherPixels<N>(turned, [&](int x, int y) { return source.at(right - y, x); });
    default:
      return PlaceOnCanvas(source, size);
  }
}

}  // namespace

GrayImage RotateGray(GrayView source, int orientation) { return Rotate(source, orientation); }
BgrImage RotateBgr(BgrView source, int orientation) { return Rotate(source, orientation); }

}  // namespace facecnn
