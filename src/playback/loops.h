// Loop threads: what the engine's teardown needs of them.
#pragma once

namespace orvo {

class CSoundPlay;

// Makes sure no loop thread runs, or will run, in the library's code once it returns.
// Called first thing by the engine's teardown, with no lock held.
void EndLoopThreadsForTeardown(CSoundPlay &engine);

// Frees loop records 0 to loop count - 1 and sets the loop count to 0.
void FreeLoopRecords(CSoundPlay &engine);

} // namespace orvo
