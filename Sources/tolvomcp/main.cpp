#include <string>

#include "TolvoCore/Common/Identifiers.hpp"
#include "tolvomcp/TolvoMCPServer.hpp"

int main() {
    tolvo::ProcessIdentity::setBundleIdentifier(std::string(tolvo::bundle::mcpServerIdentifier));
    return tolvo::server::TolvoMCPServer::main();
}
