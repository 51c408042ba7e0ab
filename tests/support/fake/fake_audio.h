// A recording DirectSound device. It stands behind DirectSoundCreate8 once installed, logs
// every call in order ("buf3.Play(0,0,0)"), can refuse any create, query, lock or
// cooperative-level call and any buffer method on demand, counts references per interface
// and reports every call made through an interface whose references are all gone. Objects
// are never freed before Reset, so a late call is reported instead of touching freed memory.
//
// The pieces, as DirectSound's own: the device (device.h), the secondary and primary buffers
// (buffer.h), the 3D buffer and the listener (sound3d.h), and the recorder with its faults
// (recorder.h, fault.h). It builds for the native platform layer and, for Windows test
// programs, against the real DirectSound headers (interfaces.h).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/fake/buffer_record.h"
#include "support/fake/fault.h"

namespace orvo::fake {

class Recorder;

class FakeAudio {
public:
    FakeAudio();
    ~FakeAudio();
    FakeAudio(const FakeAudio &) = delete;
    FakeAudio &operator=(const FakeAudio &) = delete;

    // Puts this device behind DirectSoundCreate8 (and takes it away again on destruction).
    // Natively that is the platform layer's DirectSoundCreate8; in a Windows test program it
    // is FakeDirectSoundCreate8 (win32/install.h), for the test to put in the library's
    // import table.
    void Install();
    void Uninstall();

    // Forgets every object, call, fault and setting.
    void Reset();

    // The (skip+1)-th next call of `method` returns `result` instead of doing its work.
    void FailNext(Fault method, HRESULT result = E_FAIL, int skip = 0);
    // Every call of `method` fails from now on (until ClearFaults).
    void FailAlways(Fault method, HRESULT result = E_FAIL);
    void ClearFaults();

    // How long a Play lasts before GetStatus reports the buffer stopped; a negative duration
    // plays until Stop or FinishPlayback. Default: until stopped.
    void SetPlayDuration(std::chrono::milliseconds duration);
    // Ends the current pass of every playing buffer; one played with DSBPLAY_LOOPING has no
    // end of pass (its status is playing and looping until Stop) and goes on.
    void FinishPlayback();
    // Bits added to the status of buffer `id` while it plays (or always, with alwaysOn).
    void SetExtraStatus(int id, DWORD bits, bool alwaysOn = false);
    // Moves buffer `id`'s play cursor (and its write cursor with it) to byte `position`. The
    // fake's cursors move only so; a Lock over the cursor of a playing buffer is a violation.
    void SetPlayCursor(int id, DWORD position);
    // Buffer `id`'s write cursor runs `bytes` ahead of its play cursor (default 0), as the
    // part a device is mixing.
    void SetWriteLead(int id, DWORD bytes);
    // Buffer `id` is lost, as when the device is taken away (FakeBuffer::Lose).
    void LoseBuffer(int id);
    // Lock reports at most this many bytes for its first region (default: all).
    void LimitLockBytes(DWORD bytes);
    // Whether CreateSoundBuffer refuses formats and sizes that DirectSound refuses
    // (fewer than 4 bytes, no channels, bits per sample 0 or not a multiple of 8). Default on.
    void SetStrictFormats(bool strict);

    // Whether calls are logged (default on). Benchmarks turn it off so that the log does not
    // grow; calls are still counted per method.
    void SetRecording(bool on);
    // Calls of `method` so far, refused ones included, logged or not.
    size_t MethodCount(Fault method) const;

    std::vector<std::string> Calls() const;
    // Calls whose text starts with `prefix`, such as "buf3." or "dev1.".
    std::vector<std::string> CallsOf(const std::string &prefix) const;
    void ClearCalls();
    size_t CallCount(const std::string &text) const; // calls equal to text
    std::vector<std::string> Violations() const;
    // References still held on every interface of every object.
    int LiveReferences() const;
    int DevicesCreated() const;
    int DeviceRefs(int id) const;

    // Secondary buffers in creation order (ids of "bufN"), and the primary buffers.
    std::vector<int> Buffers() const;
    std::vector<int> PrimaryBuffers() const;
    BufferRecord Buffer(int id) const;
    int LastBuffer() const; // id of the newest secondary buffer, 0 if none
    bool IsPlaying(int id) const;
    int ListenerRefs() const;

    // DirectSoundCreate8 on this device, installed or not.
    HRESULT CreateDevice(IDirectSound8 **device);

private:
    std::unique_ptr<Recorder> recorder_;
    bool installed_ = false;
};

} // namespace orvo::fake
