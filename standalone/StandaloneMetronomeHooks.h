#pragma once

// What the standalone program adds to the metronome inspectors: a hosted plug-in chosen as the metronome's
// instrument gets its stored state and gain back at start, and keeps them for the next start. Installed once
// before the editor builds its panels.
void InstallStandaloneMetronomeHooks();
