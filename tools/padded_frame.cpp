/*
 * Keeps both NV12 planes in one byte matrix whose rows are longer than the picture, and hands out
 * views of it in the forms that callers need. The views share that memory, so writes through them
 * change this object. The padding starts out filled with a known byte, which lets a later check
 * show whether anything wrote past the end of a row.
 */
#include "tools/padded_frame.h"

namespace tools {
namespace {

constexpr int kPadding = 64;  // bytes a row

}  // namespace

// Chroma rows follow the luma rows: 4000x3000 takes 4500 rows of 4064 bytes.
PaddedFrame::PaddedFrame(cv::Size size)
    : size_(size), memory_(size.height + size.height / 2, size.width + kPadding, kUntouched) {}

PaddedFrame::PaddedFrame(const Frame& frame) : PaddedFrame(frame.y.size()) {
  // copyTo writes into the view's memory because size and type already match; otherwise it would
  // allocate anew and leave memory_ unchanged.
  frame.y.copyTo(pixels().y);
  frame.uv.copyTo(pixels().uv);
}

Frame PaddedFrame::pixels() const {
  const cv::Rect chroma(0, size_.height, size_.width / 2 * 2, size_.height / 2);
  // reshape(2) pairs the bytes, so 4000 columns become 2000 of two channels.
  return {memory_(cv::Rect({}, size_)), cv::Mat(memory_(chroma)).reshape(2)};
}

HostImage PaddedFrame::host_image() const {
  const int pitch = memory_.cols;
  return {HostImage::kNv12,
          size_.width,
          size_.height,
          {memory_.data, memory_.data + size_t{1} * pitch * size_.height},
          {pitch, pitch}};
}

qohdr::QoImageBuffer PaddedFrame::buffer() const {
  qohdr::QoImageBuffer buffer = {};
  qohdr::QoAssignBuffer(&buffer, size_.width, size_.height, memory_.cols, memory_.data);
  buffer.format = qohdr::QoImageBuffer::kNv12;
  return buffer;
}

bool PaddedFrame::padding_is_untouched() const {
  return cv::countNonZero(memory_.colRange(size_.width, memory_.cols) != kUntouched) == 0;
}

}  // namespace tools
