// The Wine half of the compressed-format benchmark. codecs_bench.sh drives it so that each
// load through the DLL runs next to a run of the format's reference decoder, a native
// program that a Wine program cannot wait for: it reads file paths on standard input, one a
// line, loads each with LoadSoundFileDx in voice mode (a stereo file stays stereo, so the
// buffer holds what the reference decoder writes out) and answers each with a line of the
// load's wall-clock milliseconds, or "failed". The slot is emptied with PlayClearDx before
// the clock starts, so a load never pays for releasing the previous sound.
//
//   orvo_wine_codecs_bench.exe    (then a path per line; end of input ends it)
// (Google Benchmark does not build for this target, so the timing loop is our own.)
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "OrvoSoundDx.h"
#include "bench_support.h"

namespace {

// A file that does not load is a broken benchmark: say so instead of showing a box.
void ORVOSOUNDDX_API PrintMessage(void *, int message, const char *, const char *) {
    std::fprintf(stderr, "library message %d\n", message);
}

} // namespace

int main() {
    HWND window = orvo::HiddenWindow("bench");
    if (!window) {
        std::fprintf(stderr, "no window (no X display?)\n");
        return 1;
    }
    SetMessageHandlerDx(PrintMessage, nullptr);
    InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    if (!GetDeviceStatusDx(1)) {
        std::fprintf(stderr, "no output device for voice mode (ALSA configuration?)\n");
        return 1;
    }
    char path[MAX_PATH * 3];
    while (std::fgets(path, sizeof path, stdin)) {
        path[std::strcspn(path, "\r\n")] = '\0';
        PlayClearDx();
        const double start = orvo::bench::WallSeconds();
        const int result = LoadSoundFileDx(path, 1, 1);
        const double seconds = orvo::bench::WallSeconds() - start;
        if (result == 0)
            std::printf("%.3f\n", seconds * 1e3);
        else
            std::printf("failed\n");
        std::fflush(stdout);
    }
    PlayClearDx();
    DestroyWindow(window);
    return 0;
}
