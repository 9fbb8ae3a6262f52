// The device's file system and patience.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Where a path such as "/vendor/etc/..." lies. Away from a phone QOHDR_ROOT is put in front of it.
std::string device_path(std::string_view path);

// A folder that only this user can write, for what is later loaded as code (cached program
// binaries). It is made on demand and ends in no slash. Empty if there is no such place.
std::string private_folder();

// The seconds that the selfie and low-light captures may take: 3, or away from a phone
// QOHDR_TIME_BUDGET.
double time_budget_seconds();

// Whether the GPU kernels leave out the shortcuts that only x86 cores have, as a phone's GPU does:
// never on a phone, and away from one when QOHDR_PORTABLE_KERNELS is 1.
bool portable_kernels();

}  // namespace platform
