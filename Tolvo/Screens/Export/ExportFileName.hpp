#pragma once

#include <string>
#include <string_view>

#include "TolvoCore/Services/ExportFormat.hpp"

namespace tolvo::app {

// A project's or environment's name made safe as one file name: "/" and NUL become "_", a leading
// "." becomes "_" (no hidden file, no "." or ".." component), an empty name becomes "export", and a
// name too long for the file system is cut at a character boundary. The result never names another
// folder, so a file written under it stays where it was put.
std::string cleanedFileName(std::string_view name);

// "<cleaned name>.<extension of the format>", as the export screens propose and share it.
std::string exportFileName(std::string_view name, ExportFormat format);

} // namespace tolvo::app
