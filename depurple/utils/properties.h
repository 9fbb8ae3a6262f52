// The module's system properties. They are read anew at each call, and steer nothing in this
// library. A value that is set but has no digits counts as 0.
#pragma once

namespace QoDeBlur {

// 0 when unset.
int getDepurpleWatermark();
int getDisableDepurple();
int getTimeProfile();
int getDisableDeblur();
int getProcessType();

// -1 when unset.
int getDocPatchWidth();
int getDocPatchHeight();
int getDocTnNpu();

int getDocTnGpu(int when_unset);
int getDocTnDsp(int when_unset);
int getChannel(int when_unset);
int getOverlap(int when_unset);
int getFaceOverlap(int when_unset);
int getBatchSize(int when_unset);

// Blend weights in 256ths; 204 when unset.
int getChessOutputFactor();
int getWoodMergeFactor();

// 1 when unset.
float getFaceThreshold();

// 0 when unset. This one is read once and remembered.
int getDumpStampProperty();

}  // namespace QoDeBlur
