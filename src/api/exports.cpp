// The plain exports. Each gated export has one frame: test the enabled flag without
// a lock, refuse at once if it is 0, otherwise run the operation under the API lock.
#include "OrvoSoundDx.h"
#include "api/api_lock.h"
#include "engine/message_dispatch.h"
#include "engine/state.h"
#include "loading/sound_pipeline.h"
#include "output/devices.h"
#include "playback/streams.h"

namespace {

// Result is deduced from the refusal value, so Gated(-1, ...) returns int whatever the operation
// yields. Engine() is evaluated only past the flag test, so a refused call touches neither the
// lock nor the engine.
template <typename Result, typename Operation> Result Gated(Result refused, Operation operation) {
    if (!orvo::g_libraryEnabled.load()) return refused;
    // Held until the operation's result has been computed. A message shown by the operation keeps
    // other threads' gated calls waiting until it is closed; a handler on this thread can still
    // call gated exports, because the lock is re-entrant.
    orvo::ApiLockGuard lock;
    return operation(orvo::Engine());
}

// Chosen when the operation is the only argument. A refused call has no value to report, so the
// host can't tell it from one that ran.
template <typename Operation> void Gated(Operation operation) {
    if (!orvo::g_libraryEnabled.load()) return;
    orvo::ApiLockGuard lock;
    operation(orvo::Engine());
}

using orvo::CSoundPlay;

} // namespace

extern "C" {

// Two independent things: the caller code enables the library, and the window opens the
// devices; a null window still enables it.
ORVO_EXPORT void ORVOSOUNDDX_API InitSoundDx(HWND window, int callerCode) {
    // A wrong code leaves the flag as it was: it doesn't disable a library that an earlier call
    // enabled.
    if (callerCode == ORVOSOUNDDX_CALLER_CODE) orvo::g_libraryEnabled.store(1);
    orvo::OpenOutputDevices(window);
}

ORVO_EXPORT int ORVOSOUNDDX_API LoadSoundDx(const char *path, int slot, int mode) {
    // The HRESULT keeps its sign in the cast, so a negative result covers both cases: -1 for a
    // refusal, and for example E_FAIL (0x80004005) as -2147467259.
    return Gated(-1, [&](CSoundPlay &engine) { return static_cast<int>(engine.LoadWave(path, slot, mode)); });
}

ORVO_EXPORT int ORVOSOUNDDX_API PlaySoundDx(int slot) {
    return Gated(-1, [&](CSoundPlay &engine) { return engine.PlaySound(slot); });
}

ORVO_EXPORT int ORVOSOUNDDX_API PlaySoundLoopDx(int slot) {
    return Gated(-1, [&](CSoundPlay &engine) { return engine.PlaySoundLoop(slot); });
}

ORVO_EXPORT void ORVOSOUNDDX_API PlayStopDx(int slot) {
    Gated([&](CSoundPlay &engine) { engine.PlayStop(slot); });
}

ORVO_EXPORT void ORVOSOUNDDX_API PlayStopLoopDx(int slot) {
    Gated([&](CSoundPlay &engine) { engine.PlayStopLoop(slot); });
}

ORVO_EXPORT void ORVOSOUNDDX_API PlayClearDx(void) {
    Gated([&](CSoundPlay &engine) { engine.PlayClear(); });
}

ORVO_EXPORT int ORVOSOUNDDX_API PlayGetStatusDx(int slot) {
    // Refuses with 0, not -1, so a host that tests the status as a truth value reads false while
    // the library is disabled.
    return Gated(0, [&](CSoundPlay &engine) { return engine.PlayGetStatus(slot); });
}

ORVO_EXPORT void ORVOSOUNDDX_API PlayPanDx(int slot, LONG pan) {
    Gated([&](CSoundPlay &engine) { engine.PlayPan(slot, pan); });
}

ORVO_EXPORT void ORVOSOUNDDX_API PlayVolumeDx(int slot, LONG volume) {
    Gated([&](CSoundPlay &engine) { engine.PlayVolume(slot, volume); });
}

ORVO_EXPORT void ORVOSOUNDDX_API PlayPitchDx(int slot, DWORD frequency) {
    Gated([&](CSoundPlay &engine) { engine.PlayPitch(slot, frequency); });
}

// Writes the mode entry of slot 0 alone. Being one atomic store, it takes no API lock, and it
// works whether or not the library is enabled.
ORVO_EXPORT void ORVOSOUNDDX_API ChgSoundSeiteki(void) { orvo::Engine().modes[0].store(orvo::kVoiceMode); }

// Replaces the 50 set by the engine's constructor. The store is atomic and ungated, so it doesn't
// wait for a load that holds the API lock.
ORVO_EXPORT void ORVOSOUNDDX_API SetCutVoice(int threshold) { orvo::Engine().cutThreshold.store(threshold); }

// Ordinals 17 and up: added after the first sixteen.

ORVO_EXPORT int ORVOSOUNDDX_API PlaySoundLoopSeamlessDx(int slot) {
    return Gated(-1, [&](CSoundPlay &engine) { return engine.PlaySoundLoopSeamless(slot); });
}

ORVO_EXPORT void ORVOSOUNDDX_API SetMessageHandlerDx(OrvoSoundDxMessageHandler handler, void *context) {
    // Ungated, so a handler can be in place before InitSoundDx runs. The pair has its own short
    // lock, so setting it doesn't wait for a thread that is showing a message under the API lock.
    orvo::SetMessageHandler(handler, context);
}

// Reads no enabled flag, so a 0 means that the mode has no device, not that the library is
// disabled.
ORVO_EXPORT int ORVOSOUNDDX_API GetDeviceStatusDx(int mode) { return orvo::DeviceForMode(mode) ? 1 : 0; }

// Ordinals 20 and up: the loaders of UTF-8 and wide paths and memory.

ORVO_EXPORT int ORVOSOUNDDX_API LoadSoundFileDx(const char *utf8Path, int slot, int mode) {
    return Gated(-1, [&](CSoundPlay &engine) {
        // The kind says which of the origin's members is filled in. The origin lives on this stack
        // frame and borrows the caller's path, with no null check here.
        orvo::loading::SoundOrigin origin{orvo::loading::SoundOrigin::Kind::Utf8Path};
        origin.utf8Path = utf8Path;
        return static_cast<int>(engine.LoadSound(origin, slot, mode));
    });
}

ORVO_EXPORT int ORVOSOUNDDX_API LoadSoundFileWDx(const wchar_t *path, int slot, int mode) {
    return Gated(-1, [&](CSoundPlay &engine) {
        orvo::loading::SoundOrigin origin{orvo::loading::SoundOrigin::Kind::WidePath};
        origin.widePath = path;
        return static_cast<int>(engine.LoadSound(origin, slot, mode));
    });
}

ORVO_EXPORT int ORVOSOUNDDX_API LoadSoundMemoryDx(const void *data, size_t bytes, int slot, int mode) {
    return Gated(-1, [&](CSoundPlay &engine) {
        // Carries the caller's pointer and size together; nothing is copied or checked at this
        // point.
        orvo::loading::SoundOrigin origin{orvo::loading::SoundOrigin::Kind::Memory};
        origin.data = data;
        origin.bytes = bytes;
        return static_cast<int>(engine.LoadSound(origin, slot, mode));
    });
}

// Ordinals 23 and 24: stream slots.

ORVO_EXPORT int ORVOSOUNDDX_API LoadStreamDx(const char *utf8Path, int slot, int mode) {
    return Gated(-1, [&](CSoundPlay &engine) {
        orvo::loading::SoundOrigin origin{orvo::loading::SoundOrigin::Kind::Utf8Path};
        origin.utf8Path = utf8Path;
        // Streams go through a free function that is handed the engine, but under the same API
        // lock, so a stream load and an ordinary load can't overlap on a slot.
        return static_cast<int>(orvo::LoadStream(engine, origin, slot, mode));
    });
}

ORVO_EXPORT int ORVOSOUNDDX_API LoadStreamMemoryDx(const void *data, size_t bytes, int slot, int mode) {
    return Gated(-1, [&](CSoundPlay &engine) {
        orvo::loading::SoundOrigin origin{orvo::loading::SoundOrigin::Kind::Memory};
        origin.data = data;
        origin.bytes = bytes;
        return static_cast<int>(orvo::LoadStream(engine, origin, slot, mode));
    });
}

// Ordinals 25 to 28: fades, positions and lengths.

ORVO_EXPORT int ORVOSOUNDDX_API PlayFadeDx(int slot, LONG volume, DWORD milliseconds, int stopAtEnd) {
    return Gated(-1, [&](CSoundPlay &engine) { return engine.PlayFade(slot, volume, milliseconds, stopAtEnd); });
}

ORVO_EXPORT int ORVOSOUNDDX_API GetPositionDx(int slot) {
    // A refusal of -1 stays distinct from 0, the position at the very start of a sound.
    return Gated(-1, [&](CSoundPlay &engine) { return engine.GetPosition(slot); });
}

ORVO_EXPORT int ORVOSOUNDDX_API SetPositionDx(int slot, DWORD milliseconds) {
    // The time is unsigned, so a host that passes -1 asks for 4294967295 milliseconds.
    return Gated(-1, [&](CSoundPlay &engine) { return engine.SetPosition(slot, milliseconds); });
}

ORVO_EXPORT int ORVOSOUNDDX_API GetLengthDx(int slot) {
    return Gated(-1, [&](CSoundPlay &engine) { return engine.GetLength(slot); });
}

} // extern "C"
