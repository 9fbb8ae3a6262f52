// The tuning file of the device. It is read at the first capture and again after finalizeHDR, so
// that a tuner's edit takes effect without a restart of the camera service.
#pragma once

namespace qohdr {

// Reads the file if it is due, and installs its dump switches. While the file is missing or
// malformed every capture tries again.
void load_tuning_if_due();

// The dump switches of the tuning held now, for a capture that does not read the file.
void install_dump_switches();

// The next capture reads the file again.
void reload_tuning_next_time();

}  // namespace qohdr
