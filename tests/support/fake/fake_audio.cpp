// FakeAudio's settings and queries, each under the recorder's lock. Install and Uninstall
// are the platform's (native/install.cpp, win32/install.cpp).
#include "support/fake/fake_audio.h"

#include <algorithm>

#include "support/fake/buffer.h"
#include "support/fake/device.h"

namespace orvo::fake {

// The unique_ptr's destructor needs Recorder as a complete type. The header only declares it, so
// the constructor and destructor are defined here, where buffer.h and device.h bring in
// recorder.h.
FakeAudio::FakeAudio() : recorder_(std::make_unique<Recorder>()) {}

// Uninstall has to come first: the native factory hook keeps a pointer to this object, and
// recorder_ is destroyed as soon as this body ends.
FakeAudio::~FakeAudio() { Uninstall(); }

// Destroys the device and buffer objects themselves, so interface pointers obtained earlier dangle
// afterwards. Whether the fake is installed does not change.
void FakeAudio::Reset() {
    Guard lock(recorder_->mutex);
    recorder_->Reset();
}

// The fault is spent once it fires. With skip 2, two calls do their work, the third returns
// `result`, and the fourth works again.
void FakeAudio::FailNext(Fault method, HRESULT result, int skip) {
    Guard lock(recorder_->mutex);
    recorder_->AddFault(method, result, skip, false);
}

void FakeAudio::FailAlways(Fault method, HRESULT result) {
    Guard lock(recorder_->mutex);
    recorder_->AddFault(method, result, 0, true);
}

void FakeAudio::ClearFaults() {
    Guard lock(recorder_->mutex);
    recorder_->ClearFaults();
}

void FakeAudio::SetPlayDuration(std::chrono::milliseconds duration) {
    Guard lock(recorder_->mutex);
    recorder_->playDuration = duration;
}

void FakeAudio::FinishPlayback() {
    Guard lock(recorder_->mutex);
    for (auto &buffer : recorder_->buffers) buffer->EndPass();
}

// An unknown id or a primary buffer is silently ignored, so a mistyped id shows up only as a
// status that never changes.
void FakeAudio::SetExtraStatus(int id, DWORD bits, bool alwaysOn) {
    Guard lock(recorder_->mutex);
    FakeBuffer *buffer = recorder_->FindBuffer(id);
    if (buffer && !buffer->primary()) buffer->SetExtraStatus(bits, alwaysOn);
}

// Unlike SetExtraStatus and LoseBuffer, this one accepts primary buffers too.
void FakeAudio::SetWriteLead(int id, DWORD bytes) {
    Guard lock(recorder_->mutex);
    if (FakeBuffer *buffer = recorder_->FindBuffer(id)) buffer->SetWriteLead(bytes);
}

void FakeAudio::LoseBuffer(int id) {
    Guard lock(recorder_->mutex);
    FakeBuffer *buffer = recorder_->FindBuffer(id);
    if (buffer && !buffer->primary()) buffer->Lose();
}

void FakeAudio::LimitLockBytes(DWORD bytes) {
    Guard lock(recorder_->mutex);
    recorder_->lockLimit = bytes;
}

void FakeAudio::SetStrictFormats(bool strict) {
    Guard lock(recorder_->mutex);
    recorder_->strictFormats = strict;
}

void FakeAudio::SetPlayCursor(int id, DWORD position) {
    Guard lock(recorder_->mutex);
    if (FakeBuffer *buffer = recorder_->FindBuffer(id)) buffer->SetPlayCursor(position);
}

void FakeAudio::SetRecording(bool on) {
    Guard lock(recorder_->mutex);
    recorder_->recording = on;
}

size_t FakeAudio::MethodCount(Fault method) const {
    Guard lock(recorder_->mutex);
    return recorder_->Count(method);
}

// Returns a copy, made before the guard lets go of the lock, so the caller can walk it while other
// threads go on logging.
std::vector<std::string> FakeAudio::Calls() const {
    Guard lock(recorder_->mutex);
    return recorder_->calls;
}

std::vector<std::string> FakeAudio::CallsOf(const std::string &prefix) const {
    Guard lock(recorder_->mutex);
    std::vector<std::string> out;
    // Compares only the first prefix.size() characters; a shorter call does not match and an empty
    // prefix matches every call. Keep the dot in the prefix: "buf1" also finds "buf12.Stop()",
    // "buf1." does not.
    for (const auto &call : recorder_->calls)
        if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
    return out;
}

void FakeAudio::ClearCalls() {
    Guard lock(recorder_->mutex);
    recorder_->calls.clear();
}

// The whole text must match. A refused call is logged with its result appended ("... ->
// 0x80004005"), so counting the plain text leaves it out.
size_t FakeAudio::CallCount(const std::string &text) const {
    Guard lock(recorder_->mutex);
    const auto &calls = recorder_->calls;
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), text));
}

std::vector<std::string> FakeAudio::Violations() const {
    Guard lock(recorder_->mutex);
    return recorder_->violations;
}

// Objects stay in the lists after their last Release and then add 0, so a total of 0 means that
// everything was let go.
int FakeAudio::LiveReferences() const {
    Guard lock(recorder_->mutex);
    int total = 0;
    for (const auto &device : recorder_->devices) total += device->refs();
    for (const auto &buffer : recorder_->buffers) total += buffer->record().refs + buffer->record().refs3D;
    return total;
}

int FakeAudio::DevicesCreated() const {
    Guard lock(recorder_->mutex);
    return static_cast<int>(recorder_->devices.size());
}

// 0 stands both for a device whose references are all gone and for an id that is no device's.
int FakeAudio::DeviceRefs(int id) const {
    Guard lock(recorder_->mutex);
    const FakeDevice *device = recorder_->FindDevice(id);
    return device ? device->refs() : 0;
}

std::vector<int> FakeAudio::Buffers() const {
    Guard lock(recorder_->mutex);
    std::vector<int> ids;
    for (const auto &buffer : recorder_->buffers)
        if (!buffer->primary()) ids.push_back(buffer->id());
    return ids;
}

std::vector<int> FakeAudio::PrimaryBuffers() const {
    Guard lock(recorder_->mutex);
    std::vector<int> ids;
    for (const auto &buffer : recorder_->buffers)
        if (buffer->primary()) ids.push_back(buffer->id());
    return ids;
}

// A snapshot that includes a copy of the buffer's bytes; later calls do not change it. An unknown
// id gives a default record, recognizable by id 0, since ids start at 1.
BufferRecord FakeAudio::Buffer(int id) const {
    Guard lock(recorder_->mutex);
    const FakeBuffer *buffer = recorder_->FindBuffer(id);
    return buffer ? buffer->record() : BufferRecord{};
}

int FakeAudio::LastBuffer() const {
    Guard lock(recorder_->mutex);
    const auto &buffers = recorder_->buffers;
    for (auto it = buffers.rbegin(); it != buffers.rend(); ++it)
        if (!(*it)->primary()) return (*it)->id();
    return 0;
}

// Status can end a pass whose time has run out, so this query may change the buffer even though
// the method is const.
bool FakeAudio::IsPlaying(int id) const {
    Guard lock(recorder_->mutex);
    FakeBuffer *buffer = recorder_->FindBuffer(id);
    return buffer && (buffer->Status(Clock::now()) & DSBSTATUS_PLAYING);
}

// On a primary buffer refs3D counts listener references; on a secondary one it counts 3D buffer
// references, which are left out here.
int FakeAudio::ListenerRefs() const {
    Guard lock(recorder_->mutex);
    int total = 0;
    for (const auto &buffer : recorder_->buffers)
        if (buffer->primary()) total += buffer->record().refs3D;
    return total;
}

// The lock is not taken here, unlike in the queries above. The native build's installed factory
// also comes through this method.
HRESULT FakeAudio::CreateDevice(IDirectSound8 **device) { return FakeDevice::Create(*recorder_, device); }

} // namespace orvo::fake
