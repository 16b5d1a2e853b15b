/*
 * Builds short songs that play one phrase, chord, progression, scale or instrument by itself. A
 * builder gets a song with a set-up root fragment from NewPreviewSong, lays chords in it where it
 * has them, then adds a track with AddPreviewTrack and the notes with AddPhrase; Finish marks the
 * structure changed at the end. When the track cannot be added, the builder still returns the
 * song, without it. AddChordsTrack instead extends a song the caller already has and returns null
 * when it cannot.
 */
#include "model/song/PreviewSongs.h"

#include "framework/PLock.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/ChordTrackFill.h"
#include "model/song/ProgressionAssignment.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"
#include "theory/ScaleDB.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace preview_songs
{
namespace
{

// Stands in for a tempo of zero or less; builders that take no tempo use it as it is.
constexpr float kDefaultTempo = 120.0f;
// The song length for a phrase whose own length is 0.
constexpr int32_t kDefaultLength = 1024;
constexpr int kPreviewVoicing = 3;
constexpr int32_t kDefaultOctave = 5;

// Note kinds of the preview notes.
constexpr uint32_t kChordNote = 0x11;
constexpr uint32_t kChordNoteMasked = 0x111;
constexpr uint32_t kBassNote = 0x190;
constexpr uint32_t kSemitoneNote = 0x18;
// With this kind the index is the pitch itself, as the chord builders below fill it in.
constexpr uint32_t kAbsoluteNote = 0x4010;

// A preview note in short form. What index means depends on flags: the number of a chord note, a
// semitone distance added to semi, or a pitch. The start counts from the phrase's start, not the
// song's.
struct Note
{
    int index;
    int32_t start;
    int32_t length;
    uint32_t flags;
    int semi = 0;
};

// Index and semi end up in signed bytes, so both must lie within -128 to 127. AddChordsTrack later
// replaces the level and expression set here.
PhraseNoteEvent MakeEvent(const Note& note)
{
    PhraseNoteEvent event;
    event.start = note.start;
    event.length = note.length;
    event.flags = note.flags;
    event.note_index = static_cast<int8_t>(note.index);
    event.semi = static_cast<int8_t>(note.semi);
    event.level = -1;
    event.expr = 1.0f;
    return event;
}

// The given instrument wins, then the database's default preset; null when there is no database.
const Instrument* PreviewPreset(const Instrument* given)
{
    if (given != nullptr) return given;
    InstrumentDB* db = GetInstrumentDB();
    return db != nullptr ? db->DefaultTrackPreset() : nullptr;
}

// The chord a preview plays: its own copy, given octave 5 when it has none and is not a fingering.
void SetPreviewChord(BasicChord& to, const BasicChord* chord)
{
    if (chord == nullptr)
    {
        to.SetMajor();
        return;
    }
    to = *chord;
    // A negative octave counts as none: -1 becomes 5, while 0 and above stay.
    if (to.octave < 0 && to.kind != 1) to.octave = kDefaultOctave;
}

// The root fragment spans the whole song. Without a scale it is major, and its chord starts as
// major too, so a builder that sets no chord still has one under its notes.
std::unique_ptr<Song> NewPreviewSong(const char* kind, float tempo, int32_t length, const Scale* scale)
{
    auto song = std::make_unique<Song>();
    song->SetName(kind);
    SongFragment* root = song->rootFragment;
    root->signature = TimeSignature::FourFour();
    root->start = 0;
    root->tempo = tempo;
    root->length = length;
    if (scale != nullptr)
        root->scale = *scale;
    else
        root->scale.SetMajor();
    root->chord.SetMajor();
    return song;
}

// The preview track, appended under the song's track lock; null when the lock is refused.
Track* AddPreviewTrack(Song& song, const char* name, const Instrument* instrument, bool adopt)
{
    const Instrument* preset = PreviewPreset(instrument);
    PAutoLock lock(song.trackLock);
    // A refusal leaves the track list and nextTrackId as they were. AddPhrase accepts the null
    // track and does nothing, so a builder may pass the result straight on.
    if (!lock) return nullptr;
    auto* track = new Track(Track::kTypeMIDI, song.nextTrackId++, preset, &song, adopt);
    track->SetName(name);
    track->displayName.SetTo("");
    song.tracks.AddItem(track);
    return track;
}

// Makes one phrase of the notes and puts it at tick. An empty note list still gives a phrase of
// that length, one without notes; the result is null for a null track.
PhraseInstance* AddPhrase(Track* track, int32_t length, const std::vector<Note>& notes, int32_t tick)
{
    if (track == nullptr) return nullptr;
    PhraseDef def;
    def.length = length;
    def.notes.length = length;
    for (const Note& note : notes)
        def.notes.AddEvent(MakeEvent(note));
    return track->AddNewPhrase(std::make_unique<PhraseInstance>(&def), tick);
}

void Finish(Song& song)
{
    song.SetStructureChanged(true);
}

// May write to the instance: an unlinked phrase with length 0 takes over its definition's length.
// With a definition of 768 it becomes 768 and 768 is returned; with 0 in both it stays 0 and 1024
// is returned. A linked copy is only asked for its length.
int32_t InstanceLength(PhraseInstance& instance)
{
    if (instance.source != nullptr) return instance.GetLength();
    if (instance.length == 0) instance.length = instance.definition.length;
    return instance.length != 0 ? instance.length : kDefaultLength;
}

// The progression's chords as the line's chord slots. A played progression keeps its chords' own lengths
// so that the phrase follows the chords where they sound; a silent one keeps them only when they span the
// phrase exactly, and is spread over the line otherwise so that every note has a chord under it.
void LayProgression(Song& song, SongFragment& line, const ChordProgression& chords, bool played,
                    int32_t length)
{
    // Positions are worked out on a copy, so the caller's progression stays unchanged.
    ChordProgression laid;
    laid.CopyFrom(&chords, false);
    const int32_t total = laid.UpdateChordPositions();
    // For a phrase of 2048, silent chords adding up to 1536 are fitted to the line, while a total
    // of 2048, or a played progression of any total, is placed with its own lengths.
    if (played || total == length)
        PlaceProgressionInLine(laid, &line);
    else
        FitProgressionToLine(laid, &line);
    song.UpdateFragmentPositions();
}

// One part of one line of one chord slot "chd" (chord, else C major) over length; the line.
SongFragment* AddChordLine(Song& song, const BasicChord* chord, int32_t length)
{
    auto* part = new SongFragment;
    part->name = "Part";
    song.rootFragment->AddChild(part);
    auto* line = new SongFragment;
    line->name = "Line";
    part->AddChild(line);
    auto* slot = new SongFragment;
    slot->name = "chd";
    slot->length = length;
    slot->start = 0;
    // Taken as given: unlike SetPreviewChord, this fills in no octave.
    if (chord != nullptr)
        slot->chord = *chord;
    else
        slot->chord.SetMajor();
    line->AddChild(slot);
    // Positions are worked out once the slot has its length and the whole branch hangs under the
    // root.
    song.UpdateFragmentPositions();
    return line;
}

} // namespace

std::unique_ptr<Song> CreatePreviewSong(const PhraseNoteList& notes, float tempo,
                                        const Instrument* instrument)
{
    const int32_t length = notes.length != 0 ? notes.length : kDefaultLength;
    auto song = NewPreviewSong("phrase", tempo > 0 ? tempo : kDefaultTempo, length, nullptr);
    // The adopt flag is set only for an instrument the caller gave; the default preset is passed
    // without it.
    Track* track = AddPreviewTrack(*song, kPhraseTrack, instrument, instrument != nullptr);
    if (track != nullptr)
    {
        PhraseDef def;
        def.length = notes.length;
        def.notes = notes;
        def.notes.length = notes.length;
        auto p = std::make_unique<PhraseInstance>(&def);
        p->SetTransposeAndInversion(0, kPreviewVoicing, false);
        track->AddNewPhrase(std::move(p), 0);
    }
    Finish(*song);
    return song;
}

std::unique_ptr<Song> CreateCopyPreviewSong(const PhraseInstance& instance, float tempo,
                                            const BasicChord* chord, const Scale* scale,
                                            const Instrument* instrument, const ChordProgression* chords)
{
    auto copy = std::make_unique<PhraseInstance>(instance, false);
    // Measured before the link is cut below, because InstanceLength asks a linked copy for its
    // length in another way than a phrase of its own. Any length it fills in lands in the copy,
    // not in the caller's phrase.
    const int32_t length = InstanceLength(*copy);
    auto song = NewPreviewSong("phrase", tempo > 0 ? tempo : kDefaultTempo, length, scale);
    if (chord != nullptr) SetPreviewChord(song->rootFragment->chord, chord);
    // Without a progression no part or line is made, and the root's chord alone lies under the
    // phrase.
    if (chords != nullptr && chords->CountChords() > 0)
    {
        SongFragment* line = AddChordLine(*song, chord, length);
        ChordProgression laid;
        laid.CopyFrom(chords, false);
        // The chords are brought to the phrase's length whatever they added up to, so they end
        // together with it.
        laid.SetTotalLength(length);
        PlaceProgressionInLine(laid, line);
        song->UpdateFragmentPositions();
    }
    Track* track = AddPreviewTrack(*song, kPhraseCopyTrack, instrument, instrument != nullptr);
    if (track != nullptr)
    {
        // Cuts the link to the source, so that the copy stands in the preview track as a phrase of
        // its own.
        copy->source = nullptr;
        copy->link_id = 0;
        copy->SetTransposeAndInversion(0, kPreviewVoicing, false);
        track->AddNewPhrase(std::move(copy), 0);
    }
    Finish(*song);
    return song;
}

std::unique_ptr<Song> CreatePreviewSong(PhraseInstance& instance, float tempo, const BasicChord* chord,
                                        const Scale* scale, const Instrument* instrument,
                                        const ProgressionPreview& progression)
{
    // Works on the caller's phrase itself, so a missing length is filled in there and stays after
    // the call.
    const int32_t length = InstanceLength(instance);
    auto song = NewPreviewSong("phrase", tempo > 0 ? tempo : kDefaultTempo, length, scale);
    // The line is made even without a progression; its single slot then carries the chord, while
    // the root keeps its major chord.
    SongFragment* line = AddChordLine(*song, chord, length);
    const bool withChords = progression.chords != nullptr && progression.chords->CountChords() > 0;
    if (withChords) LayProgression(*song, *line, *progression.chords, progression.track, length);
    Track* track = AddPreviewTrack(*song, kPhraseInPlaceTrack, instrument, instrument != nullptr);
    // The caller's own instance goes into the track, not a copy as in CreateCopyPreviewSong.
    if (track != nullptr) track->AddPhrase(&instance, 0);
    if (withChords && progression.track)
    {
        // The progression's own instrument comes first, then the phrase's; with neither,
        // AddPreviewTrack falls back to the default preset.
        const Instrument* chords = progression.instrument != nullptr ? progression.instrument : instrument;
        // The fill is handed the song but no progression, so the chords must already be laid in
        // the structure by now.
        if (Track* fill = AddPreviewTrack(*song, kProgressionTrack, chords, true))
            FillTrackWithMasterChords(*song, *fill, true, false, progression.relativeChords ? 0 : 1);
    }
    Finish(*song);
    return song;
}

std::unique_ptr<Song> CreateInstrumentPreviewSong(const Instrument* instrument, const BasicChord* chord)
{
    auto song = NewPreviewSong("scale", kDefaultTempo, 1280, nullptr);
    SetPreviewChord(song->rootFragment->chord, chord);
    if (chord == nullptr) song->rootFragment->chord.SetMajor();
    Track* track = AddPreviewTrack(*song, kInstrumentTrack, instrument, false);
    std::vector<Note> notes;
    // The function is tested bit by bit and the first match wins: an instrument marked both
    // harmony and bass gets the harmony notes.
    const int32_t function = instrument != nullptr ? instrument->function : 0;
    // Without an instrument the phrase stays empty, though the track still has the default preset.
    if (instrument == nullptr)
    {
    }
    else if (function & instrument_function::kHarmony)
    {
        for (int i = 0; i < 6; ++i)
            notes.push_back({i, 0, 1024, kChordNoteMasked});
    }
    else if (function & instrument_function::kPercussion)
    {
        // Four hits 256 ticks apart, then three more at 128.
        for (int32_t start : {0, 256, 512, 768, 896, 1024, 1152})
            notes.push_back({0, start, 128, kChordNoteMasked});
    }
    else if (function & instrument_function::kArpeggiated)
    {
        // Sixteen steps of 64 ticks fill the phrase's 1024; the last returns to note 0 instead of
        // 4.
        constexpr int kPattern[] = {0, 3, 0, 3, 1, 4, 1, 4, 0, 3, 0, 3, 1, 4, 1, 0};
        for (int i = 0; i < 16; ++i)
            notes.push_back({kPattern[i], i * 64, 64, kChordNote});
    }
    else if (function & instrument_function::kBass)
    {
        // A falling line in four equal steps. The last two share index 2 and differ only in semi,
        // -27 and then -28.
        notes.push_back({0, 0, 256, kBassNote, -24});
        notes.push_back({1, 256, 256, kBassNote, -26});
        notes.push_back({2, 512, 256, kBassNote, -27});
        notes.push_back({2, 768, 256, kBassNote, -28});
    }
    else if (function & instrument_function::kSoundFX)
        notes.push_back({0, 0, 1024, kChordNoteMasked});
    else
    {
        // Two short notes lead to a long one that starts at 256 and lasts to the phrase's end, 256
        // + 768 = 1024.
        notes.push_back({0, 0, 128, kChordNoteMasked});
        notes.push_back({1, 128, 128, kChordNoteMasked});
        notes.push_back({2, 256, 768, kChordNoteMasked});
    }
    AddPhrase(track, 1024, notes, 0);
    Finish(*song);
    return song;
}

std::unique_ptr<Song> CreatePreviewSong(const ChordProgression& progression, const Instrument* instrument,
                                        bool chordRelative, const Scale* scale, bool ownLengths)
{
    constexpr int32_t kChordLength = 512;
    const int count = progression.CountChords();
    std::vector<int32_t> lengths;
    int32_t total = 0;
    for (int i = 0; i < count; ++i)
    {
        const BasicChord* chord = progression.GetChord(i);
        const int32_t own = chord != nullptr ? chord->length : 0;
        // A missing chord or one without a length counts as 512 ticks, so each chord keeps its
        // index. With ownLengths, lengths of 768 and 0 become 768 and 512: the total is 1280 and
        // the second chord starts at 768.
        lengths.push_back(ownLengths && own > 0 ? own : kChordLength);
        total += lengths.back();
    }
    auto song = NewPreviewSong("progression", kDefaultTempo, total, scale);
    SongFragment* root = song->rootFragment;
    int32_t start = 0;
    for (int i = 0; i < count; ++i)
    {
        auto* slot = new SongFragment;
        // A missing chord becomes a major one here, and one without an octave gets 5, which the
        // pitches below then build on.
        SetPreviewChord(slot->chord, progression.GetChord(i));
        slot->length = lengths[static_cast<size_t>(i)];
        slot->start = start;
        start += slot->length;
        root->AddChild(slot);
    }
    song->UpdateFragmentPositions();
    Track* track = AddPreviewTrack(*song, kProgressionTrack, instrument, instrument != nullptr);
    // The phrases run through the same lengths again from 0, so each starts and ends with its
    // chord slot.
    start = 0;
    for (int i = 0; i < count; ++i)
    {
        const int32_t length = lengths[static_cast<size_t>(i)];
        std::vector<Note> notes;
        if (chordRelative)
            for (int n = 0; n < 6; ++n)
                notes.push_back({n, 0, length, kChordNoteMasked});
        else
        {
            // Slot i belongs to chord i because the loop above added one child per chord to a new
            // root. The notes are calculated on a copy, so the slot stays as it was set.
            BasicChord chord = root->ChildAt(i)->chord;
            chord.CalculateNotes(&root->scale);
            for (int j = 0; j < chord.intervals.Count(); ++j)
            {
                int pitch = j < chord.notes.Count() ? chord.notes[j] : 60;
                // Only one octave down, and only from 68 up: 67 stays, 68 becomes 56 and 80
                // becomes 68.
                if (pitch >= 68) pitch -= 12;
                notes.push_back({pitch, 0, length, kAbsoluteNote});
            }
        }
        AddPhrase(track, length, notes, start);
        start += length;
    }
    Finish(*song);
    return song;
}

std::unique_ptr<Song> CreatePreviewSong(const BasicChord& chord, const Instrument* instrument)
{
    auto song = NewPreviewSong("chord", kDefaultTempo, 1024, nullptr);
    SetPreviewChord(song->rootFragment->chord, &chord);
    Track* track = AddPreviewTrack(*song, kChordTrack, instrument, instrument != nullptr);
    std::vector<Note> notes;
    // One note per interval, all struck together and let go 128 ticks before the phrase ends.
    for (int i = 0; i < chord.intervals.Count(); ++i)
        notes.push_back({i, 0, 896, kChordNote});
    AddPhrase(track, 1024, notes, 0);
    Finish(*song);
    return song;
}

std::unique_ptr<Song> CreateStyledPreviewSong(const BasicChord& chord, const Instrument* instrument,
                                              int style)
{
    constexpr int32_t kLength = 2048;
    Scale chromatic;
    ScaleDB* scales = GetScaleDB();
    // Without a scale database, or when it lacks this scale, one is made on the spot, so the song
    // has a scale either way.
    if (scales == nullptr || !scales->FindScale("Chromatic", &chromatic))
    {
        chromatic = Scale("Chromatic", 0, nullptr);
    }
    auto song = NewPreviewSong("chord", kDefaultTempo, kLength, &chromatic);
    SetPreviewChord(song->rootFragment->chord, &chord);
    Track* track = AddPreviewTrack(*song, kChordTrack, instrument, instrument != nullptr);
    const int n = chord.intervals.Count();
    constexpr uint32_t kFlags = 0x01;
    std::vector<Note> notes;
    switch (style)
    {
    case 0:
        for (int i = 0; i < n; ++i)
            notes.push_back({i, 0, 896, kFlags});
        break;
    case 1:
        // A strum: each note enters 16 ticks after the one before and all end at 1024, so the
        // third starts at 32 and lasts 992.
        for (int i = 0; i < n; ++i)
            notes.push_back({i, i * 16, 1024 - i * 16, kFlags});
        break;
    case 2:
    {
        // The notes enter 128 ticks apart and are held to a common end. Up to 16 notes that end is
        // 2048; with 17 it moves to 2176, so that the last note, entering at 2048, still lasts 128
        // ticks rather than none.
        const int32_t held = n * 128 > kLength ? n * 128 : kLength;
        for (int k = 0; k < n; ++k)
            notes.push_back({k, k * 128, held - k * 128, kFlags});
        break;
    }
    case 3:
        // The notes build up one by one and stop together at n * 128, where the strummed chord
        // takes over. With four notes they enter at 0, 128, 256 and 384 and end at 512; the strum
        // then enters from 512 to 560.
        for (int k = 0; k < n; ++k)
            notes.push_back({k, k * 128, (n - k) * 128, kFlags});
        for (int l = 0; l < n; ++l)
            notes.push_back({l, n * 128 + l * 16, 768, kFlags});
        break;
    // An unknown style leaves the phrase without notes.
    default:
        break;
    }
    AddPhrase(track, kLength, notes, 0);
    Finish(*song);
    return song;
}

std::unique_ptr<Song> CreatePreviewSong(const Scale& scale, const Instrument* instrument)
{
    const int n = scale.intervals.Count();
    // Room for n notes up, the octave and n notes down, 128 ticks each: (2n + 1) * 128. A scale of
    // seven notes takes 15 * 128 = 1920; an empty one leaves 128 silent ticks.
    auto song = NewPreviewSong("scale", kDefaultTempo, n * 256 + 128, nullptr);
    Track* track = AddPreviewTrack(*song, kScaleTrack, instrument, instrument != nullptr);
    std::vector<Note> notes;
    constexpr int kMiddleC = 60;
    for (int k = 0; k < n; ++k)
        notes.push_back({scale.root + scale.intervals[k], k * 128, 128, kSemitoneNote, kMiddleC});
    // The octave above the first note is the turning point. The check keeps an empty scale from
    // being read at index 0.
    if (n > 0) notes.push_back({scale.root + scale.intervals[0] + 12, n * 128, 128, kSemitoneNote, kMiddleC});
    // The way down starts one step after the octave with the highest interval. For seven notes it
    // runs from 1024 to 1792, where the first interval sounds again.
    for (int i = 0; i < n; ++i)
        notes.push_back(
            {scale.root + scale.intervals[n - 1 - i], (n + 1 + i) * 128, 128, kSemitoneNote, kMiddleC});
    AddPhrase(track, n * 256 + 128, notes, 0);
    Finish(*song);
    return song;
}

Track* AddChordsTrack(Song& song, const ChordProgression& chords, const Scale* scale,
                      const Instrument* instrument, int velocity, bool voiceLeading)
{
    Track* track = AddPreviewTrack(song, kChordsTrack, instrument, instrument != nullptr);
    if (track == nullptr) return nullptr;
    const Scale* chordScale = scale != nullptr ? scale : &song.rootFragment->scale;
    // The bounds also keep the level within the signed byte it is stored in below.
    const int level = std::clamp(velocity, 0, 127);
    int32_t start = 0;
    // The chord played before, as voiced, for voice leading.
    std::optional<BasicChord> previous;
    for (int i = 0; i < chords.CountChords(); ++i)
    {
        const BasicChord* given = chords.GetChord(i);
        // A skipped chord does not move start, so the next one closes the gap.
        if (given == nullptr) continue;
        const int32_t length = given->length;
        if (length <= 0) continue;
        BasicChord chord = *given;
        chord.CalculateNotes(chordScale);
        std::vector<Note> notes;
        // The first chord has nothing to lead on from and takes the root position below, even with
        // voice leading on.
        if (voiceLeading && previous)
        {
            chord.PlaceForVoiceLeading(&*previous, chordScale);
            for (int j = 0; j < chord.voicedNotes.Count(); ++j)
                notes.push_back({chord.voicedNotes[j], 0, length, kAbsoluteNote});
        }
        // Also reached when voice leading gave no notes, so the chord is not lost.
        if (notes.empty())
        {
            // Root position: the chord's own pitches, the highest ones an octave down.
            chord.ClearVoicing();
            // The given octave is put back before the pitches are calculated again, so that
            // nothing from the voice leading attempt shifts them.
            chord.octave = given->octave;
            chord.CalculateNotes(chordScale);
            for (int j = 0; j < chord.intervals.Count(); ++j)
            {
                int pitch = j < chord.notes.Count() ? chord.notes[j] : 60;
                if (pitch >= 68) pitch -= 12;
                notes.push_back({pitch, 0, length, kAbsoluteNote});
            }
        }
        // The next chord leads on from this one's voicing.
        if (voiceLeading) previous = chord;
        if (PhraseInstance* phrase = AddPhrase(track, length, notes, start))
            for (PhraseNoteEvent& event : phrase->definition.notes.events)
            {
                // The renderer plays a note at its expression's share of 127.
                event.level = static_cast<int8_t>(level);
                // A level of 127 gives 1.0 and 64 about 0.5; both values replace the ones
                // MakeEvent set.
                event.expr = static_cast<float>(level) / 127.0f;
            }
        start += length;
    }
    Finish(song);
    return track;
}

} // namespace preview_songs
