/*
 * Loads the library with dlopen, binds each listed export by its name and gives test cases that
 * copy together with a fake device and a message box hook. SetUp puts the fake and the hook in
 * place before the library loads, and TearDown unloads the library before taking them away, so
 * calls made while it unloads still reach the fake. Captured messages and the test's own action
 * share one mutex, because a box may be shown on another thread.
 */
#include "native/library_fixture.h"

#include <dlfcn.h>

#include "platform/linux_winapi/hooks.h"

namespace orvo::test {

Library::Library() {
    handle_ = dlopen(ORVO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
#define ORVO_LIBRARY_FUNCTION(ordinal, name) name = reinterpret_cast<decltype(name)>(symbol(#name));
#define ORVO_LIBRARY_MEMBER(ordinal, name)
    ORVO_EXPORT_LIST(ORVO_LIBRARY_FUNCTION, ORVO_LIBRARY_MEMBER)
#undef ORVO_LIBRARY_FUNCTION
#undef ORVO_LIBRARY_MEMBER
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
    // The destructor comes here again after an explicit unload; the null handle makes that second
    // call do nothing.
    if (!handle_) return true;
    dlclose(handle_);
    handle_ = nullptr;
    view_ = nullptr;
    // RTLD_NOLOAD gives a handle only while the library is still resident. That handle counts as a
    // reference of its own, so it is closed again before the answer is false.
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
        // Copied under the lock but run after it is released, so the action may call Messages() or
        // OnMessageBox() without deadlocking on this non-recursive mutex.
        action = self->onMessage_;
    }
    if (action) action(record);
    return IDOK;
}

} // namespace orvo::test
