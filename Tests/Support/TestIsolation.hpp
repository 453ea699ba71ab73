#pragma once

#include "TemporaryFolder.hpp"

namespace tolvo::testing {

// Cuts a test program off from the user's session: the store, secrets and the assistant's
// configuration go under `home`, and no test can reach the real keyring through the session bus.
// A test that starts its own Secret Service sets TOLVO_TEST_SESSION_BUS to keep the bus it was given.
void isolateFromUserSession(const TemporaryHome& home);

} // namespace tolvo::testing
