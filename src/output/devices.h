// The two output devices: device 0 for positional slots, device 1 for voice slots.
#pragma once

#include "platform/platform.h"

namespace orvo {

// InitSoundDx's device half: opens the devices that are still missing, in table order, on
// the default playback device. Callers on several threads at once are served one at a time,
// so the devices open once whatever the number of callers; the walk's message is shown after
// the others are let in.
void OpenOutputDevices(HWND window);

} // namespace orvo
