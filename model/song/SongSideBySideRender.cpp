#include "model/song/SongSideBySideRender.h"

#include "model/phrase/PitchResolutionDetail.h"
#include "model/song/RenderPassGhosts.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "model/song/TracksSideBySide.h"

#include <memory>
#include <vector>

void RenderSongTracksSideBySide(Song& song, unsigned threads)
{
    TracksSideBySide side(song, threads);
    // Each thread keeps the harmonies of the lines it met: a line that tracks on two threads share is
    // prepared twice.
    std::vector<std::unique_ptr<pitch_resolution::WindowHarmonyCache>> harmonies(side.Threads());
    for (auto& cache : harmonies)
        cache = std::make_unique<pitch_resolution::WindowHarmonyCache>();
    side.Run([&](Track& track, unsigned thread) { track.RenderPhrases(false, *harmonies[thread]); },
             [&](unsigned, const TracksSideBySide::Share& share)
             {
                 // The render asks of each track whether it is a ghost source: answered on this thread from
                 // one look over the tracks.
                 const render_pass::KnownGhosts ghosts(song);
                 share();
             });
}
