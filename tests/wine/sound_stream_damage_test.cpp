// Damaged streams on Wine's DirectSound, judged by the output. A native FLAC tone with a frame
// missing at 1.95 s, streamed and played once: the tone is heard, at the level and pitch of the
// whole file's, for as long as the frames before the hole hold, then silence, and
// PlayGetStatusDx turns 0; a whole load of the same file is refused with message 12. An Ogg
// Vorbis file with a byte changed in the middle of a page far past its first second: the
// stream's load is refused with message 12. The files are made at test time
// (sound_stream_damage_test.sh).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sound_capture.h"

namespace {

using orvo::tools::Span;
using orvo::tools::Stereo;

const int kFail = static_cast<int>(0x80004005); // E_FAIL
constexpr double kRate = 44100, kToneHz = 500;
constexpr double kHoleAt = 21 * 4096; // the first sample missing: the script drops frame 21 of 4096
constexpr size_t kGapFrames = 48;     // 1 ms of output

std::vector<int> g_messages;
void ORVOSOUNDDX_API RecordMessage(void *, int message, const char *, const char *) { g_messages.push_back(message); }

// The result of a load and the messages it showed.
struct Outcome {
    int result;
    std::vector<int> messages;
};
template <typename Load> Outcome Attempt(Load load) {
    g_messages.clear();
    const int result = load();
    return {result, g_messages};
}
bool RefusedAsDamaged(const Outcome &o) { return o.result == kFail && o.messages == std::vector<int>{12}; }

std::vector<Span> Stretches(const Stereo &out) {
    return orvo::tools::SoundingSegments(out.left, orvo_test::kAudible, kGapFrames - 1);
}

bool Near(double value, double expected, double relative) { return std::fabs(value - expected) <= relative * expected; }

orvo::wav::Bytes ReadBytes(const std::string &path) {
    orvo::wav::Bytes bytes;
    if (FILE *file = std::fopen(path.c_str(), "rb")) {
        if (std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) > 0) {
            bytes.resize(static_cast<size_t>(std::ftell(file)));
            std::rewind(file);
            if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
        }
        std::fclose(file);
    }
    return bytes;
}

// The Ogg file with one byte changed in the middle of the body of its first page whose sound
// starts past `afterSample` and that is not the last page (so its checksum fails there, and
// nowhere the stream's first fill reads); empty when there is no such page.
orvo::wav::Bytes WithPageDamaged(orvo::wav::Bytes file, int64_t afterSample) {
    const auto byte = [&](size_t at) -> size_t { return file[at]; };
    int64_t previousGranule = 0;
    for (size_t at = 0; at + 27 <= file.size() && std::memcmp(&file[at], "OggS", 4) == 0;) {
        const size_t segments = byte(at + 26);
        size_t body = 0;
        for (size_t i = 0; i < segments && at + 27 + i < file.size(); ++i) body += byte(at + 27 + i);
        const size_t next = at + 27 + segments + body;
        if (next > file.size()) break;
        int64_t granule = 0; // little-endian, as the machine
        std::memcpy(&granule, &file[at + 6], sizeof granule);
        if (previousGranule > afterSample && next < file.size()) {
            file[at + 27 + segments + body / 2] ^= 0x5A;
            std::printf("  Ogg: page at byte %zu (sound from sample %lld) changed in its middle\n", at,
                        static_cast<long long>(previousGranule));
            return file;
        }
        previousGranule = granule;
        at = next;
    }
    return {};
}

void CheckHoledFlac(const orvo_test::Capture &capture, const std::string &dir) {
    const std::string whole = dir + "/tone.flac", holed = dir + "/holed.flac";
    // The file without its hole, loaded whole: the tone's level and pitch as the library plays it.
    if (!CHECK_EQ(LoadSoundFileDx(whole.c_str(), 1, 0), 0)) return;
    const Stereo reference = orvo_test::PlayOnce(capture, 1);
    const std::vector<Span> referenceStretches = Stretches(reference);
    if (!CHECK_EQ(referenceStretches.size(), 1u)) return;
    const double referenceRms = orvo::tools::Rms(reference.left, referenceStretches[0]);

    // The holed file whole: refused as damaged.
    CHECK(RefusedAsDamaged(Attempt([&] { return LoadSoundFileDx(holed.c_str(), 2, 0); })));

    // Streamed: the load finds nothing wrong in the frames its first fill reads.
    const Outcome streamed = Attempt([&] { return LoadStreamDx(holed.c_str(), 0, 0); });
    if (!CHECK_EQ(streamed.result, 0) || !CHECK(streamed.messages.empty())) return;
    const uint64_t mark = capture.Mark();
    CHECK_EQ(PlaySoundDx(0), 1);
    CHECK_EQ(PlayGetStatusDx(0), 1);
    CHECK(orvo_test::WaitUntil([] { return PlayGetStatusDx(0) == 0; }, 30000));
    CHECK(capture.Flush(1.0));
    const Stereo out = capture.Since(mark);

    // One stretch of the tone, as long as the frames before the hole (within 1000 output
    // frames, under a quarter of a FLAC frame, for the edges the level threshold cuts), then
    // silence: no silence put in the hole and the tone after it, no tone played on through it.
    const std::vector<Span> stretches = Stretches(out);
    const double wanted = kHoleAt / kRate * orvo_test::kOutputRate;
    std::printf("  holed FLAC streamed: %zu stretches, the first %zu frames (%.0f before the hole)\n",
                stretches.size(), stretches.empty() ? 0 : stretches[0].Length(), wanted);
    if (!CHECK_EQ(stretches.size(), 1u)) return;
    const Span tone = stretches[0];
    CHECK(std::fabs(static_cast<double>(tone.Length()) - wanted) <= 1000);
    const double rms = orvo::tools::Rms(out.left, tone);
    const double hertz = orvo::tools::ZeroCrossingFrequency(out.left, tone, orvo_test::kOutputRate);
    std::printf("  rms %.4f (whole file %.4f), %.1f Hz\n", rms, referenceRms, hertz);
    CHECK(Near(rms, referenceRms, 0.05));
    CHECK(Near(hertz, kToneHz, 0.02));
    // Silent from 1 ms after the stretch (where the resampler's tail has died away) on.
    CHECK(orvo::tools::Peak(out.left, {tone.end + kGapFrames, out.Frames()}) == 0.0f);
    CHECK(out.Frames() >= tone.end + static_cast<size_t>(0.5 * orvo_test::kOutputRate));
}

void CheckDamagedOgg(const std::string &dir) {
    const std::string intact = dir + "/tone.ogg", damaged = orvo_test::SoundPath("damaged.ogg");
    CHECK_EQ(LoadStreamDx(intact.c_str(), 3, 0), 0);
    const orvo::wav::Bytes bytes = WithPageDamaged(ReadBytes(intact), static_cast<int64_t>(2 * kRate));
    if (!CHECK(!bytes.empty()) || !CHECK(orvo::wav::WriteFile(damaged, bytes))) return;
    CHECK(RefusedAsDamaged(Attempt([&] { return LoadStreamDx(damaged.c_str(), 4, 0); })));
    DeleteFileA(damaged.c_str());
}

} // namespace

int main(int argc, char **argv) {
    orvo_test::Capture capture;
    HWND window = orvo_test::OpenOutput(capture);
    if (!window || !CHECK(argc >= 2)) return orvo_test::Finish();
    SetMessageHandlerDx(&RecordMessage, nullptr);
    CheckHoledFlac(capture, argv[1]);
    CheckDamagedOgg(argv[1]);
    PlayClearDx();
    DestroyWindow(window);
    return orvo_test::Finish();
}
