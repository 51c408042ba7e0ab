// Stream slots against the fake device: the load decodes only the ring, the worker refills it
// ahead of the cursor and never over it, the end leaves silence and a stopped buffer, a refill
// that falls behind plays silence and is counted, and every slot export does on a stream slot
// what it does on a loaded one, judged by the bytes the cursor passes.
#include <gtest/gtest.h>

#include "engine/messages.h"
#include "native/stream_support.h"
#include "platform/linux_winapi/hooks.h"
#include "playback/loops.h"
#include "playback/worker.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;


TEST_F(StreamTest, LoadFillsOnlyTheRingAndTheWorkerRefillsBehindTheCursorToTheEnd) {
    const int b = LoadStream(1, RampWave(kFrames, kRate));
    ASSERT_NE(b, 0);
    const fake::BufferRecord loaded = Record(b);
    EXPECT_EQ(loaded.desc.dwBufferBytes, 2 * kRate) << "a second, whatever the length";
    EXPECT_TRUE(loaded.desc.dwFlags & DSBCAPS_GETCURRENTPOSITION2);
    const std::vector<int16_t> ring = Samples16(loaded.data);
    EXPECT_EQ(std::vector<int16_t>(ring.begin(), ring.end() - 1), Expected(0, kRate - 1));
    EXPECT_EQ(ring.back(), 0) << "a frame short of full";
    EXPECT_EQ(lib->PlayGetStatusDx(1), 0);

    fake.ClearCalls();
    ASSERT_EQ(lib->PlaySoundDx(1), 1);
    EXPECT_EQ(fake.CallsOf("buf" + std::to_string(b) + ".Play"),
              std::vector<std::string>{"buf" + std::to_string(b) + ".Play(0,0,1)"});
    EXPECT_EQ(lib->PlayGetStatusDx(1), 1);

    // Heard to the end and a second past it: every frame once, in order, then silence.
    const std::vector<int16_t> heard = Samples16(Listen(1, b, kStep, (kFrames * 2 + 2 * kRate) / kStep));
    ASSERT_GE(heard.size(), kFrames);
    EXPECT_EQ(std::vector<int16_t>(heard.begin(), heard.begin() + kFrames), Expected(0, kFrames));
    for (size_t i = kFrames; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << "stale sound after the end at " << i;

    EXPECT_TRUE(WaitUntil([&] { return lib->PlayGetStatusDx(1) == 0; }));
    EXPECT_FALSE(fake.IsPlaying(b)) << "stopped once the last frame was heard";
    EXPECT_TRUE(fake.Violations().empty()) << fake.Violations().front();
    EXPECT_EQ(lib->engine().streams->underruns.load(), 0u);
}

TEST_F(StreamTest, ARefillThatFallsBehindPlaysSilenceAndIsCounted) {
    const int b = LoadStream(2, RampWave(kFrames, kRate));
    ASSERT_EQ(lib->PlaySoundDx(2), 1);
    Listen(2, b, kStep, 2);

    // The API lock held by a host's call does not hold the refill up.
    {
        EnterCriticalSection(lib->view().apiLock);
        fake.SetPlayCursor(b, 2 * kStep + 1000);
        const bool refilled = AwaitRefill(2, b, 2 * kStep + 1000);
        LeaveCriticalSection(lib->view().apiLock);
        ASSERT_TRUE(refilled);
    }

    // The worker held up (by the engine lock) for longer than the ring lasts: the cursor has
    // run past everything queued, whatever it shows. At 198000 Hz the ring lasts 40 ms.
    lib->PlayPitchDx(2, 8000);   // the first call takes the slot's own frequency
    lib->PlayPitchDx(2, 180000); // 198000 Hz
    // The frame after the last one queued (the decoder's own position is the worker's to read).
    const uint32_t before = Locked(2, [](const Stream &s) {
        const StreamSegment &last = s.segments[s.segmentCount - 1];
        return static_cast<uint32_t>(last.firstFrame + last.bytes / s.frameBytes);
    });
    {
        EngineLockGuard hold(lib->engine().engineLock);
        fake.SetPlayCursor(b, 2 * kStep);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(WaitUntil([&] { return lib->engine().streams->underruns.load() == 1; }));
    std::vector<int16_t> heard = Samples16(Listen(2, b, kStep, 4, false)); // the cursor's byte is stale
    // The frame under the cursor was being mixed already; past it the frames go on where the
    // refill stood, and nothing of the sound is skipped.
    heard.erase(heard.begin());
    EXPECT_EQ(heard, Expected(before, static_cast<uint32_t>(heard.size())));
    EXPECT_EQ(lib->PlayGetStatusDx(2), 1);
    EXPECT_TRUE(fake.Violations().empty()) << fake.Violations().front();
}

// Every slot export on a stream slot, as on a loaded slot.
TEST_F(StreamTest, ControlsReachTheRing) {
    const int b = LoadStream(3, RampWave(kFrames, kRate), 1);
    ASSERT_NE(b, 0);
    ASSERT_EQ(lib->PlaySoundDx(3), 1);
    lib->PlayPanDx(3, -1200);
    lib->PlayVolumeDx(3, -300);
    lib->PlayPitchDx(3, 4000); // the first call takes the slot's own frequency
    EXPECT_EQ(Record(b).pan, -1200);
    EXPECT_EQ(Record(b).volume, -300);
    EXPECT_EQ(Record(b).frequency, 8800u);
    EXPECT_EQ(Locked(3, [](const Stream &s) { return s.frequency; }), 8800u);

    Listen(3, b, kStep, 2);
    lib->PlayStopDx(3);
    EXPECT_EQ(lib->PlayGetStatusDx(3), 0);
    EXPECT_FALSE(fake.IsPlaying(b));
    EXPECT_EQ(Record(b).position, 2 * kStep) << "stopped where it was";

    // Played again: from the start, the ring rewritten.
    ASSERT_EQ(lib->PlaySoundDx(3), 1);
    EXPECT_EQ(Record(b).position, 0u);
    const std::vector<int16_t> heard = Samples16(Listen(3, b, kStep, 6));
    EXPECT_EQ(heard, Expected(0, static_cast<uint32_t>(heard.size())));
}

// Without a thread to be had a stream cannot be refilled: its start gives 0 and the buffer is
// never played, not even for a moment, whether the ring holds the start as loaded or must be
// rewritten first.
TEST_F(StreamTest, NoWorkerThreadMeansTheStreamNeverPlays) {
    const int b = LoadStream(4, RampWave(kFrames, kRate));
    ASSERT_NE(b, 0);
    const std::string play = "buf" + std::to_string(b) + ".Play";
    for (const bool playedBefore : {false, true}) {
        SCOPED_TRACE(playedBefore ? "played and stopped before" : "fresh");
        if (playedBefore) {
            ASSERT_EQ(lib->PlaySoundDx(4), 1);
            Listen(4, b, kStep, 2);
            lib->PlayStopDx(4);
            ASSERT_TRUE(WaitUntil([&] {
                EngineLockGuard lock(lib->engine().engineLock);
                return !lib->engine().worker->polling;
            })) << "the worker leaves once nothing plays";
        }
        fake.ClearCalls();
        platform::SetThreadCreationFails(true);
        EXPECT_EQ(lib->PlaySoundDx(4), 0);
        EXPECT_EQ(lib->PlaySoundLoopSeamlessDx(4), 0);
        platform::SetThreadCreationFails(false);
        EXPECT_TRUE(fake.CallsOf(play).empty()) << fake.CallsOf(play).front();
        EXPECT_EQ(lib->PlayGetStatusDx(4), 0);
    }
    // A thread to be had again: it starts from the start.
    ASSERT_EQ(lib->PlaySoundDx(4), 1);
    const std::vector<int16_t> heard = Samples16(Listen(4, b, kStep, 3));
    EXPECT_EQ(heard, Expected(0, static_cast<uint32_t>(heard.size())));
}

TEST_F(StreamTest, PolledLoopResumesAStopAndReplaysFromTheStartAfterTheEnd) {
    const int b = LoadStream(4, RampWave(6000, kRate)); // shorter than the ring
    ASSERT_EQ(lib->PlaySoundLoopDx(4), 1);
    ASSERT_TRUE(WaitUntil([&] { return lib->PlayGetStatusDx(4) == 1; })) << "the first poll plays it";
    Listen(4, b, kStep, 1);

    lib->PlayStopDx(4);
    ASSERT_TRUE(WaitUntil([&] { return lib->PlayGetStatusDx(4) == 1; })) << "the loop plays it on";
    EXPECT_EQ(Record(b).position, kStep) << "from where it stopped";

    // To the end, then (at a poll after the end) again from the start.
    std::vector<int16_t> heard = Samples16(Listen(4, b, kStep, 4));
    EXPECT_EQ(std::vector<int16_t>(heard.begin(), heard.begin() + 6000 - kStep / 2),
              Expected(kStep / 2, 6000 - kStep / 2));
    ASSERT_TRUE(WaitUntil([&] {
        return Locked(4, [](const Stream &s) { return s.run == StreamRun::Playing && s.lastPlay == 0; }) &&
               Record(b).position == 0;
    })) << "restarted";
    heard = Samples16(Listen(4, b, kStep, 2));
    EXPECT_EQ(heard, Expected(0, static_cast<uint32_t>(heard.size())));

    lib->PlayStopLoopDx(4);
    EXPECT_EQ(lib->PlayGetStatusDx(4), 0);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(lib->PlayGetStatusDx(4), 0) << "stays stopped";
    EXPECT_TRUE(fake.Violations().empty()) << fake.Violations().front();
}

struct SeamlessCase {
    const char *name;
    loading::LoopPoints marked;
    uint32_t frames;
    // What the sound plays: the intro through the loop end, then the region again.
    uint32_t loopStart, loopEnd;
};

TEST_F(StreamTest, SeamlessLoopRunsOnIntoTheLoopStartWithoutAGap) {
    const SeamlessCase cases[] = {
        {"whole sound", {}, 9000, 0, 9000},
        {"loop points", {3000, 7000, true}, 9000, 3000, 7000},
        {"loop end is the sound's end", {5000, 9000, true}, 9000, 5000, 9000},
        {"points past the end are ignored", {3000, 9500, true}, 9000, 0, 9000},
        {"crossing points are ignored", {7000, 3000, true}, 9000, 0, 9000},
        {"a region shorter than a step", {100, 150, true}, 9000, 100, 150},
    };
    for (const SeamlessCase &c : cases) {
        SCOPED_TRACE(c.name);
        const int b = LoadStream(5, RampWave(c.frames, kRate));
        ASSERT_NE(b, 0);
        Locked(5, [&](Stream &s) { return s.marked = c.marked; });
        ASSERT_EQ(lib->PlaySoundLoopSeamlessDx(5), 1);
        const std::vector<int16_t> heard = Samples16(Listen(5, b, kStep, 20));
        std::vector<int16_t> wanted = Expected(0, c.loopEnd);
        while (wanted.size() < heard.size()) {
            const std::vector<int16_t> region = Expected(c.loopStart, c.loopEnd - c.loopStart);
            wanted.insert(wanted.end(), region.begin(), region.end());
        }
        wanted.resize(heard.size());
        EXPECT_EQ(heard, wanted);
        EXPECT_EQ(lib->PlayGetStatusDx(5), 1);
        lib->PlayStopLoopDx(5);
        EXPECT_EQ(lib->PlayGetStatusDx(5), 0);
    }
    EXPECT_TRUE(fake.Violations().empty()) << fake.Violations().front();
}

TEST_F(StreamTest, ReloadClearAndUnloadWithStreamsPlaying) {
    const wav::Bytes sound = RampWave(kFrames, kRate);
    const int first = LoadStream(6, sound);
    ASSERT_EQ(lib->PlaySoundLoopSeamlessDx(6), 1);
    const int second = LoadStream(7, sound, 1);
    ASSERT_EQ(lib->PlaySoundLoopDx(7), 1);
    ASSERT_TRUE(WaitUntil([&] { return lib->PlayGetStatusDx(7) == 1; }));

    // A reload, as a whole sound: the stream stops and goes with its buffer.
    const std::string path = wav::WriteTempTone("reload.wav");
    ASSERT_EQ(lib->LoadSoundFileDx(path.c_str(), 6, 0), 0);
    std::remove(path.c_str());
    EXPECT_EQ(StreamOf(6), nullptr);
    EXPECT_FALSE(fake.IsPlaying(first));
    EXPECT_EQ(Record(first).refs, 0) << "the reload's creation took the creation table's entry";
    EXPECT_EQ(lib->PlayGetStatusDx(6), 0);

    lib->PlayClearDx();
    EXPECT_EQ(StreamOf(7), nullptr);
    EXPECT_FALSE(fake.IsPlaying(second));
    EXPECT_EQ(lib->PlayGetStatusDx(7), 0);

    // Streams playing at unload: the worker ends first, then they go.
    for (int slot : {8, 9, 10}) {
        LoadStream(slot, sound, slot % 2);
        ASSERT_EQ(lib->PlaySoundDx(slot), 1);
    }
    EXPECT_TRUE(lib->Unload());
    EXPECT_EQ(fake.LiveReferences(), 0);
    EXPECT_TRUE(fake.Violations().empty()) << fake.Violations().front();
}

TEST_F(StreamTest, ManyLoadPlayAndReloadCyclesLeaveNothingBehind) {
    const wav::Bytes sound = RampWave(kFrames, kRate);
    const unsigned long threadsBefore = platform::ThreadsCreated();
    for (int cycle = 0; cycle < 250; ++cycle) {
        ASSERT_NE(LoadStream(cycle % 4, sound, cycle % 2), 0) << cycle;
        ASSERT_EQ(lib->PlaySoundDx(cycle % 4), 1);
        if (cycle % 3 == 0) {
            ASSERT_EQ(lib->PlaySoundLoopSeamlessDx(cycle % 4), 1);
        }
        if (cycle % 25 == 24) lib->PlayClearDx();
    }
    lib->PlayClearDx();
    EXPECT_TRUE(WaitUntil([&] { return WorkerGone(); })) << "no stream left to refill";
    EXPECT_LT(platform::ThreadsCreated() - threadsBefore, 40ul) << "one worker at a time, not one per stream";
    for (int id : fake.Buffers()) EXPECT_LE(Record(id).refs, 1) << "buf" << id;
}

TEST_F(StreamTest, LoadsAsTheWholeLoadersDo) {
    const wav::Bytes sound = RampWave(kFrames, kRate);
    // The host's bytes are copied: changed after the load, the stream plays what was loaded.
    wav::Bytes host = sound;
    const int b = LoadStream(11, host);
    std::fill(host.begin(), host.end(), 0x55);
    ASSERT_EQ(lib->PlaySoundDx(11), 1);
    const std::vector<int16_t> heard = Samples16(Listen(11, b, kStep, 8));
    EXPECT_EQ(heard, Expected(0, static_cast<uint32_t>(heard.size())));

    const std::string path = wav::TempPath("stream.wav");
    ASSERT_TRUE(wav::WriteFile(path, sound));
    EXPECT_EQ(lib->LoadStreamDx(path.c_str(), 12, 0), 0);
    EXPECT_NE(StreamOf(12), nullptr);
    std::remove(path.c_str());

    // Refusals with the whole loaders' results and messages.
    const wav::Bytes notSound(64, 0x41);
    struct Refusal {
        const char *name;
        std::function<int()> stream, whole;
    } refusals[] = {
        {"missing file", [&] { return lib->LoadStreamDx("/nonexistent/x.ogg", 13, 0); },
         [&] { return lib->LoadSoundFileDx("/nonexistent/x.ogg", 13, 0); }},
        {"null bytes", [&] { return lib->LoadStreamMemoryDx(nullptr, 10, 13, 0); },
         [&] { return lib->LoadSoundMemoryDx(nullptr, 10, 13, 0); }},
        {"not a sound", [&] { return lib->LoadStreamMemoryDx(notSound.data(), notSound.size(), 13, 0); },
         [&] { return lib->LoadSoundMemoryDx(notSound.data(), notSound.size(), 13, 0); }},
        {"slot outside", [&] { return lib->LoadStreamMemoryDx(sound.data(), sound.size(), 1000, 0); },
         [&] { return lib->LoadSoundMemoryDx(sound.data(), sound.size(), 1000, 0); }},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        const size_t start = Messages().size();
        EXPECT_EQ(r.stream(), r.whole());
        const std::vector<MessageRecord> shown = Messages();
        const size_t each = (shown.size() - start) / 2;
        ASSERT_EQ(shown.size(), start + 2 * each) << "as many messages from each";
        for (size_t i = 0; i < each; ++i) EXPECT_EQ(shown[start + i].text, shown[start + each + i].text);
        EXPECT_EQ(StreamOf(13), nullptr);
    }
}

// A slot loaded whole with loop points keeps its sound as its buffer holds it: an 8-bit voice
// sound trimmed to an odd number of frames, which no silence byte pads.
TEST_F(StreamTest, WholeSlotKeepsItsSoundAsItsBufferHoldsIt) {
    wav::Bytes smpl;
    for (uint32_t field : {0u, 0u, 1000000000u / kRate, 60u, 0u, 0u, 0u, 1u, 0u}) wav::PutLE32(smpl, field);
    for (uint32_t field : {0u, 0u, 10u, 49u, 0u, 0u}) wav::PutLE32(smpl, field);
    wav::Format format;
    format.samplesPerSec = kRate;
    format.bitsPerSample = 8;
    wav::Bytes sound;
    for (int i = 0; i < 101; ++i) sound.push_back(static_cast<uint8_t>(i % 2 ? 200 : 56));
    wav::Bytes samples(3, 0x80);
    samples.insert(samples.end(), sound.begin(), sound.end());
    samples.insert(samples.end(), 2, 0x80);
    wav::File file = wav::Simple(format, samples);
    file.Add(wav::Raw("smpl", smpl));
    const wav::Bytes bytes = file.Build();
    ASSERT_EQ(lib->LoadSoundMemoryDx(bytes.data(), bytes.size(), 15, 1), 0);
    const fake::BufferRecord loaded = Record(fake.LastBuffer());
    EXPECT_EQ(loaded.data, sound);
    ASSERT_TRUE(StreamOf(15)) << "the sampler loop was not kept";
    EXPECT_TRUE(Locked(15, [&](const Stream &s) {
        return std::vector<uint8_t>(s.pcm.data(), s.pcm.data() + s.pcm.size()) == loaded.data;
    }));
}

// A slot loaded whole with loop points: PlaySoundDx plays the sound once from its buffer as
// ever; the seamless loop plays the intro, then the region, through the buffer as a ring;
// any other start puts the sound back first.
TEST_F(StreamTest, WholeSlotWithLoopPointsLoopsItsRegionThroughTheRing) {
    const wav::Bytes file = RampWaveWithLoop(9000, 3000, 6999, kRate);
    ASSERT_EQ(lib->LoadSoundMemoryDx(file.data(), file.size(), 14, 0), 0);
    const int b = fake.LastBuffer();
    ASSERT_TRUE(StreamOf(14)) << "the sampler loop was not kept";
    EXPECT_EQ(Samples16(Record(b).data), Expected(0, 9000));

    const std::string buf = "buf" + std::to_string(b) + ".";
    fake.ClearCalls();
    ASSERT_EQ(lib->PlaySoundDx(14), 1);
    EXPECT_EQ(fake.CallsOf(buf + "Play"), std::vector<std::string>{buf + "Play(0,0,0)"}) << "once, as ever";
    lib->PlayStopDx(14);

    ASSERT_EQ(lib->PlaySoundLoopSeamlessDx(14), 1);
    EXPECT_EQ(lib->PlayGetStatusDx(14), 1);
    const std::vector<int16_t> heard = Samples16(Listen(14, b, kStep, 16));
    std::vector<int16_t> wanted = Expected(0, 7000);
    while (wanted.size() < heard.size()) {
        const std::vector<int16_t> region = Expected(3000, 4000);
        wanted.insert(wanted.end(), region.begin(), region.end());
    }
    wanted.resize(heard.size());
    EXPECT_EQ(heard, wanted);

    lib->PlayStopDx(14);
    EXPECT_EQ(lib->PlayGetStatusDx(14), 0);
    fake.ClearCalls();
    ASSERT_EQ(lib->PlaySoundDx(14), 1);
    EXPECT_EQ(Samples16(Record(b).data), Expected(0, 9000)) << "the sound is back in its buffer";
    EXPECT_EQ(Record(b).position, 0u);
    EXPECT_EQ(fake.CallsOf(buf + "Play"), std::vector<std::string>{buf + "Play(0,0,0)"});
    EXPECT_TRUE(fake.Violations().empty()) << fake.Violations().front();
}

// A slot loaded whole with loop points, stopped while its seamless loop plays through the ring,
// goes on in a polled loop from where it stood or where SetPositionDx put it, as a slot
// without loop points does, its buffer holding its whole sound again.
TEST_F(StreamTest, WholeSlotStoppedInItsRingGoesOnFromThereInAPolledLoop) {
    const wav::Bytes file = RampWaveWithLoop(9000, 3000, 6999, kRate);
    struct Case {
        const char *name;
        int setMs; // -1: not moved
        uint32_t frame;
    } cases[] = {
        {"where it stopped, in the loop region", -1, 3500}, // 7500 frames heard: 7000, then 500 more
        {"put in the loop region", 500, 4000},
        {"put in the intro", 125, 1000},
        {"put past the loop and the end", 60000, 8999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(lib->LoadSoundMemoryDx(file.data(), file.size(), 14, 0), 0);
        const int b = fake.LastBuffer();
        ASSERT_EQ(lib->PlaySoundLoopSeamlessDx(14), 1);
        Listen(14, b, kStep, 5);
        lib->PlayStopDx(14);
        if (c.setMs >= 0) {
            ASSERT_EQ(lib->SetPositionDx(14, static_cast<DWORD>(c.setMs)), 1);
        }
        const int ms = static_cast<int>(c.frame * 1000 / kRate);
        EXPECT_EQ(lib->GetPositionDx(14), ms);

        ASSERT_EQ(lib->PlaySoundLoopDx(14), 1);
        ASSERT_TRUE(WaitUntil([&] { return fake.IsPlaying(b); }));
        EXPECT_EQ(Samples16(Record(b).data), Expected(0, 9000)) << "the sound is back in its buffer";
        EXPECT_EQ(Record(b).position, c.frame * 2);
        EXPECT_EQ(lib->GetPositionDx(14), ms);
        lib->PlayStopLoopDx(14);
    }
    EXPECT_TRUE(fake.Violations().empty()) << fake.Violations().front();
}

TEST_F(StreamTest, RefusedBeforeInitSoundDx) {
    ASSERT_TRUE(lib->Unload());
    fake.Reset();
    lib = std::make_unique<Library>();
    const wav::Bytes sound = RampWave(100, kRate);
    EXPECT_EQ(lib->LoadStreamDx("x.wav", 0, 0), -1);
    EXPECT_EQ(lib->LoadStreamMemoryDx(sound.data(), sound.size(), 0, 0), -1);
    EXPECT_EQ(lib->engine().streams, nullptr);
}

// Positions and lengths of a stream slot are in the whole sound, not in its ring: the frame
// under the cursor across the ring's wraps, a seek that refills the ring from the new place
// (a playing stream plays on from there, a stopped one waits there), a seek past the end kept
// at the last frame.
TEST_F(StreamTest, PositionsAndLengthsAreInTheWholeSound) {
    const int b = LoadStream(5, RampWave(kFrames, kRate));
    ASSERT_NE(b, 0);
    EXPECT_EQ(lib->GetLengthDx(5), 2500);
    EXPECT_EQ(lib->GetPositionDx(5), 0);
    ASSERT_EQ(lib->PlaySoundDx(5), 1);
    Listen(5, b, kStep, 4); // 6000 frames in
    EXPECT_EQ(lib->GetPositionDx(5), 750);
    Listen(5, b, kStep, 6); // 15000 frames in, the ring wrapped
    EXPECT_EQ(lib->GetPositionDx(5), 1875);
    EXPECT_EQ(lib->GetLengthDx(5), 2500) << "the ring's length is not the sound's";

    ASSERT_EQ(lib->SetPositionDx(5, 1000), 1);
    EXPECT_EQ(lib->GetPositionDx(5), 1000);
    EXPECT_EQ(lib->PlayGetStatusDx(5), 1);
    const std::vector<int16_t> heard = Samples16(Listen(5, b, kStep, 3));
    EXPECT_EQ(heard, Expected(8000, static_cast<uint32_t>(heard.size())));

    lib->PlayStopDx(5);
    ASSERT_EQ(lib->SetPositionDx(5, 2000), 1);
    EXPECT_EQ(lib->GetPositionDx(5), 2000);
    EXPECT_EQ(lib->PlayGetStatusDx(5), 0) << "a stopped stream waits where it was put";
    EXPECT_FALSE(fake.IsPlaying(b));
    EXPECT_EQ(Samples16(Record(b).data).front(), RampValue(16000));

    ASSERT_EQ(lib->SetPositionDx(5, 60000), 1);
    EXPECT_EQ(lib->GetPositionDx(5), 2499) << "past the end: the last frame";
    EXPECT_TRUE(fake.Violations().empty()) << fake.Violations().front();
}

} // namespace
} // namespace orvo::test
