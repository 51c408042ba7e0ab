// A C++ host with the MSVC ABI (clang --target=i686-pc-windows-msvc, linked by lld-link
// against the installed OrvoSoundDx.lib): it uses the installed header's declaration of
// COrvoSoundDx, so constructing, assigning and destroying one calls the DLL's members, and
// it calls the functions through the same import library. No C runtime: its own entry
// point, output through kernel32.
#include "OrvoSoundDx.h"

namespace {

int passed = 0;
int failed = 0;

void Write(const char *text) {
    DWORD length = 0;
    while (text[length] != '\0') ++length;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, nullptr);
}

void WriteHex(unsigned long value) {
    char digits[11] = "0x";
    for (int i = 0; i < 8; ++i) digits[2 + i] = "0123456789abcdef"[(value >> (28 - 4 * i)) & 0xF];
    digits[10] = '\0';
    Write(digits);
}

void ExpectEq(long actual, long expected, const char *what) {
    if (actual == expected) {
        ++passed;
        return;
    }
    ++failed;
    Write("FAILED ");
    Write(what);
    Write(": ");
    WriteHex(static_cast<unsigned long>(actual));
    Write(" vs ");
    WriteHex(static_cast<unsigned long>(expected));
    Write("\n");
}

void WriteCount(int n) {
    char text[12];
    int at = 11;
    text[at] = '\0';
    do {
        text[--at] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    Write(text + at);
}

void Run() {
    {
        COrvoSoundDx a;
        COrvoSoundDx b;
        COrvoSoundDx &assigned = (a = b);
        ExpectEq(&assigned == &a, 1, "operator= gives back the object assigned to");
    } // both destroyed here, through the DLL's destructor

    SetCutVoice(50);
    ChgSoundSeiteki();
    ExpectEq(LoadSoundDx("no-such-file.wav", 0, 0), -1, "LoadSoundDx before InitSoundDx");
    ExpectEq(PlaySoundDx(0), -1, "PlaySoundDx before InitSoundDx");
    ExpectEq(PlaySoundLoopDx(0), -1, "PlaySoundLoopDx before InitSoundDx");
    ExpectEq(PlayGetStatusDx(0), 0, "PlayGetStatusDx before InitSoundDx");

    InitSoundDx(nullptr, ORVOSOUNDDX_CALLER_CODE);
    ExpectEq(LoadSoundDx("no-such-file.wav", 0, 0), static_cast<long>(0x80004005), "LoadSoundDx with no device");
    ExpectEq(PlaySoundDx(0), 0, "PlaySoundDx of an empty slot");
    ExpectEq(PlaySoundLoopDx(0), 1, "PlaySoundLoopDx");
    ExpectEq(PlayGetStatusDx(0), 0, "PlayGetStatusDx of an empty slot");
    PlayPanDx(0, -10000);
    PlayVolumeDx(0, -600);
    PlayPitchDx(0, 22050);
    PlayStopDx(0);
    PlayStopLoopDx(0);
    PlayClearDx();
}

} // namespace

extern "C" void HostMain() {
    Run();
    WriteCount(passed);
    Write(" passed, ");
    WriteCount(failed);
    Write(" failed\n");
    ExitProcess(failed == 0 ? 0 : 1);
}
