// The fake device's methods that a test can make fail (FakeAudio::FailNext) and count
// (FakeAudio::MethodCount).
#pragma once

#include <cstddef>

namespace orvo::fake {

enum class Fault {
    DirectSoundCreate8,
    SetCooperativeLevel,
    CreateSoundBuffer,   // of a secondary buffer
    CreatePrimaryBuffer, // CreateSoundBuffer with DSBCAPS_PRIMARYBUFFER
    QueryBuffer8,        // QueryInterface(IID_IDirectSoundBuffer8)
    Query3DBuffer,       // QueryInterface(IID_IDirectSound3DBuffer)
    QueryListener,       // QueryInterface(IID_IDirectSound3DListener)
    // The buffers' own methods.
    GetCurrentPosition, // not logged (a refill asks it every cycle), only counted
    GetFrequency,
    GetStatus,
    GetVolume,
    Lock,
    Play,
    SetCurrentPosition,
    SetVolume,
    SetPan,
    SetFrequency,
    Stop,
    Unlock,
    Restore,
};
constexpr size_t kFaultCount = static_cast<size_t>(Fault::Restore) + 1;

// The method's name, for test traces ("QueryInterface(IDirectSoundBuffer8)").
const char *Name(Fault method);

} // namespace orvo::fake
