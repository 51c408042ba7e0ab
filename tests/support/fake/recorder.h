// The recorder behind one fake device: the call log ("buf3.Play(0,0,0)"), the faults a test
// has asked for, how often each faultable method was called, the reports of calls made
// through an interface whose references are all gone, and the objects themselves. Objects
// are never freed before Reset, so a late call is reported instead of touching freed memory.
//
// One lock guards the recorder and the state of every object. Each method of the fake's
// interfaces takes it for the whole call; FakeAudio takes it for each query. Everything
// below `mutex` is used with it held.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake/fault.h"
#include "support/fake/interfaces.h"

namespace orvo::fake {

class FakeDevice;
class FakeBuffer;

using Clock = std::chrono::steady_clock;
using Guard = std::lock_guard<Mutex>; // on Recorder::mutex

// printf into a std::string, for the log (at most 255 characters).
std::string Format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));

class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    mutable Mutex mutex;

    // What FakeAudio's settings set; Reset restores these defaults.
    std::chrono::milliseconds playDuration{-1}; // negative: a pass lasts until stopped
    DWORD lockLimit = 0xFFFFFFFFu;
    bool strictFormats = true;
    bool recording = true;

    std::vector<std::string> calls;
    std::vector<std::string> violations;
    std::vector<std::unique_ptr<FakeDevice>> devices; // in creation order
    std::vector<std::unique_ptr<FakeBuffer>> buffers; // secondary and primary, in creation order

    // Forgets every object, call, fault and setting.
    void Reset();

    // Devices and buffers share one sequence of ids ("dev1", "prim2", "buf3").
    int NextId() { return nextId_++; }
    FakeDevice *FindDevice(int id) const;
    FakeBuffer *FindBuffer(int id) const;

    void Log(const std::string &text);
    void Report(const std::string &violation);

    // The (skip+1)-th next call of `method` fails with `result`; with `always`, every call.
    void AddFault(Fault method, HRESULT result, int skip, bool always);
    void ClearFaults();
    size_t Count(Fault method) const;

    // Counts a call of `method`. When a fault for it is due, logs the call as refused
    // ("text -> 0x80004005"), sets `result` and returns true.
    bool Refuses(Fault method, const std::string &text, HRESULT &result);

    // The common shape of a call through an interface: reported when the interface has no
    // references left, then counted, refused when a fault is due, and otherwise logged.
    // Returns true, with `result` set, when the call is refused.
    bool Enter(const std::string &text, bool alive, Fault method, HRESULT &result);
    // The same for a method that no fault applies to.
    void Enter(const std::string &text, bool alive);

    // AddRef and Release of one interface's reference count `refs`, logged as name.AddRef()
    // and name.Release(); either on an interface without references is reported, and such a
    // Release changes nothing.
    ULONG AddRef(const std::string &name, int &refs);
    ULONG Release(const std::string &name, int &refs);

private:
    struct PendingFault {
        Fault method;
        HRESULT result;
        int skip;
        bool always;
    };
    std::vector<PendingFault> faults_;
    size_t counts_[kFaultCount] = {};
    int nextId_ = 1;
};

} // namespace orvo::fake
