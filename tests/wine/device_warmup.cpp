// Opens and closes Wine's default output once, before the tests run in parallel. The first
// device opened in a fresh prefix registers the output under an identifier it makes up; when
// several processes do that at the same moment, all but the last writer keep an identifier
// that no longer names the device, and every DirectSoundCreate8 in them fails with
// AUDCLNT_E_DEVICE_INVALIDATED. One open here, alone, makes that registration once.
#include <windows.h>

#include <dsound.h>

#include <cstdio>

int main() {
    IDirectSound8 *device = nullptr;
    const HRESULT hr = DirectSoundCreate8(nullptr, &device, nullptr);
    if (FAILED(hr)) {
        std::printf("the output device did not open: DirectSoundCreate8 returned 0x%08lX\n",
                    static_cast<unsigned long>(hr));
        return 1;
    }
    device->Release();
    return 0;
}
