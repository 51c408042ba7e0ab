// A recording DirectSound device for the native build. It stands behind DirectSoundCreate8
// once installed, logs every call in order ("buf3.Play(0,0,0)"), can refuse any create,
// query, lock or cooperative-level call on demand, counts references per interface and
// reports every call made through an interface whose references are all gone. Objects are
// never freed before Reset, so a late call is reported instead of touching freed memory.
#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/native/dsound_api.h"

namespace orvo::fake {

enum class Kind { Device, Buffer, Primary, Buffer3D, Listener };

// What a test can read back about one secondary or primary buffer.
struct BufferRecord {
    int id = 0;            // the number in "bufN" / "primN"
    int deviceId = 0;      // the device that created it
    DSBUFFERDESC desc{};   // as passed (lpwfxFormat points nowhere afterwards)
    bool hasFormat = false;
    WAVEFORMATEX format{}; // copy of *desc.lpwfxFormat
    std::vector<uint8_t> data; // the buffer's bytes (size dwBufferBytes)
    bool locked = false;
    int lockCount = 0;
    int unlockCount = 0;
    DWORD unlockedBytes = 0;
    DWORD frequency = 0;
    LONG volume = 0;
    LONG pan = 0;
    DWORD position = 0;
    int playCount = 0;
    int stopCount = 0;
    int refs = 0;   // IDirectSoundBuffer / IDirectSoundBuffer8 references
    int refs3D = 0; // IDirectSound3DBuffer or IDirectSound3DListener references
};

class FakeAudio {
public:
    FakeAudio();
    ~FakeAudio();
    FakeAudio(const FakeAudio &) = delete;
    FakeAudio &operator=(const FakeAudio &) = delete;

    // Puts this device behind DirectSoundCreate8 (and takes it away again on destruction).
    void Install();
    void Uninstall();

    // Forgets every object, call, fault and setting.
    void Reset();

    // The (skip+1)-th next call of `method` returns `result` instead of doing its work.
    // Methods: "DirectSoundCreate8", "SetCooperativeLevel", "CreateSoundBuffer" (secondary),
    // "CreatePrimaryBuffer", "QueryInterface:IDirectSoundBuffer8",
    // "QueryInterface:IDirectSound3DBuffer", "QueryInterface:IDirectSound3DListener",
    // "Lock", "GetStatus", "Play", "GetFrequency".
    void FailNext(const std::string &method, HRESULT result = E_FAIL, int skip = 0);
    // Every call of `method` fails from now on (until ClearFaults).
    void FailAlways(const std::string &method, HRESULT result = E_FAIL);
    void ClearFaults();

    // How long a Play lasts before GetStatus reports the buffer stopped; a negative duration
    // plays until Stop or FinishPlayback. Default: until stopped.
    void SetPlayDuration(std::chrono::milliseconds duration);
    // Ends the current pass of every playing buffer; one played with DSBPLAY_LOOPING has no
    // end of pass (its status is playing and looping until Stop) and goes on.
    void FinishPlayback();
    // Bits added to the status of buffer `id` while it plays (or always, with alwaysOn).
    void SetExtraStatus(int id, DWORD bits, bool alwaysOn = false);
    // Lock reports at most this many bytes for its first region (default: all).
    void LimitLockBytes(DWORD bytes);
    // Whether CreateSoundBuffer refuses formats and sizes that DirectSound refuses
    // (fewer than 4 bytes, no channels, bits per sample 0 or not a multiple of 8). Default on.
    void SetStrictFormats(bool strict);

    // Whether calls are logged (default on). Benchmarks turn it off so that the log does not
    // grow; buffer calls are still counted per method ("GetStatus", "Play").
    void SetRecording(bool on);
    size_t MethodCount(const std::string &method) const;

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

    // Used by the fake's own objects.
    struct Object;
    HRESULT CreateDevice(IDirectSound8 **device);

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<std::string> calls_;
    std::vector<std::string> violations_;
    struct Fault {
        std::string method;
        HRESULT result;
        int skip;
        bool always;
    };
    std::vector<Fault> faults_;
    std::chrono::milliseconds playDuration_{-1};
    DWORD lockLimit_ = 0xFFFFFFFFu;
    bool strictFormats_ = true;
    int nextId_ = 1;
    bool installed_ = false;
    bool recording_ = true;
    std::map<std::string, size_t> methodCounts_;

    bool takeFault(const std::string &method, HRESULT &result); // with mutex_ held
    void log(const std::string &text);                           // with mutex_ held
    Object *find(int id) const;                                   // with mutex_ held

    // The fake's interfaces call these with no lock held; each takes mutex_ itself.
    ULONG addRef(Object *object, bool secondInterface);
    ULONG release(Object *object, bool secondInterface);
    HRESULT simpleCall(Object *object, bool secondInterface, const std::string &call, const std::string &faultName);
    HRESULT bufferCall(Object *object, const std::string &call, const std::function<HRESULT(Object &)> &work);
    HRESULT createBuffer(Object *device, LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER *buffer, LPUNKNOWN outer);
    HRESULT queryBuffer(Object *object, REFIID iid, void **result);
    HRESULT lockBuffer(Object *object, DWORD offset, DWORD bytes, LPVOID *audio1, LPDWORD bytes1, LPVOID *audio2,
                       LPDWORD bytes2, DWORD flags);
};

} // namespace orvo::fake
