// What the engine's teardown and InitSoundDx ask of the platform when the library is unloaded
// and loaded again. Each build has one unit for it: src/platform/win32/unload.cpp (whose
// opening comment gives the whole sequence of FreeLibrary and of process exit) and
// src/platform/native/unload.cpp.
#pragma once

#include "platform/platform.h"

namespace orvo {

struct LoopThread;

// Called by the entry point when the library is detached: true when the process is exiting,
// with its other threads already gone (the teardown then waits for nothing).
void NoteDetach(bool processExit);

// Makes sure none of these threads runs, or will run, in the library's code once it returns,
// and closes their handles. Every stop flag is raised before the call; no lock is held.
void EndLoopThreadsAtUnload(LoopThread *const *threads, int count);

// Ends a claimed loop thread on its way out of its loop, after its last touch of the
// library's state, without returning into the library's code.
[[noreturn]] void LeaveClaimedLoopThread(LoopThread &thread, DWORD result);

// Gives up the library's reference to a device during the unload. The Windows build lets
// the release finish after the unload, since it waits for a thread that cannot end before.
void ReleaseDeviceAtUnload(IDirectSound8 *device);

// Waits, with a bound, until the device releases of an earlier copy of the library in this
// process have finished, so that a new device is never created while an old one is torn down.
void WaitForEarlierDeviceReleases();

} // namespace orvo
