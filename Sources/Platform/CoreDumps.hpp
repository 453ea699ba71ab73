#pragma once

#include <string_view>

namespace tolvo::platform {

// Keeps this process's memory, which holds secret values once they are read, out of any file or other
// process: no core file however it ends (the core size limit is 0, soft and hard, so nothing it starts
// can raise it again), and not dumpable (the kernel writes no core and lets no process of the same
// user attach to it or read its memory). Called first thing in each program's main(); true when both
// took effect.
bool disableCoreDumps() noexcept;
// What a program says on stderr (after its name) when disableCoreDumps failed; it runs on.
inline constexpr std::string_view coreDumpsStayOn = "core dumps could not be turned off";

} // namespace tolvo::platform
