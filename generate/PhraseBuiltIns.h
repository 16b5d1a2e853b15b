#pragma once

// Makes every built-in generator and variation known by name, and installs the owners of the objects stored
// controllers carry (attached phrase definitions and instances), so that stored phrases read back whole.
// Call once at start-up, before any composition or library is read; calling it again does no harm.
void RegisterPhraseBuiltIns();
