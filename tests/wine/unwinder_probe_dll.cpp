// A stand-in for the library's C++ runtime use: a DLL linked as the library is, whose one
// export throws and catches inside the DLL (tests/wine/unwinder_test.cpp).
#include <windows.h>

#include <stdexcept>
#include <string>

// Throws `value` as a message and gives back what the handler read from it plus one; -1 if
// nothing was caught.
extern "C" __declspec(dllexport) int __cdecl ThrowAndCatch(int value) {
    try {
        throw std::runtime_error(std::to_string(value));
    } catch (const std::exception &caught) {
        return std::stoi(caught.what()) + 1;
    }
    return -1;
}
