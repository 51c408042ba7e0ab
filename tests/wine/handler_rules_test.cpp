// What happens in the shipped DLL on Wine when a message handler breaks its rules, each in a
// child process of its own, as the host guide says it happens: a C++ throw from the handler
// ends in the 64-bit DLL (the load returns E_FAIL as after a closed box, nothing leaves the
// export, the API lock is free) and ends the 32-bit process in std::terminate; a longjmp out
// of the handler leaves the API lock held in both, since no code of the library runs on the
// way out.
#include "wine_test.h"

#include <csetjmp>
#include <stdexcept>

#include "OrvoSoundDx.h"
#include "sound_capture.h"

namespace {

const int kFail = static_cast<int>(0x80004005); // E_FAIL
constexpr bool k64Bit = sizeof(void *) == 8;

// The child's exit codes.
enum : long { kContained = 0, kEscaped = 10, kWrongResult = 11, kLockHeld = 12, kLockFree = 13 };
// What msvcrt's abort, and so std::terminate, exits with.
constexpr long kTerminated = 3;

std::string NotWaveFile() {
    const std::string path = orvo_test::SoundPath("notwave");
    orvo::wav::WriteFile(path, orvo::wav::Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'X', 'X', 'X', 'X'});
    return path;
}

// Whether a gated call from another thread gets the API lock within a few seconds.
DWORD WINAPI CallGated(LPVOID) { return static_cast<DWORD>(PlayGetStatusDx(0)); }
bool ApiLockFree() {
    HANDLE thread = CreateThread(nullptr, 0, &CallGated, nullptr, 0, nullptr);
    const bool returned = WaitForSingleObject(thread, 5000) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return returned;
}

void ORVOSOUNDDX_API Throw(void *, int, const char *, const char *) { throw std::runtime_error("handler"); }

std::jmp_buf g_back;
void ORVOSOUNDDX_API Jump(void *, int, const char *, const char *) { std::longjmp(g_back, 1); }

long ChildThrow() {
    SetMessageHandlerDx(&Throw, nullptr);
    const std::string path = NotWaveFile();
    int result = 0;
    try {
        result = LoadSoundDx(path.c_str(), 1, 0);
    } catch (...) {
        return kEscaped;
    }
    if (result != kFail) return kWrongResult;
    return ApiLockFree() ? kContained : kLockHeld;
}

long ChildLongjmp() {
    SetMessageHandlerDx(&Jump, nullptr);
    const std::string path = NotWaveFile();
    if (setjmp(g_back) == 0) LoadSoundDx(path.c_str(), 1, 0);
    // Back here from the handler, past the export's frames.
    std::printf("API lock after the longjmp: %s\n", ApiLockFree() ? "free" : "held");
    std::fflush(stdout);
    // The lock may be held by this thread for good: end without unloading.
    TerminateProcess(GetCurrentProcess(), ApiLockFree() ? kLockFree : kLockHeld);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1) {
        HWND window = orvo_test::HiddenWindow();
        InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
        if (std::strcmp(argv[1], "throw") == 0) return static_cast<int>(ChildThrow());
        if (std::strcmp(argv[1], "longjmp") == 0) return static_cast<int>(ChildLongjmp());
        return 99;
    }
    const long thrown = orvo_test::RunSelf("throw", 60000);
    const long jumped = orvo_test::RunSelf("longjmp", 60000);
    std::printf("a throw from the handler: child exit %ld; a longjmp: child exit %ld\n", thrown, jumped);
    CHECK_EQ(thrown, k64Bit ? kContained : kTerminated);
    CHECK_EQ(jumped, kLockHeld);
    return orvo_test::Finish();
}
