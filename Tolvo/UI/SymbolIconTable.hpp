#pragma once

#include <vector>

namespace tolvo::app {

struct SymbolIconEntry {
    const char* symbolName;
    const char* drawing; // file name, without ".svg", in the bundled icon set
};

// Every symbol name the application shows, with the drawing that stands in for it.
const std::vector<SymbolIconEntry>& symbolIconTable();

} // namespace tolvo::app
