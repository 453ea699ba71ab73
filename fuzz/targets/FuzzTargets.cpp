#include "FuzzTargets.hpp"

#include <cstdio>
#include <cstdlib>

namespace tolvo::fuzz {

Target targetNamed(std::string_view name) {
    if (name == "import_parser") return importParser;
    if (name == "export_roundtrip") return exportRoundTrip;
    if (name == "jsonrpc_line") return jsonRpcLine;
    if (name == "line_buffer") return lineBuffer;
    if (name == "secrets_file") return secretsFile;
    return nullptr;
}

void fail(const char* what) {
    std::fprintf(stderr, "fuzz expectation broken: %s\n", what);
    std::abort();
}

} // namespace tolvo::fuzz
