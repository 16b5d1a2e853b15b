#pragma once

#include <cstdint>
#include <memory>

class BasicChord;
class ChordProgression;
class Instrument;
class PhraseInstance;
class PhraseNoteList;
class Scale;
class Song;
class Track;

// The small songs the browsers and editors build around one library item to audition it through the song
// renderer: a phrase, a note list, an instrument, a chord, a progression or a scale. Each is a fresh song of
// one preview track; the caller owns it and deletes it when the preview ends. Nothing here is saved.
//
// The instrument of the preview track is the one passed, else the instrument library's "Plug-in Host"
// preset, else its default preset (none without a library). Every note is placed against a song of 4/4 at
// 120 beats per minute (the phrase previews take the tempo asked for) in C major on a C major triad unless
// the item brings its own chord or scale.
namespace preview_songs
{
// Names of the preview tracks.
inline constexpr const char* kPhraseTrack = "PhPreviewTrack";
inline constexpr const char* kPhraseCopyTrack = "PhIPreviewTrack";
inline constexpr const char* kPhraseInPlaceTrack = "PhIRPreviewTrack";
inline constexpr const char* kInstrumentTrack = "InstPreviewTrack";
inline constexpr const char* kProgressionTrack = "ProgPreviewTrack";
inline constexpr const char* kChordTrack = "ChdPreviewTrack";
inline constexpr const char* kScaleTrack = "SclPreviewTrack";
inline constexpr const char* kChordsTrack = "ChdsPreviewTrack";

// A phrase of the list's notes over its length (1024 ticks for an empty length). tempo <= 0 plays at 120.
std::unique_ptr<Song> CreatePreviewSong(const PhraseNoteList& notes, float tempo,
                                        const Instrument* instrument);
// A copy of the instance at tick 0 under chord and scale (null: the C major defaults). With chords (one or
// more), one line of their chord slots from tick 0, each as long as it says, the last one reaching the
// phrase's end (chords past it left out); chord then plays nowhere.
std::unique_ptr<Song> CreateCopyPreviewSong(const PhraseInstance& instance, float tempo,
                                            const BasicChord* chord, const Scale* scale,
                                            const Instrument* instrument,
                                            const ChordProgression* chords = nullptr);
// The chords an in-place phrase preview plays its phrase against, and whether they sound on a track of their
// own.
struct ProgressionPreview
{
    // Null: the line keeps its one chord slot.
    const ChordProgression* chords = nullptr;
    // Adds the progression track: one chord phrase per chord slot through "Join Notes".
    bool track = false;
    // Handed to the chord track fill (its rhythm follows when the chords are not relative).
    bool relativeChords = false;
    // The progression track's instrument; null takes the phrase's.
    const Instrument* instrument = nullptr;
};

// The instance itself at tick 0 of a song of one part, one line and one chord slot "chd" holding chord. With
// a progression its chords replace that slot: laid from the line's start with the lengths they carry when
// the progression track is asked for or when they add up to the instance's length, else spread over the
// line. The song owns the instance until the caller takes it back (Track::RemovePhrase without deleting it)
// before it deletes the song.
std::unique_ptr<Song> CreatePreviewSong(PhraseInstance& instance, float tempo, const BasicChord* chord,
                                        const Scale* scale, const Instrument* instrument,
                                        const ProgressionPreview& progression = {});
// 1280 ticks; one phrase chosen by the preset's function bits, without notes when no preset is given.
std::unique_ptr<Song> CreateInstrumentPreviewSong(const Instrument* instrument, const BasicChord* chord);
// One chord slot of 512 ticks per chord and one phrase each: chord notes 0 to 5 with chordRelative, else the
// chord's own pitches against scale (those from 68 up an octave lower). With ownLengths a chord that has a
// length of its own lasts that long.
std::unique_ptr<Song> CreatePreviewSong(const ChordProgression& progression, const Instrument* instrument,
                                        bool chordRelative, const Scale* scale, bool ownLengths = false);
// Every chord note at once for 896 ticks over 1024.
std::unique_ptr<Song> CreatePreviewSong(const BasicChord& chord, const Instrument* instrument);
// The chord as the chord browser's style plays it (0 block, 1 strum, 2 held arpeggio, 3 arpeggio then strum)
// against the "Chromatic" scale, over 2048 ticks.
std::unique_ptr<Song> CreateStyledPreviewSong(const BasicChord& chord, const Instrument* instrument,
                                              int style);
// A track of song playing the chords one after another from tick 0, each for its own length (chords
// without a length are left out), under scale (null: the song's), at velocity (0 to 127): in root position,
// or with voiceLeading each chord after the first in the inversion and octave nearest the one before.
// Null when the song refused the track.
Track* AddChordsTrack(Song& song, const ChordProgression& chords, const Scale* scale,
                      const Instrument* instrument, int velocity, bool voiceLeading = false);
// The scale up from middle C to the octave and down again in eighth notes.
std::unique_ptr<Song> CreatePreviewSong(const Scale& scale, const Instrument* instrument);
} // namespace preview_songs
