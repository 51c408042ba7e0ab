/*
 * Stands in for DirectSound in tests: code under test gets COM interfaces whose calls are written
 * to a text log, checked for use after release and answered with success or a failure the test has
 * queued. Install routes device creation here; devices then create buffers, and buffers hand out
 * their 3D or listener interface. The interface methods forward to the FakeAudio that owns the
 * object, which does the work under one mutex, so the log has a single order across threads.
 * Objects stay in the list after their last release, until Reset, so late calls can be reported
 * and records read.
 */
#include "platform/fake/fake_audio.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/native/hooks.h"

namespace orvo::fake {

namespace {

using Clock = std::chrono::steady_clock;

// The attribute lets the compiler check the arguments against the pattern; in this position it is
// accepted on a declaration, not on a definition, hence the separate line.
std::string format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *pattern, ...) {
    // vsnprintf cuts the text at 255 characters plus the terminator, so a longer log line loses
    // its end rather than overrunning the array.
    char text[256];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// These names appear in the log and also form the fault keys of queryBuffer, so a test fails one
// particular query with "QueryInterface:IDirectSound3DBuffer". Changing a name here changes both.
const char *iidName(REFIID iid) {
    if (iid == IID_IDirectSoundBuffer8) return "IDirectSoundBuffer8";
    if (iid == IID_IDirectSoundBuffer) return "IDirectSoundBuffer";
    if (iid == IID_IDirectSound3DBuffer) return "IDirectSound3DBuffer";
    if (iid == IID_IDirectSound3DListener) return "IDirectSound3DListener";
    if (iid == IID_IUnknown) return "IUnknown";
    return "unknown";
}

} // namespace

// One device or one buffer, with every interface it could hand out embedded as a member. The
// interface pointers given to callers point into this struct, so it must stay at one address while
// they are in use; the list holds it by unique_ptr, and growing the list moves only those
// pointers.
struct FakeAudio::Object {
    Kind kind;
    int id;
    FakeAudio *owner;
    int deviceId = 0;
    // Counts references to a device. Buffers use record.refs for the buffer interface and
    // record.refs3D for the 3D or listener interface instead.
    int deviceRefs = 0;
    BufferRecord record;
    bool playing = false;
    bool looping = false; // played with DSBPLAY_LOOPING: no pass ends it
    // The default time point means that no end is set and the pass runs until it is stopped.
    Clock::time_point playEnd{};
    // Bits a test adds to what GetStatus reports. They show only while the buffer plays, unless
    // extraAlways is set.
    DWORD extraStatus = 0;
    bool extraAlways = false;

    // The number comes from one counter shared by all kinds. After a Reset, a device, a primary
    // buffer and a buffer created in that order are dev1, prim2 and buf3.
    std::string name() const {
        switch (kind) {
        case Kind::Device: return format("dev%d", id);
        case Kind::Buffer: return format("buf%d", id);
        case Kind::Primary: return format("prim%d", id);
        case Kind::Buffer3D: return format("3d%d", id);
        case Kind::Listener: return format("lis%d", id);
        }
        return "?";
    }

    // The status a buffer has now; a pass that has run its time ends here.
    DWORD status(Clock::time_point now) {
        // No timer ends a pass: it ends when somebody asks for the status at or after playEnd. A
        // looping buffer is left playing whatever its end time.
        if (playing && !looping && playEnd != Clock::time_point{} && now >= playEnd) playing = false;
        DWORD bits = playing ? DSBSTATUS_PLAYING : 0;
        if (playing && looping) bits |= DSBSTATUS_LOOPING;
        if (playing || extraAlways) bits |= extraStatus;
        return bits;
    }

    // Each interface struct carries a pointer back to its object, which is how a call through a
    // bare COM pointer finds its owner and record.
    struct Device final : IDirectSound8 {
        Object *self;
        // Answered here without the owner, so this query takes no lock, leaves no log line and
        // cannot be given a fault.
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **object) override {
            if (object) *object = nullptr;
            return E_NOINTERFACE;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return self->owner->addRef(self, false); }
        ULONG STDMETHODCALLTYPE Release() override { return self->owner->release(self, false); }
        HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER *created,
                                                    LPUNKNOWN outer) override {
            return self->owner->createBuffer(self, desc, created, outer);
        }
        HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD level) override {
            // The window pointer is part of the logged text but not of the fault name, so a test
            // can fail the call without knowing the handle.
            return self->owner->simpleCall(self, false, format("SetCooperativeLevel(%p,%u)", window, level),
                                           "SetCooperativeLevel");
        }
    } device{};

    struct Buffer final : IDirectSoundBuffer8 {
        Object *self;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override {
            return self->owner->queryBuffer(self, iid, object);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return self->owner->addRef(self, false); }
        ULONG STDMETHODCALLTYPE Release() override { return self->owner->release(self, false); }
        HRESULT STDMETHODCALLTYPE GetFrequency(LPDWORD frequency) override {
            // The lambda runs inside bufferCall with the mutex held. It must use the record
            // directly and not call a public FakeAudio method, which would lock the same
            // non-recursive mutex again.
            return self->owner->bufferCall(self, "GetFrequency()", [&](Object &o) -> HRESULT {
                if (!frequency) return E_INVALIDARG;
                *frequency = o.record.frequency;
                return DS_OK;
            });
        }
        HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD status) override {
            return self->owner->bufferCall(self, "GetStatus()", [&](Object &o) -> HRESULT {
                if (!status) return E_INVALIDARG;
                *status = o.status(Clock::now());
                return DS_OK;
            });
        }
        HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, LPVOID *audio1, LPDWORD bytes1, LPVOID *audio2,
                                       LPDWORD bytes2, DWORD flags) override {
            return self->owner->lockBuffer(self, offset, bytes, audio1, bytes1, audio2, bytes2, flags);
        }
        HRESULT STDMETHODCALLTYPE Play(DWORD reserved, DWORD priority, DWORD flags) override {
            // The text before the bracket is also the key for faults and counts: "Play(0,0,1)" is
            // failed and counted as "Play".
            return self->owner->bufferCall(self, format("Play(%u,%u,%u)", reserved, priority, flags),
                                           [&](Object &o) -> HRESULT {
                                               o.playing = true;
                                               // As DirectSound: a Play on a playing buffer
                                               // changes its flags and keeps its position.
                                               o.looping = (flags & DSBPLAY_LOOPING) != 0;
                                               o.record.playCount++;
                                               auto duration = o.owner->playDuration_;
                                               // A negative duration gives a pass without an end;
                                               // zero gives one that is over at the next status
                                               // query. With 50 ms, status reports the buffer as
                                               // playing until 50 ms after the latest Play.
                                               o.playEnd = duration.count() < 0 ? Clock::time_point{}
                                                                                : Clock::now() + duration;
                                               return DS_OK;
                                           });
        }
        HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD position) override {
            return self->owner->bufferCall(self, format("SetCurrentPosition(%u)", position), [&](Object &o) {
                // Only this call changes the recorded position; playing and stopping leave it as
                // it is.
                o.record.position = position;
                return DS_OK;
            });
        }
        HRESULT STDMETHODCALLTYPE SetVolume(LONG volume) override {
            return self->owner->bufferCall(self, format("SetVolume(%d)", volume), [&](Object &o) {
                o.record.volume = volume;
                return DS_OK;
            });
        }
        HRESULT STDMETHODCALLTYPE SetPan(LONG pan) override {
            return self->owner->bufferCall(self, format("SetPan(%d)", pan), [&](Object &o) {
                o.record.pan = pan;
                return DS_OK;
            });
        }
        HRESULT STDMETHODCALLTYPE SetFrequency(DWORD frequency) override {
            return self->owner->bufferCall(self, format("SetFrequency(%u)", frequency), [&](Object &o) {
                o.record.frequency = frequency;
                return DS_OK;
            });
        }
        HRESULT STDMETHODCALLTYPE Stop() override {
            return self->owner->bufferCall(self, "Stop()", [&](Object &o) {
                o.playing = false;
                o.record.stopCount++;
                return DS_OK;
            });
        }
        HRESULT STDMETHODCALLTYPE Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) override {
            // Pointers are logged as "p" or "null", because real addresses differ between runs and
            // could not be compared with expected text.
            return self->owner->bufferCall(
                self, format("Unlock(%s,%u,%s,%u)", audio1 ? "p" : "null", bytes1, audio2 ? "p" : "null", bytes2),
                [&](Object &o) {
                    o.record.locked = false;
                    o.record.unlockCount++;
                    // Keeps the first region's byte count alone; lockBuffer never hands out a
                    // second region.
                    o.record.unlockedBytes = bytes1;
                    return DS_OK;
                });
        }
    } buffer{};

    struct Buffer3D final : IDirectSound3DBuffer {
        Object *self;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override {
            return self->owner->queryBuffer(self, iid, object);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return self->owner->addRef(self, true); }
        ULONG STDMETHODCALLTYPE Release() override { return self->owner->release(self, true); }
        HRESULT STDMETHODCALLTYPE SetMinDistance(D3DVALUE distance, DWORD apply) override {
            // The empty fault name means that this call cannot be made to fail through FailNext or
            // FailAlways. The other 3D buffer and listener setters pass the same.
            return self->owner->simpleCall(self, true, format("SetMinDistance(%g,%u)", static_cast<double>(distance), apply), "");
        }
        HRESULT STDMETHODCALLTYPE SetMaxDistance(D3DVALUE distance, DWORD apply) override {
            return self->owner->simpleCall(self, true, format("SetMaxDistance(%g,%u)", static_cast<double>(distance), apply), "");
        }
    } buffer3D{};

    struct Listener final : IDirectSound3DListener {
        Object *self;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override {
            return self->owner->queryBuffer(self, iid, object);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return self->owner->addRef(self, true); }
        ULONG STDMETHODCALLTYPE Release() override { return self->owner->release(self, true); }
        HRESULT STDMETHODCALLTYPE SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override {
            return self->owner->simpleCall(self, true, format("SetPosition(%g,%g,%g,%u)", static_cast<double>(x), static_cast<double>(y), static_cast<double>(z), apply), "");
        }
        HRESULT STDMETHODCALLTYPE SetDopplerFactor(D3DVALUE factor, DWORD apply) override {
            return self->owner->simpleCall(self, true, format("SetDopplerFactor(%g,%u)", static_cast<double>(factor), apply), "");
        }
        HRESULT STDMETHODCALLTYPE SetDistanceFactor(D3DVALUE factor, DWORD apply) override {
            return self->owner->simpleCall(self, true, format("SetDistanceFactor(%g,%u)", static_cast<double>(factor), apply), "");
        }
    } listener{};

    // Sets the back pointers before any interface can be handed out; every forwarded call
    // dereferences them.
    Object(Kind k, int i, FakeAudio *o) : kind(k), id(i), owner(o) {
        device.self = this;
        buffer.self = this;
        buffer3D.self = this;
        listener.self = this;
        record.id = i;
    }

    // The name of the interface a call went through, for the log.
    std::string interfaceName(bool secondInterface) const {
        if (!secondInterface) return name();
        // The second interface shares its object's number: buffer 5 logs its 3D calls as "3d5",
        // and primary buffer 2 logs its listener calls as "lis2".
        return format("%s%d", kind == Kind::Primary ? "lis" : "3d", id);
    }
    // The two interfaces of a buffer are counted apart, so a buffer interface can be dead while
    // its 3D interface is still held. A device has one count and ignores the argument.
    bool alive(bool secondInterface) const {
        if (kind == Kind::Device) return deviceRefs > 0;
        return secondInterface ? record.refs3D > 0 : record.refs > 0;
    }
};

FakeAudio::FakeAudio() = default;

// Takes the factory away first, since it holds a raw pointer to this object.
FakeAudio::~FakeAudio() { Uninstall(); }

void FakeAudio::Install() {
    // The lambda captures nothing and gets this object back through the context pointer, so the
    // object must stay in place until Uninstall.
    platform::SetAudioDeviceFactory(
        [](void *context, IDirectSound8 **device) { return static_cast<FakeAudio *>(context)->CreateDevice(device); },
        this);
    installed_ = true;
}

void FakeAudio::Uninstall() {
    // The flag keeps an instance that was never installed from clearing a factory that someone
    // else set.
    if (installed_) platform::SetAudioDeviceFactory(nullptr, nullptr);
    installed_ = false;
}

// Returns to the starting settings but leaves the factory installed. It destroys the objects, so
// interface pointers handed out earlier must not be used afterwards, not even to release them.
void FakeAudio::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    objects_.clear();
    calls_.clear();
    violations_.clear();
    faults_.clear();
    playDuration_ = std::chrono::milliseconds(-1);
    lockLimit_ = 0xFFFFFFFFu;
    strictFormats_ = true;
    // Numbering starts again, so a test can expect dev1 for the first object it creates.
    nextId_ = 1;
    recording_ = true;
    methodCounts_.clear();
}

// Queues one failure. With a skip of 2, two calls of the method succeed and the third fails, after
// which the entry is gone.
void FakeAudio::FailNext(const std::string &method, HRESULT result, int skip) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back({method, result, skip, false});
}

// The entry stays until ClearFaults or Reset. A one-time fault queued earlier for the same method
// is still used first, because the list is searched in order.
void FakeAudio::FailAlways(const std::string &method, HRESULT result) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back({method, result, 0, true});
}

void FakeAudio::ClearFaults() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

// Affects later Play calls only; a pass already running keeps the end time it was given.
void FakeAudio::SetPlayDuration(std::chrono::milliseconds duration) {
    std::lock_guard<std::mutex> lock(mutex_);
    playDuration_ = duration;
}

// Ends the running passes at once, without waiting for their time and without logging or counting
// a Stop.
void FakeAudio::FinishPlayback() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto &object : objects_)
        if (!object->looping) object->playing = false;
}

// Replaces the bits set before, so passing 0 removes them. An id that is not an ordinary buffer,
// such as a primary buffer's, changes nothing.
void FakeAudio::SetExtraStatus(int id, DWORD bits, bool alwaysOn) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto &object : objects_)
        if (object->kind == Kind::Buffer && object->id == id) {
            object->extraStatus = bits;
            object->extraAlways = alwaysOn;
        }
}

// Lock then succeeds but reports at most this many bytes, which lets a test see how the caller
// handles a region shorter than it asked for.
void FakeAudio::LimitLockBytes(DWORD bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    lockLimit_ = bytes;
}

void FakeAudio::SetStrictFormats(bool strict) {
    std::lock_guard<std::mutex> lock(mutex_);
    strictFormats_ = strict;
}

std::vector<std::string> FakeAudio::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

// The match is on the start of the line, so "buf1" also finds the calls of buf12; "buf1." does
// not.
std::vector<std::string> FakeAudio::CallsOf(const std::string &prefix) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto &call : calls_)
        if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
    return out;
}

void FakeAudio::ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

// Compares whole lines. A call that was failed on purpose ends in its result code, so the plain
// call text does not count it.
size_t FakeAudio::CallCount(const std::string &text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count(calls_.begin(), calls_.end(), text));
}

std::vector<std::string> FakeAudio::Violations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return violations_;
}

// Sums both interfaces of each buffer and the devices; 0 means everything handed out was released.
int FakeAudio::LiveReferences() const {
    std::lock_guard<std::mutex> lock(mutex_);
    int total = 0;
    for (const auto &object : objects_)
        total += object->kind == Kind::Device ? object->deviceRefs : object->record.refs + object->record.refs3D;
    return total;
}

// Includes devices already released, but not attempts that a fault refused, since those add no
// object.
int FakeAudio::DevicesCreated() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(objects_.begin(), objects_.end(),
                                          [](const auto &o) { return o->kind == Kind::Device; }));
}

int FakeAudio::DeviceRefs(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    Object *object = find(id);
    return object && object->kind == Kind::Device ? object->deviceRefs : 0;
}

// Lists ids in creation order, released buffers included.
std::vector<int> FakeAudio::Buffers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> ids;
    for (const auto &object : objects_)
        if (object->kind == Kind::Buffer) ids.push_back(object->id);
    return ids;
}

std::vector<int> FakeAudio::PrimaryBuffers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> ids;
    for (const auto &object : objects_)
        if (object->kind == Kind::Primary) ids.push_back(object->id);
    return ids;
}

// Returns a copy, sample bytes included, so the caller can read it while other threads go on using
// the buffer. An unknown id gives a default record.
BufferRecord FakeAudio::Buffer(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    Object *object = find(id);
    return object ? object->record : BufferRecord{};
}

// Searches from the newest object back. Ids start at 1 after a Reset, so 0 stands for no buffer.
int FakeAudio::LastBuffer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
        if ((*it)->kind == Kind::Buffer) return (*it)->id;
    return 0;
}

bool FakeAudio::IsPlaying(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    Object *object = find(id);
    // Goes through status, so asking can itself end a pass whose time is up, and bits from
    // SetExtraStatus count as well.
    return object && (object->status(Clock::now()) & DSBSTATUS_PLAYING);
}

int FakeAudio::ListenerRefs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    int total = 0;
    for (const auto &object : objects_)
        if (object->kind == Kind::Primary) total += object->record.refs3D;
    return total;
}

HRESULT FakeAudio::CreateDevice(IDirectSound8 **device) {
    std::lock_guard<std::mutex> lock(mutex_);
    HRESULT fault;
    // A fault returns before the output pointer is written and before an id is used up.
    if (takeFault("DirectSoundCreate8", fault)) {
        log(format("DirectSoundCreate8() -> 0x%08X", static_cast<unsigned>(fault)));
        return fault;
    }
    objects_.push_back(std::make_unique<Object>(Kind::Device, nextId_++, this));
    Object *object = objects_.back().get();
    object->deviceRefs = 1;
    log(format("DirectSoundCreate8() -> %s", object->name().c_str()));
    *device = &object->device;
    return DS_OK;
}

// Finds the fault due for this call; the caller must hold the mutex. Entries that still have calls
// to skip are counted down while the search goes on. Two entries with a skip of 1 both drop to 0
// on the first call, then fail the second and third calls.
bool FakeAudio::takeFault(const std::string &method, HRESULT &result) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->method != method) continue;
        if (it->skip > 0) {
            it->skip--;
            continue;
        }
        result = it->result;
        // Erasing invalidates the iterator, so the result is copied out before and the function
        // returns right after.
        if (!it->always) faults_.erase(it);
        return true;
    }
    return false;
}

void FakeAudio::log(const std::string &text) {
    // Turning recording off silences the log alone; violations, method counts and buffer records
    // are still kept.
    if (recording_) calls_.push_back(text);
}

void FakeAudio::SetRecording(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    recording_ = on;
}

// Counts the calls that pass through bufferCall, including failed ones and those made with
// recording off. Lock, reference counting and QueryInterface take other paths and are not counted.
size_t FakeAudio::MethodCount(const std::string &method) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = methodCounts_.find(method);
    return it == methodCounts_.end() ? 0 : it->second;
}

// Needs the mutex held by the caller. The pointer stays valid until Reset, even after the object's
// last release.
FakeAudio::Object *FakeAudio::find(int id) const {
    for (const auto &object : objects_)
        if (object->id == id) return object.get();
    return nullptr;
}

ULONG FakeAudio::addRef(Object *object, bool secondInterface) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string name = object->interfaceName(secondInterface);
    // The violation is noted and the count still goes up, so the object is treated as alive again
    // from here on.
    if (!object->alive(secondInterface)) violations_.push_back("AddRef on released " + name);
    int &refs = object->kind == Kind::Device ? object->deviceRefs
                : secondInterface            ? object->record.refs3D
                                             : object->record.refs;
    ++refs;
    log(name + ".AddRef()");
    return static_cast<ULONG>(refs);
}

ULONG FakeAudio::release(Object *object, bool secondInterface) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string name = object->interfaceName(secondInterface);
    // Logged before the check, so that a release too many also shows in the log at its place.
    log(name + ".Release()");
    if (!object->alive(secondInterface)) {
        violations_.push_back("Release on released " + name);
        // Returning here keeps the count from going below zero, which would upset the sum in
        // LiveReferences.
        return 0;
    }
    int &refs = object->kind == Kind::Device ? object->deviceRefs
                : secondInterface            ? object->record.refs3D
                                             : object->record.refs;
    --refs;
    // Playback ends only when both interfaces are gone. Holding just the 3D interface keeps the
    // buffer playing.
    if (object->kind != Kind::Device && object->record.refs + object->record.refs3D == 0) object->playing = false;
    return static_cast<ULONG>(refs);
}

HRESULT FakeAudio::simpleCall(Object *object, bool secondInterface, const std::string &call,
                              const std::string &faultName) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text = object->interfaceName(secondInterface) + "." + call;
    // Noted, but the call goes on and returns its usual result, so the test must look at
    // Violations to notice it.
    if (!object->alive(secondInterface)) violations_.push_back("call on released " + text);
    HRESULT fault;
    if (!faultName.empty() && takeFault(faultName, fault)) {
        log(format("%s -> 0x%08X", text.c_str(), static_cast<unsigned>(fault)));
        return fault;
    }
    log(text);
    return DS_OK;
}

HRESULT FakeAudio::bufferCall(Object *object, const std::string &call, const std::function<HRESULT(Object &)> &work) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text = object->name() + "." + call;
    if (!object->alive(false)) violations_.push_back("call on released " + text);
    std::string method = call.substr(0, call.find('('));
    ++methodCounts_[method];
    HRESULT fault;
    // A fault is taken before the work runs, so a failed call leaves the buffer's record
    // untouched: a failed Play neither starts the buffer nor raises its play count.
    if (takeFault(method, fault)) {
        log(format("%s -> 0x%08X", text.c_str(), static_cast<unsigned>(fault)));
        return fault;
    }
    log(text);
    return work(*object);
}

HRESULT FakeAudio::createBuffer(Object *device, LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER *buffer, LPUNKNOWN outer) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text = device->name() + ".CreateSoundBuffer(";
    if (!device->alive(false)) violations_.push_back("call on released " + text + ")");
    if (!desc || !buffer) {
        log(text + "null)");
        return E_INVALIDARG;
    }
    *buffer = nullptr;
    // Decides the fault name as well as the kind, so a test can fail the primary buffer's creation
    // and let ordinary ones through.
    bool primary = (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0;
    text += format("size=%u,flags=0x%X,bytes=%u,reserved=%u,format=%s,alg=%s)", desc->dwSize, desc->dwFlags,
                   desc->dwBufferBytes, desc->dwReserved, desc->lpwfxFormat ? "yes" : "null",
                   desc->guid3DAlgorithm == GUID_NULL           ? "null"
                   : desc->guid3DAlgorithm == DS3DALG_HRTF_FULL ? "hrtf_full"
                                                                : "other");
    HRESULT fault;
    if (takeFault(primary ? "CreatePrimaryBuffer" : "CreateSoundBuffer", fault)) {
        log(format("%s -> 0x%08X", text.c_str(), static_cast<unsigned>(fault)));
        return fault;
    }
    if (outer) {
        log(text + " -> outer");
        return E_INVALIDARG;
    }
    if (!primary && strictFormats_) {
        const WAVEFORMATEX *f = desc->lpwfxFormat;
        // Strict mode holds ordinary buffers to 4 to 0x0FFFFFFF bytes and a format with channels
        // and whole-byte samples: 8, 16 and 24 bits pass, 4 and 12 are refused. The null test on
        // the format must come before its fields are read.
        bool refused = desc->dwBufferBytes < 4 || desc->dwBufferBytes > 0x0FFFFFFF || !f || f->nChannels == 0 ||
                       f->wBitsPerSample == 0 || f->wBitsPerSample % 8 != 0;
        if (refused) {
            log(text + " -> refused");
            return E_INVALIDARG;
        }
    }
    objects_.push_back(std::make_unique<Object>(primary ? Kind::Primary : Kind::Buffer, nextId_++, this));
    Object *object = objects_.back().get();
    object->deviceId = device->id;
    object->record.deviceId = device->id;
    object->record.desc = *desc;
    // The format pointer belongs to the caller and may not outlive this call, so it is dropped and
    // the structure it points to is copied below.
    object->record.desc.lpwfxFormat = nullptr;
    if (desc->lpwfxFormat) {
        object->record.hasFormat = true;
        object->record.format = *desc->lpwfxFormat;
        // GetFrequency reports the format's sample rate until SetFrequency changes it.
        object->record.frequency = desc->lpwfxFormat->nSamplesPerSec;
    }
    // The nonzero filler lets a test tell bytes the caller never wrote from written zeros. The
    // size is fixed from here on, so pointers given out by Lock stay valid.
    if (!primary) object->record.data.assign(desc->dwBufferBytes, 0xEE);
    object->record.refs = 1;
    log(text + " -> " + object->name());
    *buffer = &object->buffer;
    return DS_OK;
}

HRESULT FakeAudio::queryBuffer(Object *object, REFIID iid, void **result) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text = object->name() + ".QueryInterface(" + iidName(iid) + ")";
    // The query can arrive through either interface, so one live count is enough.
    if (!object->alive(false) && !object->alive(true)) violations_.push_back("call on released " + text);
    if (!result) return E_INVALIDARG;
    *result = nullptr;
    HRESULT fault;
    if (takeFault(std::string("QueryInterface:") + iidName(iid), fault)) {
        log(format("%s -> 0x%08X", text.c_str(), static_cast<unsigned>(fault)));
        return fault;
    }
    // As in DirectSound, the 3D and listener interfaces exist only if the buffer was created with
    // the 3D control flag.
    bool has3D = (object->record.desc.dwFlags & DSBCAPS_CTRL3D) != 0;
    if (iid == IID_IDirectSoundBuffer8 || iid == IID_IDirectSoundBuffer || iid == IID_IUnknown) {
        if (object->kind == Kind::Primary && iid == IID_IDirectSoundBuffer8) {
            log(text + " -> E_NOINTERFACE");
            return E_NOINTERFACE;
        }
        // The reference goes to the interface handed out, not the one asked. A new buffer queried
        // for its 3D interface has one reference on each, and both must be released.
        object->record.refs++;
        *result = static_cast<IDirectSoundBuffer8 *>(&object->buffer);
    } else if (iid == IID_IDirectSound3DBuffer && object->kind == Kind::Buffer && has3D) {
        object->record.refs3D++;
        *result = static_cast<IDirectSound3DBuffer *>(&object->buffer3D);
    } else if (iid == IID_IDirectSound3DListener && object->kind == Kind::Primary && has3D) {
        object->record.refs3D++;
        *result = static_cast<IDirectSound3DListener *>(&object->listener);
    } else {
        log(text + " -> E_NOINTERFACE");
        return E_NOINTERFACE;
    }
    log(text);
    return DS_OK;
}

HRESULT FakeAudio::lockBuffer(Object *object, DWORD offset, DWORD bytes, LPVOID *audio1, LPDWORD bytes1,
                              LPVOID *audio2, LPDWORD bytes2, DWORD flags) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text = object->name() +
                       format(".Lock(%u,%u,%s,%s,%u)", offset, bytes, audio2 ? "p" : "null", bytes2 ? "p" : "null", flags);
    if (!object->alive(false)) violations_.push_back("call on released " + text);
    HRESULT fault;
    if (takeFault("Lock", fault)) {
        log(format("%s -> 0x%08X", text.c_str(), static_cast<unsigned>(fault)));
        return fault;
    }
    auto &data = object->record.data;
    // Testing the offset first keeps the unsigned subtraction from wrapping. In a 16-byte buffer,
    // offset 10 with 8 bytes is refused because only 6 remain, while offset 8 with 8 bytes fits.
    if (!audio1 || !bytes1 || offset > data.size() || bytes > data.size() - offset) {
        log(text + " -> E_INVALIDARG");
        return E_INVALIDARG;
    }
    *audio1 = data.data() + offset;
    *bytes1 = std::min(bytes, lockLimit_);
    // A range past the end is refused above instead of wrapping to the start, so there is never a
    // second region to return.
    if (audio2) *audio2 = nullptr;
    if (bytes2) *bytes2 = 0;
    object->record.locked = true;
    object->record.lockCount++;
    log(text);
    return DS_OK;
}

} // namespace orvo::fake
