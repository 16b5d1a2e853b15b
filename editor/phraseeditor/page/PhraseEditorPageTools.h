#pragma once

#include "framework/PString.h"
#include "model/phrase/PhraseNoteList.h"

#include <cstdint>
#include <vector>

class BasicChord;
class Scale;

// The note tools of the phrase editor page's tools row, on a note list alone: every tool works on the
// selected notes that are not locked, or on every unlocked note when none is selected. A tool's chord is
// voiced as the notes sound in it: its voiced notes are taken as they stand (in the inversion the page
// shows), not worked out again in root position.
namespace phrase_note_tools
{
// A locked note is left alone by every tool.
inline constexpr uint32_t kLockedNote = 0x800000;

// The indices a tool changes.
std::vector<int> TargetNotes(const PhraseNoteList& list);
bool AnySelected(const PhraseNoteList& list);
// The encoding kind a note is described in (0 scale, 3 chord, 4 bass, 6 absolute).
int32_t EncodingOf(const PhraseNoteEvent& note);
// The pitch the note sounds under the chord and scale; -1 when it does not resolve.
int32_t PitchOf(const PhraseNoteEvent& note, const BasicChord& chord, const Scale& scale);
// The note described again in kind from pitch (a chord kind against the chord's voiced notes); its
// selected bit stays.
void Redescribe(PhraseNoteEvent& note, int32_t kind, int32_t pitch, const BasicChord& chord,
                const Scale& scale);

// Mirror H: a selection is mirrored inside its own span, no selection inside 0 .. phraseLength.
void MirrorHorizontally(PhraseNoteList& list, int32_t phraseLength);
// Mirror V: the diatonic inversion in each note's own kind; chromatic mirrors the sounding pitches and
// describes each note again in its own kind. A selection of one note does nothing.
void MirrorVertically(PhraseNoteList& list, bool chromatic, const BasicChord& chord, const Scale& scale);
// delta semitones (chromatic) or scale steps, each target then described again from its new pitch.
void Transpose(PhraseNoteList& list, int32_t delta, bool chromatic, const BasicChord& chord,
               const Scale& scale);
// Velocities: set (above 127 → 127) or add (accent marks read as velocities, result within 8 .. 127).
void SetVelocities(PhraseNoteList& list, int32_t velocity);
void AddVelocity(PhraseNoteList& list, int32_t delta);
// Lengths: set, or add with at least 32 ticks; both then clip overlaps.
void SetLengths(PhraseNoteList& list, int32_t length);
void AddLength(PhraseNoteList& list, int32_t delta);
// The longest length of every target without overlapping (the double click of Change length).
void MaximiseLengths(PhraseNoteList& list);
// Auto-select: every note that starts (bit 1) or ends (bit 2) within 16 ticks of a selected one, or has
// its pitch (bit 4), is selected too. Whether any note was added.
bool ExtendSelection(PhraseNoteList& list, int32_t bits);

// One press-and-drag of a tool button: the value follows the pixels moved upwards since the press, each
// change restores the notes as they were at the press and applies the whole value again.
class NoteToolDrag
{
public:
    enum class Tool
    {
        Transpose,
        Velocity,
        Length,
    };

    NoteToolDrag(Tool tool, bool ctrl, PhraseNoteList& list, const BasicChord& chord, const Scale& scale);
    // The bubble's text at the press.
    const char* Title() const;
    // pixelsUp: press y − current y. True when the notes changed; text is then the bubble's new text.
    bool Move(float pixelsUp, PString* text);
    int32_t Value() const { return fValue; }

private:
    Tool fTool;
    bool fCtrl;
    PhraseNoteList& fList;
    PhraseNoteList fSaved{PhraseNoteList::kEmpty};
    const BasicChord& fChord;
    const Scale& fScale;
    int32_t fValue = 0;
};
} // namespace phrase_note_tools
