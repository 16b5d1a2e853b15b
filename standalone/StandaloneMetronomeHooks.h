#pragma once

// What the standalone program adds to the metronome inspectors: a hosted plug-in as the metronome's
// instrument plays on an instance of the metronome's own, which gets the stored state and gain back at start
// and keeps them for the next start, whenever the plug-in was chosen. Installed once before the editor
// builds its panels.
void InstallStandaloneMetronomeHooks();
