// The exported helpers around QoImageBuffer.
#include <qohdr/qohdr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "interface/frame_file.h"
#include "support/log.h"

namespace qohdr {
namespace {

constexpr int kBufferLogLevel = 4;

// Rows of one plane, as far as both buffers have them.
void copy_plane(const QoImageBuffer& dst, const QoImageBuffer& src, int plane, int rows) {
  if (!dst.Plane[plane] || !src.Plane[plane]) return;
  const int64_t sample_bytes = src.format == QoImageBuffer::kRaw16 ? 2 : 1;
  const int64_t dst_pitch = dst.Pitch[plane], src_pitch = src.Pitch[plane];
  const int64_t bytes =
      std::min({std::min(dst.width, src.width) * sample_bytes, dst_pitch, src_pitch});
  for (int row = 0; row < rows && bytes > 0; ++row) {
    std::memmove(dst.Plane[plane] + row * dst_pitch, src.Plane[plane] + row * src_pitch, bytes);
  }
}

}  // namespace

int QoCopyBuffer(QoImageBuffer* dst, QoImageBuffer* src) {
  const bool same = dst->width == src->width && dst->height == src->height;
  const bool swapped = dst->width == src->height && dst->height == src->width;
  if (!same && !swapped) return 0;
  const int rows = std::min(dst->height, src->height);
  copy_plane(*dst, *src, 0, rows);
  copy_plane(*dst, *src, 1, rows / 2);
  return 1;
}

int QoAllocBuffer(QoImageBuffer* buffer, int width, int height, int pitch, int) {
  const bool is_valid = pitch >= 0 && height >= 0;
  void* data = is_valid ? std::malloc(static_cast<size_t>(pitch) * height * 3 / 2) : nullptr;
  buffer->Plane[0] = static_cast<unsigned char*>(data);
  HDR_LOGW(kBufferLogLevel, "zerudad,memory alloc, QoAllocBuffer address = %p\n", data);
  if (!data) return 0;
  QoAssignBuffer(buffer, width, height, pitch, buffer->Plane[0]);
  return 1;
}

void QoAssignBuffer(QoImageBuffer* buffer, int width, int height, int pitch, unsigned char* data) {
  buffer->format = QoImageBuffer::kNv21;
  buffer->width = width;
  buffer->height = height;
  buffer->Pitch[0] = buffer->Pitch[1] = pitch;
  buffer->Plane[0] = data;
  buffer->Plane[1] = data + int64_t{pitch} * height;
}

void QoFreeBuffer(QoImageBuffer* buffer) {
  if (!buffer->Plane[0]) return;
  HDR_LOGW(kBufferLogLevel, "zerudad,memory free, QoFreeBuffer address = %p\n", buffer->Plane[0]);
  std::free(buffer->Plane[0]);
  buffer->Plane[0] = nullptr;
}

// An exception would end a host written in C, so differing pitches, of which neither serves both
// planes, are answered with 0.
int QoGetBufferStride(QoImageBuffer* buffer) {
  if (buffer->Pitch[0] == buffer->Pitch[1]) return buffer->Pitch[0];
  HDR_LOGE_ALWAYS("qohdr, QoGetBufferStride: the planes' pitches %d and %d differ\n",
                  buffer->Pitch[0], buffer->Pitch[1]);
  return 0;
}

void QoDumpBuffer(QoImageBuffer* buffer, const char* path) {
  const File file = open_file(path, "wb+");
  if (!file || buffer->format != QoImageBuffer::kNv21) return;
  write_packed_frame(file, *buffer);
  HDR_LOGW(kBufferLogLevel, "QoDump %s width:height = %d * %d\n", path, buffer->width,
           buffer->height);
}

void QoDumpRawBuffer(QoImageBuffer* buffer, const char* path) {
  const File file = open_file(path, "wb+");
  if (!file) return;
  if (buffer->format == QoImageBuffer::kRaw16) {
    write_plane_rows(file, *buffer, 0, buffer->height, int64_t{2} * buffer->width);
  } else if (buffer->format == QoImageBuffer::kNv21 || buffer->format == QoImageBuffer::kNv12) {
    write_packed_frame(file, *buffer);
  }
}

void QoPrintBufferInfo(QoImageBuffer* buffer, char* text, const char* label) {
  constexpr size_t kRoomBesideLabel = 125;
  std::snprintf(text, std::strlen(label) + kRoomBesideLabel,
                "%s, format=%d, width=%d, height=%d, pitch0=%d, pitch1=%d, data=%p", label,
                buffer->format, buffer->width, buffer->height, buffer->Pitch[0], buffer->Pitch[1],
                buffer->Plane[0]);
}

}  // namespace qohdr
