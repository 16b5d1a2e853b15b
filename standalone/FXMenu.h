#pragma once

#include "framework/FourCC.h"

#include <cstdint>

class UIPopUp;

// The effect item a choice of the effect menu carries: its message has this code and the plug-in's "path".
inline constexpr uint32_t kFXMenuChoice = FourCC("FXad");

// Fills the menu with the effect plug-ins of the available list: the VST3 effects under a disabled header
// "VST3 effects", then, after a separator, the VST2 ones under "VST effects", each group sorted by name
// without regard to case (equal names keep their list order). With no effect at all the menu holds the
// disabled item "(no VST or VST3 effects added)". The flag is unused (every caller passes false).
void BuildFXMenu(UIPopUp* menu, bool unused);
