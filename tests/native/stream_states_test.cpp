// Slots whose buffer is a ring (stream slots, slots loaded whole with loop points) in the
// states that hosts and devices put them in: a fade that stops them, a worker held in a long
// refill while the host reloads and plays, a ring write the device refuses, a buffer the
// device loses, and a refill that comes too late, against the fake device.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "native/stream_support.h"
#include "support/fake/fault.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;


// A stream's decoder that holds the worker inside a refill: every decode waits until the test
// lets it go, with the decoder lock held and the engine lock free, as a slow file would.
class HeldDecoder final : public loading::Decoder {
public:
    explicit HeldDecoder(std::unique_ptr<loading::Decoder> inner) : inner_(std::move(inner)) {}
    const loading::PcmFormat &Format() const override { return inner_->Format(); }
    loading::LoadStatus Decode(uint8_t *destination, size_t maxFrames, size_t &frames) override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            entered_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
        }
        return inner_->Decode(destination, maxFrames, frames);
    }
    bool Seek(uint64_t frame) override { return inner_->Seek(frame); }

    bool AwaitEntered() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return entered_; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::unique_ptr<loading::Decoder> inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

class StreamStateTest : public StreamTest {
protected:
    void TearDown() override {
        if (held_) held_->Release(); // a failed check must not leave the worker held
        StreamTest::TearDown();
    }

    // Streams a ramp into the slot, plays it and moves its cursor on, so that the worker's
    // next refill of it decodes and is held there until ReleaseWorker.
    void HoldWorker(int slot) {
        const int b = LoadStream(slot, RampWave(kFrames, kRate));
        ASSERT_NE(b, 0);
        Stream &stream = *StreamOf(slot);
        EnterCriticalSection(&stream.decoderLock);
        held_ = new HeldDecoder(std::move(stream.decoder));
        stream.decoder.reset(held_);
        LeaveCriticalSection(&stream.decoderLock);
        ASSERT_EQ(lib->PlaySoundDx(slot), 1);
        fake.SetPlayCursor(b, kStep);
        ASSERT_TRUE(held_->AwaitEntered()) << "the worker never refilled the held stream";
    }
    void ReleaseWorker() {
        held_->Release();
        held_ = nullptr;
    }

    int Listed() const {
        EngineLockGuard lock(lib->engine().engineLock);
        return lib->engine().streams->activeCount;
    }

    HeldDecoder *held_ = nullptr; // owned by its stream
};

// Each reload of a playing stream slot lets its stream go while the worker may still be
// decoding for the streams of its cycle; those it has not reached are freed at once, so
// however long a refill takes, the worker's list never outgrows the slots that stream.
TEST_F(StreamStateTest, ReloadsAndPlaysWhileTheWorkerIsHeldStayInsideItsList) {
    HoldWorker(0);
    const wav::Bytes tiny = RampWave(32, kRate); // 108 bytes
    ASSERT_EQ(tiny.size(), 108u);
    for (int i = 0; i < 2001; ++i) {
        const int slot = 1 + i % 10;
        ASSERT_EQ(lib->LoadStreamMemoryDx(tiny.data(), tiny.size(), slot, 0), 0) << i;
        ASSERT_EQ(lib->PlaySoundDx(slot), 1) << i;
    }
    EXPECT_LE(Listed(), 11) << "the held stream and one stream per slot";
    for (int slot = 1; slot <= 10; ++slot) EXPECT_EQ(lib->PlayGetStatusDx(slot), 1);

    ReleaseWorker();
    lib->PlayClearDx();
    EXPECT_TRUE(WaitUntil([&] { return WorkerGone(); }));
    EXPECT_EQ(Listed(), 0);
    EXPECT_TRUE(lib->Unload());
    EXPECT_EQ(fake.LiveReferences(), 0);
    EXPECT_TRUE(fake.Violations().empty()) << fake.Violations().front();
}

// A fade that stops the slot at its end (or at once, in 0 ms) leaves every kind of slot
// stopped: not playing, its status 0, and no loop or refill that plays it again.
TEST_F(StreamStateTest, AFadesStopStopsEveryKindOfSlot) {
    const wav::Bytes ramp = RampWave(kFrames, kRate);
    const wav::Bytes looped = RampWaveWithLoop(9000, 3000, 6999, kRate);
    const std::string tone = wav::WriteTempTone("fade_stop.wav");
    enum Start { kOnce, kPolledLoop, kSeamless };
    enum Kind { kLoaded, kStream, kLoopPoints };
    const char *kinds[] = {"loaded whole", "stream", "loaded whole with loop points"};
    const char *starts[] = {"PlaySoundDx", "PlaySoundLoopDx", "PlaySoundLoopSeamlessDx"};
    int slot = 20;
    for (Kind kind : {kLoaded, kStream, kLoopPoints}) {
        for (Start start : {kOnce, kPolledLoop, kSeamless}) {
            for (DWORD ms : {0u, 40u}) {
                ++slot;
                SCOPED_TRACE(std::string(kinds[kind]) + ", " + starts[start] + ", " + std::to_string(ms) + " ms");
                const int mode = slot % 2;
                const HRESULT loaded = kind == kLoaded ? lib->LoadSoundFileDx(tone.c_str(), slot, mode)
                                       : kind == kStream
                                           ? lib->LoadStreamMemoryDx(ramp.data(), ramp.size(), slot, mode)
                                           : lib->LoadSoundMemoryDx(looped.data(), looped.size(), slot, mode);
                ASSERT_EQ(loaded, 0);
                const int b = fake.LastBuffer();
                const int started = start == kOnce          ? lib->PlaySoundDx(slot)
                                    : start == kPolledLoop ? lib->PlaySoundLoopDx(slot)
                                                           : lib->PlaySoundLoopSeamlessDx(slot);
                ASSERT_EQ(started, 1);
                ASSERT_TRUE(WaitUntil([&] { return lib->PlayGetStatusDx(slot) == 1; }));

                ASSERT_EQ(lib->PlayFadeDx(slot, -10000, ms, 1), 1);
                EXPECT_TRUE(WaitUntil([&] { return lib->PlayGetStatusDx(slot) == 0; }));
                EXPECT_TRUE(WaitUntil([&] { return AllLoopsEnded(); }));
                // A stream that ended or stopped leaves the worker's list; nothing restarts it.
                EXPECT_TRUE(WaitUntil([&] { return WorkerGone(); }));
                EXPECT_EQ(lib->PlayGetStatusDx(slot), 0);
                EXPECT_FALSE(fake.IsPlaying(b));
                if (StreamOf(slot)) {
                    EXPECT_NE(Locked(slot, [](const Stream &s) { return s.run; }), StreamRun::Playing);
                }
            }
        }
    }
    std::remove(tone.c_str());
    EXPECT_TRUE(fake.Violations().empty()) << fake.Violations().front();
}

// A ring write the device refuses writes nothing and changes nothing: the next cycle writes
// the same frames again, so what is heard goes on without a gap or a stale byte. A Lock that
// says the buffer is lost has it restored and refilled from the frame under the cursor.
TEST_F(StreamStateTest, ARefusedRingWriteIsWrittenAgainNextCycle) {
    struct Row {
        const char *name;
        HRESULT result;
        int skip; // Locks let through before the refused one (the silencing of what was heard comes first)
        bool restores;
    } rows[] = {
        {"the silencing of what was heard", E_FAIL, 0, false},
        {"the new frames", E_FAIL, 1, false},
        {"both, one cycle after the other", E_FAIL, -1, false},
        {"lost", DSERR_BUFFERLOST, 0, true},
    };
    int slot = 40;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const int b = LoadStream(++slot, RampWave(kFrames, kRate));
        ASSERT_EQ(lib->PlaySoundDx(slot), 1);
        std::vector<int16_t> heard = Samples16(Listen(slot, b, kStep, 2));
        if (row.skip < 0) {
            fake.FailNext(fake::Fault::Lock, row.result, 0);
            fake.FailNext(fake::Fault::Lock, row.result, 1); // the data write of the cycle after
        } else {
            fake.FailNext(fake::Fault::Lock, row.result, row.skip);
        }
        if (row.restores) {
            // The cursor moves on a step, the write finds the buffer lost: restored, the ring
            // plays again from its start, holding the frames from the one under the cursor.
            fake.SetPlayCursor(b, 3 * kStep);
            ASSERT_TRUE(WaitUntil([&] { return Record(b).restoreCount == 1 && Record(b).position == 0; }));
            EXPECT_TRUE(AwaitRefill(slot, b, 0));
            const std::vector<int16_t> after = Samples16(Listen(slot, b, kStep, 4));
            EXPECT_EQ(after, Expected(3 * kStep / 2, static_cast<uint32_t>(after.size())));
            EXPECT_EQ(lib->PlayGetStatusDx(slot), 1);
        } else {
            // To the end and a second past it: every frame once, in order, then silence.
            const std::vector<int16_t> more = Samples16(Listen(slot, b, kStep, (kFrames * 2 + 2 * kRate) / kStep - 2));
            heard.insert(heard.end(), more.begin(), more.end());
            ASSERT_GE(heard.size(), kFrames);
            EXPECT_EQ(std::vector<int16_t>(heard.begin(), heard.begin() + kFrames), Expected(0, kFrames));
            for (size_t i = kFrames; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << "stale sound at " << i;
            EXPECT_EQ(Record(b).restoreCount, 0);
            EXPECT_TRUE(WaitUntil([&] { return lib->PlayGetStatusDx(slot) == 0; })) << "ended";
        }
        EXPECT_EQ(lib->engine().streams->underruns.load(), 0u);
    }
    EXPECT_TRUE(fake.Violations().empty()) << fake.Violations().front();
}

// A lost buffer (the device taken away): a ring, a stream's or a loop-point slot's, is
// restored and filled again from the frame that was playing, from the stream or from the
// sound the library keeps; a plain slot's start says it plays nothing until it is reloaded.
TEST_F(StreamStateTest, ALostBufferIsRestoredWhereItsSoundIsAtHand) {
    // A ring slot played 6000 frames in loses its buffer: heard from then on.
    auto heardAfterTheLoss = [&](int slot, int b) {
        Listen(slot, b, kStep, 4);
        fake.LoseBuffer(b);
        EXPECT_TRUE(WaitUntil([&] { return Record(b).restoreCount == 1 && fake.IsPlaying(b); }));
        EXPECT_TRUE(AwaitRefill(slot, b, 0));
        return Samples16(Listen(slot, b, kStep, 6));
    };
    {
        SCOPED_TRACE("stream");
        const int b = LoadStream(50, RampWave(kFrames, kRate));
        ASSERT_EQ(lib->PlaySoundDx(50), 1);
        const std::vector<int16_t> heard = heardAfterTheLoss(50, b);
        EXPECT_EQ(heard, Expected(6000, static_cast<uint32_t>(heard.size())));
        EXPECT_EQ(lib->PlayGetStatusDx(50), 1);
    }
    const wav::Bytes looped = RampWaveWithLoop(9000, 3000, 6999, kRate);
    {
        SCOPED_TRACE("loaded whole with loop points, looping through its ring");
        ASSERT_EQ(lib->LoadSoundMemoryDx(looped.data(), looped.size(), 51, 0), 0);
        const int b = fake.LastBuffer();
        ASSERT_EQ(lib->PlaySoundLoopSeamlessDx(51), 1);
        const std::vector<int16_t> heard = heardAfterTheLoss(51, b);
        std::vector<int16_t> wanted;
        for (uint32_t frame = 6000; wanted.size() < heard.size(); ++frame)
            wanted.push_back(RampValue(frame < 7000 ? frame : 3000 + (frame - 7000) % 4000));
        EXPECT_EQ(heard, wanted);
        lib->PlayStopDx(51);
    }
    {
        SCOPED_TRACE("loaded whole with loop points, played once");
        ASSERT_EQ(lib->LoadSoundMemoryDx(looped.data(), looped.size(), 52, 0), 0);
        const int b = fake.LastBuffer();
        fake.LoseBuffer(b);
        EXPECT_EQ(lib->PlaySoundDx(52), 1);
        EXPECT_EQ(Record(b).restoreCount, 1);
        EXPECT_EQ(Samples16(Record(b).data), Expected(0, 9000)) << "its sound is back";
        EXPECT_TRUE(fake.IsPlaying(b));
    }
    {
        SCOPED_TRACE("loaded whole");
        const int b = Load(53);
        ASSERT_EQ(lib->PlaySoundDx(53), 1);
        fake.LoseBuffer(b);
        EXPECT_EQ(lib->PlayGetStatusDx(53), 0);
        EXPECT_EQ(lib->PlaySoundDx(53), 0) << "a lost buffer plays nothing";
        EXPECT_EQ(lib->PlaySoundLoopSeamlessDx(53), 0);
        EXPECT_EQ(Record(b).restoreCount, 0) << "its sound is not kept: nothing to restore it with";
        const int reloaded = Load(53);
        EXPECT_EQ(lib->PlaySoundDx(53), 1) << "until it is loaded again";
        EXPECT_TRUE(fake.IsPlaying(reloaded));
    }
    EXPECT_TRUE(fake.Violations().empty()) << fake.Violations().front();
}

// The worker restores a lost ring and refills it outside the engine lock: a host's stop that
// comes meanwhile holds, and the refilled ring waits, stopped, instead of playing again.
TEST_F(StreamStateTest, AStopWhileALostRingIsRefilledKeepsItStopped) {
    const int b = LoadStream(4, RampWave(kFrames, kRate));
    ASSERT_NE(b, 0);
    ASSERT_EQ(lib->PlaySoundDx(4), 1);
    Stream &stream = *StreamOf(4);
    EnterCriticalSection(&stream.decoderLock);
    held_ = new HeldDecoder(std::move(stream.decoder));
    stream.decoder.reset(held_);
    fake.LoseBuffer(b);
    LeaveCriticalSection(&stream.decoderLock);
    ASSERT_TRUE(held_->AwaitEntered()) << "the worker never refilled the lost ring";
    EXPECT_EQ(Record(b).restoreCount, 1);
    lib->PlayStopDx(4);
    ReleaseWorker();
    ASSERT_TRUE(WaitUntil([&] {
        EngineLockGuard lock(lib->engine().engineLock);
        return !stream.lost;
    })) << "the ring was never written again";
    EXPECT_FALSE(fake.IsPlaying(b)) << "the host stopped it";
    EXPECT_EQ(lib->PlayGetStatusDx(4), 0);
    EXPECT_TRUE(fake.Violations().empty()) << fake.Violations().front();
}

// While a refill is late (the worker held in another stream's refill) the cursor runs past
// everything queued and round the ring: the position waits at the next frame to come, then
// goes on from there once the refill catches up; it never steps back.
TEST_F(StreamStateTest, PositionsNeverStepBackWhileARefillIsLate) {
    const int b = LoadStream(2, RampWave(kFrames, kRate));
    ASSERT_EQ(lib->PlaySoundDx(2), 1);
    Listen(2, b, kStep, 2);
    lib->PlayPitchDx(2, 8000);   // the first call takes the slot's own frequency
    lib->PlayPitchDx(2, 180000); // 198000 Hz: the ring lasts 40 ms, a step 7.6 ms
    fake.SetWriteLead(b, 800); // the device mixes 50 ms of sound ahead of the cursor
    HoldWorker(3);

    std::vector<int> seen{lib->GetPositionDx(2)};
    const uint32_t ring = RingBytes(2);
    uint32_t cursor = 2 * kStep;
    // The cursor runs on twice round the ring, no faster than the device would play it.
    for (uint32_t run = 0; run < 2 * ring; run += kStep) {
        const DWORD before = GetTickCount();
        ASSERT_TRUE(WaitUntil([&] { return GetTickCount() - before >= 10; }));
        cursor = (cursor + kStep) % ring;
        fake.SetPlayCursor(b, cursor);
        seen.push_back(lib->GetPositionDx(2));
    }
    ReleaseWorker();
    ASSERT_TRUE(WaitUntil([&] { return lib->engine().streams->underruns.load() >= 1; }));
    seen.push_back(lib->GetPositionDx(2));
    for (int i = 0; i < 4; ++i) {
        Listen(2, b, kStep, 1, false);
        seen.push_back(lib->GetPositionDx(2));
    }
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]) << "look " << i;
    EXPECT_GT(seen.back(), seen.front()) << "it goes on";
    EXPECT_TRUE(fake.Violations().empty()) << fake.Violations().front();
}

} // namespace
} // namespace orvo::test
