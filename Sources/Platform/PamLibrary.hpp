#pragma once

#include <string>

#include <security/pam_appl.h>

namespace tolvo::platform {

// The libpam functions the password check calls, bound at first use, named and typed as in PAM's
// header.
struct PamFunctions {
    decltype(&::pam_start) pam_start;
    decltype(&::pam_authenticate) pam_authenticate;
    decltype(&::pam_end) pam_end;
};

// The system's libpam, loaded on the first call from any thread. Throws SharedLibraryError when it or
// one of the functions is missing.
const PamFunctions& pamLibrary();

// Loads `soname` and binds the functions above, every time it is called: the program goes through
// pamLibrary(); tests name a library that is not there.
PamFunctions loadPamLibrary(const std::string& soname);

} // namespace tolvo::platform
