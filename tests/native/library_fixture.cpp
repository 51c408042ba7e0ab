#include "native/library_fixture.h"

#include <dlfcn.h>

#include "platform/native/hooks.h"

namespace orvo::test {

Library::Library() {
    handle_ = dlopen(ORVO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
    InitSoundDx = reinterpret_cast<decltype(InitSoundDx)>(symbol("InitSoundDx"));
    LoadSoundDx = reinterpret_cast<decltype(LoadSoundDx)>(symbol("LoadSoundDx"));
    PlaySoundDx = reinterpret_cast<decltype(PlaySoundDx)>(symbol("PlaySoundDx"));
    PlaySoundLoopDx = reinterpret_cast<decltype(PlaySoundLoopDx)>(symbol("PlaySoundLoopDx"));
    PlayStopDx = reinterpret_cast<decltype(PlayStopDx)>(symbol("PlayStopDx"));
    PlayStopLoopDx = reinterpret_cast<decltype(PlayStopLoopDx)>(symbol("PlayStopLoopDx"));
    PlayClearDx = reinterpret_cast<decltype(PlayClearDx)>(symbol("PlayClearDx"));
    PlayGetStatusDx = reinterpret_cast<decltype(PlayGetStatusDx)>(symbol("PlayGetStatusDx"));
    PlayPanDx = reinterpret_cast<decltype(PlayPanDx)>(symbol("PlayPanDx"));
    PlayVolumeDx = reinterpret_cast<decltype(PlayVolumeDx)>(symbol("PlayVolumeDx"));
    PlayPitchDx = reinterpret_cast<decltype(PlayPitchDx)>(symbol("PlayPitchDx"));
    ChgSoundSeiteki = reinterpret_cast<decltype(ChgSoundSeiteki)>(symbol("ChgSoundSeiteki"));
    SetCutVoice = reinterpret_cast<decltype(SetCutVoice)>(symbol("SetCutVoice"));
    PlaySoundLoopSeamlessDx = reinterpret_cast<decltype(PlaySoundLoopSeamlessDx)>(symbol("PlaySoundLoopSeamlessDx"));
    SetMessageHandlerDx = reinterpret_cast<decltype(SetMessageHandlerDx)>(symbol("SetMessageHandlerDx"));
    GetDeviceStatusDx = reinterpret_cast<decltype(GetDeviceStatusDx)>(symbol("GetDeviceStatusDx"));
    auto engineView = reinterpret_cast<decltype(&OrvoSoundDxEngineView)>(symbol("OrvoSoundDxEngineView"));
    view_ = engineView();
}

Library::~Library() { Unload(); }

void *Library::symbol(const char *name) {
    void *address = dlsym(handle_, name);
    if (!address) throw std::runtime_error(std::string("missing export ") + name);
    return address;
}

bool Library::Unload() {
    if (!handle_) return true;
    dlclose(handle_);
    handle_ = nullptr;
    view_ = nullptr;
    void *still = dlopen(ORVO_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (!still) return true;
    dlclose(still);
    return false;
}

void LibraryTest::SetUp() {
    fake.Reset();
    fake.Install();
    platform::SetMessageBoxHook(&LibraryTest::CaptureMessage, this);
    lib = std::make_unique<Library>();
}

void LibraryTest::TearDown() {
    if (lib) {
        EXPECT_TRUE(lib->Unload()) << "the library stayed loaded";
    }
    lib.reset();
    platform::SetMessageBoxHook(nullptr, nullptr);
    fake.Uninstall();
    if (expectNoViolations) {
        for (const auto &violation : fake.Violations()) ADD_FAILURE() << violation;
    }
}

std::vector<MessageRecord> LibraryTest::Messages() {
    std::lock_guard<std::mutex> lock(messageMutex_);
    return messages_;
}

void LibraryTest::OnMessageBox(std::function<void(const MessageRecord &)> action) {
    std::lock_guard<std::mutex> lock(messageMutex_);
    onMessage_ = std::move(action);
}

int LibraryTest::CaptureMessage(void *context, HWND owner, const char *text, const char *caption, unsigned type) {
    auto *self = static_cast<LibraryTest *>(context);
    MessageRecord record{owner, text, caption, type};
    std::function<void(const MessageRecord &)> action;
    {
        std::lock_guard<std::mutex> lock(self->messageMutex_);
        self->messages_.push_back(record);
        action = self->onMessage_;
    }
    if (action) action(record);
    return IDOK;
}

} // namespace orvo::test
