#pragma once

#include <cstdint>

class SongView;
class Track;
struct UILightWeightButton;

// The note-kind buttons of the track headers: every phrase of a track converted to chord-relative, scale-
// relative or absolute notes, with the check bubble that says what was done. A class of its own because the
// conversions and their option serve those buttons alone.
class TrackNoteConversions
{
public:
    explicit TrackNoteConversions(SongView& view);
    ~TrackNoteConversions();
    TrackNoteConversions(const TrackNoteConversions&) = delete;
    TrackNoteConversions& operator=(const TrackNoteConversions&) = delete;

    // A note-kind button of a track header was clicked ('chor', 'scal', 'abso') with the modifiers held now
    // (SongViewTrackConversions.cpp).
    void ConvertTrackNotes(Track* track, uint32_t kind, UILightWeightButton* button);
    // Every phrase of the track to chord-relative notes (Ctrl: generated phrases too; Alt: the notes also set
    // the master track's chords), to scale-relative notes (Ctrl: generated phrases too), or to absolute
    // notes. A button showing that all notes are of the kind already changes nothing. One undo step each.
    void ConvertTrackToChordRelative(Track* track, UILightWeightButton* button, uint32_t modifiers);
    void ConvertTrackToScaleRelative(Track* track, UILightWeightButton* button, uint32_t modifiers);
    void ConvertTrackToAbsolute(Track* track, UILightWeightButton* button);
    // The whole track regenerates next; a track already dirty over the whole song is left alone.
    void MarkTrackConverted(Track* track);
    // The check bubble under the button (and last_feedback).
    void ShowConversionBubble(UILightWeightButton* button, const char* text);
    // Chord detection of "Chord+" with Alt: a lone lowest note below this pitch is a bass of its own (0
    // never).
    int32_t lowest_note_as_bass = 0;

private:
    SongView& fView;
};
