/*
 * Turns camera ids and capture types into names, with a fixed text for values outside the tables.
 */
#include "interface/capture_names.h"

#include <qohdr/qohdr.h>

namespace qohdr {
namespace {

const char* known_camera_name(uint8_t id) {
  constexpr const char* kFront[] = {"SELFIE_CAMERA1", "SELFIE_CAMERA2"};
  constexpr const char* kRear[] = {"REAR_CAMERA1",    "REAR_TELE",  "REAR_WIDE_2",
                                   "REAR_EXTRA_WIDE", "REAR_MACRO", "REAR_WIDE_108M"};
  // Each table is indexed by the id's distance from its range's first id, so its order must follow
  // the ids. An id in neither range gives null, which both callers replace with their own text.
  if (id <= SELFIE_CAMERA2) return kFront[id];
  if (id >= REAR_CAMERA1 && id <= REAR_WIDE_108M) return kRear[id - REAR_CAMERA1];
  return nullptr;
}

}  // namespace

std::string camera_id_name(uint8_t id) {
  const char* name = known_camera_name(id);
  return name ? name : "unkown_camera_id";
}

std::string camera_summary_name(uint8_t id) {
  // The summary has its own name for this one camera.
  const char* name = id == REAR_CAMERA1 ? "REAR_WIDE" : known_camera_name(id);
  return name ? name : "UNKNOWN_CAMERA_ID";
}

std::string hdr_type_name(uint8_t type) {
  constexpr const char* kNames[] = {"QOAI_HDR_NORMAL", "QOAI_HDR_LOWLIGHT", "QOAI_HDR_FLASH",
                                    "QOAI_HDR_BOKEH", "QOAI_HDR_SR"};
  return type <= QOAI_HDR_SR ? kNames[type] : "unkown_hdr_type";
}

}  // namespace qohdr
