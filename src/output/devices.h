// The two output devices: device 0 for positional slots, device 1 for voice slots.
#pragma once

#include "platform/platform.h"

namespace orvo {

// The caller code that enables the library, shared with hosts through the public header.
extern const int kCallerCode;

// InitSoundDx: enables the library for the matching caller code, then opens the devices
// that are still missing, in table order, on the default playback device.
void InitializeOutput(HWND window, int callerCode);

} // namespace orvo
