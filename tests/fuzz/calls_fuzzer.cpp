// Fuzzes the exports as a host calls them: the input decodes into a sequence of calls (see
// calls_ops.h) on a few slots and files, with the loops' worker running for real, injected
// device faults and whole-library reloads, against the recording fake device. A shadow of what the
// host has done gives the results each call may have; any departure aborts with a message:
//
// - every result is in its allowed set, and exact where the host can know it (-1 exactly
//   while not enabled; a good file loads, a broken one or a mode without device does not;
//   PlaySoundDx plays exactly a loaded slot with a device);
// - while not enabled, no gated export touches a device;
// - no call is ever made on a released object (the fake reports them);
// - a buffer whose loops PlayStopLoopDx stopped is played again only by the host's own
//   PlaySoundDx, until PlaySoundLoopDx starts a loop on it again, and reports no playing
//   before that;
// - a loop whose slot was stopped, cleared or reloaded ends within a bound, and once every
//   loop has ended the worker that polls them leaves within a bound;
// - a loop start claims success while no thread can be created only beside a polling worker;
// - unloading leaves no reference on any object of the device.
//
// The library is linked in; an unload runs its detach work (API lock, then the engine's
// teardown) and a load gives it fresh static data and runs its attach work, as dlclose and
// dlopen do in the native tests. Each input starts from a freshly loaded library.
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "OrvoSoundDx.h"
#include "api/api_lock.h"
#include "engine/state.h"
#include "fuzz/calls_ops.h"
#include "common/wav_writer.h"
#include "support/fake/fake_audio.h"
#include "platform/linux_winapi/hooks.h"
#include "playback/loops.h"
#include "playback/worker.h"
#include "playback/streams.h"

// The exported stub class (src/platform/native/stub_class.cpp).
class COrvoSoundDx {
public:
    COrvoSoundDx();
    ~COrvoSoundDx();
    COrvoSoundDx &operator=(const COrvoSoundDx &);
};

namespace {

using namespace orvo::fuzz;
using orvo::CSoundPlay;
using Clock = std::chrono::steady_clock;

HWND const kWindow = reinterpret_cast<HWND>(0x1234);

// Whether kLoopBurst may fill the loop table: only the replay program (the tests) does it, so
// that the fuzzer's inputs stay short.
#if defined(ORVO_CALLS_FILL_LOOP_TABLE)
constexpr bool kFillLoopTable = true;
#else
constexpr bool kFillLoopTable = false;
#endif

[[noreturn]] void Violation(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void Violation(const char *pattern, ...) {
    std::fputs("calls fuzzer: invariant broken: ", stderr);
    va_list args;
    va_start(args, pattern);
    std::vfprintf(stderr, pattern, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

// The library's load and unload, as dlopen and dlclose run them: fresh static data, the
// engine constructed, then the entry point's attach; detach first, then the teardown.
void LoadLibraryImage() {
    orvo::g_libraryEnabled.store(0);
    for (auto &device : orvo::g_devices) device.store(nullptr);
    orvo::g_listener = nullptr;
    orvo::g_processExiting.store(0);
    void *storage = &orvo::Engine();
    std::memset(storage, 0, sizeof(CSoundPlay));
    new (storage) CSoundPlay();
    orvo::CreateApiLock();
}

void UnloadLibraryImage() {
    orvo::DeleteApiLock();
    orvo::Engine().~CSoundPlay();
}

orvo::wav::Bytes Loud16(size_t samples, size_t silentEdge = 0) {
    std::vector<int16_t> pcm(samples);
    for (size_t i = 0; i < samples; ++i) {
        bool edge = i < silentEdge || i + silentEdge >= samples;
        pcm[i] = edge ? static_cast<int16_t>(i % 3) : ((i / 20) % 2 ? 0x6000 : -0x6000);
    }
    return orvo::wav::Pcm16(pcm);
}

struct Harness {
    orvo::fake::FakeAudio fake;
    int fds[kFileCount];
    std::string paths[kFileCount];
    orvo::wav::Bytes mono16;

    Harness() {
        fake.Install();
        orvo::platform::SetMessageBoxHook([](void *, HWND, const char *, const char *, unsigned) { return IDOK; },
                                          nullptr);
        using namespace orvo::wav;
        Format f16;
        Format f8;
        f8.bitsPerSample = 8;
        f8.samplesPerSec = 11025;
        Format stereo;
        stereo.channels = 2;
        Bytes pcm8;
        for (int i = 0; i < 300; ++i) pcm8.push_back((i / 10) % 2 ? 200 : 60);
        mono16 = Simple(f16, Loud16(400)).Build();
        const Bytes contents[] = {mono16,
                                  Simple(f8, pcm8).Build(),
                                  Simple(stereo, Loud16(400)).Build(),
                                  Simple(f16, Loud16(600, 150)).Build(),
                                  Bytes{'J', 'U', 'N', 'K', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
                                  Bytes{},
                                  mono16};
        for (int i = 0; i < kFileCount; ++i) {
            fds[i] = -1;
            if (i > kFuzzed) continue;
            // In memory; the /proc path opens as a regular file.
            fds[i] = memfd_create("orvo-calls.wav", 0);
            if (fds[i] < 0) std::abort();
            paths[i] = "/proc/self/fd/" + std::to_string(fds[i]);
            Write(i, contents[i]);
        }
        paths[kMissing] = "/nonexistent/orvo-calls.wav";
        paths[kEmptyPath] = "";
    }

    void Write(int file, const orvo::wav::Bytes &bytes) {
        if (ftruncate(fds[file], 0) != 0 ||
            (!bytes.empty() && pwrite(fds[file], bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())))
            std::abort();
    }
};

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    orvo::wav::Bytes Take(size_t count) {
        size_t n = count < size_ - pos_ ? count : size_ - pos_;
        orvo::wav::Bytes out(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return out;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// One input's run: the calls and the shadow of what the host has done.
class Run {
public:
    explicit Run(Harness &h) : h_(h), fake_(h.fake) {}

    void Execute(Reader &in) {
        fake_.SetPlayDuration(std::chrono::milliseconds(2));
        for (int n = 0; n < kMaxOps && !in.Done(); ++n) {
            Step(in);
            CheckAfterCall();
        }
        threadsFail_ = false;
        orvo::platform::SetThreadCreationFails(false);
        Unload();
        fake_.Reset();
        LoadLibraryImage();
    }

private:
    Harness &h_;
    orvo::fake::FakeAudio &fake_;
    bool enabled_ = false;
    bool faultsArmed_ = false;
    int cutThreshold_ = 50;
    int waitedMs_ = 0;
    int reloads_ = 0;
    int burstLoops_ = 0;
    bool threadsFail_ = false;
    std::map<const void *, int> bufferIds_; // slot buffer -> fake buffer id (unique per input)
    struct Quiet {
        int plays;     // the buffer's play count when its loops were stopped
        int hostPlays; // PlaySoundDx calls since that played it
        // The device may have lost it while the host played it (a fault armed meanwhile):
        // the worker's restores then play it on, as often as it is lost.
        bool lostWhilePlayed = false;
    };
    std::map<int, Quiet> quiet_; // by fake buffer id
    std::set<int> lost_;         // fake buffer ids the device lost (restored or not)

    static CSoundPlay &Engine() { return orvo::Engine(); }

    const void *SlotBuffer(int slot) const { return orvo::IsSlot(slot) ? Engine().buffers[slot] : nullptr; }

    int BufferId(int slot) const {
        const void *buffer = SlotBuffer(slot);
        if (!buffer) return 0;
        auto it = bufferIds_.find(buffer);
        if (it == bufferIds_.end()) Violation("slot %d holds a buffer that no load created", slot);
        return it->second;
    }

    // After a call that may create a slot buffer: a new one is the fake's newest.
    void NoteBuffer(int slot) {
        const void *buffer = SlotBuffer(slot);
        if (buffer && !bufferIds_.count(buffer)) bufferIds_[buffer] = fake_.LastBuffer();
    }

    size_t LogSize() const { return fake_.Calls().size(); }

    // While not enabled a gated export refuses before it touches anything, and no loop runs.
    template <typename Call> void Refused(Call call) {
        size_t before = LogSize();
        call();
        if (LogSize() != before) Violation("a gated export called the device while the library was not enabled");
    }

    // While not enabled, an export with a result gives -1 and touches nothing. True when the
    // library is not enabled: the call was refused and there is nothing more to check.
    template <typename Call> bool RefusedWithResult(const char *name, Call call) {
        if (enabled_) return false;
        int result = 0;
        Refused([&] { result = call(); });
        if (result != -1) Violation("%s gave %d while not enabled", name, result);
        return true;
    }

    void Step(Reader &in) {
        const uint8_t op = in.Byte() % kOpCount;
        switch (op) {
        case kInit: {
            uint8_t flags = in.Byte();
            int code = (flags & 2) ? ORVOSOUNDDX_CALLER_CODE : (flags & 4) ? 0 : ORVOSOUNDDX_CALLER_CODE + 1;
            InitSoundDx((flags & 1) ? kWindow : nullptr, code);
            if (code == ORVOSOUNDDX_CALLER_CODE) enabled_ = true;
            if ((orvo::g_libraryEnabled.load() != 0) != enabled_)
                Violation("InitSoundDx(code %d) left the library %s", code, enabled_ ? "disabled" : "enabled");
            break;
        }
        case kLoad: {
            // Arguments are read one statement at a time: their order must not depend on the compiler.
            int file = in.Byte() % kFileCount;
            int slot = Pick(kSlots, in.Byte());
            Load(file, slot, Pick(kModes, in.Byte()));
            break;
        }
        case kPlay: Play(Pick(kSlots, in.Byte())); break;
        case kLoop: Loop(Pick(kSlots, in.Byte())); break;
        case kStop: Void(PlayStopDx, Pick(kSlots, in.Byte())); break;
        case kStopLoop: StopLoop(Pick(kSlots, in.Byte())); break;
        case kClear:
            if (!enabled_) {
                Refused([] { PlayClearDx(); });
                break;
            }
            PlayClearDx();
            for (int slot = 0; slot < orvo::kSlotCount; ++slot)
                if (Engine().buffers[slot]) Violation("PlayClearDx left slot %d's buffer", slot);
            break;
        case kStatus: Status(Pick(kSlots, in.Byte())); break;
        case kPan: {
            int slot = Pick(kSlots, in.Byte());
            LONG pan = static_cast<LONG>(Pick(kPans, in.Byte()));
            Void([pan](int s) { PlayPanDx(s, pan); }, slot);
            break;
        }
        case kVolume: {
            int slot = Pick(kSlots, in.Byte());
            LONG volume = static_cast<LONG>(Pick(kVolumes, in.Byte()));
            Void([volume](int s) { PlayVolumeDx(s, volume); }, slot);
            break;
        }
        case kPitch: {
            int slot = Pick(kSlots, in.Byte());
            DWORD frequency = Pick(kPitches, in.Byte());
            Void([frequency](int s) { PlayPitchDx(s, frequency); }, slot);
            break;
        }
        case kSeiteki:
            ChgSoundSeiteki();
            if (Engine().modes[0].load() != orvo::kVoiceMode) Violation("ChgSoundSeiteki left slot 0 positional");
            break;
        case kCutVoice:
            cutThreshold_ = Pick(kCutThresholds, in.Byte());
            SetCutVoice(cutThreshold_);
            break;
        case kStubClass: {
            COrvoSoundDx a;
            COrvoSoundDx b;
            a = b;
            break;
        }
        case kFault: {
            const orvo::fake::Fault method = Pick(kFaultMethods, in.Byte());
            uint8_t how = in.Byte();
            static const HRESULT kResults[] = {E_FAIL, DSERR_BUFFERLOST, E_OUTOFMEMORY, E_INVALIDARG};
            HRESULT result = Pick(kResults, in.Byte());
            if (how & 0x80)
                fake_.FailAlways(method, result);
            else
                fake_.FailNext(method, result, how & 3);
            faultsArmed_ = true;
            for (auto &entry : quiet_) entry.second.lostWhilePlayed |= entry.second.hostPlays > 0;
            break;
        }
        case kClearFaults:
            fake_.ClearFaults();
            faultsArmed_ = false;
            break;
        case kDevice: {
            uint8_t setting = in.Byte();
            Device(setting, Pick(kSlots, in.Byte()));
            break;
        }
        case kWriteFile: WriteFuzzedFile(in); break;
        case kWait: {
            int ms = 1 + in.Byte() % 12;
            if (waitedMs_ + ms > kMaxWaitMs) break;
            waitedMs_ += ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            break;
        }
        case kSettle: Settle(); break;
        case kLoopBurst: {
            int slot = Pick(kSlots, in.Byte());
            uint8_t size = in.Byte();
            int count = size == kFullTable && kFillLoopTable ? orvo::kLoopRecordCount : 2 + size % 8;
            for (int i = 0; i < count && burstLoops_ < kMaxBurstLoops; ++i, ++burstLoops_) Loop(slot);
            break;
        }
        case kFade: {
            int slot = Pick(kSlots, in.Byte());
            LONG volume = static_cast<LONG>(Pick(kVolumes, in.Byte()));
            DWORD ms = Pick(kFadeMs, in.Byte());
            Fade(slot, volume, ms, in.Byte() & 1);
            break;
        }
        case kGetPosition: Position(Pick(kSlots, in.Byte())); break;
        case kSetPosition: {
            int slot = Pick(kSlots, in.Byte());
            SetPosition(slot, Pick(kPositionsMs, in.Byte()));
            break;
        }
        case kGetLength: Length(Pick(kSlots, in.Byte())); break;
        case kStream: {
            int file = in.Byte() % kFileCount;
            int slot = Pick(kSlots, in.Byte());
            int mode = Pick(kModes, in.Byte());
            Stream(file, slot, mode, in.Byte());
            break;
        }
        case kThreads:
            threadsFail_ = (in.Byte() & 1) != 0;
            orvo::platform::SetThreadCreationFails(threadsFail_);
            break;
        case kReload:
            if (reloads_ >= kMaxReloads) break;
            ++reloads_;
            Unload();
            LoadLibraryImage();
            break;
        }
    }

    // PlayStopDx, PlayPanDx, PlayVolumeDx, PlayPitchDx: no result, nothing while disabled.
    template <typename Call> void Void(Call call, int slot) {
        if (enabled_)
            call(slot);
        else
            Refused([&] { call(slot); });
    }

    // A file that must load, in this mode with these settings, when nothing fails.
    bool LoadsCleanly(int file, int mode) const {
        bool smallCut = cutThreshold_ < 60;
        switch (file) {
        case kMono16:
        case kVoice16: return mode == orvo::kPositionalMode || cutThreshold_ < 20000;
        case kMono8: return mode == orvo::kPositionalMode || smallCut;
        case kStereo16: return mode == orvo::kVoiceMode && cutThreshold_ < 20000;
        default: return false;
        }
    }

    // A load that can only fail, whatever the device does.
    static bool MustFail(int file, int slot, int mode) {
        if (!orvo::IsSlot(slot) || !orvo::DeviceForMode(mode)) return true;
        if (file == kStereo16 && mode == orvo::kPositionalMode) return true;
        return file == kNotRiff || file == kEmpty || file == kMissing || file == kEmptyPath;
    }

    void Load(int file, int slot, int mode) {
        const char *path = h_.paths[file].c_str();
        if (RefusedWithResult("LoadSoundDx", [&] { return LoadSoundDx(path, slot, mode); })) return;
        const bool mustFail = MustFail(file, slot, mode);
        const bool mustLoad = !mustFail && !faultsArmed_ && LoadsCleanly(file, mode);
        const int result = LoadSoundDx(path, slot, mode);
        if (result != S_OK && result != E_FAIL) Violation("LoadSoundDx gave 0x%08X", static_cast<unsigned>(result));
        if (mustFail && result != E_FAIL)
            Violation("LoadSoundDx(file %d, slot %d, mode %d) loaded what cannot load", file, slot, mode);
        if (mustLoad && result != S_OK)
            Violation("LoadSoundDx(file %d, slot %d, mode %d, cut %d) failed with nothing failing", file, slot, mode,
                      cutThreshold_);
        if (result == S_OK && !SlotBuffer(slot)) Violation("LoadSoundDx succeeded and slot %d is empty", slot);
        NoteBuffer(slot);
    }

    // The stream loaders: every good file streams in any mode with a device (no trimming,
    // stereo mixed down for a positional slot); the same files fail as for LoadSoundDx.
    void Stream(int file, int slot, int mode, uint8_t how) {
        const bool fromMemory = (how & 1) != 0;
        orvo::wav::Bytes bytes;
        if (fromMemory && h_.fds[file] >= 0) {
            bytes.resize(static_cast<size_t>(lseek(h_.fds[file], 0, SEEK_END)));
            if (!bytes.empty() &&
                pread(h_.fds[file], bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
                std::abort();
        }
        auto load = [&] {
            return fromMemory ? LoadStreamMemoryDx(h_.fds[file] >= 0 ? bytes.data() : nullptr, bytes.size(), slot, mode)
                              : LoadStreamDx(h_.paths[file].c_str(), slot, mode);
        };
        if (RefusedWithResult("a stream loader", load)) return;
        const bool mustFail = !orvo::IsSlot(slot) || !orvo::DeviceForMode(mode) || file == kNotRiff || file == kEmpty ||
                              file == kMissing || file == kEmptyPath;
        const bool mustLoad = !mustFail && !faultsArmed_ && file != kFuzzed;
        const int result = load();
        if (result != S_OK && result != E_FAIL) Violation("a stream loader gave 0x%08X", static_cast<unsigned>(result));
        if (mustFail && result != E_FAIL)
            Violation("a stream loader (file %d, slot %d, mode %d) loaded what cannot load", file, slot, mode);
        if (mustLoad && result != S_OK)
            Violation("a stream loader (file %d, slot %d, mode %d) failed with nothing failing", file, slot, mode);
        if (result == S_OK && !orvo::SlotStream(Engine(), slot)) Violation("slot %d streams nothing", slot);
        NoteBuffer(slot);
        if (!(how & 2) || result != S_OK) return;
        const int seamless = PlaySoundLoopSeamlessDx(slot);
        // Without a thread to be had and no worker, a stream cannot be refilled: it does not
        // start; nor does it when the device refuses to write or play its ring.
        if (seamless != 1 && !((threadsFail_ || faultsArmed_) && seamless == 0))
            Violation("PlaySoundLoopSeamlessDx(%d) gave %d on a fresh stream", slot, seamless);
        if (seamless == 1) quiet_.erase(BufferId(slot));
    }

    void Play(int slot) {
        if (RefusedWithResult("PlaySoundDx", [&] { return PlaySoundDx(slot); })) return;
        const bool playable = SlotBuffer(slot) && orvo::DeviceForMode(Engine().modes[slot].load());
        const int id = BufferId(slot);
        const bool stream = orvo::SlotStream(Engine(), slot) != nullptr;
        const int result = PlaySoundDx(slot);
        // Without a thread to be had, a stream cannot be refilled: it does not start; nor does
        // a stream whose ring the device refuses, or a slot whose buffer it has lost.
        const bool mayRefuse = (stream && threadsFail_) || faultsArmed_ || lost_.count(id) > 0;
        if (!(mayRefuse && result == 0) && result != (playable ? 1 : 0))
            Violation("PlaySoundDx(%d) gave %d, the slot %s playable", slot, result, playable ? "is" : "is not");
        NoteBuffer(slot);
        auto quiet = quiet_.find(id);
        if (result == 1 && quiet != quiet_.end()) {
            quiet->second.hostPlays++;
            quiet->second.lostWhilePlayed |= faultsArmed_;
        }
    }

    void Loop(int slot) {
        if (RefusedWithResult("PlaySoundLoopDx", [&] { return PlaySoundLoopDx(slot); })) return;
        CheckQuiet(); // up to this call the stopped buffer's loops must have stayed silent
        const int id = BufferId(slot);
        const int32_t flagBefore = orvo::IsSlot(slot) ? orvo::g_stopFlags[slot].load() : 1;
        const bool workerBefore = WorkerPolling();
        const int result = PlaySoundLoopDx(slot);
        if (!orvo::IsSlot(slot)) {
            if (result != 0) Violation("PlaySoundLoopDx(%d) gave %d for no slot", slot, result);
            return;
        }
        // 0 is what a start gives that cannot have a worker (or one on a full table); it must
        // then leave the stop flag as it was. Without a thread only a start beside a polling
        // worker may claim success.
        if (result != 1 && result != 0) Violation("PlaySoundLoopDx(%d) gave %d", slot, result);
        if (threadsFail_ && result != 0 && !workerBefore)
            Violation("PlaySoundLoopDx(%d) gave %d with no thread to be had and no worker", slot, result);
        if (result == 0 && orvo::g_stopFlags[slot].load() != flagBefore)
            Violation("PlaySoundLoopDx(%d) gave 0 and changed the stop flag", slot);
        if (result == 1) quiet_.erase(id);
    }

    void StopLoop(int slot) {
        if (!enabled_) {
            Refused([&] { PlayStopLoopDx(slot); });
            return;
        }
        // A voice-mode slot above 0 keeps its loops; an empty slot has none that can play.
        const bool stops =
            orvo::IsSlot(slot) && SlotBuffer(slot) && !(Engine().modes[slot].load() == orvo::kVoiceMode && slot > 0);
        const int id = BufferId(slot);
        PlayStopLoopDx(slot);
        if (stops) quiet_[id] = Quiet{fake_.Buffer(id).playCount, 0};
    }

    void Fade(int slot, LONG volume, DWORD ms, int stopAtEnd) {
        if (RefusedWithResult("PlayFadeDx", [&] { return PlayFadeDx(slot, volume, ms, stopAtEnd); })) return;
        const bool loaded = SlotBuffer(slot) != nullptr;
        const bool workerBefore = WorkerPolling();
        const int result = PlayFadeDx(slot, volume, ms, stopAtEnd);
        // A fade of no time is done at once. A timed one needs the worker: without a thread to
        // be had and no worker polling it cannot start; otherwise it starts unless the system
        // still holds every worker thread that left a moment ago.
        bool allowed;
        if (!loaded)
            allowed = result == 0;
        else if (ms == 0)
            allowed = result == 1;
        else if (threadsFail_ && !workerBefore)
            allowed = result == 0;
        else
            allowed = result == 0 || result == 1;
        if (!allowed)
            Violation("PlayFadeDx(%d, %u ms) gave %d for a%s slot", slot, static_cast<unsigned>(ms), result,
                      loaded ? " loaded" : "n empty");
    }

    // A stream slot: its buffer is a ring of a second, and its times are its file's.
    bool StreamSlot(int slot) {
        const orvo::Stream *stream = orvo::SlotStream(Engine(), slot);
        return stream && !stream->wholeSlot;
    }

    // The sound's length as the fake holds it, in ms; -1 for an empty slot.
    int LengthOf(int slot) const {
        if (!SlotBuffer(slot)) return -1;
        const orvo::fake::BufferRecord buffer = fake_.Buffer(BufferId(slot));
        const uint64_t frames = buffer.format.nBlockAlign ? buffer.desc.dwBufferBytes / buffer.format.nBlockAlign : 0;
        return buffer.format.nSamplesPerSec ? static_cast<int>(frames * 1000 / buffer.format.nSamplesPerSec) : 0;
    }

    void Position(int slot) {
        if (RefusedWithResult("GetPositionDx", [&] { return GetPositionDx(slot); })) return;
        const int result = GetPositionDx(slot);
        if (StreamSlot(slot)) {
            // Within the file: at most its length where the stream knows it.
            const int length = GetLengthDx(slot);
            if (result < 0 || (length >= 0 && result > length))
                Violation("GetPositionDx(%d) gave %d for a stream of %d ms", slot, result, length);
            return;
        }
        const int length = LengthOf(slot);
        if (length < 0 ? result != -1 : result < 0 || result > length)
            Violation("GetPositionDx(%d) gave %d for a sound of %d ms", slot, result, length);
    }

    void SetPosition(int slot, DWORD ms) {
        if (RefusedWithResult("SetPositionDx", [&] { return SetPositionDx(slot, ms); })) return;
        const int id = BufferId(slot);
        const int playsBefore = id ? fake_.Buffer(id).playCount : 0;
        const int result = SetPositionDx(slot, ms);
        if (result != (SlotBuffer(slot) ? 1 : 0)) Violation("SetPositionDx(%d) gave %d", slot, result);
        // A playing stream's seek refills its ring and plays it on from there: the host's play
        // goes on. One stopped since PlayStopLoopDx and not played again must stay silent.
        auto quiet = quiet_.find(id);
        if (id && quiet != quiet_.end() && quiet->second.hostPlays > 0)
            quiet->second.hostPlays += fake_.Buffer(id).playCount - playsBefore;
    }

    void Length(int slot) {
        if (RefusedWithResult("GetLengthDx", [&] { return GetLengthDx(slot); })) return;
        const int result = GetLengthDx(slot);
        if (StreamSlot(slot)) {
            // The fuzzer's files state their lengths.
            if (result < 0) Violation("GetLengthDx(%d) gave %d for a stream", slot, result);
            return;
        }
        if (result != LengthOf(slot))
            Violation("GetLengthDx(%d) gave %d, the sound is %d ms", slot, result, LengthOf(slot));
    }

    void Status(int slot) {
        const bool loaded = enabled_ && SlotBuffer(slot);
        int result = 0;
        if (enabled_)
            result = PlayGetStatusDx(slot);
        else
            Refused([&] { result = PlayGetStatusDx(slot); });
        if (result != 0 && result != 1) Violation("PlayGetStatusDx(%d) gave %d", slot, result);
        if (result == 1 && !loaded) Violation("PlayGetStatusDx(%d) gave 1 for a slot without sound", slot);
        // Stopped with its loops and not played since: nothing can have started it again.
        auto quiet = quiet_.find(BufferId(slot));
        if (result == 1 && quiet != quiet_.end() && quiet->second.hostPlays == 0)
            Violation("PlayGetStatusDx(%d) gave 1 after PlayStopLoopDx, with no play since", slot);
    }

    void Device(uint8_t setting, int slot) {
        uint8_t value = static_cast<uint8_t>(setting >> 3);
        switch (setting % 8) {
        case kPlayDuration: fake_.SetPlayDuration(std::chrono::milliseconds(Pick(kPlayDurationsMs, value))); break;
        case kExtraStatus:
            if (int id = BufferId(slot)) {
                const uint32_t bits = Pick(kExtraStatusBits, value);
                fake_.SetExtraStatus(id, bits, (value & 8) != 0);
                if (bits & DSBSTATUS_BUFFERLOST) lost_.insert(id); // the device says it is lost
            }
            break;
        case kLockLimit: fake_.LimitLockBytes(Pick(kLockLimits, value)); break;
        case kStrict: fake_.SetStrictFormats((value & 1) != 0); break;
        case kLose:
            if (int id = BufferId(slot)) {
                fake_.LoseBuffer(id);
                lost_.insert(id);
            }
            break;
        default: fake_.FinishPlayback(); break;
        }
    }

    void WriteFuzzedFile(Reader &in) {
        uint8_t shape = in.Byte();
        orvo::wav::Bytes body = in.Take(in.Byte());
        if (shape & 0x80) {
            h_.Write(kFuzzed, body);
            return;
        }
        orvo::wav::Format format;
        format.channels = (shape & 1) ? 2 : 1;
        format.bitsPerSample = Pick(kFuzzBits, static_cast<uint8_t>(shape >> 1));
        format.samplesPerSec = Pick(kFuzzRates, static_cast<uint8_t>(shape >> 4));
        h_.Write(kFuzzed, orvo::wav::Simple(format, body).Build());
    }

    // Whether this loop has been told to end: its slot stopped or cleared, or the buffer it
    // started with released since.
    static bool MustEnd(const orvo::LoopRecord &record) {
        return orvo::g_stopFlags[record.slot].load() != 0 || !record.buffer ||
               *record.slotGeneration != record.generation;
    }

    static bool WorkerPolling() {
        CSoundPlay &engine = Engine();
        if (!engine.worker) return false;
        orvo::EngineLockGuard lock(engine.engineLock);
        return engine.worker->polling;
    }

    // A playing stream keeps the worker: the fake's cursor never reaches its end.
    static bool StreamsPlaying() {
        CSoundPlay &engine = Engine();
        orvo::EngineLockGuard lock(engine.engineLock);
        const orvo::StreamSet *set = engine.streams;
        for (int i = 0; set && i < set->activeCount; ++i) {
            const orvo::Stream &stream = *set->active[i];
            if (!stream.detached && (stream.run == orvo::StreamRun::Playing || stream.restartWanted)) return true;
        }
        return false;
    }

    void Settle() {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kSettleBoundMs);
        CSoundPlay &engine = Engine();
        bool allEnd = true;
        for (int i = 0; i < engine.loopCount; ++i) {
            const orvo::LoopRecord *record = engine.loopRecords[i];
            if (!record) continue;
            if (!MustEnd(*record)) {
                allEnd = false;
                continue;
            }
            while (!orvo::LoopEnded(*record)) {
                if (Clock::now() > deadline)
                    Violation("the loop of slot %d still runs %d ms after it was told to end", record->slot,
                              kSettleBoundMs);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        while (allEnd && !StreamsPlaying() && WorkerPolling()) {
            if (Clock::now() > deadline)
                Violation("the worker still polls %d ms after every loop and stream ended", kSettleBoundMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        CheckQuiet();
    }

    void CheckQuiet() const {
        for (const auto &[id, window] : quiet_) {
            // A ring the device loses while the host plays it is restored and played on by
            // the worker, as often as the device loses it: that is the host's play going on.
            // One stopped with its loops and not played since must stay silent, lost or not.
            if (window.hostPlays > 0 && (window.lostWhilePlayed || lost_.count(id) > 0)) continue;
            int plays = fake_.Buffer(id).playCount - window.plays;
            if (plays > window.hostPlays)
                Violation("buf%d was played %d times after PlayStopLoopDx stopped its loops, by the host %d times", id,
                          plays, window.hostPlays);
        }
    }

    void CheckDevice() const {
        for (const auto &violation : fake_.Violations()) Violation("fake device: %s", violation.c_str());
    }

    void CheckAfterCall() const {
        CheckDevice();
        CheckQuiet();
    }

    // The teardown ends every loop and releases everything the library held.
    void Unload() {
        CheckQuiet();
        UnloadLibraryImage();
        CheckDevice();
        if (int refs = fake_.LiveReferences()) Violation("%d DirectSound references left after the unload", refs);
        enabled_ = false;
        cutThreshold_ = 50;
        quiet_.clear(); // every buffer is released: a call on one is now the fake's to report
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Harness *harness = new Harness;
    Reader in(data, size);
    Run(*harness).Execute(in);
    return 0;
}
