#include <cstdio>
#include <iostream>
#include <string>

#include "TolvoCore/Identifiers.hpp"

int main() {
    tolvo::ProcessIdentity::setBundleIdentifier(std::string(tolvo::bundle::mcpServerIdentifier));
    // Until the protocol layer lands, the server only drains its input and ends with it.
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
