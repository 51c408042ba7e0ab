// The fuzz targets' limit of a load's working copy, linked instead of the library's own: a
// corrupt size then costs no gigabytes of memset and memory.
#include "loading/working_copy.h"

namespace orvo::loading {

const uint32_t kMaxWorkingCopy = 0x100000u;

} // namespace orvo::loading
