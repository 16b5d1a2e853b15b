#pragma once

// What the standalone program adds to the track inspector: the "FX" tab with the effect chain of a track's
// hosted instrument, saving that instrument's state as a preset ('VSTa'), opening its editor ('VSTi',
// 'Ovst'), and the sound-font instruments new tracks start with. Installed once before the editor builds its
// panels.
void InstallStandaloneTrackInspector();
