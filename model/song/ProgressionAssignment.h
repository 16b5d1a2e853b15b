#pragma once

class ChordProgression;
class SongFragment;

// Writing a chord progression into the song structure: the progression's chords become the chord slots of a
// line (or of each line of a part or of the composition). They take SongFragment, so they live with the
// song model rather than with ChordProgression.

// Replaces target's chord slots by the progression's chords, one slot "M0", "M1", ... per chord:
// - ticks < 0: keeps the slots and only changes their chords (AssignToExistingSlots);
// - fit off and the first chord has a length: the chords are placed with their own lengths from target's
//   start (Song::PlaceChordsAt);
// - otherwise the chords share ticks (0: target's length) in bar-shaped lengths of the signature in force,
//   the more consonant chords getting the longer ones; one chord fills the whole target.
// A progression without chords leaves target as it was. When the chords cannot be fitted the error handler
// is told, and the lengths reached are written.
void AssignToPart(ChordProgression& progression, SongFragment* target, int ticks, bool fit);
// AssignToPart(child, 0, fit) for every child of fragment (every line of a part).
void AssignToEachChild(ChordProgression& progression, SongFragment* fragment, bool fit);
// The same for every grandchild (every line of every part of a composition).
void AssignToEachGrandchild(ChordProgression& progression, SongFragment* fragment, bool fit);
// Keeps target's slots and their lengths: with at least as many chords as slots slot i takes chord i;
// with more slots, the chords spanning the most quarter notes get the extra slots.
void AssignToExistingSlots(const ChordProgression& progression, SongFragment* target);

// The progression's chords spread over the whole line (AssignToPart with the line's length, fitting on).
void FitProgressionToLine(ChordProgression& progression, SongFragment* line);
// The chords laid from the line's start, keeping the lengths they carry (fitting off).
void PlaceProgressionInLine(ChordProgression& progression, SongFragment* line);

// Shown when a progression cannot be fitted: title "Progression Error" and the text naming the progression,
// the signature's numerator, the chord and beat counts, the ticks asked for and the beats that remained.
// The UI installs a warning box; without a handler the report is dropped. Any thread may call it.
using ProgressionErrorHandler = void (*)(const char* title, const char* text);
void SetProgressionErrorHandler(ProgressionErrorHandler handler);
