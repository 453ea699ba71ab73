#pragma once

#include <chrono>

namespace tolvo {

// How long a writer waits for another program that holds the store's or the secrets file's lock
// before it gives up with an error: long enough for any save, short enough that a stuck program is
// reported instead of hanging the caller.
inline constexpr std::chrono::milliseconds writerWaitLimit{10'000};

// How long a save that dropped a stored text waits for another program's reader or writer before it
// leaves the write-ahead log's wipe for later: the commit is made by then, and the caller (the
// window, a tool call) should not stall behind a long read of another program.
inline constexpr std::chrono::milliseconds logWipeWaitLimit{250};

} // namespace tolvo
