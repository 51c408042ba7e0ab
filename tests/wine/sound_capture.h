// What the sound tests share: the capture file that the output device writes (named by
// ORVO_CAPTURE), waiting for it to grow, reading the part written since a mark, and writing
// test sounds as WAV files. The capture runs faster than real time, so every wait here is
// on the capture's content, with a generous wall-clock bound only as a safeguard.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "OrvoSoundDx.h"
#include "common/sound_analysis.h"
#include "common/sounds.h"
#include "common/wav_writer.h"
#include "wine_test.h"

namespace orvo_test {

constexpr double kOutputRate = 48000; // Wine's mixing rate under the test sound set-up
constexpr uint64_t kFrameBytes = 8;   // float, two channels
constexpr float kAnySound = 1e-6f;    // above the exact zeros of an idle device
constexpr float kAudible = 1e-3f;     // clearly sounding

class Capture {
public:
    Capture() : path_(std::getenv("ORVO_CAPTURE") ? std::getenv("ORVO_CAPTURE") : "") {}
    bool Usable() const { return !path_.empty(); }

    // Bytes written so far.
    uint64_t Mark() const {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(path_.c_str(), GetFileExInfoStandard, &data)) return 0;
        return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }

    // Waits until the device has written `seconds` more of output after now: what was mixed
    // before now has then reached the file.
    bool Flush(double seconds = 0.5) const {
        const uint64_t target = Mark() + static_cast<uint64_t>(seconds * kOutputRate) * kFrameBytes;
        return WaitUntil([&] { return Mark() >= target; }, 30000);
    }

    // The output written since mark, whole frames only.
    orvo::tools::Stereo Since(uint64_t mark) const {
        orvo::tools::Stereo out;
        orvo::tools::ReadFloatStereo(path_.c_str(), mark - mark % kFrameBytes, out);
        return out;
    }

private:
    std::string path_;
};

inline bool WriteSound(const std::string &path, uint16_t channels, uint32_t rate, uint16_t bits,
                       const orvo::wav::Bytes &data) {
    orvo::wav::Format format;
    format.channels = channels;
    format.samplesPerSec = rate;
    format.bitsPerSample = bits;
    return orvo::wav::WriteFile(path, orvo::wav::Simple(format, data).Build());
}

// A mono 16-bit sine tone, at a level well clear of every threshold and of clipping.
inline bool WriteTone(const std::string &path, double hertz, double seconds, uint32_t rate) {
    return WriteSound(path, 1, rate, 16, orvo::wav::Pcm16(orvo::tools::SineTone(hertz, seconds, rate, 12000)));
}

// Whether the output's last `seconds` are exactly silent.
inline bool EndsInSilence(const orvo::tools::Stereo &out, double seconds = 0.5) {
    const size_t tail = static_cast<size_t>(seconds * kOutputRate);
    return out.Frames() > tail && orvo::tools::Peak(out.left, {out.Frames() - tail, out.Frames()}) == 0.0f;
}

// A fresh file name in the current folder for this program's test sounds.
inline std::string SoundPath(const char *name) {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string base = exe;
    base = base.substr(base.find_last_of("\\/") + 1);
    return base.substr(0, base.find_last_of('.')) + "-" + name;
}

// A hidden window given to InitSoundDx, so the devices open on Wine's output; null (after a
// failed check) when there is no window or no capture file.
inline HWND OpenOutput(const Capture &capture) {
    HWND window = HiddenWindow();
    if (!CHECK(window && capture.Usable())) return nullptr;
    InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    return window;
}

inline bool SlotPlaying(int slot) { return PlayGetStatusDx(slot) == 1; }

// Plays the slot once and returns the output it made, from just before the play to well
// after it has ended.
inline orvo::tools::Stereo PlayOnce(const Capture &capture, int slot) {
    const uint64_t mark = capture.Mark();
    if (!CHECK_EQ(PlaySoundDx(slot), 1)) return {};
    CHECK(WaitUntil([&] { return !SlotPlaying(slot); }, 30000));
    CHECK(capture.Flush());
    return capture.Since(mark);
}

} // namespace orvo_test
