// InitSoundDx from eight threads at once, fifty times over, each time in a freshly loaded
// DLL on Wine's DirectSound: exactly two DirectSoundCreate8 calls per load, and every device
// they made fully released once the DLL is unloaded. The DLL's import of DirectSoundCreate8
// is pointed at a counter, and each device's Release is watched through a copy of its
// function table.
#include "wine_test.h"

#include <dsound.h>

#include <atomic>

#include "library_binding.h"

namespace {

constexpr int kRounds = 50;
constexpr int kCallers = 8;

void *g_realCreate = nullptr;
void *g_realRelease = nullptr;
void *g_deviceTable[12]; // IDirectSound8's functions, Release ours
std::atomic<int> g_created{0};
std::atomic<int> g_destroyed{0};

ULONG STDMETHODCALLTYPE WatchedRelease(IDirectSound8 *self) {
    const ULONG left = reinterpret_cast<ULONG(STDMETHODCALLTYPE *)(IDirectSound8 *)>(g_realRelease)(self);
    if (left == 0) g_destroyed.fetch_add(1);
    return left;
}

HRESULT WINAPI CountedCreate(LPCGUID guid, LPDIRECTSOUND8 *device, LPUNKNOWN outer) {
    HRESULT hr = reinterpret_cast<decltype(&DirectSoundCreate8)>(g_realCreate)(guid, device, outer);
    if (FAILED(hr)) return hr;
    g_created.fetch_add(1);
    void ***object = reinterpret_cast<void ***>(*device);
    if (!g_realRelease) {
        std::memcpy(g_deviceTable, *object, sizeof g_deviceTable);
        g_realRelease = g_deviceTable[2];
        g_deviceTable[2] = reinterpret_cast<void *>(&WatchedRelease);
    }
    *object = g_deviceTable;
    return hr;
}

struct Callers {
    orvo_test::BoundLibrary *library;
    HWND window;
    std::atomic<int> ready{0};
};

DWORD WINAPI CallInit(LPVOID parameter) {
    auto &callers = *static_cast<Callers *>(parameter);
    callers.ready.fetch_add(1);
    while (callers.ready.load() < kCallers) Sleep(0);
    callers.library->InitSoundDx(callers.window, ORVOSOUNDDX_CALLER_CODE);
    return 0;
}

} // namespace

int main() {
    HWND window = orvo_test::HiddenWindow();
    for (int round = 0; round < kRounds; ++round) {
        orvo_test::BoundLibrary library;
        if (!CHECK(library.Open())) {
            std::printf("round %d: the DLL did not load (error %lu)\n", round, GetLastError());
            break;
        }
        void *real = orvo_test::PatchImport(library.dll, "dsound.dll", "DirectSoundCreate8",
                                            reinterpret_cast<void *>(&CountedCreate));
        if (!CHECK(real != nullptr)) break;
        g_realCreate = real;
        const int createdBefore = g_created.load();
        const int destroyedBefore = g_destroyed.load();
        Callers callers{&library, window};
        HANDLE threads[kCallers];
        for (HANDLE &thread : threads) thread = CreateThread(nullptr, 0, &CallInit, &callers, 0, nullptr);
        WaitForMultipleObjects(kCallers, threads, TRUE, 60000);
        for (HANDLE thread : threads) CloseHandle(thread);
        const int created = g_created.load() - createdBefore;
        CHECK_EQ(created, 2);
        FreeLibrary(library.dll);
        // The release of a device may finish on a thread of its own after the unload.
        const bool released = orvo_test::WaitUntil([&] { return g_destroyed.load() - destroyedBefore == created; });
        CHECK(released);
        if (created != 2 || !released) {
            std::printf("round %d: %d devices created, %d released\n", round, created,
                        g_destroyed.load() - destroyedBefore);
            break;
        }
    }
    std::printf("%d devices created over %d rounds, %d released\n", g_created.load(), kRounds, g_destroyed.load());
    DestroyWindow(window);
    return orvo_test::Finish();
}
