// MessageBoxA for the native build: the text goes to standard error, or to a hook.
#include <iconv.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/linux_winapi/hooks.h"
#include "platform/linux_winapi/kernel_api.h"

namespace {

// Guards the hook and its context as one pair, so MessageBoxA can't combine a new hook with an old
// context.
std::mutex hookMutex;
orvo::platform::MessageBoxHook installedHook = nullptr;
void *hookContext = nullptr;

// Message texts are code page 932 bytes; a terminal wants UTF-8.
std::string fromCodePage932(const char *text) {
    std::string out;
    iconv_t converter = iconv_open("UTF-8", "CP932");
    // iconv_open reports failure as (iconv_t)-1, not as null. The text then goes out with its
    // bytes unconverted.
    if (converter == reinterpret_cast<iconv_t>(-1)) return text;
    std::string in(text);
    char *inPtr = in.data();
    size_t inLeft = in.size();
    // Three output bytes for each input byte cover the worst case, a one-byte half-width katakana
    // that takes three bytes in UTF-8. Ten input bytes get a buffer of 34.
    std::string buffer(in.size() * 3 + 4, '\0');
    char *outPtr = buffer.data();
    size_t outLeft = buffer.size();
    // A failed conversion discards the partial output and falls back to the whole original text.
    if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
        out = text;
    else
        out.assign(buffer.data(), buffer.size() - outLeft);
    iconv_close(converter);
    return out;
}

} // namespace

namespace orvo::platform {
void SetMessageBoxHook(MessageBoxHook hook, void *context) {
    std::lock_guard<std::mutex> lock(hookMutex);
    installedHook = hook;
    hookContext = context;
}
} // namespace orvo::platform

extern "C" int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    orvo::platform::MessageBoxHook hook;
    void *context;
    {
        // The pair is copied under the lock and called after it is released, so a hook may itself
        // call SetMessageBoxHook or MessageBoxA without deadlocking on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = installedHook;
        context = hookContext;
    }
    if (hook) return hook(context, owner, text ? text : "", caption ? caption : "", type);
    std::fprintf(stderr, "[message box] %s: %s\n", fromCodePage932(caption ? caption : "").c_str(),
                 fromCodePage932(text ? text : "").c_str());
    return IDOK;
}
