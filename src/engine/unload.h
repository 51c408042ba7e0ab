// What the engine's teardown and InitSoundDx ask of the platform when the library is unloaded
// and loaded again. Each build has one unit for it: src/platform/win32/unload.cpp (whose
// opening comment gives the whole sequence of FreeLibrary and of process exit) and
// src/platform/native/unload.cpp.
#pragma once

#include "platform/platform.h"

namespace orvo {

// Called by the entry point when the library is detached: true when the process is exiting,
// with its other threads already gone (the teardown then waits for nothing).
void NoteDetach(bool processExit);

// The mechanics of ending the library's own threads at unload; which of them applies to a
// thread, and when, is decided by the library's worker (src/playback/worker.cpp). No lock is held.
//
// Waits until a thread that touches nothing of the library's state any more has also left the
// library's code for good, and ends it by force only if it does not get there within a bound.
void AwaitThreadOutOfLibrary(HANDLE thread);
// Ends a thread that cannot end itself in time: one still in the system's thread start-up, or
// one that did not leave its work within the bound. Natively every thread told to end ends on
// its own, and this waits for it.
void EndThreadByForce(HANDLE thread);
// Called by a thread that the unload claimed, once it holds no lock and touches nothing of the
// library's state again. Where the unload holds a lock that a returning thread needs (the
// Windows loader lock), it ends the thread here and never returns; natively it returns, and
// the thread returns from its routine.
void LeaveThreadAtUnload(DWORD result);

// Gives up the library's reference to a device during the unload. The Windows build lets
// the release finish after the unload, since it waits for a thread that cannot end before.
void ReleaseDeviceAtUnload(IDirectSound8 *device);

// Waits, with a bound, until the device releases of an earlier copy of the library in this
// process have finished, so that a new device is never created while an old one is torn down.
void WaitForEarlierDeviceReleases();

} // namespace orvo
