// OrvoSoundDx.dll loaded with the recording fake behind its DirectSound import, for the Wine
// tests that read back what the DLL hands the device.
#pragma once

#include "wine_test.h"

#include "support/fake/fake_audio.h"
#include "support/fake/win32/install.h"

namespace orvo_test {

// Installs a fake that accepts every format and loads the DLL with its DirectSoundCreate8
// import pointed at it; the DLL's module, or null when loading or patching failed (a check
// says which). The fake is never destroyed: the DLL releases its devices on threads that run
// after FreeLibrary.
inline HMODULE LoadDllOnFake(orvo::fake::FakeAudio *&fake) {
    fake = new orvo::fake::FakeAudio;
    fake->SetStrictFormats(false);
    fake->Install();
    HMODULE dll = LoadLibraryA("OrvoSoundDx.dll");
    if (!CHECK(dll)) return nullptr;
    if (!CHECK(PatchImport(dll, "dsound.dll", "DirectSoundCreate8",
                           reinterpret_cast<void *>(&orvo::fake::FakeDirectSoundCreate8))))
        return nullptr;
    return dll;
}

} // namespace orvo_test
