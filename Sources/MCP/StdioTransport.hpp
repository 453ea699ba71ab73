#pragma once

#include <iostream>

#include <unistd.h>

#include "MCP/Server.hpp"

namespace tolvo::mcp {

// Serves `server` over newline-delimited JSON-RPC on the given descriptors, one request at a time,
// until end of input. Bytes after the last line feed at end of input are not a message and are
// dropped. Nothing but protocol messages is written to `output`; problems go to `diagnostics`.
//
// Returns the process's exit status: EXIT_SUCCESS at end of input, EXIT_FAILURE when a descriptor
// cannot be used (closed, opened the wrong way, a read or write error such as a vanished reader).
// SIGPIPE is ignored for the whole process so a reader that goes away cannot kill it.
int serveStdio(Server& server, int input = STDIN_FILENO, int output = STDOUT_FILENO, std::ostream& diagnostics = std::cerr);

} // namespace tolvo::mcp
