#pragma once

#include "model/phrase/PhraseInstance.h"
#include "model/song/InnermostFragmentIndex.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace track_lines
{
// Calls visit(line, from, length) for each line from the one at p's start while the line starts before p's
// end; [from, from + length) is the part of the phrase (in phrase ticks) that the line resolves. Notes
// before the phrase start belong to its first line and notes past its last line to that line. Nothing when
// no line holds p's start.
template <typename Visit>
void ForEachLineOf(Track& track, PhraseInstance& p, bool otherMasterTrack, Visit&& visit);

// Track::FindRenderLineNear(tick, near), answered by index when it can tell; cursor is the caller's place in
// the index (see InnermostFragmentIndex). Without index the track's lookup alone.
inline SongFragment* FindLineNear(Track& track, int32_t tick, SongFragment* near,
                                  InnermostFragmentIndex* index, size_t& cursor)
{
    Song* song = track.GetSong();
    if (index != nullptr && song != nullptr)
        if (SongFragment* leaf = index->Find(*song, tick, cursor))
        {
            song->currentFragment = leaf;
            return leaf;
        }
    SongFragment* line = track.FindRenderLineNear(tick, near);
    if (index != nullptr && song != nullptr && line != nullptr) index->Counted(*song);
    return line;
}

// The same walk for a caller that already holds the line at p's start (track.FindRenderLine(p.start,
// otherMasterTrack), the structure unchanged since), the next lines looked up through index when there is
// one (with the caller's cursor).
template <typename Visit>
void ForEachLineFrom(Track& track, PhraseInstance& p, bool otherMasterTrack, SongFragment* line,
                     InnermostFragmentIndex* index, size_t& cursor, Visit&& visit)
{
    constexpr int64_t kFar = INT32_MAX / 2;
    const int64_t phraseEnd = static_cast<int64_t>(p.start) + p.GetLength();
    bool first = true;
    while (line != nullptr && line->start < phraseEnd)
    {
        const int64_t lineEnd = static_cast<int64_t>(line->start) + line->length;
        SongFragment* next =
            lineEnd < phraseEnd && lineEnd <= INT32_MAX
                ? (otherMasterTrack ? track.FindRenderLine(static_cast<int32_t>(lineEnd), true)
                                    : FindLineNear(track, static_cast<int32_t>(lineEnd), line, index, cursor))
                : nullptr;
        // A line without length would be found again and again.
        if (next != nullptr && next->start <= line->start) next = nullptr;
        const int64_t from = first ? -kFar : static_cast<int64_t>(line->start) - p.start;
        const int64_t to = next == nullptr ? kFar : lineEnd - p.start;
        if (to > from) visit(*line, static_cast<int>(from), static_cast<int>(to - from));
        first = false;
        line = next;
    }
}

template <typename Visit>
void ForEachLineFrom(Track& track, PhraseInstance& p, bool otherMasterTrack, SongFragment* line,
                     Visit&& visit)
{
    size_t cursor = 0;
    ForEachLineFrom(track, p, otherMasterTrack, line, nullptr, cursor, std::forward<Visit>(visit));
}

template <typename Visit>
void ForEachLineOf(Track& track, PhraseInstance& p, bool otherMasterTrack, Visit&& visit)
{
    ForEachLineFrom(track, p, otherMasterTrack, track.FindRenderLine(p.start, otherMasterTrack),
                    std::forward<Visit>(visit));
}
} // namespace track_lines
