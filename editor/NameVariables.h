#pragma once

#include <ctime>

class Song;

// Refreshes the name variables that depend on the clock and on the composition before a "{name}" text is
// expanded: "time", "date", "datetime" (one reading of the local clock), "composer" ("Composer" when the
// song has none) and "title" (empty without a song).
void UpdateNameVariables(const Song* song, std::time_t now);
// The same for the current editor's song and the clock's time now.
void UpdateNameVariables();
