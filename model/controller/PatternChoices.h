#pragma once

#include "framework/TArray.h"

// The value lists that re-rolling a piano chord pattern draws its note placements from: none, with the
// root, the 3rd or the 5th, or every Nth event; and the N a drawn "every Nth event" becomes.
TArray<float> PlacementChoices();
TArray<float> UpperPlacementChoices();
