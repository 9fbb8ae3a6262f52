// The tuning file, read-only:
//
//   const Tuning wide = tuning_config()["algo_params"]["merge"]["wide"];
//   const float gain = wide["gain"].value_or(1.0f);
//
// No look-up throws or changes the tree, so any thread may read it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace YAML {
class Node;
}

namespace qohdr {

// A place in the tree. It is absent if a key on the way is missing, or if it holds no value.
class Tuning {
 public:
  Tuning() = default;

  // Nothing if the text is malformed, or the path names no regular file of at most 256 KiB that
  // reads. An empty one gives an absent root.
  static std::optional<Tuning> parse(const std::string& yaml);
  static std::optional<Tuning> load(const std::string& path);

  explicit operator bool() const { return node_ != nullptr; }

  Tuning operator[](const std::string& key) const;

  // The elements of a sequence; none for anything else.
  // No capture calls this; its tests do.
  std::vector<Tuning> elements() const;

  // Nothing unless this is a scalar that reads as T: bool, int, float, double or std::string. A
  // number must be finite.
  template <typename T>
  std::optional<T> as() const;

  template <typename T>
  T value_or(T fallback) const {
    return as<T>().value_or(fallback);
  }

 private:
  explicit Tuning(const YAML::Node& node);

  std::shared_ptr<const YAML::Node> node_;
};

// The root of the loaded file; absent while there is none.
Tuning tuning_config();

// For the capture driver, between captures, and for tests.
void set_tuning_config(Tuning root);

}  // namespace qohdr
