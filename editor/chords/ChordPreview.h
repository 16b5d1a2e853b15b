#pragma once

#include "editor/chords/ChordPreviewTiming.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class BasicChord;
class ChordProgression;
class Song;
class Scale;
class PhraseDef;
class TESKEditor;
class Track;
class UIWindowBase;

// Making a clicked chord audible: through the editor's chord preview instrument or the active track's
// instrument, as a chord, a chord with its bass, or a guitar strum. The option word is the chord settings'
// preview word (chord_preview_option).

// The editor's preview timing (a process-wide one without an editor); the first form is the current
// editor's (TESKEditor::Current()).
chord_preview_timing& ChordPreviewTiming();
chord_preview_timing& ChordPreviewTiming(TESKEditor* editor);

// Starts the chord (its notes stay on until stopped) on the current editor. False when nothing was started
// for a reason the caller may act on: the composition plays, or the preview is off.
bool PreviewChordsOrPhrase(uint32_t options, const BasicChord& chord, const Scale* scale,
                           UIWindowBase* feedback);
bool PreviewChordsOrPhrase(TESKEditor* editor, uint32_t options, const BasicChord& chord, const Scale* scale,
                           UIWindowBase* feedback);
// The phrase from its start over the chord and scale (the phrase browser's selection with the Chord
// Selector's settings), on the instrument the options choose. False when nothing was started: no composition,
// the composition plays, or the preview is off.
bool PreviewPhraseOverChord(TESKEditor* editor, uint32_t options, const PhraseDef& phrase,
                            const BasicChord& chord, const Scale* scale, UIWindowBase* feedback);
// Switches the preview's notes off again on the instruments that played them.
void StopChordPreview(uint32_t options);
void StopChordPreview(TESKEditor* editor, uint32_t options);
// Whether the current editor's composition plays (no preview then).
bool ChordPreviewSongPlaying();
// Schedules the automatic stop of the preview that started last: duration after its start.
void ScheduleChordPreviewStop(uint32_t options, int64_t durationMicros);
// One poll of the stopping worker at now: stops the preview when its deadline has passed. True when it
// stopped one.
bool PollChordPreviewStop(TESKEditor* editor, int64_t now);
// Stops at once the preview whose automatic stop is still due (a layer closing under a held chord button,
// whose release never comes). True when it stopped one.
bool StopDueChordPreview(TESKEditor* editor);

// A message of the track choice kept back (held is not null) to be shown once no lock is held.
struct chord_preview_message
{
    const char* text = nullptr;
    bool error = false;
};

// The track whose instrument a preview with these options plays on: the active track (its first selected
// track) unless muted, else the first track not muted; null for the chord preview instrument. Messages go
// to held when given, else to feedback, else the editor's window.
Track* ChoosePreviewTrack(TESKEditor* editor, uint32_t options, UIWindowBase* feedback,
                          std::atomic<int64_t>& mutedStamp, std::atomic<int64_t>& noActiveStamp, int64_t now,
                          chord_preview_message* held = nullptr);
// Called by the track choice once it has the editor's song and before it reads the tracks; tests hold a
// thread there. Set and cleared while no preview runs.
void SetChordPreviewSongReadHook(std::function<void()> hook);

// The first pitch of the bass's pitch class at or above the bass range's low note.
int PlaceBassPitch(int bassPitch, int lowNote);
// The pitch a chord note is sent at: voiced or root-position chords an octave lower (unless "from C4"),
// other chords only above 67.
int PreviewNotePitch(int pitch, bool voicedOrRootPosition, bool fromC4);

// The lowest note of the bass preview's range, as the preview settings choose it.
int BassPreviewLowNote(const TESKEditor& editor);

// What TakePreviewPhrase found.
enum class phrase_source_result
{
    kTaken,              // out holds the phrase
    kMissing,            // no phrase there (the user was told), or an empty one
    kNoBrowserSelection, // nothing selected in the phrase browser (the user was told)
    kNoSource,           // the option value names no phrase source
};
// The phrase of a preview option value (phrase editor, first selected phrase, phrase browser selection)
// copied into out, with the selected phrase's transposition. A browser phrase without a length gets a bar
// of the composition's signature. Messages go to feedback, else the editor's window; withoutPeriod spells
// them without their closing period wherever they show.
phrase_source_result TakePreviewPhrase(TESKEditor* editor, uint32_t what, UIWindowBase* feedback, int64_t now,
                                       PhraseDef& out, int32_t* transpose, int32_t* transposeMode,
                                       bool withoutPeriod);

// A song playing the progression with the preview options on the instrument they choose: one part, line and
// chord slot per chord, each chord its own length when the first chord has one (else the phrase's, else 512
// ticks), at the composition's opening tempo. Chord and chord+bass hold the chord notes (and the bass) for
// each chord; the phrase values play the phrase back to back over the chords. Null when the preview is off
// or there is nothing to play.
std::unique_ptr<Song> BuildProgressionPreviewSong(TESKEditor* editor, uint32_t options,
                                                  const ChordProgression& progression, const Scale* scale,
                                                  UIWindowBase* feedback);
