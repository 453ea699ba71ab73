#pragma once

#include <vector>

namespace tolvo::app {

struct SymbolIconEntry {
    const char* symbolName;
    const char* drawing;    // file name, without ".svg", in the bundled icon set
    const char* spokenName; // what the drawing shows, in words, for screen readers and tooltips ("Folder")
};

// Every symbol name the application shows, with the drawing that stands in for it and what it shows.
const std::vector<SymbolIconEntry>& symbolIconTable();

} // namespace tolvo::app
