// C++ exceptions in a DLL linked as the library is (unwinder_probe_dll.cpp): thrown and caught
// inside it on four threads at once, in each of a hundred loads and unloads, every one caught.
// The 32-bit runtime unwinds through frame tables that each load registers with the runtime's
// unwinder, behind a lock the unwinder makes then; the registration goes through
// src/platform/win32/frame_registry.cpp, which closes that lock at the unload. So the handles
// stay where they were, but for one semaphore a load of the runtime's thread-local emulation
// (which the first exception on any thread brings up and nothing closes).
#include "wine_test.h"

#include "process_counts.h"

namespace {

using ThrowAndCatch = int(__cdecl *)(int);

constexpr int kCycles = 100;
constexpr int kThreads = 4;
constexpr int kThrows = 500;

DWORD WINAPI Thrower(LPVOID function) {
    const auto call = reinterpret_cast<ThrowAndCatch>(function);
    DWORD caught = 0;
    for (int i = 0; i < kThrows; ++i) caught += call(i) == i + 1 ? 1 : 0;
    return caught;
}

// One load: the threads throw, the DLL is freed. Gives the throws caught.
int Cycle() {
    HMODULE dll = LoadLibraryA("unwinder_probe.dll");
    if (!CHECK(dll != nullptr)) return 0;
    auto call = reinterpret_cast<ThrowAndCatch>(reinterpret_cast<void (*)()>(GetProcAddress(dll, "ThrowAndCatch")));
    int caught = 0;
    if (CHECK(call != nullptr)) {
        HANDLE threads[kThreads];
        for (HANDLE &thread : threads)
            thread = CreateThread(nullptr, 0, Thrower, reinterpret_cast<void *>(call), 0, nullptr);
        CHECK_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, 60000), WAIT_OBJECT_0);
        for (HANDLE thread : threads) {
            DWORD result = 0;
            if (GetExitCodeThread(thread, &result)) caught += static_cast<int>(result);
            CloseHandle(thread);
        }
    }
    CHECK(FreeLibrary(dll));
    CHECK(GetModuleHandleA("unwinder_probe.dll") == nullptr);
    return caught;
}

} // namespace

int main() {
    Cycle(); // lets Wine start what it keeps
    const int handles = orvo_test::SettledCount(orvo_test::HandleCount);
    int caught = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) caught += Cycle();
    const int handlesAfter = orvo_test::SettledCount(orvo_test::HandleCount);
    std::printf("%d of %d throws caught; %d handles after %d loads (%d before)\n", caught, kCycles * kThreads * kThrows,
                handlesAfter, kCycles, handles);
    CHECK_EQ(caught, kCycles * kThreads * kThrows);
    // The unwinder's lock once stayed too: two handles a load.
    CHECK_LE(handlesAfter, handles + kCycles + 4);
    return orvo_test::Finish();
}
