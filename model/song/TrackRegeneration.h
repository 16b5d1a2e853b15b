#pragma once

#include "framework/PLock.h"

#include <cstdint>
#include <vector>

class PhraseInstance;
class Track;

// One regeneration of a track's dirty range (Track::Regenerate) taken in steps along the song: begun, its
// phrases rendered in list order up to a tick at a time, then finished. Tracks that stand alone can so go
// through a long song side by side, a few bars each in turn, and read each stretch of the song's chords,
// scales and lines while the track before them has just brought it into the cache; one track after the
// other, each reads the whole structure again from memory. A track's steps do exactly what its
// regeneration in one go does, in the same order.
class TrackRegeneration
{
public:
    // Takes the song's track lock for the regeneration's lifetime. sideBySide: the track is one that
    // StandsAlone, whose phrases are then known to stand alone without another look at each of them.
    TrackRegeneration(Track& track, bool sideBySide);
    ~TrackRegeneration();
    TrackRegeneration(const TrackRegeneration&) = delete;
    TrackRegeneration& operator=(const TrackRegeneration&) = delete;

    // What the regeneration does before its first phrase; false (nothing done) when the lock was refused.
    bool Begin();
    // Renders the phrases, in list order, up to the first one that starts at or after tick.
    void RenderBefore(int64_t tick);
    // The start of the next phrase to render, or INT64_MAX when the scan is over.
    int64_t NextStart() const;
    // Renders what is left, runs the processors, tidies the phrases and refreshes the track's summaries.
    void Finish();

    // Whether the track's regeneration reads and writes nothing of another track, and nothing another
    // track's render reads: a dirty ordinary track (not a guitar tab, which converts its phrases after)
    // without rules, processors, ghosts, dependent tracks or an editor to tell of a forced regeneration,
    // whose phrases stand alone (none linked, generated, varied, magnetic or rendered last).
    static bool StandsAlone(const Track& track);

private:
    class SongLock
    {
    public:
        explicit SongLock(PLock* lock);
        ~SongLock();
        SongLock(const SongLock&) = delete;
        SongLock& operator=(const SongLock&) = delete;
        explicit operator bool() const { return fLocked; }

    private:
        PLock* fLock;
        bool fLocked = false;
    };

    // Clears a phrase of the marks a removed rule left, measures and cleans it and adds up its note kinds.
    void Tidy(PhraseInstance& p);

    Track& fTrack;
    SongLock fLock;
    bool fKnownStandAlone;
    bool fGhostSource = false;
    bool fTidyEach = false;
    bool fScanOver = false;
    int fNext = 0;
    int32_t fStart = 0;
    int32_t fEnd = 0;
    int fEndTick = 0;
    uint8_t fKinds = 0;
    std::vector<uint8_t> fTidied;
};
