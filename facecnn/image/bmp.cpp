#include "facecnn/image/bmp.h"

#include <fstream>

#include "facecnn/model/byte_reader.h"

namespace facecnn {
namespace {

struct [[gnu::packed]] BmpHeader {
  char signature[2] = {'B', 'M'};
  uint32_t file_size = 0;
  uint32_t reserved = 0;
  uint32_t pixel_offset = 54;
  uint32_t info_size = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 1;
  uint16_t bits_per_pixel = 24;
  uint32_t compression = 0;
  uint32_t image_size = 0;
  uint32_t resolution[2] = {};
  uint32_t palette_counts[2] = {};

  int64_t row_bytes() const { return (int64_t{width} * bits_per_pixel + 31) / 32 * 4; }
};
static_assert(sizeof(BmpHeader) == 54);

template <int N>
bool SaveBmp(const std::string& path, ImageView<N> image) {
  BmpHeader header{.width = image.size.width, .height = image.size.height};
  header.image_size = header.row_bytes() * header.height;
  header.file_size = sizeof(header) + header.image_size;

  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(&header), sizeof(header));
  std::vector<char> row(header.row_bytes());
  for (int y = header.height - 1; y >= 0; --y) {
    for (int i = 0; i < 3 * header.width; ++i) row[i] = image.at(i / 3, y)[i % 3 % N];
    file.write(row.data(), std::ssize(row));
  }
  file.close();
  return file.good();
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes;
  char block[4096];
  while (file.read(block, sizeof(block)).gcount() > 0) {
    bytes.insert(bytes.end(), block, block + file.gcount());
  }
  return bytes;
}

}  // namespace

bool SaveGrayBmp(const std::string& path, GrayView image) { return SaveBmp(path, image); }
bool SaveBgrBmp(const std::string& path, BgrView image) { return SaveBmp(path, image); }

std::optional<std::variant<GrayImage, BgrImage>> LoadBmp(const std::string& path) {
  const std::vector<uint8_t> file = ReadFile(path);
  BmpHeader header;
  if (!ByteReader(file).Read(header)) return std::nullopt;
  const Size size{header.width, header.height};
  const int bits = header.bits_per_pixel;
  const std::span<const uint8_t> rows = std::span(file).subspan(sizeof(header));
  if (size.empty() || (bits != 8 && bits != 24 && bits != 32) ||
      std::ssize(rows) / header.row_bytes() < size.height) {
    return std::nullopt;
  }

  const auto stored = [&](int x, int y) {
    return &rows[(size.height - 1 - y) * header.row_bytes() + int64_t{x} * bits / 8];
  };
  if (bits == 8) return GatherPixels<1>(size, stored);
  return GatherPixels<3>(size, stored);
}

std::optional<GrayImage> LoadBmpGray(const std::string& path) {
  auto stored = LoadBmp(path);
  if (!stored) return std::nullopt;
  if (auto* gray = std::get_if<GrayImage>(&*stored)) return std::move(*gray);

  const BgrImage& color = std::get<BgrImage>(*stored);
  GrayImage gray(color.size);
  for (size_t i = 0; i < gray.pixels.size(); ++i) {
    const uint8_t* bgr = &color.pixels[3 * i];
    gray.pixels[i] = (13 * bgr[0] + 75 * bgr[1] + 40 * bgr[2]) >> 7;
  }
  return gray;
}

}  // namespace facecnn
