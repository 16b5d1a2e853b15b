#pragma once

#include "framework/TArray.h"

// The fixed choices of the assistant's menus. Each list is built once, on its first call from any thread, and
// lives until the process ends; callers only read it.
const TArray<const char*>& GetAIMoods();
const TArray<const char*>& GetAIComplexities();
const TArray<const char*>& GetAIGenres();
// The phrase types of the standalone's phrase requests.
const TArray<const char*>& GetAIPhraseTypes();
