/*
 * Reads the module's settings from system properties under one common prefix. Most getters share a
 * helper that returns a default for an empty value and otherwise parses the leading integer; the
 * blend weights also log what they found, and the threshold is parsed as a float. No result is
 * checked against a range, so callers must cope with whatever was set.
 */
#include "depurple/utils/properties.h"

#include <cstdlib>
#include <string>

#include "depurple/log.h"
#include "platform/properties.h"
#include "support/text.h"

namespace QoDeBlur {
namespace {

using qoa_deblur::kDebug;
using qoa_deblur::log_line;

std::string camera_property(const std::string& key) {
  return platform::get_property(("persist.vendor.camera." + key).c_str());
}

int integer(const char* key, int when_unset = 0) {
  const std::string value = camera_property(key);
  // Only an empty value brings the default. With a default of -1, an unset key gives -1 but a
  // value of "0" gives 0.
  return value.empty() ? when_unset : qohdr::leading_integer(value);
}

int logged_weight(const char* key, const char* label) {
  // As a weight in 256ths this is about 0.8.
  constexpr int kDefaultWeight = 204;
  const std::string value = camera_property(key);
  if (value.empty()) {
    log_line(kDebug, "not set prop outputfactor...return default value: %d", kDefaultWeight);
    return kDefaultWeight;
  }
  const int weight = qohdr::leading_integer(value);
  log_line(kDebug, "%s value: %d", label, weight);
  // The weight is not limited to 256: a value of "300" returns 300.
  return weight;
}

}  // namespace

// The spelling of the prefix differs between keys, here with an underscore and in the next
// without. A key must match the property exactly, so changing one disconnects the setting.
int getDepurpleWatermark() { return integer("qoai_depurple.watermark"); }
int getDisableDepurple() { return integer("qoaidepurple.disable_depurple"); }
int getTimeProfile() { return integer("qoaideblur.time_profile"); }
int getDisableDeblur() { return integer("qoaideblur.disable_deblur"); }
int getProcessType() { return integer("qoaideblur.process_type"); }

// The -1 lets a caller tell an unset property from one set to 0.
int getDocPatchWidth() { return integer("qoaideblur.doc.patch_width", -1); }
int getDocPatchHeight() { return integer("qoaideblur.doc.patch_height", -1); }
int getDocTnNpu() { return integer("qoaideblur.doc.tn_npu", -1); }

int getDocTnGpu(int when_unset) { return integer("qoaideblur.doc.tn_gpu", when_unset); }
int getDocTnDsp(int when_unset) { return integer("qoaideblur.doc.tn_dsp", when_unset); }
int getChannel(int when_unset) { return integer("qoaideblur.channel", when_unset); }
int getOverlap(int when_unset) { return integer("qoaideblur.overlap", when_unset); }
int getFaceOverlap(int when_unset) { return integer("qoaideblur.face_overlap", when_unset); }
int getBatchSize(int when_unset) { return integer("qoaideblur.batchsize", when_unset); }

int getChessOutputFactor() { return logged_weight("qoaideblur.chess.output_factor", "got prop"); }
int getWoodMergeFactor() { return logged_weight("qoaideblur.wood.w0", "getWoodMergeFactor"); }

float getFaceThreshold() {
  const std::string value = camera_property("qoaideblur.face_threshold");
  // atof gives 0 for text that is not a number, so such a value yields a threshold of 0, not 1.
  return value.empty() ? 1 : static_cast<float>(std::atof(value.c_str()));
}

int getDumpStampProperty() {
  // Set up by the first call, even with threads racing; a later change of the property is not seen
  // until the process restarts.
  static const int stamp = integer("dumpStamp");
  return stamp;
}

}  // namespace QoDeBlur
