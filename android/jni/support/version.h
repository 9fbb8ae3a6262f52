// The release, as logs, dumps and the host name it. getVcsVersion() names the build.
#pragma once

#define QOHDR_REVISION "5b0c7e21"
#define QOHDR_RELEASE "2023_0210_1034_Q7T.D"
#define QOHDR_RELEASE_TIME "Fri Feb 10 10:37:34 2023"
#define QOHDR_VERSION "QOHDRVER-" QOHDR_RELEASE "-" QOHDR_REVISION
