#pragma once

#include "framework/PString.h"

#include <cstdint>
#include <utility>
#include <vector>

class SongFragment;
class SongView;
class Track;

// The song view's generate buttons in the track and master headers: phrases or chords made anew in the part
// the page shows, the selection or the current part, with the generator's repeat counts. A class of its own
// because the scratch parts and repeats serve these buttons alone; the view's next layout reads whether a
// generation ran.
class HeaderGeneration
{
public:
    explicit HeaderGeneration(SongView& view);
    ~HeaderGeneration();
    HeaderGeneration(const HeaderGeneration&) = delete;
    HeaderGeneration& operator=(const HeaderGeneration&) = delete;

    // The generate buttons (SongViewHeaderGeneration.cpp): the master track's chords, or the track's (a
    // folder's tracks') phrases, in the part the page shows; "Replace Current Part" needs a part with a
    // length and "Replace Selection" a timeline selection, else an error is shown and nothing changes.
    void GenerateTrackFromHeader(Track* track);
    void GenerateMasterTrackFromHeader();
    // The part at the shown fragment's start (at the selection's start for "Replace Selection"); valid is
    // false, with the error shown, when the target cannot be met. range gets the span "Replace Selection"
    // and "Replace Current Part" replace.
    SongFragment* GenerationPart(bool* valid, std::pair<int32_t, int32_t>* range);
    // "Replace Selection" and "Replace Current Part" for tracks: made anew in a scratch part over the
    // range's chords, then put over [start, end) alone.
    void GenerateTracksInRange(const std::vector<Track*>& tracks, SongFragment* part, int32_t start,
                               int32_t end, PString* messages);
    // The generator's repeat count for a track: [s, s + a) copied over the spans after it, up to end.
    void RepeatTrackSpan(Track* track, int32_t s, int32_t a, int32_t end);
    // The generator's repeat count: line i of the part becomes a copy of the line before it, i = 1 .. n.
    void RepeatFirstLine(SongFragment* part);
    void GenerateInPartWithRepeat(Track* track, SongFragment* part, PString* messages);
    void ShowHeaderError(const PString& text);
    // Set by a generation; the next layout reads it.
    uint8_t regenerated = 0;

private:
    SongView& fView;
};
