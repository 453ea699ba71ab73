// The libFuzzer entry of one target; TOLVO_FUZZ_TARGET names it as the corpus folders do.
#include <cstddef>
#include <cstdint>

#include "FuzzTargets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tolvo::fuzz::Target target = tolvo::fuzz::targetNamed(TOLVO_FUZZ_TARGET);
    return target(data, size);
}
