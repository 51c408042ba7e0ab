// The largest working copy a load takes (see working_copy.h).
#include "loading/working_copy.h"

namespace orvo::loading {

const uint32_t kMaxWorkingCopy = 0x7FFFFFFFu;

} // namespace orvo::loading
