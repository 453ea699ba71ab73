#include <iostream>
#include <string>

#include "Platform/CoreDumps.hpp"
#include "TolvoCore/Common/Identifiers.hpp"
#include "tolvomcp/TolvoMCPServer.hpp"

int main() {
    // Before anything reads a secret.
    if (!tolvo::platform::disableCoreDumps()) std::cerr << "tolvo-mcp: " << tolvo::platform::coreDumpsStayOn << '\n';
    tolvo::ProcessIdentity::setBundleIdentifier(std::string(tolvo::bundle::mcpServerIdentifier));
    return tolvo::server::TolvoMCPServer::main();
}
