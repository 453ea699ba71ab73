#pragma once

namespace tolvo::platform {

// Whether there is a session bus to talk to, where GIO would look for one: the address in
// DBUS_SESSION_BUS_ADDRESS, else the socket $XDG_RUNTIME_DIR/bus. Without one the keyring is
// unavailable from the start, and neither libsecret nor GLib is loaded or set to work.
bool sessionBusExists();

} // namespace tolvo::platform
