// The one platform header of the library: the real Windows headers in the Windows build,
// the native platform layer elsewhere. Nothing else in src/ outside src/platform/ includes
// a system's audio, file or window headers.
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <dsound.h>
// The module-definition file is the DLL's export table.
#define ORVO_EXPORT
#else
#include "platform/linux_winapi/win_types.h"
#include "platform/linux_winapi/kernel_api.h"
#include "platform/linux_winapi/mmio_api.h"
#include "platform/linux_winapi/dsound_api.h"
// The native library hides everything else.
#define ORVO_EXPORT __attribute__((visibility("default")))
#endif
