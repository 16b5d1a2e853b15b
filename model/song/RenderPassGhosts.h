#pragma once

#include <memory>

class Song;
class Track;

// While a render pass of a song runs on this thread, which of its tracks are ghost sources. Rendering asks
// this of every track it renders; scanning the song's tracks for each would make a pass over many tracks
// cost the square of their number. The ghost links do not change during a pass.
namespace render_pass
{
// 1 when track is a ghost source, 0 when it is not, -1 when no pass of its song runs on this thread.
int KnownGhostSource(const Track& track);

struct PassGhosts;

// Outside a pass, answers KnownGhostSource for the song's tracks on this thread while it lives: for a caller
// that renders many tracks one after the other (a MIDI import) and changes no ghost link meanwhile.
class KnownGhosts
{
public:
    explicit KnownGhosts(const Song& song);
    ~KnownGhosts();
    KnownGhosts(const KnownGhosts&) = delete;
    KnownGhosts& operator=(const KnownGhosts&) = delete;

private:
    std::unique_ptr<PassGhosts> fGhosts;
    PassGhosts* fOuter;
};
} // namespace render_pass
