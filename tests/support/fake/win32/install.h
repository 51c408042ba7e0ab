// Installing the fake in a Windows test program: FakeAudio::Install makes the fake the one
// that FakeDirectSoundCreate8 hands devices out from; the test points the library's import
// of DirectSoundCreate8 at it.
#pragma once

#include "support/fake/interfaces.h"

namespace orvo::fake {

// DirectSoundCreate8 as DirectSound declares it, on the installed fake; E_INVALIDARG when
// none is installed, as on a machine without a sound card.
HRESULT WINAPI FakeDirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8 *sound, LPUNKNOWN outer);

} // namespace orvo::fake
