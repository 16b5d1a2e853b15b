// The song that plays a whole progression with a chord preview's options: the chords (with their bass) as
// held chord notes, or a phrase played over each chord, on the instrument the options choose.
#include "editor/TESKEditor.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/PLock.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/os/SystemTime.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"
#include "ui/window/UIWindowBase.h"

#include <vector>

namespace
{
using namespace chord_preview_option;

// Length in ticks of a chord when neither the progression nor a phrase gives one.
constexpr int32_t kProgressionChordLength = 512;
// Used as it is when previews start from C4; otherwise one is taken off, so a chord without an
// octave gets 5 or 4.
constexpr int32_t kProgressionDefaultOctave = 5;
// The same seven note indices, 0 to 6, are written for each chord. A triad sounds with three of
// them and the others stay silent.
constexpr int kProgressionChordNotes = 7;
// A chord note that is silent past the chord's last note (not wrapped into the next octave).
constexpr uint32_t kProgressionChordNote = 0x111;
// With these flags the note index holds a pitch, as the bass notes need, and not a position in the
// chord.
constexpr uint32_t kProgressionAbsoluteNote = 0x4010;
// Guitar-voiced chords are strummed: each chord note this many ticks after the one below it.
constexpr int32_t kProgressionStrumStep = 10;

// Both stamps go to ChoosePreviewTrack with the current time. They live outside the builder, so
// they carry over from one preview to the next.
std::atomic<int64_t> gProgressionMutedStamp{0};
std::atomic<int64_t> gProgressionNoActiveStamp{0};

// Uses the asking window, or else the editor's. Without a window nothing is shown.
void ShowProgressionError(TESKEditor* editor, UIWindowBase* feedback, const char* text)
{
    UIWindowBase* window =
        feedback != nullptr ? feedback : (editor != nullptr ? editor->GetWindow() : nullptr);
    if (window != nullptr) UIWindowBase::ShowErrorFeedback(window, text);
}

// The index is narrowed to eight signed bits, which holds the chord note indices and pitches up to
// 127.
PhraseNoteEvent ProgressionNote(int index, int32_t start, int32_t length, uint32_t flags)
{
    PhraseNoteEvent event;
    event.start = start;
    event.length = length;
    event.flags = flags;
    event.note_index = static_cast<int8_t>(index);
    event.level = -1;
    event.expr = 1.0f;
    return event;
}

// A preview track playing on the chosen track's instrument, channel and port (shared, not owned); with
// guitar voicing it voices its chords by fingering as the chosen track does.
Track* AddProgressionTrack(Song& song, const char* name, Track* chosen, bool guitar)
{
    // Without the lock or a chosen track no track is made and null comes back.
    // AddProgressionPhrase accepts that null, so the caller need not test it.
    PAutoLock lock(song.trackLock);
    if (!lock || chosen == nullptr) return nullptr;
    // The id is taken from the song's counter under the lock, so two tracks cannot get the same
    // one. The instrument is passed by address, so the chosen track has to stay alive while the
    // preview plays.
    auto* track = new Track(Track::kTypeMIDI, song.nextTrackId++, &chosen->instrument, &song, true);
    track->SetName(name);
    track->displayName.SetTo("");
    if (guitar)
    {
        track->type = Track::kTypeMIDI;
        track->voicingKind = 1;
    }
    song.tracks.AddItem(track);
    return track;
}

// The tick places the phrase in the song, while the note starts count from the phrase's own
// beginning.
void AddProgressionPhrase(Track* track, int32_t tick, int32_t length,
                          const std::vector<PhraseNoteEvent>& notes)
{
    if (track == nullptr) return;
    PhraseDef definition;
    definition.length = length;
    definition.notes.length = length;
    for (const PhraseNoteEvent& note : notes)
        definition.notes.AddEvent(note);
    track->AddNewPhrase(std::make_unique<PhraseInstance>(&definition), tick);
}
} // namespace

// Picks the instrument, fetches the phrase if one is asked for, settles the length of each chord,
// builds the fragments and then fills the tracks. The fragments have to come before the tracks
// because the bass reads its chords from them. Null comes back when no mode is set, the editor is
// null or no phrase could be taken.
std::unique_ptr<Song> BuildProgressionPreviewSong(TESKEditor* editor, uint32_t options,
                                                  const ChordProgression& progression, const Scale* scale,
                                                  UIWindowBase* feedback)
{
    if ((options & kModeMask) == 0 || editor == nullptr) return nullptr;
    const int64_t now = vq::os::SystemTimeMicros();
    // The chord preview track is the default. ChoosePreviewTrack may return null, and then this
    // default stays, without guitar voicing.
    Track* chosen = editor->Previews().GetPreviewTrack(PreviewRole::Chord);
    bool guitar = false;
    if ((options & kWithActiveTrack) != 0)
        if (Track* track = ChoosePreviewTrack(editor, options, feedback, gProgressionMutedStamp,
                                              gProgressionNoActiveStamp, now))
        {
            chosen = track;
            guitar = track->voicingKind == 1;
        }
    // Only these two words mean chords; any other goes to TakePreviewPhrase, which decides whether
    // it names a phrase.
    const uint32_t what = options & kWhatMask;
    const bool chords = what == kChord || what == kChordAndBass;

    // The phrase played over each chord, ready at tick 0 over its definition's length.
    PhraseDef phraseDefinition;
    int32_t phraseTranspose = 0;
    int32_t phraseTransposeMode = 0;
    if (!chords)
    {
        // The final true asks for messages without a closing period in either window.
        const phrase_source_result source = TakePreviewPhrase(editor, what, feedback, now, phraseDefinition,
                                                              &phraseTranspose, &phraseTransposeMode, true);
        // TakePreviewPhrase gives no message for this result, so it is reported here, in the
        // editor's window.
        if (source == phrase_source_result::kNoSource)
        {
            // The word names neither chords nor a phrase: nothing this song could play.
            ShowProgressionError(editor, nullptr,
                                 PString::Format("Unexpected error: preview option=0x%X", options).String());
            return nullptr;
        }
        if (source != phrase_source_result::kTaken) return nullptr;
    }
    std::unique_ptr<PhraseInstance> phrase;
    if (!chords)
    {
        // This instance is a pattern that is copied for each repetition and is never added to a
        // track itself. Transposition, position and length are set first, so that Regenerate works
        // from the final values.
        phrase = std::make_unique<PhraseInstance>(&phraseDefinition);
        phrase->SetTransposeAndInversion(phraseTranspose, phraseTransposeMode, false);
        phrase->SetPosition(0);
        phrase->length = phraseDefinition.length;
        phrase->Regenerate(nullptr);
    }

    const int count = progression.CountChords();
    const BasicChord* first = count > 0 ? progression.GetChord(0) : nullptr;
    // The first chord decides for the whole progression. With lengths 256 and 0, own lengths are
    // used and the chords last 256 and 512, 768 in total. With 0 and 256, both are ignored and
    // each chord lasts one phrase or, without a phrase, 512.
    const bool ownLengths = first != nullptr && first->length > 0;
    const int32_t phraseLength = phrase != nullptr && phrase->length > 0 ? phrase->length : 0;
    std::vector<int32_t> lengths;
    int32_t total = 0;
    for (int i = 0; i < count; ++i)
    {
        const BasicChord* chord = progression.GetChord(i);
        int32_t length = kProgressionChordLength;
        if (ownLengths)
            length = chord != nullptr && chord->length > 0 ? chord->length : kProgressionChordLength;
        else if (phraseLength > 0)
            length = phraseLength;
        // The total becomes the root's length and the limit for repeating the phrase. An empty
        // progression leaves it at 0, and the loops below then add nothing.
        lengths.push_back(length);
        total += length;
    }

    const EditorPreferences& preferences = editor->Preferences();
    const bool fromC4 = preferences.chord_preview_from_c4 != 0;
    Song* composition = editor->GetSong();
    // The tempo at the start of the composition. The value 0, used when there is no song, becomes
    // 120 below.
    const float tempo = composition != nullptr ? composition->GetTempoAt(0) : 0.0f;

    auto song = std::make_unique<Song>();
    song->SetName("progression");
    SongFragment* root = song->rootFragment;
    root->name = "progression";
    root->tempo = tempo > 0 ? tempo : 120.0f;
    root->signature = TimeSignature::FourFour();
    root->start = 0;
    root->length = total;
    // The bass pitches are worked out in this scale, so it needs a value even when the caller
    // passes none.
    if (scale != nullptr)
        root->scale = *scale;
    else
        root->scale.SetMajor();
    root->chord.SetMajor();
    std::vector<SongFragment*> slots;
    int32_t at = 0;
    for (int i = 0; i < count; ++i)
    {
        const int32_t length = lengths[static_cast<size_t>(i)];
        // Each chord gets a chain of three nested fragments with the same start and length, and
        // only the innermost carries the chord. The starts count from the beginning of the song at
        // all three levels.
        auto* part = new SongFragment;
        auto* line = new SongFragment;
        auto* slot = new SongFragment;
        for (SongFragment* fragment : {part, line, slot})
        {
            fragment->start = at;
            fragment->length = length;
        }
        if (const BasicChord* chord = progression.GetChord(i))
            slot->chord = *chord;
        else
            slot->chord.SetMajor();
        // A chord without an octave sounds around middle C, or an octave higher "from C4".
        if (slot->chord.octave < 0 && slot->chord.kind != 1)
            slot->chord.octave = kProgressionDefaultOctave - (fromC4 ? 0 : 1);
        root->AddChild(part);
        part->AddChild(line);
        line->AddChild(slot);
        // Keeps a plain pointer for the bass loop; the fragment itself hangs in the song's tree.
        slots.push_back(slot);
        at += length;
    }
    // Called once, after the last fragment is attached, and before any phrase is added.
    song->UpdateFragmentPositions();

    if (chords)
    {
        Track* track = AddProgressionTrack(*song, "PrPreviewTrack1", chosen, guitar);
        at = 0;
        for (int i = 0; i < count; ++i)
        {
            const int32_t length = lengths[static_cast<size_t>(i)];
            std::vector<PhraseNoteEvent> notes;
            // With guitar voicing each note starts 10 ticks later and is 10 shorter, so they all
            // end together. In a chord of 512, note 0 runs from 0 for 511 ticks and note 3 from 30
            // for 481; both end at 511, one tick before the next chord.
            for (int n = 0; n < kProgressionChordNotes; ++n)
                notes.push_back(ProgressionNote(n, guitar ? kProgressionStrumStep * n : 0,
                                                length - 1 - (guitar ? kProgressionStrumStep * n : 0),
                                                kProgressionChordNote));
            AddProgressionPhrase(track, at, length, notes);
            at += length;
        }
        if (what == kChordAndBass)
        {
            // With the active track option the bass shares the instrument of the chords; otherwise
            // it gets the bass preview track's. In both cases it is added without guitar voicing.
            Track* bassOn = (options & kWithActiveTrack) != 0
                                ? chosen
                                : editor->Previews().GetPreviewTrack(PreviewRole::Bass);
            Track* bass = AddProgressionTrack(*song, "BassPreview", bassOn, false);
            at = 0;
            for (int i = 0; i < count; ++i)
            {
                const int32_t length = lengths[static_cast<size_t>(i)];
                // Taken from the slot and not from the progression, because there a missing chord
                // has been replaced and the octave filled in. It is a copy, so calculating its
                // notes leaves the song's chord alone.
                BasicChord chord = slots[static_cast<size_t>(i)]->chord;
                chord.CalculateNotes(&root->scale);
                const int pitch =
                    PlaceBassPitch(chord.GetBassPitch(&root->scale), BassPreviewLowNote(*editor));
                AddProgressionPhrase(bass, at, length,
                                     {ProgressionNote(pitch, 0, length - 1, kProgressionAbsoluteNote)});
                at += length;
            }
        }
    }
    else if (Track* track = AddProgressionTrack(*song, "PrPreviewTrack2", chosen, guitar))
    {
        // Back to back from the start for as long as the chords last.
        const int32_t step = phrase->length > 0 ? phrase->length : kProgressionChordLength;
        // The step is above zero in every case, so the loop ends. With a total of 1024 and a
        // phrase of 384, copies start at 0, 384 and 768; the last one reaches 1152 and is not
        // trimmed. When the chords take the phrase's length, there is one copy per chord.
        for (int32_t fill = 0; fill < total; fill += step)
        {
            auto copy = std::make_unique<PhraseInstance>(*phrase, false);
            copy->SetPosition(fill);
            track->AddNewPhrase(std::move(copy), fill);
        }
    }
    // Set last, once all fragments and tracks are in place.
    song->SetStructureChanged(true);
    return song;
}
