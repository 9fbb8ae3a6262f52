#pragma once

#include <qohdr/qohdr.h>

#include <array>
#include <span>

namespace qohdr {

// The library's own copies, without padding, of the frames given to QVR_HDR_PreProcess.
class PackedCopies {
 public:
  PackedCopies() = default;
  PackedCopies(const PackedCopies&) = delete;
  PackedCopies& operator=(const PackedCopies&) = delete;
  ~PackedCopies() { clear(); }

  // Copies only if the frames are padded. A slot keeps its memory until clear().
  void take(std::span<const QoImageBuffer> frames);
  void clear();

  // Whether the last frames were padded.
  bool needed() const { return needed_; }

 private:
  std::array<QoImageBuffer, HostImageList::kCapacity> copies_ = {};
  bool needed_ = false;
};

}  // namespace qohdr
