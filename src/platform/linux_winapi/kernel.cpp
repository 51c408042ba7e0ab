// Critical sections, threads and sleeps on the C++ standard library.
#include "platform/linux_winapi/kernel_api.h"

#include "platform/linux_winapi/hooks.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A thread handle is shared by its creator and the thread itself; the last one to let go
// frees it, so CloseHandle right after CreateThread is fine.
struct ThreadHandle {
    std::mutex mutex;
    std::condition_variable changed;
    bool suspended = false;
    bool finished = false;
    std::atomic<int> owners{2};
    LPTHREAD_START_ROUTINE routine = nullptr;
    LPVOID parameter = nullptr;
};

void dropOwner(ThreadHandle *handle) {
    if (handle->owners.fetch_sub(1) == 1) delete handle;
}

std::atomic<DWORD> nextThreadId{1};
std::atomic<bool> threadCreationFails{false};
std::atomic<unsigned long> threadsCreated{0};
thread_local DWORD currentThreadId = 0;

void runThread(ThreadHandle *handle) {
    {
        std::unique_lock<std::mutex> lock(handle->mutex);
        handle->changed.wait(lock, [handle] { return !handle->suspended; });
    }
    handle->routine(handle->parameter);
    {
        std::lock_guard<std::mutex> lock(handle->mutex);
        handle->finished = true;
    }
    handle->changed.notify_all();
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
    try {
        std::thread([handle, id] {
            currentThreadId = id;
            runThread(handle);
        }).detach();
    } catch (...) {
        delete handle;
        return nullptr;
    }
    if (threadId) *threadId = id;
    return handle;
}

DWORD ResumeThread(HANDLE thread) {
    auto *handle = static_cast<ThreadHandle *>(thread);
    DWORD previous;
    {
        std::lock_guard<std::mutex> lock(handle->mutex);
        previous = handle->suspended ? 1 : 0;
        handle->suspended = false;
    }
    handle->changed.notify_all();
    return previous;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    auto *handle = static_cast<ThreadHandle *>(object);
    if (!handle) return WAIT_FAILED;
    std::unique_lock<std::mutex> lock(handle->mutex);
    auto done = [handle] { return handle->finished; };
    if (milliseconds == INFINITE) {
        handle->changed.wait(lock, done);
        return WAIT_OBJECT_0;
    }
    return handle->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), done) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE object) {
    if (!object) return FALSE;
    dropOwner(static_cast<ThreadHandle *>(object));
    return TRUE;
}

DWORD GetCurrentThreadId(void) {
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
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

DWORD timeGetTime(void) { return GetTickCount(); }

} // extern "C"

namespace orvo::platform {
void SetThreadCreationFails(bool fails) { threadCreationFails.store(fails); }
unsigned long ThreadsCreated() { return threadsCreated.load(); }
} // namespace orvo::platform
