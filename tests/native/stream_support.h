// Stream slots against the fake device, whose play cursor moves only when a test moves it:
// sounds whose every frame can be told apart, and "listening": moving the cursor through the
// ring in steps and keeping the bytes it passes, once the worker has refilled ahead of it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_tone.h"
#include "native/playback_support.h"
#include "playback/streams.h"

namespace orvo::test {

// Frame i of a ramp sound: never 0 (silence), different for every frame below 30000.
inline int16_t RampValue(uint32_t frame) { return static_cast<int16_t>(1 + frame % 30000); }

inline wav::Bytes RampWave(uint32_t frames, uint32_t rate = 8000) {
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; ++i) samples[i] = RampValue(i);
    wav::Format format;
    format.samplesPerSec = rate;
    return wav::Simple(format, wav::Pcm16(samples)).Build();
}

// The frames a stretch of heard bytes holds, from the first one's ramp value.
inline std::vector<int16_t> Expected(uint32_t first, uint32_t count) {
    std::vector<int16_t> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(RampValue(first + i));
    return out;
}

// The ramp stream most stream tests play, and how far they move its cursor per look.
constexpr uint32_t kRate = 8000;    // a second of ring: 16000 bytes, 8000 frames
constexpr uint32_t kFrames = 20000; // two and a half seconds
constexpr uint32_t kStep = 3000;    // bytes the cursor moves per look

// A ramp WAV with a sampler chunk whose first loop is [start, last] (its last frame played).
inline wav::Bytes RampWaveWithLoop(uint32_t frames, uint32_t start, uint32_t last, uint32_t rate) {
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; ++i) samples[i] = RampValue(i);
    wav::Format format;
    format.samplesPerSec = rate;
    wav::Bytes smpl;
    for (uint32_t field : {0u, 0u, 1000000000u / rate, 60u, 0u, 0u, 0u, 1u, 0u}) wav::PutLE32(smpl, field);
    for (uint32_t field : {0u, 0u, start, last, 0u, 0u}) wav::PutLE32(smpl, field);
    wav::File file = wav::Simple(format, wav::Pcm16(samples));
    file.Add(wav::Raw("smpl", smpl));
    return file.Build();
}

inline std::vector<int16_t> Samples16(const std::vector<uint8_t> &bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

class StreamTest : public PlaybackTest {
protected:
    // Loads `bytes` as a stream into the slot and returns its buffer's id (0 on failure).
    int LoadStream(int slot, const wav::Bytes &bytes, int mode = 0) {
        if (lib->LoadStreamMemoryDx(bytes.data(), bytes.size(), slot, mode) != 0) return 0;
        return fake.LastBuffer();
    }

    Stream *StreamOf(int slot) const { return SlotStream(lib->engine(), slot); }

    // The fake's record of a buffer, taken under the engine lock: the worker writes a ring's
    // bytes between Lock and Unlock, under that lock.
    fake::BufferRecord Record(int buffer) const {
        EngineLockGuard lock(lib->engine().engineLock);
        return fake.Buffer(buffer);
    }

    // A look at the stream under the engine lock.
    template <typename Look> auto Locked(int slot, Look look) const {
        using Result = decltype(look(std::declval<Stream &>()));
        EngineLockGuard lock(lib->engine().engineLock);
        Stream *stream = StreamOf(slot);
        if (!stream) {
            ADD_FAILURE() << "no stream in slot " << slot;
            return Result{};
        }
        return look(*stream);
    }

    uint32_t RingBytes(int slot) const {
        return Locked(slot, [](const Stream &s) { return s.ringBytes; });
    }

    // Waits until the worker has seen the cursor at `cursor` and topped the ring up (or the
    // stream has nothing left to give, or has ended).
    // A restart, which rewinds the cursor, ends the wait too.
    bool AwaitRefill(int slot, int buffer, uint32_t cursor) const {
        return WaitUntil([&] {
            if (Record(buffer).position != cursor) return true;
            return Locked(slot, [&](const Stream &s) {
                if (s.run != StreamRun::Playing) return true;
                return s.lastPlay == cursor && (s.decoderDone || s.queued + s.frameBytes >= s.ringBytes);
            });
        });
    }

    // Moves the cursor on by `step` bytes `steps` times, each time once the worker has refilled,
    // and gives the bytes the cursor passed: what was heard.
    // With `ramp`, the sound is a ramp: at every step the stream tells the frame under the
    // cursor that the ring's byte there stands for.
    std::vector<uint8_t> Listen(int slot, int buffer, uint32_t step, int steps, bool ramp = true) {
        std::vector<uint8_t> heard;
        const uint32_t ring = RingBytes(slot);
        uint32_t cursor = Record(buffer).position;
        for (int i = 0; i < steps; ++i) {
            EXPECT_TRUE(AwaitRefill(slot, buffer, cursor)) << "step " << i;
            const std::vector<uint8_t> data = Record(buffer).data;
            const int16_t value = static_cast<int16_t>(data[cursor] | (data[(cursor + 1) % ring] << 8));
            if (ramp && value > 0) {
                EXPECT_EQ(Locked(slot, [&](const Stream &s) { return StreamFrameAtCursor(s, cursor); }) % 30000,
                          static_cast<uint64_t>(value - 1))
                    << "step " << i;
            }
            for (uint32_t k = 0; k < step; ++k) heard.push_back(data[(cursor + k) % ring]);
            cursor = (cursor + step) % ring;
            fake.SetPlayCursor(buffer, cursor);
        }
        EXPECT_TRUE(AwaitRefill(slot, buffer, cursor));
        return heard;
    }
};

} // namespace orvo::test
