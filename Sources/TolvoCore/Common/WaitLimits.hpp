#pragma once

#include <chrono>

namespace tolvo {

// How long a writer waits for another program that holds the store's or the secrets file's lock
// before it gives up with an error: long enough for any save, short enough that a stuck program is
// reported instead of hanging the caller.
inline constexpr std::chrono::milliseconds writerWaitLimit{10'000};

} // namespace tolvo
