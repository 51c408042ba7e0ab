// The library frame: state after load, the gate, the lock rules, teardown, and the output
// devices that InitSoundDx opens.
#include <atomic>
#include <chrono>
#include <climits>
#include <future>
#include <thread>

#include "engine/messages.h"
#include "native/library_fixture.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;

// Calls the exports of a loaded library and checks the outcome from two sides: the engine's own
// tables, read through view() and engine(), and the calls the fake device recorded. The caller
// code decides whether the gate opens and the window decides whether devices open, so the tests
// vary the two separately. Steps are ordered so that a check cannot pass by accident: devices are
// seen open before their release is counted, and recorded calls are cleared before a refusal is
// tested. The lock tests hold the engine's own critical section while a second thread calls in.
constexpr int kWrongCode = ORVOSOUNDDX_CALLER_CODE + 1;
// As a signed int this is -2147467259, distinct from the -1 of a closed gate, so a failing load
// still shows which side of the gate it reached.
constexpr int kEFail = static_cast<int>(0x80004005u);

using StateTest = LibraryTest;

TEST_F(StateTest, FreshLibraryHasEveryTableEmptyAndTheDefaults) {
    const EngineView &view = lib->view();
    const CSoundPlay &engine = lib->engine();
    // The resting value of a stop flag is 1, not 0. The flags run to kSlotCount and the sound
    // tables to kTableSize, hence the separate loops.
    for (int slot = 0; slot < kSlotCount; ++slot) ASSERT_EQ(view.stopFlags[slot].load(), 1) << slot;
    for (int i = 0; i < kTableSize; ++i) {
        ASSERT_EQ(engine.buffers[i], nullptr) << i;
        ASSERT_EQ(engine.buffers3D[i], nullptr) << i;
        ASSERT_EQ(engine.modes[i].load(), 0) << i;
        ASSERT_FALSE(engine.seamlessStarts[i]) << i;
    }
    for (auto *created : engine.createdBuffersByMode) ASSERT_EQ(created, nullptr);
    for (int i = 0; i < kLoopRecordCount; ++i) ASSERT_EQ(engine.loopRecords[i], nullptr) << i;
    EXPECT_EQ(engine.loopCount, 0);
    EXPECT_EQ(engine.cutThreshold.load(), 50);
    EXPECT_EQ(engine.rememberedFrequency, 0u);
    EXPECT_EQ(view.enabled->load(), 0);
    EXPECT_EQ(view.devices[0].load(), nullptr);
    EXPECT_EQ(view.devices[1].load(), nullptr);
    EXPECT_EQ(*view.listener, nullptr);
    // Loading the library must not open a device; that waits for InitSoundDx.
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(StateTest, UnloadWithNothingLoadedReleasesNothing) {
    ASSERT_TRUE(lib->Unload());
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(StateTest, UnloadReleasesBothDevices) {
    Enable();
    // Two live references first, so that the zero after unloading proves a release and not devices
    // that were never opened.
    ASSERT_EQ(fake.LiveReferences(), 2);
    ASSERT_TRUE(lib->Unload());
    EXPECT_EQ(fake.LiveReferences(), 0);
    EXPECT_EQ(fake.CallCount("dev1.Release()"), 1u);
    EXPECT_EQ(fake.CallCount("dev2.Release()"), 1u);
}

TEST_F(StateTest, ReloadedLibraryStartsAfresh) {
    Enable();
    // 7 differs from the default of 50, and the next call turns mode 0 into 1, so state that
    // survived the unload would show below.
    lib->SetCutVoice(7);
    lib->ChgSoundSeiteki();
    ASSERT_TRUE(lib->Unload());
    // make_unique builds the new Library before the old one is destroyed. Without the Unload
    // above, dlopen would hand back the copy still in memory, old state included.
    lib = std::make_unique<Library>();
    EXPECT_EQ(lib->view().enabled->load(), 0);
    EXPECT_EQ(lib->view().devices[0].load(), nullptr);
    EXPECT_EQ(lib->engine().cutThreshold.load(), 50);
    EXPECT_EQ(lib->engine().modes[0].load(), 0);
}

// Every gated export, refused: the refusal result, and nothing read or changed.
class GateTest : public LibraryTest {
protected:
    // Uses slot 3, which is in range, so a refusal comes from the gate and not from the slot
    // check.
    void ExpectEveryGatedExportRefused() {
        const int modeBefore = lib->engine().modes[3].load();
        EXPECT_EQ(lib->LoadSoundDx("missing.wav", 3, 1), -1);
        EXPECT_EQ(lib->engine().modes[3].load(), modeBefore) << "a refused load must not store the mode";
        EXPECT_EQ(lib->PlaySoundDx(3), -1);
        EXPECT_EQ(lib->PlaySoundLoopDx(3), -1);
        EXPECT_EQ(lib->PlaySoundLoopSeamlessDx(3), -1);
        // An open gate also gives 0 for an empty slot, so this pins the result value but does not
        // by itself prove a refusal.
        EXPECT_EQ(lib->PlayGetStatusDx(3), 0);
        lib->PlayStopDx(3);
        lib->PlayStopLoopDx(3);
        lib->PlayClearDx();
        lib->PlayPanDx(3, -100);
        lib->PlayVolumeDx(3, -100);
        lib->PlayPitchDx(3, 44100);
        EXPECT_EQ(lib->PlayFadeDx(3, -10000, 100, 1), -1);
        EXPECT_EQ(lib->GetPositionDx(3), -1);
        EXPECT_EQ(lib->SetPositionDx(3, 10), -1);
        EXPECT_EQ(lib->GetLengthDx(3), -1);
        // The void exports above return nothing to compare, so the state checks from here on speak
        // for them.
        EXPECT_EQ(lib->engine().worker, nullptr);
        for (int slot = 0; slot < kSlotCount; ++slot) ASSERT_EQ(lib->view().stopFlags[slot].load(), 1);
        EXPECT_EQ(lib->engine().loopCount, 0);
        EXPECT_EQ(lib->engine().rememberedFrequency, 0u);
    }
};

TEST_F(GateTest, RefusesBeforeInit) {
    ExpectEveryGatedExportRefused();
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(GateTest, RefusesAfterInitWithWrongCodeThoughDevicesOpen) {
    lib->InitSoundDx(kWindow, kWrongCode);
    EXPECT_EQ(fake.DevicesCreated(), 2);
    // InitSoundDx has already recorded its device calls. Dropping them makes the empty list below
    // mean that the refused exports reached no device.
    fake.ClearCalls();
    ExpectEveryGatedExportRefused();
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(GateTest, MatchingCodeOpensTheGate) {
    Enable();
    // E_FAIL instead of -1 shows that the call passed the gate and failed on the missing file.
    EXPECT_EQ(lib->LoadSoundDx("missing.wav", 3, 1), kEFail);
    EXPECT_EQ(lib->engine().modes[3].load(), 1) << "the load stores its mode first";
    EXPECT_EQ(lib->PlayGetStatusDx(3), 0);
    // Slot 4 was never loaded: playing an empty slot gives 0, not the gate's -1.
    EXPECT_EQ(lib->PlaySoundDx(4), 0);
}

TEST_F(GateTest, SettingsWorkBeforeInitAndAreStoredUnchanged) {
    // Neither a negative value nor INT_MAX is clamped or rejected.
    lib->SetCutVoice(-12345);
    EXPECT_EQ(lib->engine().cutThreshold.load(), -12345);
    lib->SetCutVoice(INT_MAX);
    EXPECT_EQ(lib->engine().cutThreshold.load(), INT_MAX);
    lib->ChgSoundSeiteki();
    EXPECT_EQ(lib->engine().modes[0].load(), 1);
    for (int i = 1; i < kTableSize; ++i) ASSERT_EQ(lib->engine().modes[i].load(), 0);
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(GateTest, LoadOfSlotZeroOverridesChgSoundSeiteki) {
    Enable();
    lib->ChgSoundSeiteki();
    // The mode goes from 1 to 0 although the load fails, because it is stored before the file is
    // read.
    EXPECT_EQ(lib->LoadSoundDx("missing.wav", 0, 0), kEFail);
    EXPECT_EQ(lib->engine().modes[0].load(), 0);
}

// Slots outside 0..999 and odd modes: never an out-of-bounds table access (ASan watches),
// the failure result, and the mode table left alone for a bad slot.
TEST_F(GateTest, InvalidSlotsGetTheFailureResult) {
    Enable();
    // -1 and 1000 lie just outside the valid range; INT_MIN and INT_MAX would expose index
    // arithmetic that overflows before the range check.
    for (int slot : {-1, 1000, 1001, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(lib->LoadSoundDx("missing.wav", slot, 1), kEFail);
        EXPECT_EQ(lib->PlaySoundDx(slot), 0);
        EXPECT_EQ(lib->PlaySoundLoopDx(slot), 0);
        EXPECT_EQ(lib->PlayGetStatusDx(slot), 0);
        lib->PlayStopDx(slot);
        lib->PlayStopLoopDx(slot);
        lib->PlayPanDx(slot, 0);
        lib->PlayVolumeDx(slot, 0);
        lib->PlayPitchDx(slot, 44100);
    }
    // The refused loads passed mode 1, so a 0 here shows that no bad slot was clamped onto the
    // last entry.
    EXPECT_EQ(lib->engine().modes[kTableSize - 1].load(), 0);
    EXPECT_EQ(lib->engine().loopCount, 0);
    for (int mode : {2, -1, 1000, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(lib->LoadSoundDx("missing.wav", 5, mode), kEFail);
        // The mode is stored as given, even when it is neither 0 nor 1. Each round passes a
        // different value to the same slot, so a match proves this round's store.
        EXPECT_EQ(lib->engine().modes[5].load(), mode);
        EXPECT_EQ(lib->PlaySoundDx(5), 0);
    }
}

// The API lock: gated exports from other threads wait for its holder; the holder itself
// re-enters; the three exports without a lock never wait.
class LockTest : public LibraryTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, because Enable calls through lib, which starts out
        // null.
        LibraryTest::SetUp();
        Enable();
    }
    // A critical section belongs to the thread that entered it, so ReleaseApiLock must run on the
    // same thread, once for each hold.
    void HoldApiLock() { EnterCriticalSection(lib->view().apiLock); }
    void ReleaseApiLock() { LeaveCriticalSection(lib->view().apiLock); }
};

TEST_F(LockTest, GatedExportFromAnotherThreadWaitsForTheHolder) {
    HoldApiLock();
    // launch::async forces a real second thread. A deferred call would run on the holder's own
    // thread, which re-enters without waiting.
    auto call = std::async(std::launch::async, [&] { return lib->PlayGetStatusDx(1); });
    // Timing out is the passing result here, so a slow machine cannot make this check fail.
    EXPECT_EQ(call.wait_for(200ms), std::future_status::timeout) << "the call did not wait for the API lock";
    ReleaseApiLock();
    // The 30 s is a ceiling, not a delay: wait_for returns as soon as the call finishes.
    ASSERT_EQ(call.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(call.get(), 0);
}

TEST_F(LockTest, UngatedExportsDoNotWait) {
    HoldApiLock();
    // The calls run one after another on one thread, so a single one that waited for the lock
    // would keep the future from becoming ready.
    auto call = std::async(std::launch::async, [&] {
        lib->SetCutVoice(9);
        lib->ChgSoundSeiteki();
        // SetUp has already opened the devices, so this covers a repeated call, not the opening
        // itself.
        lib->InitSoundDx(kWindow, ORVOSOUNDDX_CALLER_CODE);
        lib->SetMessageHandlerDx(nullptr, nullptr);
        EXPECT_EQ(lib->GetDeviceStatusDx(0), 1);
    });
    // EXPECT, not ASSERT: an early return would skip ReleaseApiLock, and the future's destructor
    // would then wait forever for a blocked call.
    EXPECT_EQ(call.wait_for(30s), std::future_status::ready);
    ReleaseApiLock();
    EXPECT_EQ(lib->engine().cutThreshold.load(), 9);
    EXPECT_EQ(lib->engine().modes[0].load(), 1);
}

TEST_F(LockTest, HoldingThreadReentersAtOnce) {
    HoldApiLock();
    EXPECT_EQ(lib->PlayGetStatusDx(1), 0);
    EXPECT_EQ(lib->LoadSoundDx("missing.wav", 1, 0), kEFail);
    // This undoes just the one HoldApiLock. Had an export above entered without leaving, the
    // section would still be held and the thread below would time out.
    ReleaseApiLock();
    // Left as often as entered: another thread gets in now.
    auto call = std::async(std::launch::async, [&] { return lib->PlaySoundDx(1); });
    ASSERT_EQ(call.wait_for(30s), std::future_status::ready);
}

using DeviceTest = LibraryTest;

TEST_F(DeviceTest, OpensBothDevicesWithExclusiveLevelOnTheWindow) {
    Enable();
    EXPECT_EQ(lib->view().enabled->load(), 1);
    // Comparing the whole list also fixes the order: each device gets its level before the next is
    // created. 0x1234 is kWindow and 3 is DSSCL_EXCLUSIVE.
    EXPECT_EQ(fake.Calls(),
              (std::vector<std::string>{"DirectSoundCreate8() -> dev1", "dev1.SetCooperativeLevel(0x1234,3)",
                                        "DirectSoundCreate8() -> dev2", "dev2.SetCooperativeLevel(0x1234,3)"}));
    EXPECT_NE(lib->view().devices[0].load(), nullptr);
    EXPECT_NE(lib->view().devices[1].load(), nullptr);
    EXPECT_TRUE(Messages().empty());
    // A second call opens nothing and shows nothing.
    Enable();
    EXPECT_EQ(fake.DevicesCreated(), 2);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DeviceTest, NullWindowEnablesButOpensNothing) {
    lib->InitSoundDx(nullptr, ORVOSOUNDDX_CALLER_CODE);
    EXPECT_EQ(lib->view().enabled->load(), 1);
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(DeviceTest, WrongCodeOpensDevicesAndALaterMatchingCodeOnlyEnables) {
    lib->InitSoundDx(kWindow, kWrongCode);
    EXPECT_EQ(lib->view().enabled->load(), 0);
    EXPECT_EQ(fake.DevicesCreated(), 2);
    // The null window shows that the code alone enables the library, with no device work in this
    // call.
    lib->InitSoundDx(nullptr, ORVOSOUNDDX_CALLER_CODE);
    EXPECT_EQ(lib->view().enabled->load(), 1);
    lib->InitSoundDx(kWindow, kWrongCode);
    EXPECT_EQ(lib->view().enabled->load(), 1) << "nothing disables the library again";
    EXPECT_EQ(fake.DevicesCreated(), 2);
}

// The devices open once however many threads call InitSoundDx together, and each of them is
// released when the library unloads.
TEST_F(DeviceTest, ConcurrentCallersOpenTheTwoDevicesOnce) {
    constexpr int kRounds = 50, kCallers = 8;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // The fake outlives each loaded copy and its count keeps growing, so a round is judged by
        // the difference.
        const int before = fake.DevicesCreated();
        std::atomic<int> ready{0};
        std::vector<std::thread> callers;
        for (int i = 0; i < kCallers; ++i)
            callers.emplace_back([&] {
                // A start barrier: each thread reports in, then spins until all 8 have, so that
                // the InitSoundDx calls overlap instead of running one by one.
                ready.fetch_add(1);
                while (ready.load() < kCallers) std::this_thread::yield();
                Enable();
            });
        for (auto &caller : callers) caller.join();
        EXPECT_EQ(fake.DevicesCreated() - before, 2);
        EXPECT_TRUE(Messages().empty());
        ASSERT_TRUE(lib->Unload());
        EXPECT_EQ(fake.LiveReferences(), 0);
        // A new copy has no devices yet, so the next round races over the opening again.
        lib = std::make_unique<Library>();
    }
}

// One refused call and its outcome: device0 and device1 say whether that table entry is filled
// after the first InitSoundDx, message whether a box appeared.
struct DeviceFailureCase {
    const char *name;
    Fault method;
    int skip; // how many calls of the method succeed before the refused one
    bool device0;
    bool device1;
    bool message;
    int devicesAfterSecondCall; // a second InitSoundDx repairs only a refused first create
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// struct's raw bytes.
void PrintTo(const DeviceFailureCase &c, std::ostream *os) { *os << c.name; }

class DeviceFailureTest : public LibraryTest, public ::testing::WithParamInterface<DeviceFailureCase> {};

TEST_P(DeviceFailureTest, LeavesTheTableAsDocumented) {
    const DeviceFailureCase &c = GetParam();
    // Must be armed before Enable. With skip 1 on DirectSoundCreate8, the first device is created
    // and the second is refused.
    fake.FailNext(c.method, E_INVALIDARG, c.skip);
    Enable();
    EXPECT_EQ(lib->view().enabled->load(), 1) << "the code enables whatever the devices do";
    EXPECT_EQ(lib->view().devices[0].load() != nullptr, c.device0);
    EXPECT_EQ(lib->view().devices[1].load() != nullptr, c.device1);
    auto messages = Messages();
    if (c.message) {
        // ASSERT, because messages[0] below would be out of range on an empty list.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, messages::kCooperativeLevelFailed);
        EXPECT_EQ(messages[0].caption, "");
        // The box has no owner, although Enable passed a window.
        EXPECT_EQ(messages[0].owner, nullptr);
        EXPECT_EQ(messages[0].type, MB_OK);
    } else {
        EXPECT_TRUE(messages.empty());
    }
    Enable();
    // The count covers both calls and leaves out refused creates. With device 0 refused, the first
    // call adds 0 and the second 2. With device 1 refused, the first adds 1 and the second
    // nothing, since device 0 is already there.
    EXPECT_EQ(fake.DevicesCreated(), c.devicesAfterSecondCall);
    EXPECT_EQ(Messages().size(), messages.size()) << "a later call shows nothing more";
}

// A refused level keeps the device that was just created but ends the opening: on device 0 the
// second device is never created, total 1; on device 1 both are in place, total 2.
INSTANTIATE_TEST_SUITE_P(
    InitSoundDx, DeviceFailureTest,
    ::testing::Values(DeviceFailureCase{"CreateRefusedForDevice0", Fault::DirectSoundCreate8, 0, false, false, false,
                                        2},
                      DeviceFailureCase{"CreateRefusedForDevice1", Fault::DirectSoundCreate8, 1, true, false, false, 1},
                      DeviceFailureCase{"LevelRefusedOnDevice0", Fault::SetCooperativeLevel, 0, true, false, true, 1},
                      DeviceFailureCase{"LevelRefusedOnDevice1", Fault::SetCooperativeLevel, 1, true, true, true, 2}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace orvo::test
