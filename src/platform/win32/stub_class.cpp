// The exported stub class COrvoSoundDx: no data, no behaviour. Its three members are
// exported under the names and with the member-call convention (this in ECX, callee pops)
// of a 32-bit MSVC host; the module-definition file maps those names to these functions.
extern "C" {

__attribute__((thiscall)) void *OrvoStubConstruct(void *self) { return self; }

__attribute__((thiscall)) void OrvoStubDestruct(void *) {}

__attribute__((thiscall)) void *OrvoStubAssign(void *self, const void *) { return self; }

} // extern "C"
