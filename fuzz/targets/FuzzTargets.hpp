#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The bodies of the fuzz targets, shared by the libFuzzer programs (clang, TOLVO_FUZZ) and by the
// test that replays the seed corpus and the saved findings in every build. Each takes one input and
// returns 0; a broken expectation stops the process (a finding for the fuzzer, a failed test).
namespace tolvo::fuzz {

// The import parser under both policies (the import tool's and the paste sheet's).
int importParser(const std::uint8_t* data, std::size_t size);
// Values cut from the input at 0xFF bytes, exported as .env, YAML and JSON and read back.
int exportRoundTrip(const std::uint8_t* data, std::size_t size);
// One line of the MCP server's JSON-RPC input.
int jsonRpcLine(const std::uint8_t* data, std::size_t size);
// The line buffer of the server's standard input, fed in chunks of varying sizes.
int lineBuffer(const std::uint8_t* data, std::size_t size);
// The input as the decrypted plaintext of the secrets file (a JSON object from identifiers to
// values), read by its format against a general JSON reader, then changed and written back.
int secretsFile(const std::uint8_t* data, std::size_t size);

// The targets by their names, as the corpus folders are named.
using Target = int (*)(const std::uint8_t*, std::size_t);
Target targetNamed(std::string_view name);

// Stops the process with the message on stderr.
[[noreturn]] void fail(const char* what);

} // namespace tolvo::fuzz
