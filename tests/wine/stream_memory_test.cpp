// A 10-minute Ogg Vorbis file streamed on Wine's DirectSound: the process's committed memory
// stays within a few MB of what it was before the load, at the load and while the stream plays
// with its refills running, while a whole load of the same file commits the decoded sound (the
// load times are printed; the benchmark compares them). The file is encoded at test time
// (stream_memory_test.sh).
#include <cstdio>
#include <string>

#include "process_counts.h"
#include "sound_capture.h"

namespace {

constexpr uint64_t kMB = 1u << 20;

uint64_t Committed() { return orvo_test::AddressSpaceInUse(true); }

double Seconds() { return GetTickCount() / 1000.0; }

} // namespace

int main(int argc, char **argv) {
    orvo_test::Capture capture;
    HWND window = orvo_test::OpenOutput(capture);
    if (!window || !CHECK(argc >= 2)) return orvo_test::Finish();
    const std::string path = std::string(argv[1]) + "/long.ogg";

    const uint64_t before = Committed();
    double start = Seconds();
    if (!CHECK_EQ(LoadStreamDx(path.c_str(), 0, 1), 0)) return orvo_test::Finish();
    const double streamLoad = Seconds() - start;
    const uint64_t loaded = Committed();
    CHECK_EQ(PlaySoundDx(0), 1);
    CHECK(capture.Flush(10.0)); // ten seconds of the stream, refilled all along
    CHECK_EQ(PlayGetStatusDx(0), 1);
    const uint64_t playing = Committed();
    PlayClearDx();

    start = Seconds();
    CHECK_EQ(LoadSoundFileDx(path.c_str(), 1, 0), 0);
    const double wholeLoad = Seconds() - start;
    const uint64_t whole = Committed();
    PlayClearDx();

    std::printf("  committed: %llu KB before, %llu KB streamed, %llu KB playing, %llu KB loaded whole\n",
                static_cast<unsigned long long>(before / 1024), static_cast<unsigned long long>(loaded / 1024),
                static_cast<unsigned long long>(playing / 1024), static_cast<unsigned long long>(whole / 1024));
    std::printf("  load: %.3f s streamed, %.3f s whole\n", streamLoad, wholeLoad);
    CHECK(loaded < before + 4 * kMB);
    CHECK(playing < before + 4 * kMB);
    CHECK(whole > before + 40 * kMB); // 10 minutes of mono 16-bit at 44100 Hz: 50 MB
    DestroyWindow(window);
    return orvo_test::Finish();
}
