// Critical sections, threads, events and sleeps on the C++ standard library.
#include "platform/linux_winapi/kernel_api.h"

#include "platform/linux_winapi/hooks.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace {

// What a handle stands for: something a wait can wait for. A thread's is signalled once it has
// finished; an event's while it is set.
struct Waitable {
    explicit Waitable(int initialOwners) : owners(initialOwners) {}
    // Virtual because dropOwner deletes a ThreadHandle through a Waitable pointer.
    virtual ~Waitable() = default;
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    bool autoReset = false; // an event that the wait it ends resets
    // Atomic since dropOwner lowers it without taking the mutex.
    std::atomic<int> owners;
};

// A thread handle is shared by its creator and the thread itself; the last one to let go
// frees it, so CloseHandle right after CreateThread is fine.
struct ThreadHandle : Waitable {
    ThreadHandle() : Waitable(2) {}
    // Guarded by the mutex once the thread runs: runThread waits on it and ResumeThread clears it.
    bool suspended = false;
    LPTHREAD_START_ROUTINE routine = nullptr;
    LPVOID parameter = nullptr;
};

// fetch_sub returns the count before the decrement. A thread's handle starts at 2, so the first
// caller sees 2 and leaves it, the second sees 1 and deletes.
void dropOwner(Waitable *handle) {
    if (handle->owners.fetch_sub(1) == 1) delete handle;
}

// Starts at 1 because a currentThreadId of 0 means that no id has been given yet.
std::atomic<DWORD> nextThreadId{1};
std::atomic<bool> threadCreationFails{false};
std::atomic<unsigned long> threadsCreated{0};
thread_local DWORD currentThreadId = 0;

void runThread(ThreadHandle *handle) {
    {
        std::unique_lock<std::mutex> lock(handle->mutex);
        // The predicate is tested before sleeping, so a ResumeThread that came earlier is not
        // lost.
        handle->changed.wait(lock, [handle] { return !handle->suspended; });
    }
    // Runs without the mutex, so others can wait on the handle or close it meanwhile. The
    // routine's result is dropped.
    handle->routine(handle->parameter);
    {
        std::lock_guard<std::mutex> lock(handle->mutex);
        handle->signalled = true;
    }
    handle->changed.notify_all();
    // Must come last: until here the thread's own share keeps the handle alive for the notify,
    // even if the creator has closed it.
    dropOwner(handle);
}

} // namespace

extern "C" {

void InitializeCriticalSection(LPCRITICAL_SECTION section) { section->impl = new std::recursive_mutex; }

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    delete static_cast<std::recursive_mutex *>(section->impl);
    section->impl = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { static_cast<std::recursive_mutex *>(section->impl)->lock(); }

void LeaveCriticalSection(LPCRITICAL_SECTION section) { static_cast<std::recursive_mutex *>(section->impl)->unlock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    return static_cast<std::recursive_mutex *>(section->impl)->try_lock() ? TRUE : FALSE;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD flags,
                    LPDWORD threadId) {
    if (threadCreationFails.load()) return nullptr;
    auto *handle = new ThreadHandle;
    handle->routine = routine;
    handle->parameter = parameter;
    handle->suspended = (flags & CREATE_SUSPENDED) != 0;
    DWORD id = nextThreadId.fetch_add(1);
    threadsCreated.fetch_add(1);
    // std::thread throws when no thread can be started. The handle is then deleted directly, as no
    // thread exists to drop the second share.
    try {
        std::thread([handle, id] {
            currentThreadId = id;
            runThread(handle);
        }).detach();
    } catch (...) {
        delete handle;
        return nullptr;
    }
    // The new thread may already be running, so its routine cannot count on this value being
    // written.
    if (threadId) *threadId = id;
    return static_cast<Waitable *>(handle); // every handle is a Waitable's address
}

DWORD ResumeThread(HANDLE thread) {
    // Only for handles from CreateThread: the cast is unchecked, and an event has no suspended
    // flag.
    auto *handle = static_cast<ThreadHandle *>(static_cast<Waitable *>(thread));
    DWORD previous;
    {
        std::lock_guard<std::mutex> lock(handle->mutex);
        // A flag, not a count: the first resume of a suspended thread returns 1, a second one 0.
        previous = handle->suspended ? 1 : 0;
        handle->suspended = false;
    }
    handle->changed.notify_all();
    return previous;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
    if (name) return nullptr;
    auto *event = new (std::nothrow) Waitable(1);
    if (!event) return nullptr;
    event->autoReset = !manualReset;
    event->signalled = initialState != FALSE;
    return event;
}

BOOL SetEvent(HANDLE object) {
    auto *event = static_cast<Waitable *>(object);
    if (!event) return FALSE;
    {
        std::lock_guard<std::mutex> lock(event->mutex);
        event->signalled = true;
    }
    // Wakes every waiter, but on an auto-reset event the first to retake the mutex clears
    // signalled, and the others find it false and keep waiting.
    event->changed.notify_all();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    auto *handle = static_cast<Waitable *>(object);
    if (!handle) return WAIT_FAILED;
    std::unique_lock<std::mutex> lock(handle->mutex);
    auto done = [handle] { return handle->signalled; };
    bool ended = true;
    // Taken apart from the timed wait, where this value would mean about 49.7 days. A timeout of 0
    // just polls the current state.
    if (milliseconds == INFINITE)
        handle->changed.wait(lock, done);
    else
        ended = handle->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), done);
    if (!ended) return WAIT_TIMEOUT;
    // Still under the mutex, so no second waiter can see the same signal. A thread's handle never
    // sets autoReset and stays signalled for later waits.
    if (handle->autoReset) handle->signalled = false;
    return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE object) {
    if (!object) return FALSE;
    // Gives up one share only; a running thread goes on and frees the handle when it ends.
    dropOwner(static_cast<Waitable *>(object));
    return TRUE;
}

DWORD GetCurrentThreadId(void) {
    // Threads not started by CreateThread draw an id on their first call, from the same counter,
    // so the two kinds do not clash.
    if (currentThreadId == 0) currentThreadId = nextThreadId.fetch_add(1);
    return currentThreadId;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetTickCount(void) {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits. Unsigned differences survive the wrap: from 0xFFFFFFFB to 5
    // gives 10 ms.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

DWORD timeGetTime(void) { return GetTickCount(); }

} // extern "C"

namespace orvo::platform {
// Stays in force for later CreateThread calls until set back to false.
void SetThreadCreationFails(bool fails) { threadCreationFails.store(fails); }
unsigned long ThreadsCreated() { return threadsCreated.load(); }
} // namespace orvo::platform
