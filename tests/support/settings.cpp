/*
 * Scoped objects that change process-wide state in their constructors and undo it in their
 * destructors. Properties go back to an empty value and tuning to a default one, not to what was
 * set before. The device root is a temporary folder announced through QOHDR_ROOT.
 */
#include "tests/support/settings.h"

#include <cstdlib>

#include "platform/properties.h"
#include "support/check.h"
#include "support/properties.h"
#include "support/tuning.h"

namespace qohdr::test {
namespace {

std::string make_temporary_folder() {
  std::string path = std::filesystem::temp_directory_path() / "qohdr-XXXXXX";
  // mkdtemp writes the final name over the X's in place.
  QO_ASSERT(mkdtemp(path.data()));
  return path;
}

}  // namespace

ScopedProperty::ScopedProperty(const char* name, const char* value) : name_(name) {
  platform::set_property(name, value);
  // Without this, a value cached earlier would hide the new one.
  forget_properties();
}

ScopedProperty::~ScopedProperty() {
  platform::set_property(name_, "");
  forget_properties();
}

ScopedTuning::ScopedTuning(const std::string& yaml) {
  set_tuning_config(Tuning::parse(yaml).value());
}

ScopedTuning::~ScopedTuning() { set_tuning_config({}); }

// root_ has to be declared before variable_, which is initialized from it.
ScopedDeviceRoot::ScopedDeviceRoot()
    : root_(make_temporary_folder()), variable_("QOHDR_ROOT", root_) {
  // Called for its side effect: the trailing slash makes parent_path() the camera folder itself.
  path("/data/vendor/camera/");
}

ScopedDeviceRoot::~ScopedDeviceRoot() { std::filesystem::remove_all(root_); }

std::filesystem::path ScopedDeviceRoot::path(const std::string& device_path) const {
  // Joined as text, because the / operator would drop root_ before an absolute path.
  const std::filesystem::path path = root_ + device_path;
  std::filesystem::create_directories(path.parent_path());
  return path;
}

}  // namespace qohdr::test
