// The tuning of alignment: a map under algo_params / align.
#pragma once

#include <limits>
#include <string>

#include "support/tuning.h"

namespace qohdr {

class AlignTuning {
 public:
  explicit AlignTuning(const std::string& map)
      : map_(tuning_config()["algo_params"]["align"][map]) {}

  // Overwrites `value` if the key is there and lies in [low, high].
  template <typename T>
  void read(const std::string& key, T& value, T low = std::numeric_limits<T>::lowest(),
            T high = std::numeric_limits<T>::max()) const {
    const T tuned = map_[key].value_or(value);
    if (tuned >= low && tuned <= high) value = tuned;
  }

 private:
  Tuning map_;
};

// A switch of the local alignment.
inline bool local_align_switch(const std::string& key, bool on) {
  AlignTuning("local_align").read(key, on);
  return on;
}

}  // namespace qohdr
