// SetMessageHandlerDx: every message reaches the handler instead of the box, with the box's
// number, bytes and caption, on the calling thread and with the same locks held, and the
// library does nothing else differently. Also GetDeviceStatusDx, which tells a host that
// there is no device, and the export table file that both builds ship.
#include <atomic>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/messages.h"
#include "native/loading_fixture.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;

constexpr int kEFail = static_cast<int>(0x80004005u);

struct Seen {
    int number;
    std::string text, caption;
    std::thread::id thread;
};

// A message handler that records what it was given and can act from inside the message.
struct Recorder {
    std::mutex mutex;
    std::vector<Seen> seen;
    std::function<void(const Seen &)> onMessage;

    static void ORVOSOUNDDX_API Handle(void *context, int message, const char *text, const char *caption) {
        auto *self = static_cast<Recorder *>(context);
        Seen s{message, text ? text : "(null)", caption ? caption : "(null)", std::this_thread::get_id()};
        std::function<void(const Seen &)> action;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->seen.push_back(s);
            action = self->onMessage;
        }
        if (action) action(s);
    }
    std::vector<Seen> Snapshot() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
};

// One way to make the library show each of its nine messages.
struct MessageCase {
    int number;
    const char *text;
    const char *caption;
    std::optional<Fault> fault; // fake device fault for the call, if any
    const char *fileCase;       // a row of the reader's case table to load, or nullptr
    bool good = false;          // load a good mono file
    bool duringInit = false;
};

std::vector<MessageCase> MessageCases() {
    using namespace messages;
    return {
        {1, kCooperativeLevelFailed, kEmptyCaption, Fault::SetCooperativeLevel, nullptr, false, true},
        {2, kNotWaveFile, kNotWaveFileCaption, std::nullopt, "OtherFormType"},
        {3, kFmtChunkNotFound, kEmptyCaption, std::nullopt, "NoFmtChunk"},
        {4, kFormatReadFailed, kEmptyCaption, std::nullopt, "FewerThan18FormatBytes"},
        {5, kLinearPcmExpected, kEmptyCaption, std::nullopt, "FloatFormat"},
        {6, kMonoRequired, kEmptyCaption, std::nullopt, "StereoPositional"},
        {7, kDataChunkNotFound, kEmptyCaption, std::nullopt, "NoDataChunk"},
        {8, kNoSoundBuffer8, kEmptyCaption, Fault::QueryBuffer8, nullptr, true},
        {9, kNo3DBuffer8, kEmptyCaption, Fault::Query3DBuffer, nullptr, true},
    };
}

class MessageHandlerTest : public LibraryTest {
protected:
    struct Outcome {
        int result = 0;
        std::vector<std::string> calls;
        std::vector<Seen> handled;
        std::vector<MessageRecord> boxes;
    };

    // The file that makes the case's load show its message.
    std::string FileFor(const MessageCase &c) {
        if (c.good) return dir.Write(wav::Simple(wav::Format{}, wav::Pcm16({100, -100, 100, -100})).Build());
        for (const ReaderCase &row : ReaderCases())
            if (std::string(row.name) == c.fileCase) return dir.Write(row.file);
        ADD_FAILURE() << "no fixture " << c.fileCase;
        return "";
    }
    static int ModeFor(const MessageCase &c) {
        for (const ReaderCase &row : ReaderCases())
            if (c.fileCase && std::string(row.name) == c.fileCase) return row.mode;
        return 0;
    }

    // Runs the case in a freshly loaded library, with the handler or with the boxes.
    Outcome Run(const MessageCase &c, bool withHandler) {
        lib.reset();
        fake.Reset();
        lib = std::make_unique<Library>();
        Recorder recorder;
        if (withHandler) lib->SetMessageHandlerDx(&Recorder::Handle, &recorder);
        const std::string path = c.duringInit ? "" : FileFor(c);
        const size_t boxesBefore = Messages().size();
        if (c.fault) fake.FailNext(*c.fault);
        Outcome out;
        Enable();
        if (!c.duringInit) out.result = lib->LoadSoundDx(path.c_str(), 2, ModeFor(c));
        out.calls = fake.Calls();
        out.handled = recorder.Snapshot();
        std::vector<MessageRecord> boxes = Messages();
        out.boxes.assign(boxes.begin() + static_cast<long>(boxesBefore), boxes.end());
        lib->SetMessageHandlerDx(nullptr, nullptr);
        return out;
    }

    TempDir dir;
};

TEST_F(MessageHandlerTest, EachMessageReachesTheHandlerInsteadOfTheBoxAndNothingElseChanges) {
    for (const MessageCase &c : MessageCases()) {
        SCOPED_TRACE("message " + std::to_string(c.number));
        const Outcome boxed = Run(c, false);
        const Outcome handled = Run(c, true);

        ASSERT_EQ(boxed.boxes.size(), 1u);
        EXPECT_EQ(boxed.boxes[0].text, c.text);
        EXPECT_TRUE(boxed.handled.empty());

        EXPECT_TRUE(handled.boxes.empty()) << "a box was shown beside the handler";
        ASSERT_EQ(handled.handled.size(), 1u);
        const Seen &seen = handled.handled[0];
        EXPECT_EQ(seen.number, c.number);
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(seen.caption, c.caption);
        EXPECT_EQ(seen.thread, std::this_thread::get_id());

        EXPECT_EQ(handled.result, boxed.result);
        if (!c.duringInit) {
            EXPECT_EQ(handled.result, kEFail);
        }
        EXPECT_EQ(handled.calls, boxed.calls) << "the device saw other calls with the handler";
    }
}

TEST_F(MessageHandlerTest, NullHandlerBringsTheBoxesBack) {
    Recorder recorder;
    const std::string bad = dir.Write(wav::Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0});
    lib->SetMessageHandlerDx(&Recorder::Handle, &recorder); // before InitSoundDx: not gated
    Enable();
    EXPECT_EQ(lib->LoadSoundDx(bad.c_str(), 1, 0), kEFail);
    EXPECT_EQ(recorder.Snapshot().size(), 1u);
    EXPECT_TRUE(Messages().empty());

    lib->SetMessageHandlerDx(nullptr, &recorder);
    EXPECT_EQ(lib->LoadSoundDx(bad.c_str(), 1, 0), kEFail);
    EXPECT_EQ(recorder.Snapshot().size(), 1u);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, messages::kNotWaveFile);
    EXPECT_EQ(Messages()[0].caption, messages::kNotWaveFileCaption);
}

// During a load's message the API lock is held: another thread's gated call waits until
// the handler returns, the handler's own thread calls in at once, and the loops go on.
TEST_F(MessageHandlerTest, RunsUnderTheLoadsLocks) {
    Enable();
    const std::string good = dir.Write(wav::Simple(wav::Format{}, wav::Pcm16({100, -100})).Build());
    ASSERT_EQ(lib->LoadSoundDx(good.c_str(), 3, 0), 0);
    const int looping = fake.LastBuffer();
    fake.SetPlayDuration(5ms);
    lib->PlaySoundLoopDx(3);
    const std::string bad = dir.Write(wav::Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0});

    Recorder recorder;
    std::future<int> other; // kept out here: it can only end once the load has
    std::future_status waited = std::future_status::ready;
    int reentered = -2;
    bool loopWentOn = false;
    recorder.onMessage = [&](const Seen &) {
        other = std::async(std::launch::async, [&] { return lib->PlayGetStatusDx(3); });
        waited = other.wait_for(200ms);
        reentered = lib->PlaySoundDx(3); // the holder of the API lock calls again
        const int plays = fake.Buffer(looping).playCount;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (fake.Buffer(looping).playCount < plays + 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        loopWentOn = fake.Buffer(looping).playCount >= plays + 2;
        // The loop's next pass lasts until stopped, so that the waiting call sees the slot
        // playing however late a busy machine lets it run.
        fake.SetPlayDuration(std::chrono::milliseconds(-1));
        const int passes = fake.Buffer(looping).playCount;
        while (fake.Buffer(looping).playCount <= passes && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    };
    lib->SetMessageHandlerDx(&Recorder::Handle, &recorder);
    auto load = std::async(std::launch::async, [&] { return lib->LoadSoundDx(bad.c_str(), 1, 0); });
    ASSERT_EQ(load.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(load.get(), kEFail);
    EXPECT_EQ(waited, std::future_status::timeout) << "a gated call from another thread ran during the message";
    EXPECT_EQ(reentered, 1);
    EXPECT_TRUE(loopWentOn) << "the loop thread waited for the message";
    ASSERT_EQ(other.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(other.get(), 1);
    lib->PlayStopLoopDx(3);
}

// A handler that throws: the exception ends inside the library, the operation goes on as
// after a closed box, and the API lock is free afterwards.
TEST_F(MessageHandlerTest, AnExceptionFromTheHandlerGoesNoFurther) {
    Recorder recorder;
    recorder.onMessage = [](const Seen &) { throw std::runtime_error("from the handler"); };
    lib->SetMessageHandlerDx(&Recorder::Handle, &recorder);
    fake.FailNext(Fault::SetCooperativeLevel);
    EXPECT_NO_THROW(Enable());
    EXPECT_NE(lib->view().devices[0].load(), nullptr) << "the walk ended as after the box";
    EXPECT_EQ(lib->view().devices[1].load(), nullptr);
    lib->Unload();
    lib = std::make_unique<Library>();
    lib->SetMessageHandlerDx(&Recorder::Handle, &recorder);
    Enable();

    const std::string bad = dir.Write(wav::Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'X', 'X', 'X', 'X'});
    const std::string good = dir.Write(wav::Simple(wav::Format{}, wav::Pcm16({100, -100})).Build());
    int result = 0;
    EXPECT_NO_THROW(result = lib->LoadSoundDx(bad.c_str(), 1, 0));
    EXPECT_EQ(result, kEFail);
    fake.FailNext(Fault::Query3DBuffer);
    EXPECT_NO_THROW(result = lib->LoadSoundDx(good.c_str(), 2, 0));
    EXPECT_EQ(result, kEFail);
    EXPECT_EQ(lib->PlaySoundDx(2), 1) << "the slot's buffer holds the samples, as after the box";
    EXPECT_EQ(recorder.Snapshot().size(), 3u);
    auto other = std::async(std::launch::async, [&] { return lib->PlayGetStatusDx(2); });
    ASSERT_EQ(other.wait_for(30s), std::future_status::ready) << "the API lock was left held";
    lib->SetMessageHandlerDx(nullptr, nullptr);
}

// The handler and its context change together while messages fire on other threads, and
// the handler may set another one from inside a message. Run under ThreadSanitizer too.
TEST_F(MessageHandlerTest, HandlerAndContextChangeTogetherBesideMessages) {
    Enable();
    const std::string bad = dir.Write(wav::Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0});
    struct Pair {
        std::atomic<int> mismatches{0}, calls{0};
        int tag;
    };
    static Pair a, b;
    a.tag = 1;
    b.tag = 2;
    a.mismatches = b.mismatches = a.calls = b.calls = 0;
    struct Handlers {
        static void ORVOSOUNDDX_API First(void *context, int, const char *, const char *) {
            auto *p = static_cast<Pair *>(context);
            p->calls++;
            if (p != &a) p->mismatches++;
        }
        static void ORVOSOUNDDX_API Second(void *context, int, const char *, const char *) {
            auto *p = static_cast<Pair *>(context);
            p->calls++;
            if (p != &b) p->mismatches++;
        }
    };
    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (int i = 0; !done.load(); ++i) {
            if (i % 2)
                lib->SetMessageHandlerDx(&Handlers::First, &a);
            else
                lib->SetMessageHandlerDx(&Handlers::Second, &b);
        }
    });
    std::vector<std::thread> loaders;
    for (int t = 0; t < 3; ++t)
        loaders.emplace_back([&, t] {
            for (int i = 0; i < 150; ++i) lib->LoadSoundDx(bad.c_str(), 10 + t, 0);
        });
    for (auto &loader : loaders) loader.join();
    done = true;
    setter.join();
    lib->SetMessageHandlerDx(nullptr, nullptr);
    EXPECT_EQ(a.mismatches.load() + b.mismatches.load(), 0);
    EXPECT_EQ(a.calls.load() + b.calls.load() + static_cast<int>(Messages().size()), 450);
}

class DeviceStatusTest : public LibraryTest {
protected:
    std::pair<int, int> Status() { return {lib->GetDeviceStatusDx(0), lib->GetDeviceStatusDx(1)}; }
};

TEST_F(DeviceStatusTest, ReportsTheDeviceTable) {
    EXPECT_EQ(Status(), std::make_pair(0, 0)) << "before InitSoundDx";
    Enable(nullptr);
    EXPECT_EQ(Status(), std::make_pair(0, 0)) << "null window";
    lib->InitSoundDx(kWindow, ORVOSOUNDDX_CALLER_CODE + 1); // not gated: the code does not matter
    EXPECT_EQ(Status(), std::make_pair(1, 1));
    for (int mode : {-1, 2, 1000}) EXPECT_EQ(lib->GetDeviceStatusDx(mode), 0) << mode;
}

TEST_F(DeviceStatusTest, EachFailingRowOfTheDeviceTable) {
    struct Row {
        Fault fault;
        int skip;
        std::pair<int, int> status, afterSecondCall;
    } rows[] = {
        {Fault::DirectSoundCreate8, 0, {0, 0}, {1, 1}}, // the next call starts again at device 0
        {Fault::DirectSoundCreate8, 1, {1, 0}, {1, 0}},
        {Fault::SetCooperativeLevel, 0, {1, 0}, {1, 0}}, // device 0 kept without its level
        {Fault::SetCooperativeLevel, 1, {1, 1}, {1, 1}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(fake::Name(row.fault)) + " skip " + std::to_string(row.skip));
        lib.reset();
        fake.Reset();
        lib = std::make_unique<Library>();
        fake.FailNext(row.fault, E_FAIL, row.skip);
        Enable();
        EXPECT_EQ(Status(), row.status);
        Enable();
        EXPECT_EQ(Status(), row.afterSecondCall);
    }
}

// The module-definition file is the DLL's export table: the first sixteen never move, the
// later exports follow them.
TEST(ExportTable, OrdinalsOfTheDefinitionFile) {
    std::ifstream def(ORVO_SOURCE_DIR "/src/api/OrvoSoundDx.def");
    ASSERT_TRUE(def) << "cannot read the module-definition file";
    std::vector<std::string> found;
    std::string line;
    while (std::getline(def, line)) {
        const size_t at = line.rfind(" @");
        if (line.empty() || line[0] == ';' || at == std::string::npos) continue;
        std::istringstream words(line);
        std::string name;
        words >> name;
        found.push_back(line.substr(at + 2) + " " + name);
    }
    const std::vector<std::string> wanted = {
        "1 InitSoundDx@8",
        "2 LoadSoundDx@12",
        "3 PlaySoundDx@4",
        "4 PlaySoundLoopDx@4",
        "5 PlayStopDx@4",
        "6 PlayStopLoopDx@4",
        "7 PlayClearDx@0",
        "8 PlayGetStatusDx@4",
        "9 PlayPanDx@8",
        "10 PlayVolumeDx@8",
        "11 PlayPitchDx@8",
        "12 ChgSoundSeiteki@0",
        "13 SetCutVoice@4",
        "14 ??0COrvoSoundDx@@QAE@XZ",
        "15 ??1COrvoSoundDx@@QAE@XZ",
        "16 ??4COrvoSoundDx@@QAEAAV0@ABV0@@Z",
        "17 PlaySoundLoopSeamlessDx@4",
        "18 SetMessageHandlerDx@8",
        "19 GetDeviceStatusDx@4",
        "20 LoadSoundFileDx@12",
        "21 LoadSoundFileWDx@12",
        "22 LoadSoundMemoryDx@16",
        "23 LoadStreamDx@12",
        "24 LoadStreamMemoryDx@16",
        "25 PlayFadeDx@16",
        "26 GetPositionDx@4",
        "27 SetPositionDx@8",
        "28 GetLengthDx@4",
    };
    EXPECT_EQ(found, wanted);
}

} // namespace
} // namespace orvo::test
