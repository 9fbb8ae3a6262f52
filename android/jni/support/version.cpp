/*
 * Hands the build's stamp to callers of the public header.
 */
#include <qohdr/qohdr.h>

const char* getVcsVersion() { return QOHDR_BUILD_STAMP; }
