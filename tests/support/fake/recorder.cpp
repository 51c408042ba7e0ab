/*
 * Keeps the books of one fake device: the call log, the per-method counts, the pending faults, the
 * violations and the objects themselves. A call that can be made to fail goes through Enter, which
 * reports a dead interface, then lets Refuses count the call and look for a due fault, and logs it
 * once either way. Reference counts live with the objects and are passed in by reference. Nothing
 * here takes the mutex, so the caller must already hold it.
 */
#include "support/fake/recorder.h"

#include <cstdarg>
#include <cstdio>

#include "support/fake/buffer.h"
#include "support/fake/device.h"

namespace orvo::fake {

// vsnprintf cuts longer output to fit and still terminates it, so an overlong call text loses its
// end.
std::string Format(const char *pattern, ...) {
    char text[256];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

const char *Name(Fault method) {
    switch (method) {
    case Fault::DirectSoundCreate8: return "DirectSoundCreate8";
    case Fault::SetCooperativeLevel: return "SetCooperativeLevel";
    case Fault::CreateSoundBuffer: return "CreateSoundBuffer";
    case Fault::CreatePrimaryBuffer: return "CreateSoundBuffer(primary)";
    case Fault::QueryBuffer8: return "QueryInterface(IDirectSoundBuffer8)";
    case Fault::Query3DBuffer: return "QueryInterface(IDirectSound3DBuffer)";
    case Fault::QueryListener: return "QueryInterface(IDirectSound3DListener)";
    case Fault::GetCurrentPosition: return "GetCurrentPosition";
    case Fault::GetFrequency: return "GetFrequency";
    case Fault::GetStatus: return "GetStatus";
    case Fault::GetVolume: return "GetVolume";
    case Fault::Lock: return "Lock";
    case Fault::Play: return "Play";
    case Fault::SetCurrentPosition: return "SetCurrentPosition";
    case Fault::SetVolume: return "SetVolume";
    case Fault::SetPan: return "SetPan";
    case Fault::SetFrequency: return "SetFrequency";
    case Fault::Stop: return "Stop";
    case Fault::Unlock: return "Unlock";
    case Fault::Restore: return "Restore";
    }
    // Reached only by a value that is no enumerator. The switch has no default, which lets the
    // compiler warn when a new Fault lacks a name.
    return "?";
}

// Defaulted here rather than in the header because destroying the unique_ptrs needs FakeDevice and
// FakeBuffer complete.
Recorder::Recorder() = default;
Recorder::~Recorder() = default;

void Recorder::Reset() {
    buffers.clear();
    devices.clear();
    calls.clear();
    violations.clear();
    faults_.clear();
    for (size_t &count : counts_) count = 0;
    playDuration = std::chrono::milliseconds(-1);
    lockLimit = 0xFFFFFFFFu;
    strictFormats = true;
    recording = true;
    // Ids start over, so an id kept from before a Reset may now name a different object.
    nextId_ = 1;
}

FakeDevice *Recorder::FindDevice(int id) const {
    for (const auto &device : devices)
        if (device->id() == id) return device.get();
    return nullptr;
}

// Ids are shared with devices: if dev1 was made first and buf2 next, FindBuffer(1) is null.
FakeBuffer *Recorder::FindBuffer(int id) const {
    for (const auto &buffer : buffers)
        if (buffer->id() == id) return buffer.get();
    return nullptr;
}

void Recorder::Log(const std::string &text) {
    if (recording) calls.push_back(text);
}

void Recorder::Report(const std::string &violation) { violations.push_back(violation); }

void Recorder::AddFault(Fault method, HRESULT result, int skip, bool always) {
    faults_.push_back({method, result, skip, always});
}

void Recorder::ClearFaults() { faults_.clear(); }

size_t Recorder::Count(Fault method) const { return counts_[static_cast<size_t>(method)]; }

// Faults are tried in the order they were added, and each one passed over uses up one skip. With a
// skip-1 fault followed by a skip-0 fault for the same method, the first call gets the second
// fault's result and the next call the first's. Once a fault fires, those after it are not looked
// at and keep their skips.
bool Recorder::Refuses(Fault method, const std::string &text, HRESULT &result) {
    ++counts_[static_cast<size_t>(method)];
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->method != method) continue;
        if (it->skip > 0) {
            it->skip--;
            continue;
        }
        // Copied before the erase, which invalidates `it`.
        result = it->result;
        if (!it->always) faults_.erase(it);
        Log(Format("%s -> 0x%08X", text.c_str(), static_cast<unsigned>(result)));
        return true;
    }
    return false;
}

bool Recorder::Enter(const std::string &text, bool alive, Fault method, HRESULT &result) {
    // A dead interface is only reported; the call is still counted and, unless a fault is due, the
    // caller goes on to do its work.
    if (!alive) Report("call on released " + text);
    if (Refuses(method, text, result)) return true;
    Log(text);
    return false;
}

// Leaves the counts alone, so such calls are visible only in the log.
void Recorder::Enter(const std::string &text, bool alive) {
    if (!alive) Report("call on released " + text);
    Log(text);
}

// The count rises even from 0, so after the report the interface counts as alive again.
ULONG Recorder::AddRef(const std::string &name, int &refs) {
    if (refs <= 0) Report("AddRef on released " + name);
    ++refs;
    Log(name + ".AddRef()");
    return static_cast<ULONG>(refs);
}

// Reaching 0 frees nothing; the object stays in its list until Reset. The count never drops below
// 0, so a surplus Release cannot hide a leak elsewhere in the total of LiveReferences.
ULONG Recorder::Release(const std::string &name, int &refs) {
    Log(name + ".Release()");
    if (refs <= 0) {
        Report("Release on released " + name);
        return 0;
    }
    --refs;
    return static_cast<ULONG>(refs);
}

} // namespace orvo::fake
