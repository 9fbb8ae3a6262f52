/*
 * Wraps a parsed YAML tree in handles that share const nodes, so that a missing key or a value of
 * the wrong type comes back as absent instead of as an exception. The root lies behind a mutex,
 * and readers take a handle of their own, which keeps the old tree alive after a new root is set.
 */
#include "support/tuning.h"

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <mutex>

#include "support/file.h"

namespace qohdr {
namespace {

// A tuning file takes a few kilobytes; a larger one is no tuning file, and parsing it would take
// a great deal of memory.
constexpr size_t kMaxFileBytes = 256 << 10;

std::mutex root_mutex;
Tuning root_node;

}  // namespace

Tuning::Tuning(const YAML::Node& node) {
  if (node.IsDefined() && !node.IsNull()) node_ = std::make_shared<const YAML::Node>(node);
}

std::optional<Tuning> Tuning::parse(const std::string& yaml) {
  try {
    return Tuning(YAML::Load(yaml));
  } catch (const YAML::Exception&) {
    return std::nullopt;
  }
}

std::optional<Tuning> Tuning::load(const std::string& path) {
  const std::optional<std::string> text = read_regular_file(path, kMaxFileBytes);
  return text ? parse(*text) : std::nullopt;
}

Tuning Tuning::operator[](const std::string& key) const {
  // Only a map is asked for a key, as yaml-cpp throws on a scalar. The const node does not insert
  // a missing key.
  return node_ && node_->IsMap() ? Tuning((*node_)[key]) : Tuning();
}

std::vector<Tuning> Tuning::elements() const {
  std::vector<Tuning> list;
  if (node_ && node_->IsSequence()) {
    for (const YAML::Node& element : *node_) list.push_back(Tuning(element));
  }
  return list;
}

template <typename T>
std::optional<T> Tuning::as() const {
  T value{};
  // decode() says false where Node::as() would throw.
  if (!node_ || !YAML::convert<T>::decode(*node_, value)) return std::nullopt;
  if constexpr (std::is_floating_point_v<T>) {
    // YAML can spell infinity and NaN, as .inf and .nan.
    if (!std::isfinite(value)) return std::nullopt;
  }
  return value;
}

template std::optional<bool> Tuning::as() const;
template std::optional<int> Tuning::as() const;
template std::optional<float> Tuning::as() const;
template std::optional<double> Tuning::as() const;
template std::optional<std::string> Tuning::as() const;

Tuning tuning_config() {
  const std::lock_guard lock(root_mutex);
  return root_node;
}

void set_tuning_config(Tuning root) {
  const std::lock_guard lock(root_mutex);
  root_node = std::move(root);
}

}  // namespace qohdr
