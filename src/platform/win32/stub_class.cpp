// The exported stub class COrvoSoundDx: no data, no behaviour. Its three members are
// exported under the names and with the member-call convention of an MSVC host; the
// module-definition file maps those names to these functions.
extern "C" {

// x86: MSVC's __thiscall, `this` in ECX and the callee pops its arguments. x64 has one
// convention for members and functions alike (`this` is the first argument, in RCX), so a
// plain function is the member there.
#if defined(_WIN64)
#define ORVO_MEMBER_CALL
#else
#define ORVO_MEMBER_CALL __attribute__((thiscall))
#endif

ORVO_MEMBER_CALL void *OrvoStubConstruct(void *self) { return self; }

ORVO_MEMBER_CALL void OrvoStubDestruct(void *) {}

ORVO_MEMBER_CALL void *OrvoStubAssign(void *self, const void *) { return self; }

} // extern "C"
