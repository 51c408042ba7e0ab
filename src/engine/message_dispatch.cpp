#include "engine/message_dispatch.h"

#include <atomic>
#include <cstdint>

#include "engine/messages.h"
#include "platform/platform.h"

namespace orvo {

namespace {

struct MessageText {
    const char *text;
    const char *caption;
};

// Indexed by message number; entry 0 is no message.
constexpr MessageText kMessages[] = {
    {nullptr, nullptr},
    {messages::kCooperativeLevelFailed, messages::kEmptyCaption},
    {messages::kNotWaveFile, messages::kNotWaveFileCaption},
    {messages::kFmtChunkNotFound, messages::kEmptyCaption},
    {messages::kFormatReadFailed, messages::kEmptyCaption},
    {messages::kLinearPcmExpected, messages::kEmptyCaption},
    {messages::kMonoRequired, messages::kEmptyCaption},
    {messages::kDataChunkNotFound, messages::kEmptyCaption},
    {messages::kNoSoundBuffer8, messages::kEmptyCaption},
    {messages::kNo3DBuffer8, messages::kEmptyCaption},
    {messages::kCannotOpenFile, messages::kEmptyCaption},
    {messages::kFormatNotDecoded, messages::kEmptyCaption},
    {messages::kDataDamaged, messages::kEmptyCaption},
    {messages::kSoundTooLarge, messages::kEmptyCaption},
};
static_assert(sizeof kMessages / sizeof kMessages[0] == messages::kLastMessageNumber + 1, "one entry per message");
// The numbers are public: the header's names and this table must agree.
static_assert(ORVOSOUNDDX_MESSAGE_COOPERATIVE_LEVEL_FAILED == messages::kCooperativeLevelFailedNumber &&
                  ORVOSOUNDDX_MESSAGE_NOT_WAVE_FILE == messages::kNotWaveFileNumber &&
                  ORVOSOUNDDX_MESSAGE_FMT_CHUNK_NOT_FOUND == messages::kFmtChunkNotFoundNumber &&
                  ORVOSOUNDDX_MESSAGE_FORMAT_READ_FAILED == messages::kFormatReadFailedNumber &&
                  ORVOSOUNDDX_MESSAGE_LINEAR_PCM_EXPECTED == messages::kLinearPcmExpectedNumber &&
                  ORVOSOUNDDX_MESSAGE_MONO_REQUIRED == messages::kMonoRequiredNumber &&
                  ORVOSOUNDDX_MESSAGE_DATA_CHUNK_NOT_FOUND == messages::kDataChunkNotFoundNumber &&
                  ORVOSOUNDDX_MESSAGE_NO_SOUND_BUFFER8 == messages::kNoSoundBuffer8Number &&
                  ORVOSOUNDDX_MESSAGE_NO_3D_BUFFER8 == messages::kNo3DBuffer8Number &&
                  ORVOSOUNDDX_MESSAGE_CANNOT_OPEN_FILE == messages::kCannotOpenFileNumber &&
                  ORVOSOUNDDX_MESSAGE_FORMAT_NOT_DECODED == messages::kFormatNotDecodedNumber &&
                  ORVOSOUNDDX_MESSAGE_DATA_DAMAGED == messages::kDataDamagedNumber &&
                  ORVOSOUNDDX_MESSAGE_SOUND_TOO_LARGE == messages::kSoundTooLargeNumber,
              "message numbers");

// The handler and its context change together. They are copied out under this flag, which
// is held for two loads or two stores and never while the handler runs, so a message never
// pairs one handler with another's context and a handler may set a new one from inside.
std::atomic<int32_t> g_handlerBusy{0};
OrvoSoundDxMessageHandler g_handler = nullptr;
void *g_handlerContext = nullptr;

class HandlerGuard {
public:
    HandlerGuard() {
        while (g_handlerBusy.exchange(1, std::memory_order_acquire)) Sleep(0);
    }
    ~HandlerGuard() { g_handlerBusy.store(0, std::memory_order_release); }
    HandlerGuard(const HandlerGuard &) = delete;
    HandlerGuard &operator=(const HandlerGuard &) = delete;
};

} // namespace

void ShowMessage(int number) {
    if (number <= 0 || number > messages::kLastMessageNumber) return;
    const MessageText &message = kMessages[number];
    OrvoSoundDxMessageHandler handler;
    void *context;
    {
        HandlerGuard guard;
        handler = g_handler;
        context = g_handlerContext;
    }
    if (handler) {
        // The handler must return normally. Where a C++ exception from it can reach this
        // frame (the 64-bit DLL, whose unwinding passes through every module, and the native
        // library), it ends here and the load goes on as after a closed box. A 32-bit host's
        // exception never gets here: its unwinder cannot read the library's frames.
        try {
            handler(context, number, message.text, message.caption);
        } catch (...) {
        }
        return;
    }
    MessageBoxA(nullptr, message.text, message.caption, MB_OK);
}

void SetMessageHandler(OrvoSoundDxMessageHandler handler, void *context) {
    HandlerGuard guard;
    g_handler = handler;
    g_handlerContext = handler ? context : nullptr;
}

} // namespace orvo
