// A MinGW C++ host that uses the stub class through the installed header alone, linked
// against an import library (lib/libOrvoSoundDx.dll.a, or one made from lib/OrvoSoundDx.def):
// it constructs, copies, assigns and destroys instances, so it starts only if the header's
// class binds all three members to the names the DLL exports. It calls a function too.
#include <cstdio>

#include "OrvoSoundDx.h"

int main() {
    int failed = 0;
    {
        COrvoSoundDx a;
        COrvoSoundDx b;
        COrvoSoundDx c(a); // the implicit copy: no export, nothing to copy
        COrvoSoundDx &assigned = (a = b);
        if (&assigned != &a) {
            std::printf("FAILED: operator= did not give back the object assigned to\n");
            failed = 1;
        }
        c = assigned;
    } // three destructors
    const int refused = PlaySoundDx(0);
    if (refused != -1) {
        std::printf("FAILED: PlaySoundDx before InitSoundDx gave %d, not -1\n", refused);
        failed = 1;
    }
    std::printf("stub class constructed, copied, assigned and destroyed\n");
    return failed;
}
