// What a test can read back about one secondary or primary buffer of the fake device.
#pragma once

#include <cstdint>
#include <vector>

#include "support/fake/interfaces.h"

namespace orvo::fake {

struct BufferRecord {
    int id = 0;          // the number in "bufN" / "primN"
    int deviceId = 0;    // the device that created it
    DSBUFFERDESC desc{}; // as passed (lpwfxFormat points nowhere afterwards)
    bool hasFormat = false;
    WAVEFORMATEX format{};     // copy of *desc.lpwfxFormat
    std::vector<uint8_t> data; // the buffer's bytes (size dwBufferBytes)
    bool locked = false;
    int lockCount = 0;
    int unlockCount = 0;
    DWORD unlockedBytes = 0;
    DWORD frequency = 0;
    LONG volume = 0;
    LONG pan = 0;
    DWORD position = 0;
    DWORD writeLead = 0; // how far the write cursor runs ahead of the play cursor
    int playCount = 0;
    int stopCount = 0;
    bool lost = false;
    int restoreCount = 0;
    int refs = 0;   // IDirectSoundBuffer / IDirectSoundBuffer8 references
    int refs3D = 0; // IDirectSound3DBuffer or IDirectSound3DListener references
};

} // namespace orvo::fake
