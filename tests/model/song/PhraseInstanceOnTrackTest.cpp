#include "TrackTestSupport.h"

#include "library/TextVariables.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/SongRenderWorker.h"
#include "theory/ChordDB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Chord names are read and spelled through the delivered chord library.
struct LoadedChords
{
    LoadedChords()
    {
        const char* source = std::getenv("VQ_SOURCE_DIR");
        const std::filesystem::path root =
            source != nullptr && *source != 0
                ? std::filesystem::path(source)
                : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
        const std::string file = (root / "data" / "Chords" / "DefaultChords.vqCHRD").string();
        loaded = db.LoadListFile(nullptr, file.c_str(), 0) == 0;
    }
    ChordDB db;
    bool loaded = false;
};

PhraseNoteEvent ChordTone(int32_t start, int index)
{
    PhraseNoteEvent note(start, 128, 0, 100);
    note.flags = PhraseNoteEvent::kChordTone;
    note.note_index = static_cast<int8_t>(index);
    return note;
}

class PhraseOnTrackTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        BuildSong(4);
    }
    SongFragment* Line() { return song.rootFragment->ChildAt(0)->ChildAt(0); }
    SongFragment* Slot(int i) { return Line()->ChildAt(i); }

    // A generated phrase whose note generator counts its runs and makes one chord tone.
    PhraseInstance* PutGenerated(Track* track, int32_t start)
    {
        PhraseInstance* p = Put(track, "Counted", start, 1024, PhraseDef::kGenerated);
        p->definition.note_generator->callback =
            [](PhraseController& controller, const RunTarget& target, RenderContext&)
        {
            ++controller.rhythm_length; // a counter the test reads back
            PhraseNoteList& notes = target.instance->definition.notes;
            notes.Clear(1024);
            notes.AddEvent(ChordTone(0, 0));
        };
        return p;
    }
};
} // namespace

TEST_F(PhraseOnTrackTest, SelectionSettersActOnEverySelectedPhrase)
{
    Track* track = AddTrack();
    PhraseInstance* a = Put(track, "a", 0, 1024);
    PhraseInstance* b = Put(track, "b", 1024, 1024);
    PhraseInstance* c = Put(track, "c", 2048, 1024);
    a->selected = 1;
    c->selected = 1;

    a->SetMuted(true);
    EXPECT_EQ(std::vector<int>({a->muted, b->muted, c->muted}), std::vector<int>({1, 0, 1}));
    c->SetLockToScale(PhraseInstance::kLockUpward);
    EXPECT_EQ(std::vector<int>({a->lock_to_scale, b->lock_to_scale, c->lock_to_scale}),
              std::vector<int>({2, 0, 2}));
    track->dirty = 0;
    a->SetStateBit(true);
    EXPECT_NE(a->flags & PhraseInstance::kAutoRegenerate, 0u);
    EXPECT_EQ(b->flags & PhraseInstance::kAutoRegenerate, 0u);
    EXPECT_NE(c->flags & PhraseInstance::kAutoRegenerate, 0u);
    EXPECT_EQ(track->dirty, 1);

    // Unselected: only this one, and the same on/off value changes nothing.
    track->dirty = 0;
    b->SetMuted(false);
    EXPECT_EQ(track->dirty, 0);
    b->SetStateBit(true);
    EXPECT_NE(b->flags & PhraseInstance::kAutoRegenerate, 0u);
    EXPECT_EQ(a->muted, 1);
}

TEST_F(PhraseOnTrackTest, NameVariablesNameTheLinePartAndChords)
{
    LoadedChords library;
    ASSERT_TRUE(library.loaded);
    Slot(0)->chord.SetFromName("C");
    Slot(1)->chord.SetFromName("Am");
    Slot(2)->chord.SetFromName("F");
    Slot(3)->chord.SetFromName("G7");
    song.SetStructureChanged(false);
    Track* track = AddTrack();
    // From the middle of the first bar to the end of the second: C (it starts inside it) and Am, not F,
    // which begins where the phrase ends.
    PhraseInstance* p = Put(track, "Riff", 512, 1536);
    TextVariables::Clear();
    p->SetNameVariables();
    EXPECT_EQ(TextVariables::Get("name"), "Riff");
    EXPECT_EQ(TextVariables::Get("length"), "6");
    EXPECT_EQ(TextVariables::Get("line"), std::string(Line()->GetName().View()));
    EXPECT_EQ(TextVariables::Get("part"), std::string(song.rootFragment->ChildAt(0)->GetName().View()));
    const std::optional<std::string> chords = TextVariables::Get("chords");
    ASSERT_TRUE(chords.has_value());
    EXPECT_EQ(*chords, "C - Am");
    EXPECT_TRUE(TextVariables::Get("chordsr").has_value());
    EXPECT_TRUE(TextVariables::Get("chordst").has_value());

    // Without a track only the definition's variables are set.
    TextVariables::Clear();
    PhraseInstance loose;
    loose.definition.name = "Loose";
    loose.SetNameVariables();
    EXPECT_EQ(TextVariables::Get("name"), "Loose");
    EXPECT_FALSE(TextVariables::Get("line").has_value());
    TextVariables::Clear();
}

TEST_F(PhraseOnTrackTest, AVariationThatFollowsATrackIsHandedTheReferenceTrack)
{
    Track* melody = AddTrack();
    Track* audio = AddTrack(Track::kTypeAudio);
    Track* drums = AddTrack(Track::kTypePercussion);
    Track* rhythm = AddTrack(Track::kTypeRhythm);
    (void)audio;
    PhraseInstance* p = Put(melody, "p", 0, 1024);

    PhraseController follower;
    follower.name = "Follow Track Rhythm";
    follower.flags = PhraseControllerFlags::kFollowsTrack;
    follower.AddParameter().int_value = -7;
    PhraseController plain;
    plain.name = "Plain";
    plain.AddParameter().int_value = -7;

    EXPECT_EQ(p->AddVariation(follower, 0)->ParameterAt(0)->int_value, rhythm->GetID());
    EXPECT_EQ(p->AddVariation(plain, 1)->ParameterAt(0)->int_value, -7);

    // Without a rhythm track the first other track that is neither audio nor folder.
    song.DeleteTrack(rhythm->GetID());
    PhraseInstance copy(*p, false);
    EXPECT_EQ(copy.GetVariation(0)->ParameterAt(0)->int_value, drums->GetID());
    EXPECT_EQ(copy.GetVariation(1)->ParameterAt(0)->int_value, -7);

    // Without a track the copy keeps its value.
    PhraseInstance loose;
    EXPECT_EQ(loose.AddVariation(follower, 0)->ParameterAt(0)->int_value, -7);
}

TEST_F(PhraseOnTrackTest, APlainlyVoicedChordDuplicatesChordTonesWhenRendered)
{
    Slot(0)->chord.SetFromName("C");
    Slot(0)->chord.SetVoicing("Spread@0,1;0;-1,0");
    song.SetStructureChanged(false);
    Track* track = AddTrack();
    PhraseInstance* p = Put(track, "Chord", 0, 1024);
    p->definition.notes.Clear(1024);
    for (int tone = 0; tone < 3; ++tone)
        p->definition.notes.AddEvent(ChordTone(0, tone));
    p->definition.notes.AddEvent(ChordTone(2048, 0)); // past the phrase: never rendered

    struct Case
    {
        const char* label;
        int32_t applyOnChord;
        std::vector<int> pitches;
    };
    // The root sounds in two octaves, the fifth an octave down as well as where the table keeps it.
    const Case cases[] = {
        {"duplicate phrase notes", 0, {55, 60, 64, 67, 72}},
        // As a pattern the chord's own notes carry every octave and the tones index them: nothing doubled.
        {"apply voicing on chord", 1, {55, 60, 64}},
    };
    for (const Case& c : cases)
    {
        p->voicing_apply_on_chord = c.applyOnChord;
        track->MarkAllDirty(true);
        track->Regenerate();
        std::vector<int> pitches;
        int duplicates = 0;
        for (const PhraseNoteEvent& note : p->rendered_notes.events)
        {
            pitches.push_back(note.note_rendered);
            if ((note.flags & PhraseNoteEvent::kOctaveDuplicate) != 0) ++duplicates;
        }
        std::sort(pitches.begin(), pitches.end());
        EXPECT_EQ(pitches, c.pitches) << c.label;
        EXPECT_EQ(duplicates, static_cast<int>(c.pitches.size()) - 3) << c.label;
    }
}

TEST_F(PhraseOnTrackTest, PlaybackPassesRegenerateWithoutAWorker)
{
    Track* track = AddTrack();
    PhraseInstance* p = PutGenerated(track, 0);
    PhraseInstance* idle = PutGenerated(track, 1024);
    p->flags = PhraseInstance::kAutoRegenerate | (1u << 16); // every second loop end
    track->Regenerate();
    const int runs = p->definition.note_generator->rhythm_length;

    EXPECT_FALSE(song.RegenerateOnPass(Song::kPassLoopEnd));
    EXPECT_FALSE(song.RegenerateOnPass(Song::kPassStop));
    EXPECT_TRUE(song.RegenerateOnPass(Song::kPassLoopEnd));
    EXPECT_EQ(p->definition.note_generator->rhythm_length, runs + 1);
    EXPECT_EQ(p->GetAutoRegenerateCounter(), 0);
    EXPECT_EQ(idle->GetAutoRegenerateCounter(), 0);
}

TEST_F(PhraseOnTrackTest, WithAWorkerPassesAreQueuedAndServedThere)
{
    Track* track = AddTrack();
    PhraseInstance* p = PutGenerated(track, 0);
    p->flags = PhraseInstance::kAutoRegenerate;
    track->Regenerate();
    const int runs = p->definition.note_generator->rhythm_length;
    const uint64_t passes = song.renderPassCount.load();
    {
        SongRenderWorker worker(song);
        // The real-time side only queues: nothing regenerates on the calling thread.
        EXPECT_FALSE(song.RegenerateOnPass(Song::kPassLoopEnd));
        worker.Flush();
    }
    EXPECT_EQ(p->definition.note_generator->rhythm_length, runs + 1);
    EXPECT_GT(song.renderPassCount.load(), passes);
    EXPECT_EQ(song.queuedPasses[Song::kPassLoopEnd].load(), 0u);
}

TEST_F(PhraseOnTrackTest, TheHighestNoteFollowsATarget)
{
    Track* track = AddTrack();
    PhraseInstance* p = Put(track, "Line", 0, 1024);
    p->rendered_notes.Clear(1024);
    for (int i = 0; i < 3; ++i)
    {
        PhraseNoteEvent note(256 * i, 256, 0, 100);
        note.flags = PhraseNoteEvent::kChordTone;
        note.note_index = static_cast<int8_t>(i);
        p->rendered_notes.AddEvent(note);
    }
    // C major 60 64 67 in "Phrase" mode: one semitone up moves the root to 72, one down the fifth to 55 (the
    // highest note then 64). The nearer of the two amounts around the target wins, a tie going up.
    struct Case
    {
        float target;
        int expected;
    };
    const Case cases[] = {{67.0f, 0}, {72.0f, 1}, {70.0f, 1}, {64.0f, -1}, {66.0f, 0}, {200.0f, 0}};
    for (const Case& c : cases)
    {
        const int found = p->AutoTransposeForMagnet_HighestNoteFollowsEnvelope(c.target, 2);
        EXPECT_EQ(found, c.expected) << c.target;
        EXPECT_EQ(p->transpose_amount, c.expected) << c.target;
        EXPECT_EQ(p->transpose_mode, 2);
    }
}
