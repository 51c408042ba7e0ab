// Sound buffer creation through LoadSoundDx: descriptors, the order of device calls, the
// listener set-up once, every row of the failure table, and what reloads release.
#include <thread>

#include "engine/messages.h"
#include "loading/format_limits.h"
#include "platform/linux_winapi/hooks.h"
#include "native/loading_fixture.h"

namespace orvo::test {
namespace {

using fake::BufferRecord;
using wav::Bytes;

// Cast to int because the tests compare it with the int results that Load returns.
constexpr int kFail = static_cast<int>(E_FAIL);

wav::File Mono16File(Bytes data) { return wav::Simple(Mono16(), std::move(data)); }
// Four 16-bit samples, so 8 bytes: this is the 8 in the expected Lock and Unlock calls further
// down. The first sample, 1000, is loud, and voice loads are expected to keep all 8 bytes.
const Bytes kSamples = wav::Pcm16({1000, -2000, 3000, -4000});

TEST_F(LoadingTest, DescriptorsForBothModes) {
    wav::Format format;
    format.cbSize = 0x1234; // written in an 18-byte fmt chunk; must reach the device as 0
    format.samplesPerSec = 11025;
    // 16-bit mono at 11025 Hz would give 22050 bytes per second and a block of 2. The values 12345
    // and 7 disagree with that, so finding them in the device's format proves that the header's
    // fields are passed on, not recomputed.
    format.avgBytesPerSec = 12345;
    format.blockAlign = 7;
    wav::File file;
    file.Add(format.AsChunk(18)).Add(wav::DataChunk(kSamples));
    struct {
        int mode;
        DWORD flags;
        GUID algorithm;
        int device;
    } rows[] = {{0, 0x2B0, DS3DALG_HRTF_FULL, 1}, {1, 0xE0, GUID_NULL, 2}};
    // Both rows load into slot 4, so the voice row also replaces the positional buffer of the row
    // before it.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.mode);
        ASSERT_EQ(Load(file, 4, row.mode), 0);
        // LastBuffer must not count the primary buffer. The first positional load creates the
        // primary after the sound buffer, yet the flags expected here are the sound buffer's
        // 0x2B0, not the primary's 0x91.
        BufferRecord created = fake.Buffer(fake.LastBuffer());
        EXPECT_EQ(created.deviceId, row.device);
        // Four DWORDs (16 bytes), a 4-byte format pointer and a 16-byte GUID make 36. This is the
        // 32-bit layout; an 8-byte pointer would make it 40.
        EXPECT_EQ(created.desc.dwSize, 36u);
        EXPECT_EQ(created.desc.dwFlags, row.flags);
        EXPECT_EQ(created.desc.dwBufferBytes, kSamples.size());
        EXPECT_EQ(created.desc.dwReserved, 0u);
        EXPECT_TRUE(created.desc.guid3DAlgorithm == row.algorithm);
        ASSERT_TRUE(created.hasFormat);
        // The unary plus turns each field into a temporary value. EXPECT_EQ takes its arguments by
        // reference, and a field of a packed struct cannot be bound to one.
        EXPECT_EQ(+created.format.cbSize, 0);
        EXPECT_EQ(+created.format.wFormatTag, 1);
        EXPECT_EQ(+created.format.nChannels, 1);
        EXPECT_EQ(+created.format.nSamplesPerSec, 11025u);
        EXPECT_EQ(+created.format.nAvgBytesPerSec, 12345u);
        EXPECT_EQ(+created.format.nBlockAlign, 7);
        EXPECT_EQ(+created.format.wBitsPerSample, 16);
        EXPECT_EQ(created.data, kSamples);
    }
}

// The voice load comes first, while no listener exists yet, so that a set-up made by a voice load
// would show in its call list.
TEST_F(LoadingTest, FirstPositionalLoadSetsUpTheListenerOnceAndVoiceNever) {
    fake.ClearCalls();
    ASSERT_EQ(Load(Mono16File(kSamples), 0, 1), 0);
    // The whole list is compared, so an added, missing or reordered device call fails the test.
    // The numbers run on through devices, buffers and the primary: dev1, dev2, buf3, buf4, prim5.
    EXPECT_EQ(fake.Calls(),
              (std::vector<std::string>{
                  "dev2.CreateSoundBuffer(size=36,flags=0xE0,bytes=8,reserved=0,format=yes,alg=null) -> buf3",
                  "buf3.QueryInterface(IDirectSoundBuffer8)",
                  "buf3.Lock(0,8,null,null,0)",
                  "buf3.Unlock(p,8,null,0)",
              }));
    fake.ClearCalls();
    ASSERT_EQ(Load(Mono16File(kSamples), 1, 0), 0);
    // The samples are copied before the 3D interface is asked for, and the listener follows last.
    // The primary buffer serves only to reach the listener interface and is released as soon as
    // that is held, before the listener's settings are made.
    EXPECT_EQ(fake.Calls(),
              (std::vector<std::string>{
                  "dev1.CreateSoundBuffer(size=36,flags=0x2B0,bytes=8,reserved=0,format=yes,alg=hrtf_full) -> buf4",
                  "buf4.QueryInterface(IDirectSoundBuffer8)",
                  "buf4.Lock(0,8,null,null,0)",
                  "buf4.Unlock(p,8,null,0)",
                  "buf4.QueryInterface(IDirectSound3DBuffer)",
                  "3d4.SetMinDistance(1,0)",
                  "3d4.SetMaxDistance(3,0)",
                  "dev1.CreateSoundBuffer(size=36,flags=0x91,bytes=0,reserved=0,format=null,alg=null) -> prim5",
                  "prim5.QueryInterface(IDirectSound3DListener)",
                  "prim5.Release()",
                  "lis5.SetPosition(0,0,0,0)",
                  "lis5.SetDopplerFactor(10,0)",
                  "lis5.SetDistanceFactor(1,0)",
              }));
    EXPECT_NE(*lib->view().listener, nullptr);
    fake.ClearCalls();
    ASSERT_EQ(Load(Mono16File(kSamples), 2, 0), 0);
    EXPECT_TRUE(fake.CallsOf("prim").empty());
    EXPECT_TRUE(fake.CallsOf("lis").empty());
    // The next number after prim5 is 6. Had this load made a second primary before its sound
    // buffer, the name would have moved on to 3d7.
    EXPECT_EQ(fake.CallsOf("3d6."), (std::vector<std::string>{"3d6.SetMinDistance(1,0)", "3d6.SetMaxDistance(3,0)"}));
    EXPECT_EQ(fake.PrimaryBuffers().size(), 1u);
}

// One row of the failure table: the fault, what is shown, the result, and the state after.
struct FailureRow {
    const char *name;
    Fault fault;
    int mode;
    const char *message;
    int result;
    // Differs from the creation entry in the Buffer8Refused row: there the device made a buffer,
    // but the slot stays empty because the interface it stores was refused.
    bool slotHoldsNewBuffer;
    bool creationEntryHeld;
    bool samplesCopied;
    // Can be true without a new buffer. Creation and Lock both come before the 3D query, so when a
    // positional load fails at either, the 3D entry of the slot's earlier load is still in place.
    // Only a refused 3D query leaves it empty.
    bool has3D;
    bool listener;
};
// Found by gtest through argument-dependent lookup, so it must stay in the namespace of
// FailureRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const FailureRow &row, std::ostream *os) { *os << row.name; }

class FailureTable : public LoadingTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(FailureTable, ResultMessageAndState) {
    const FailureRow &row = GetParam();
    const int slot = 9;
    // The slot held a buffer before, so every row shows that it was released.
    ASSERT_EQ(Load(Mono16File(wav::Pcm16({7, 7})), slot, row.mode), 0);
    const int previous = fake.LastBuffer();
    // Armed only after the preparing load, which would otherwise use up the fault itself.
    fake.FailNext(row.fault);
    Messages();
    EXPECT_EQ(Load(Mono16File(kSamples), slot, row.mode), row.result);
    EXPECT_EQ(fake.Buffer(previous).refs, 0) << "the previous buffer is released from step 3 on";
    EXPECT_EQ(fake.Buffer(previous).stopCount, 0);

    auto shown = Messages();
    if (row.message) {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, row.message);
        EXPECT_EQ(shown[0].caption, "");
        EXPECT_EQ(shown[0].owner, nullptr);
        EXPECT_EQ(shown[0].type, MB_OK);
    } else {
        EXPECT_TRUE(shown.empty());
    }
    const int created = fake.LastBuffer();
    // When creation is refused, LastBuffer still names the earlier buffer, so equal numbers mean
    // that nothing was made.
    const bool madeOne = created != previous;
    EXPECT_EQ(engine().buffers[slot] != nullptr, row.slotHoldsNewBuffer);
    EXPECT_EQ(engine().createdBuffersByMode[row.mode] != nullptr, row.creationEntryHeld);
    EXPECT_EQ(madeOne && fake.Buffer(created).data == kSamples, row.samplesCopied);
    EXPECT_EQ(engine().buffers3D[slot] != nullptr, row.has3D);
    EXPECT_EQ(*lib->view().listener != nullptr, row.listener);
    EXPECT_EQ(engine().modes[slot].load(), row.mode);
}

// The first load of every row is positional only where the row is, so the listener exists
// before a failing positional load unless its set-up is the fault.
INSTANTIATE_TEST_SUITE_P(
    Rows, FailureTable,
    ::testing::Values(
        FailureRow{"CreateRefused", Fault::CreateSoundBuffer, 1, nullptr, kFail, false, false, false, false, false},
        FailureRow{"Buffer8Refused", Fault::QueryBuffer8, 1, messages::kNoSoundBuffer8, kFail, false, true, false,
                   false, false},
        FailureRow{"LockRefused", Fault::Lock, 1, nullptr, kFail, true, true, false, false, false},
        FailureRow{"CreateRefusedPositional", Fault::CreateSoundBuffer, 0, nullptr, kFail, false, false, false, true,
                   true},
        FailureRow{"LockRefusedPositionalKeeps3D", Fault::Lock, 0, nullptr, kFail, true, true, false, true, true},
        FailureRow{"Buffer3DRefused", Fault::Query3DBuffer, 0, messages::kNo3DBuffer8, kFail, true, true, true, false,
                   true}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(LoadingTest, ListenerSetUpFailureStillLoadsAndIsRetried) {
    for (Fault fault : {Fault::CreatePrimaryBuffer, Fault::QueryListener}) {
        SCOPED_TRACE(fake::Name(fault));
        // A fault strikes once. That is why the later positional load at the end can set up the
        // listener without anything being disarmed first.
        fake.FailNext(fault);
        EXPECT_EQ(Load(Mono16File(kSamples), 1, 0), 0);
        EXPECT_EQ(*lib->view().listener, nullptr);
        EXPECT_TRUE(Messages().empty());
        EXPECT_TRUE(fake.CallsOf("lis").empty());
    }
    EXPECT_EQ(fake.ListenerRefs(), 0);
    for (int id : fake.PrimaryBuffers()) EXPECT_EQ(fake.Buffer(id).refs, 0) << "the primary is always released";
    EXPECT_EQ(Load(Mono16File(kSamples), 1, 1), 0);
    EXPECT_EQ(*lib->view().listener, nullptr) << "voice loads never set it up";
    // The retry hangs on the listener pointer still being null: each positional load that finds no
    // listener tries again, and this one meets no fault.
    EXPECT_EQ(Load(Mono16File(kSamples), 1, 0), 0);
    EXPECT_NE(*lib->view().listener, nullptr);
    EXPECT_EQ(fake.ListenerRefs(), 1);
}

TEST_F(LoadingTest, NoDeviceForTheModeFailsSilentlyAndEmptiesTheSlot) {
    // Unloaded by hand first, because the assignment below constructs the new Library before it
    // destroys the old one, and the two would otherwise overlap.
    lib->Unload();
    lib = std::make_unique<Library>();
    Enable(nullptr); // enabled, but no window: no device opens
    EXPECT_EQ(Load(Mono16File(kSamples), 0, 0), kFail);
    EXPECT_EQ(Load(Mono16File(kSamples), 0, 1), kFail);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(engine().buffers[0], nullptr);
    EXPECT_TRUE(fake.Buffers().empty());
}

TEST_F(LoadingTest, ModesWithoutADeviceNeverIndexPastTheTables) {
    // Fills the slot with a valid load, so that the first failing mode has something to empty.
    ASSERT_EQ(Load(Mono16File(kSamples), 6, 0), 0);
    for (int mode : {2, 1000, 1001, -1, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(Load(Mono16File(kSamples), 6, mode), kFail);
        // The mode is stored as it was given, even when no device belongs to it, so code that
        // reads modes must check the range before using it as an index.
        EXPECT_EQ(engine().modes[6].load(), mode);
        EXPECT_EQ(engine().buffers[6], nullptr);
    }
    // Only the buffer of the first load is on record; the six failing modes made none.
    EXPECT_EQ(fake.Buffers().size(), 1u);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(LoadingTest, ReloadReleasesEverythingOfThePreviousBufferWithoutStop) {
    ASSERT_EQ(Load(Mono16File(kSamples), 3, 0), 0);
    const int first = fake.LastBuffer();
    ASSERT_EQ(Load(Mono16File(kSamples), 3, 0), 0);
    EXPECT_EQ(fake.Buffer(first).refs, 0);
    EXPECT_EQ(fake.Buffer(first).refs3D, 0);
    EXPECT_EQ(fake.Buffer(first).stopCount, 0);
    const int second = fake.LastBuffer();
    // Creation gives one reference, kept in createdBuffersByMode, and the query for
    // IDirectSoundBuffer8 adds the one kept in the slot.
    EXPECT_EQ(fake.Buffer(second).refs, 2) << "the slot's entry and the creation entry";
    EXPECT_EQ(fake.Buffer(second).refs3D, 1);
    ASSERT_TRUE(lib->Unload());
    EXPECT_EQ(fake.LiveReferences(), 0);
}

TEST_F(LoadingTest, VoiceLoadOverAPositionalSlotReleasesItsOld3DEntry) {
    ASSERT_EQ(Load(Mono16File(kSamples), 1, 0), 0);
    const int positional = fake.LastBuffer();
    // Fills the creation entry of voice mode from another slot. The entry of positional mode is
    // separate and keeps its reference to slot 1's buffer.
    ASSERT_EQ(Load(Mono16File(kSamples), 2, 1), 0);
    ASSERT_EQ(Load(Mono16File(kSamples), 1, 1), 0); // slot 1 again, now in voice mode
    // Two references after the positional load, less the slot's own, leave one. The voice loads
    // replace only the creation entry of their own mode.
    EXPECT_EQ(fake.Buffer(positional).refs, 1) << "held by the positional creation entry only";
    EXPECT_EQ(fake.Buffer(positional).refs3D, 0) << "nothing can reach the old buffer through it";
    EXPECT_EQ(engine().buffers3D[1], nullptr);
    ASSERT_TRUE(lib->Unload());
    EXPECT_EQ(fake.LiveReferences(), 0);
}

TEST_F(LoadingTest, ShortLockRegionGetsOnlyWhatItReports) {
    // Lock now reports a region of 6 bytes although 8 are asked for. The load must copy and unlock
    // by the reported length and still succeed.
    fake.LimitLockBytes(6);
    ASSERT_EQ(Load(Mono16File(kSamples), 1, 0), 0);
    BufferRecord buffer = fake.Buffer(fake.LastBuffer());
    EXPECT_EQ(Bytes(buffer.data.begin(), buffer.data.begin() + 6), Bytes(kSamples.begin(), kSamples.begin() + 6));
    // The sample -4000 is 0xF060, so a copy running past the region would have put 0x60 here. 0xEE
    // shows that the byte was not written.
    EXPECT_EQ(buffer.data[6], 0xEE);
    EXPECT_EQ(buffer.unlockedBytes, 6u);
}

TEST_F(LoadingTest, EmptyDataChunkReachesTheDeviceUnchanged) {
    EXPECT_EQ(Load(Mono16File({}), 1, 0), kFail) << "the device refuses an empty buffer";
    EXPECT_TRUE(Messages().empty());
    // With the fake's format checks off the same empty data is accepted, which shows that the
    // refusal above came from the device and not from the loader.
    fake.SetStrictFormats(false);
    EXPECT_EQ(Load(Mono16File({}), 1, 1), 0);
    EXPECT_EQ(fake.Buffer(fake.LastBuffer()).desc.dwBufferBytes, 0u);
}

// Sample sizes past 32 bits and rates outside 100..200000 Hz are refused before any buffer
// is made, as a refused creation is: E_FAIL, no message, the slot and its creation entry
// empty. The formats of real files around those limits still reach the device.
TEST_F(LoadingTest, FormatsNoDevicePlaysSafelyEndTheLoadWhereTheCreationWould) {
    fake.SetStrictFormats(false); // so that only the library's own judgement refuses
    struct Row {
        uint16_t bits;
        uint32_t rate;
        uint16_t channels;
        bool loads;
    } rows[] = {
        {8, 8000, 1, true},    {16, 22050, 2, true},   {24, 96000, 1, true},       {32, 192000, 2, true},
        {16, 100, 1, true},    {16, 200000, 1, true},  {33, 22050, 1, false},      {40, 22050, 1, false},
        {48, 44100, 1, false}, {64, 44100, 2, false},  {4096, 8000, 1, false},     {16, 99, 1, false},
        {16, 0, 1, false},     {16, 200001, 1, false}, {16, 0xFFFFFFFF, 1, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.bits << " bits, " << row.rate << " Hz, " << row.channels << " ch");
        wav::Format format;
        format.bitsPerSample = row.bits;
        format.samplesPerSec = row.rate;
        format.channels = row.channels;
        // Bits are rounded up to whole bytes per sample: 24 bits give 3, 33 give 5 and 4096 give
        // 512.
        format.blockAlign = static_cast<uint16_t>(row.channels * ((row.bits + 7) / 8));
        // For the rate 0xFFFFFFFF the product wraps around in unsigned 32-bit arithmetic, which is
        // well defined; that row is to be refused for its rate.
        format.avgBytesPerSec = row.rate * *format.blockAlign;
        // Positional mode accepts mono only. A stereo row loaded there would fail with the mono
        // message and say nothing about its bits or rate.
        const int mode = row.channels == 1 ? 0 : 1;
        ASSERT_EQ(Load(Mono16File(kSamples), 5, mode), 0);
        const int previous = fake.LastBuffer();
        EXPECT_EQ(Load(wav::Simple(format, wav::Bytes(64, 0x11)), 5, mode), row.loads ? 0 : kFail);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(fake.Buffer(previous).refs, 0);
        EXPECT_EQ(fake.LastBuffer() != previous, row.loads) << "a refused format creates no buffer";
        EXPECT_EQ(engine().buffers[5] != nullptr, row.loads);
        EXPECT_EQ(engine().createdBuffersByMode[mode] != nullptr, row.loads);
        EXPECT_EQ(engine().modes[5].load(), mode);
    }
}

// A buffer that would leave less than the margin of free address space is refused where the
// device would have refused it: E_FAIL, no message, the slot's old buffer and the creation
// entry released, nothing made.
TEST_F(LoadingTest, BufferThatWouldExhaustTheAddressSpaceIsRefusedAsTheDeviceWould) {
    // The limits outlive a single load, so the destructor lifts them again, also when an ASSERT
    // leaves the test early. Otherwise later tests would run short of address space.
    struct Unlimited {
        ~Unlimited() { platform::SetFreeAddressSpace(UINT64_MAX, UINT64_MAX); }
    } restore;
    const uint64_t bytes = kSamples.size();
    const uint64_t margin = loading::kAddressSpaceMargin;
    struct Row {
        // Both limits must hold. With 8 bytes of samples, a total of 8 + margin and a largest
        // block of 8 just pass; one byte less in either fails, even when the other is unlimited.
        uint64_t total, largest;
        bool loads;
    } rows[] = {
        {bytes + margin, bytes, true},
        {bytes + margin - 1, UINT64_MAX, false},
        {UINT64_MAX, bytes - 1, false},
        {0, 0, false},
    };
    for (int mode : {0, 1}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " free " << row.total << " largest " << row.largest);
            // The row before may have left a tight limit, which would make the preparing load
            // fail.
            platform::SetFreeAddressSpace(UINT64_MAX, UINT64_MAX);
            ASSERT_EQ(Load(Mono16File(wav::Pcm16({7, 7})), 4, mode), 0);
            const int previous = fake.LastBuffer();
            platform::SetFreeAddressSpace(row.total, row.largest);
            EXPECT_EQ(Load(Mono16File(kSamples), 4, mode), row.loads ? 0 : kFail);
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(fake.Buffer(previous).refs, 0);
            EXPECT_EQ(fake.LastBuffer() != previous, row.loads);
            EXPECT_EQ(engine().buffers[4] != nullptr, row.loads);
            EXPECT_EQ(engine().createdBuffersByMode[mode] != nullptr, row.loads);
        }
    }
}

TEST_F(LoadingTest, MessagesAreShownWithoutTheEngineLock) {
    std::vector<bool> engineLockFree;
    OnMessageBox([&](const MessageRecord &) {
        bool free = false;
        // A critical section can be entered again by the thread that owns it, so a try from the
        // loading thread would succeed even with the lock held. Only another thread can tell.
        std::thread other([&] {
            free = TryEnterCriticalSection(&engine().engineLock);
            // Left again at once on the thread that entered it; otherwise the lock would stay
            // owned by a thread that has ended, and the load could not go on.
            if (free) LeaveCriticalSection(&engine().engineLock);
        });
        // The join comes before the result is read, so the write to free in the other thread is
        // finished and visible.
        other.join();
        engineLockFree.push_back(free);
    });
    // Three different places that show a message follow: the refused buffer interface, the refused
    // 3D interface and the stereo file in positional mode. The results of the loads are ignored
    // here.
    fake.FailNext(Fault::QueryBuffer8);
    Load(Mono16File(kSamples), 1, 0);
    fake.FailNext(Fault::Query3DBuffer);
    Load(Mono16File(kSamples), 1, 0);
    wav::Format stereo;
    stereo.channels = 2;
    Load(wav::Simple(stereo, kSamples), 1, 0);
    // Three entries also prove that each load showed exactly one message in total order, none of
    // them under the lock.
    EXPECT_EQ(engineLockFree, (std::vector<bool>{true, true, true}));
}

} // namespace
} // namespace orvo::test
