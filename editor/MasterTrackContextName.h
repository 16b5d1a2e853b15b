#pragma once

// The master track inspector's context on the bus: the chord tools, the Chord Selector and the master
// track's own clicks send it their requests by this name.
inline constexpr const char* kMasterTrackContextName = "MasterTrack";
