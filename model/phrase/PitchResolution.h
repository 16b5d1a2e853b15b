#pragma once

#include "model/phrase/PhraseSettings.h"

#include <cstdint>

class BasicChord;
class PhraseInstance;
class RenderContext;
class Scale;
class Track;

// Pitch resolution helpers shared by the note event, the phrase instance, the editors and the magnet: how a
// transposition moves chord notes, scale intervals and scale degrees, how a chord is inverted towards its
// predecessor, and the encoding of a pitch against a chord as it stands.

// What EncodePitch makes of a pitch (the first argument of PhraseNoteEvent::EncodePitch).
namespace pitch_encoding
{
inline constexpr int kScaleRelative = 0;
inline constexpr int kChordToneSemitone = 1;
inline constexpr int kChordRelative = 2;
inline constexpr int kChordRelativeAlt = 3; // the editors' "Chord relative"; behaves as kChordRelative
inline constexpr int kBassRelative = 4;
inline constexpr int kBassSemitone = 5;
inline constexpr int kAbsolute = 6;
} // namespace pitch_encoding

namespace phrase_settings
{
// "Allow transposition in guitar tracks": off keeps guitar-voiced chords where the fingering put them.
inline constexpr PhraseSetting kAllowGuitarTranspose{"guitxpose", 1};
// How notes are coloured: 2 ("Yes, all notes") labels every note by its interval above the chord.
inline constexpr PhraseSetting kColorChordNotes{"v47_color_chord_notes", 0};
inline constexpr int32_t kColorAllNotes = 2;
} // namespace phrase_settings

// Moves count voiced chord notes for a transposition, in place (mode: PhraseInstance::TransposeMode). Modes 1
// and 2 invert (the lowest notes climb an octave at a time, or the highest fall); mode 2 then sorts; mode 3
// moves whole octaves, six semitones rounding away from zero. Nothing happens on a guitar track while
// "guitxpose" is off.
void TransposeChordNotes(int mode, int amount, int count, int16_t* notes, bool guitarTrack);
// Moves a scale's intervals (count of them, as a scale on root 0) for a transposition, in place. Mode 1 may
// leave them unordered.
void TransposeScaleNotes(int mode, int amount, int count, int16_t* intervals);
// A scale-degree index moved by the scale steps that the transposition spans.
int16_t TransposeScaleDegree(int index, const Scale* scale, int mode, int amount);

// The octave position and inversion of chord (resolved under scale) whose voiced notes lie closest to
// previousChord's; the chord itself without a previous chord, an empty chord without chord, scale or notes.
// Returns out.
BasicChord* FindBestChordInversion(BasicChord* out, const BasicChord* chord, const Scale* scale,
                                   const BasicChord* previousChord);

// The pitches of a phrase worked on away from its track (an editor's own phrase): the notes of edit_notes
// (rendered_notes unless editList) over [0, length) resolved under chord and scale without transposition,
// then, with its lock on, voiced with chord in the inversion nearest leadIn, as its track voices it after
// the chord before (leadIn null or without voiced notes: none before).
void ResolveUnplacedPitches(PhraseInstance& instance, int length, const BasicChord& chord, const Scale& scale,
                            const BasicChord* leadIn, bool renderMissing, bool editList);

// PhraseNoteEvent::EncodePitch against chord's voiced notes as they stand (no recalculation), for the
// editors. The bass kinds encode like kChordRelative.
void EncodePitchInChord(int type, int pitch, const Scale* scale, const BasicChord* chord, uint32_t* flags,
                        int8_t* noteIndex, int8_t* steps, int8_t* semi, int8_t* oct);

// Resolves the instance's rendered notes under the harmony of the render context: each stretch between two
// chord or scale changes with the chord and scale in force there (context ticks are song ticks).
void ResolvePitchesInContext(PhraseInstance& instance, RenderContext& context);

namespace pitch_resolution
{
// Whether the track voices chords for the acoustic guitar itself (not through the master track); false
// without a track.
bool TrackUsesOwnGuitarVoicing(const Track* track);
// Adds each missing 7th, 9th, 11th and 13th to chord in the first form whose pitch is a scale note, naming
// the chord again after each addition: the harmony an extended note is pitched against.
void ExtendToThirteenth(BasicChord& chord, const Scale& scale);
} // namespace pitch_resolution
