#pragma once

class Track;

// While a render pass of a song runs on this thread, which of its tracks are ghost sources. Rendering asks
// this of every track it renders; scanning the song's tracks for each would make a pass over many tracks
// cost the square of their number. The ghost links do not change during a pass.
namespace render_pass
{
// 1 when track is a ghost source, 0 when it is not, -1 when no pass of its song runs on this thread.
int KnownGhostSource(const Track& track);
} // namespace render_pass
