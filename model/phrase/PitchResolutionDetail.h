#pragma once

#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/InnermostFragmentIndex.h"

#include <cstdint>
#include <memory>
#include <span>

class BasicChord;
class PhraseInstance;
class PhraseNoteList;
class Scale;
class SongFragment;

// Pieces of pitch resolution that the single-note and the batch resolution share.
namespace pitch_resolution
{
// Transposition amounts come from files as any 32-bit value; the inspector offers ±36. Beyond this every
// pitch is far outside MIDI anyway, and the inversion loops stay short.
inline constexpr int kMaxTransposeAmount = 1024;

enum class NoteKind
{
    kChordTone,
    kSemitone,
    kBass,
    kAbsolute,
    kScaleDegree,
    kNone,
};

// The kind a flags word describes, kExtended left out: a word with no bit at all is a chord tone. Inline: a
// render asks it of every note more than once.
inline NoteKind KindOf(uint32_t flags)
{
    flags &= ~PhraseNoteEvent::kExtended;
    if (flags == 0 || (flags & PhraseNoteEvent::kChordTone) != 0) return NoteKind::kChordTone;
    if ((flags & PhraseNoteEvent::kSemitone) != 0) return NoteKind::kSemitone;
    if ((flags & PhraseNoteEvent::kBass) != 0) return NoteKind::kBass;
    if ((flags & PhraseNoteEvent::kAbsolute) != 0) return NoteKind::kAbsolute;
    if ((flags & PhraseNoteEvent::kScaleDegree) != 0) return NoteKind::kScaleDegree;
    return NoteKind::kNone;
}

int ClampAmount(int amount);
// Octaves of a mode-3 transposition: rounding 6 for chord notes, 11 for scale degrees.
int TransposeOctaves(int amount, int rounding);
// Scale notes passed from one pitch to another (positive upward), an octave counting the scale's size.
int CountScaleSteps(const Scale& scale, int from, int to);

// Remainder of truncating division; a negative one counts as 0.
inline int TruncMod(int x, int n)
{
    const int r = x % n;
    return r < 0 ? 0 : r;
}

inline constexpr int kSilent = -1000;

// A chord tone's pitch from the (transposed) voiced notes; kSilent for a missing note without renderMissing.
// batch: the rules of the batch resolution (missing notes counted from the top also honour kNonExistent).
// extended is set when a missing note was wrapped into another octave.
int ChordTonePitch(int index, uint32_t flags, std::span<const int16_t> notes, bool renderMissing, bool batch,
                   bool* extended);
// A scale degree's pitch from root and the (possibly transposed) intervals; kSilent as for chord tones.
int ScaleDegreePitch(int degree, uint32_t flags, int root, std::span<const int16_t> intervals,
                     bool renderMissing, bool* extended);
// Moves pitch by steps scale notes; a pitch off the scale reaches the nearest scale note with its first step.
int WalkScaleSteps(int pitch, int steps, const Scale& scale);
// Moves a pitch off the scale to the nearer scale note inside its octave (kSnapTieBreak: upward on a tie).
int SnapToScale(int pitch, uint32_t flags, const Scale& scale);

// PhraseInstance::CalculateNotePitches over [from, from + length) for the rendered notes and then the edit
// notes, with the window's harmony prepared once for both; with closedVoicing the harmony's own copy of the
// chord loses its voicing first (so that the caller need not copy the chord to clear it). False when the
// window holds notes but its chord has none, so that they keep the pitches they had. listsAlike (the lists
// resolve alike, ListsResolveAlike) resolves the rendered notes once and gives each edit note the same
// result.
class WindowHarmonyCache;
bool CalculateBothListsPitches(PhraseInstance& instance, int from, int length, const BasicChord* chord,
                               const Scale* scale, bool applyTranspose, bool renderMissing,
                               bool closedVoicing, bool listsAlike = false,
                               WindowHarmonyCache* cache = nullptr);
// The same for a caller that has asked HasNoteInWindow of both lists already (rendered, edit; with listsAlike
// the edit list's answer is the rendered list's).
bool CalculateBothListsPitches(PhraseInstance& instance, int from, int length, const BasicChord* chord,
                               const Scale* scale, bool applyTranspose, bool renderMissing,
                               bool closedVoicing, bool listsAlike, WindowHarmonyCache* cache, bool rendered,
                               bool edit);

// CalculateBothListsPitches under the chord and the scale in force at line (its GetChord and GetScale(0)),
// as a render resolves a track that does not voice for the guitar: transposed, missing notes silent, the
// chord's voicing cleared. The lookups are kept with the harmony for the line while the cache lives, unless
// the scale is a worked-out "Auto" one. The lists are asked whether the window holds notes of theirs only
// when the line's chord has none (a resolution of a window without notes changes nothing). colourAll:
// ColourAllNotes, read once by the caller for its render.
bool CalculateLinePitches(PhraseInstance& instance, int from, int length, const SongFragment& line,
                          bool listsAlike, WindowHarmonyCache& cache, bool colourAll);

// The harmonies CalculateBothListsPitches prepared, each kept for the next window that asks for the same: the
// same chord and scale objects under the same transposition. For a caller that resolves window after window
// (the phrases of several tracks, line by line) while no chord or scale it passes changes or moves; Clear
// when one may have.
class WindowHarmonyCache
{
public:
    WindowHarmonyCache();
    ~WindowHarmonyCache();
    WindowHarmonyCache(const WindowHarmonyCache&) = delete;
    WindowHarmonyCache& operator=(const WindowHarmonyCache&) = delete;
    void Clear();

    struct Entries;
    std::unique_ptr<Entries> entries;
    // The lines the windows come from, for the renders that look them up one after another (valid as long
    // as what is kept here: cleared with it).
    InnermostFragmentIndex lines;
};
// Whether every note of a resolves exactly as the note at its index in b: same count, same windows, same
// descriptions and classification bytes (and the same last pitch where a note has no kind). Only the notes'
// pitches and what a resolution writes may differ.
bool ListsResolveAlike(const PhraseNoteList& a, const PhraseNoteList& b);

// Whether PhraseInstance::CalculateNotePitches over [from, from + length) would resolve any note of list, an
// instance's list starting at instanceStart: a window without one changes nothing.
bool HasNoteInWindow(const PhraseNoteList& list, int from, int length, int32_t instanceStart);

// Whether "v47_color_chord_notes" asks for every note to be labelled against the chord.
bool ColourAllNotes();
// PhraseNoteEvent::ClassifyPitch with the setting read once by the caller.
void Classify(PhraseNoteEvent& note, const BasicChord* chord, const Scale* scale, int pitch,
              bool colourAllNotes);
} // namespace pitch_resolution
