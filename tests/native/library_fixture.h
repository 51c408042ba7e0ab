// Every case loads the library afresh (dlopen), with the recording fake device behind
// DirectSoundCreate8 and message boxes captured, and unloads it again at the end.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "OrvoSoundDx.h"
#include "orvo_export_list.h"
#include "support/engine_view.h"
#include "support/fake/fake_audio.h"

namespace orvo::test {

using fake::Fault;

// The exports of one loaded copy of the library.
class Library {
public:
    Library();
    ~Library();
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    // Unloads the library; returns whether it really left the process.
    bool Unload();
    bool loaded() const { return handle_ != nullptr; }

    // Every function of the export table, by its own name.
#define ORVO_LIBRARY_FUNCTION(ordinal, name) decltype(&::name) name;
#define ORVO_LIBRARY_MEMBER(ordinal, name)
    ORVO_EXPORT_LIST(ORVO_LIBRARY_FUNCTION, ORVO_LIBRARY_MEMBER)
#undef ORVO_LIBRARY_FUNCTION
#undef ORVO_LIBRARY_MEMBER

    const EngineView &view() const { return *view_; }
    CSoundPlay &engine() const { return *view_->engine; }

private:
    void *handle_ = nullptr;
    const EngineView *view_ = nullptr;
    void *symbol(const char *name);
};

struct MessageRecord {
    HWND owner;
    std::string text; // raw code page 932 bytes
    std::string caption;
    unsigned type;
};

class LibraryTest : public ::testing::Test {
protected:
    static inline HWND const kWindow = reinterpret_cast<HWND>(0x1234);

    void SetUp() override;
    void TearDown() override;

    // InitSoundDx with the matching caller code and a window.
    void Enable(HWND window = kWindow) { lib->InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE); }

    std::vector<MessageRecord> Messages();
    // Runs inside every message box, on the thread that shows it, before it "closes".
    void OnMessageBox(std::function<void(const MessageRecord &)> action);

    fake::FakeAudio fake;
    std::unique_ptr<Library> lib;
    // Whether TearDown insists that the fake saw no call on a released object.
    bool expectNoViolations = true;

private:
    static int CaptureMessage(void *context, HWND owner, const char *text, const char *caption, unsigned type);
    std::mutex messageMutex_;
    std::vector<MessageRecord> messages_;
    std::function<void(const MessageRecord &)> onMessage_;
};

} // namespace orvo::test
