#pragma once

// The form of sections moved to Tolvo/UI/SettingsForm.hpp. This forwarding header only keeps
// branches written before the move building; include the UI header directly.
#include "Tolvo/UI/SettingsForm.hpp"
