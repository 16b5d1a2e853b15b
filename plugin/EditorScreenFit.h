#pragma once

#include "framework/PRect.h"
#include "platform/vst/PlugConfig.h"
#include "plugin/VelquorPluginConfig.h"

// The size an editor saved at `saved` shows at on a screen whose work area is `area`: the saved size where it
// fits, else cut to the work area (so that its edges and its corner grip stay on the screen), and always
// within the configuration's range (a screen smaller than the range's minimum gets the minimum). An empty
// area (no screen known) cuts nothing.
EditorSize FitEditorToWorkArea(EditorSize saved, const PRect& area, const PlugConfig& config);
