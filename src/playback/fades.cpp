// Volume fades, run by the library's worker. A fade is one entry per slot: where it started,
// where it goes, when, and the buffer generation it was started on. Every entry is read and
// written under the engine lock only: by PlayFadeDx and the calls that end a fade (which also
// hold the API lock), and by the worker, which steps one fade per hold of the lock, so that a
// host's call waits for one SetVolume at most. A fade whose buffer was released since it
// started (a reload, PlayClearDx) ends at its next step without touching that buffer.
#include "playback/fades.h"

#include <new>

#include "engine/sound_play.h"
#include "engine/state.h"
#include "playback/streams.h"
#include "playback/worker.h"

namespace orvo {

namespace {

// A step at least this often; the curve is taken at the middle of the interval a step holds.
constexpr DWORD kFadeStep = 10; // ms

struct Fade {
    bool listed = false; // in FadeSet::listed: the worker still looks at it
    bool active = false; // running; cleared by its end, whoever ends it
    bool stopAtEnd = false;
    LONG from = 0, to = 0;
    LONG lastSet = 0; // the volume its latest step gave the buffer
    DWORD start = 0, duration = 0;
    uint32_t generation = 0; // the slot's buffer generation when it started
};

} // namespace

struct FadeSet {
    Fade bySlot[kSlotCount];
    // The slots whose fades the worker looks at: appended by starts, removed only by the worker.
    int listed[kSlotCount] = {};
    int listedCount = 0;
    DWORD nextStep = 0; // WorkerClock() time of the worker's next round of steps
};

namespace {

// As PlayStopLoopDx stops a slot: its loops end, its stream (whose ring plays on looping)
// stops, then its buffer stops. Under the engine lock.
void StopSlot(CSoundPlay &engine, int slot) {
    g_stopFlags[slot].store(1);
    if (Stream *stream = RingStream(engine, slot)) NoteStreamStopped(*stream);
    engine.buffers[slot]->Stop();
}

// One step of the slot's fade at tick `now`; false once it is over. Under the engine lock.
bool StepFade(CSoundPlay &engine, int slot, Fade &fade, DWORD now) {
    if (!fade.active) return false;
    IDirectSoundBuffer8 *buffer = engine.buffers[slot];
    if (!buffer || engine.bufferGenerations[slot] != fade.generation) {
        fade.active = false; // released since: nothing of it may be touched
        return false;
    }
    const DWORD elapsed = now - fade.start;
    if (elapsed >= fade.duration) {
        buffer->SetVolume(fade.to);
        fade.lastSet = fade.to;
        fade.active = false;
        if (fade.stopAtEnd) StopSlot(engine, slot);
        return false;
    }
    DWORD middle = elapsed + kFadeStep / 2;
    if (middle >= fade.duration) middle = fade.duration - 1; // the end is the last step's
    const LONG volume = FadeVolumeAt(fade.from, fade.to, middle, fade.duration);
    if (volume != fade.lastSet) {
        buffer->SetVolume(volume);
        fade.lastSet = volume;
    }
    return true;
}

struct FadeStart {
    FadeSet *set;
    int slot;
    LONG to;
    DWORD duration;
    bool stopAtEnd;
};

// Under the engine lock, with a worker polling.
void StartFade(CSoundPlay &engine, void *context) {
    const FadeStart &start = *static_cast<const FadeStart *>(context);
    if (!engine.fades) engine.fades = start.set;
    FadeSet &set = *engine.fades;
    Fade &fade = set.bySlot[start.slot];
    // From wherever the volume stands now: PlayVolumeDx's, or a fade's this one replaces.
    LONG present = kFullVolume;
    engine.buffers[start.slot]->GetVolume(&present);
    fade.from = ClampVolume(present);
    fade.to = start.to;
    fade.lastSet = fade.from;
    fade.start = WorkerClock();
    fade.duration = start.duration;
    fade.stopAtEnd = start.stopAtEnd;
    fade.generation = engine.bufferGenerations[start.slot];
    fade.active = true;
    if (!fade.listed) {
        fade.listed = true;
        set.listed[set.listedCount++] = start.slot;
    }
}

} // namespace

void EndFade(CSoundPlay &engine, int slot) {
    EngineLockGuard lock(engine.engineLock);
    if (engine.fades) engine.fades->bySlot[slot].active = false;
}

void EndAllFades(CSoundPlay &engine) {
    if (!engine.fades) return;
    FadeSet &set = *engine.fades;
    for (int i = 0; i < set.listedCount; ++i) set.bySlot[set.listed[i]].active = false;
}

int CSoundPlay::PlayFade(int slot, LONG volume, DWORD milliseconds, int stopAtEnd) {
    if (!IsSlot(slot) || !buffers[slot]) return 0;
    EndFade(*this, slot);
    if (milliseconds == 0) {
        EngineLockGuard lock(engineLock);
        buffers[slot]->SetVolume(ClampVolume(volume));
        if (stopAtEnd) StopSlot(*this, slot);
        return 1;
    }
    // Allocated outside the engine lock; handed to the engine under it, where the worker reads it.
    FadeSet *set = fades;
    if (!set) {
        set = new (std::nothrow) FadeSet;
        if (!set) return 0;
    }
    FadeStart start{set, slot, ClampVolume(volume), milliseconds, stopAtEnd != 0};
    const bool started = HandToWorker(*this, kFadeWork, StartFade, &start);
    if (set != fades) delete set; // the hand-over did not take it
    return started ? 1 : 0;
}

DWORD PollFades(CSoundPlay &engine) {
    {
        EngineLockGuard lock(engine.engineLock);
        FadeSet *set = engine.fades;
        if (!set || set->listedCount == 0) return INFINITE;
        const LONG wait = static_cast<LONG>(set->nextStep - WorkerClock());
        if (wait > 0) return static_cast<DWORD>(wait);
        set->nextStep = WorkerClock() + kFadeStep;
    }
    // One fade per hold of the lock. Starts only append and only this loop removes, so an
    // entry is never skipped; one appended meanwhile is stepped in this round or the next.
    for (int i = 0;;) {
        EngineLockGuard lock(engine.engineLock);
        FadeSet &set = *engine.fades;
        if (i >= set.listedCount) return set.listedCount > 0 ? kFadeStep : INFINITE;
        const int slot = set.listed[i];
        Fade &fade = set.bySlot[slot];
        if (StepFade(engine, slot, fade, WorkerClock())) {
            ++i;
        } else {
            fade.listed = false;
            set.listed[i] = set.listed[--set.listedCount];
        }
    }
}

bool FadesHaveWork(const CSoundPlay &engine) { return engine.fades && engine.fades->listedCount > 0; }

const WorkKind kFadeWork{PollFades, FadesHaveWork};

void FreeFades(CSoundPlay &engine) {
    delete engine.fades;
    engine.fades = nullptr;
}

} // namespace orvo
