#pragma once

#include <concepts>
#include <string>

namespace tolvo {

// Diagnostic hook of the core library. It deliberately writes nothing: the message is passed as a
// callable so that building it costs nothing, and nothing may depend on its output.
template <typename MessageBuilder>
requires std::invocable<MessageBuilder> && std::convertible_to<std::invoke_result_t<MessageBuilder>, std::string>
inline void debugLog(MessageBuilder&&) {}

} // namespace tolvo
