#include "ai/midigen/GenerateComposition.h"

#include "ai/midigen/GenerateMIDI.h"
#include "ai/midigen/MIDIGenModels.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "MIDIGenTestModels.h"

namespace kind = midi_event_kind;

namespace
{

// A composition of two tracks and two parts, and an instrument library with the default sound font.
class GeneratedComposition : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        const std::string folder = scratch / "Instruments";
        std::filesystem::create_directories(folder);
        instruments = std::make_unique<InstrumentDB>(folder.c_str());
        const std::string font = folder + "/GeneralUser GS-VQ.sf2.vqINST";
        WriteTextFile(font,
                      "name=\"Grand\"; kind=\"SF2\"; _file=\"/sf/GeneralUser GS-VQ.sf2\"; _program=0; \r\n"
                      "name=\"Guitar\"; kind=\"SF2\"; _file=\"/sf/GeneralUser GS-VQ.sf2\"; _program=24; \r\n"
                      "name=\"Standard\"; kind=\"SF2\"; _file=\"/sf/GeneralUser GS-VQ.sf2\"; _bank=128; "
                      "_program=0; \r\n");
        instruments->LoadListFile(folder.c_str(), font.c_str(), 0);

        song.CreateDefaultStructure(2048, nullptr);
        song.CreateDefaultStructure(2048, nullptr);
        for (int i = 0; i < 2; ++i)
            song.AddTrack(new Track(Track::kTypeMIDI, 0, nullptr, &song, false));
        song.UpdateStructure();
    }
    void TearDown() override { instruments.reset(); }

    ScratchFolder scratch;
    std::unique_ptr<InstrumentDB> instruments;
    TestChordLibrary chords;
    TestScaleLibrary scales;
    Song song;
};

AIMIDIEvent NoteOn(uint8_t channel, uint8_t pitch, int32_t time = 0)
{
    return {kind::kNote, time, 1, channel, pitch, 100, 256};
}

} // namespace

TEST_F(GeneratedComposition, InstrumentsComeFromTheDefaultSoundFont)
{
    struct Case
    {
        const char* label;
        TArray<AIMIDIEvent> list;
        bool drums;
        const char* preset;
    };
    const Case cases[] = {
        {"drums", {NoteOn(9, 36)}, true, "Standard"},
        {"program 24", {{kind::kPatchChange, 0, 1, 0, 24, 0, 0}, NoteOn(0, 60)}, false, "Guitar"},
        {"no program", {NoteOn(0, 60)}, false, "Grand"},
        {"program the font lacks", {{kind::kPatchChange, 0, 1, 0, 99, 0, 0}, NoteOn(0, 60)}, false, "Grand"},
    };
    for (const Case& c : cases)
    {
        bool drums = !c.drums;
        const Instrument* preset = ChooseInstrument(c.list, drums);
        ASSERT_NE(preset, nullptr) << c.label;
        EXPECT_EQ(preset->name, c.preset) << c.label;
        EXPECT_EQ(drums, c.drums) << c.label;
    }
}

TEST_F(GeneratedComposition, ListsBecomeTracksAndMetaEventsTheSettings)
{
    TArray<TArray<AIMIDIEvent>> lists;
    lists.Add({{kind::kTimeSignature, 0, 0, 7, 3, 0, 0}, {kind::kKeySignature, 0, 0, 9, 1, 0, 0}});
    AIMIDIEvent tempo{kind::kTempo, 0, 0, 0, 0, 0, 0};
    tempo.SetTempo(96);
    lists.ItemAt(0)->Add(tempo);
    lists.Add({{kind::kPatchChange, 0, 1, 0, 0, 0, 0}, NoteOn(0, 60), NoteOn(0, 64, 512)});
    lists.Add({{kind::kPatchChange, 0, 2, 1, 24, 0, 0}}); // no notes: no track
    lists.Add({NoteOn(9, 36), NoteOn(9, 38, 256), NoteOn(9, 36, 5000)});
    BuildGeneratedComposition(song, lists, 4096);

    ASSERT_EQ(song.GetTrackCount(), 2);
    const Track* piano = song.GetTrack(0);
    const Track* drums = song.GetTrack(1);
    EXPECT_EQ(piano->type, Track::kTypeMIDI);
    EXPECT_EQ(drums->type, Track::kTypePercussion);
    EXPECT_EQ(piano->instrument.name, "Grand");
    EXPECT_EQ(drums->instrument.name, "Standard");
    EXPECT_NE(piano->id, drums->id);
    ASSERT_EQ(piano->phrases.CountItems(), 1);
    const PhraseInstance* phrase = piano->phrases.ItemAt(0);
    EXPECT_EQ(phrase->start, 0);
    EXPECT_EQ(phrase->length, 4096);
    EXPECT_EQ(phrase->definition.name, "Generated");
    EXPECT_EQ(phrase->definition.notes.CountEvents(), 2);
    // The drum hit past the length is gone.
    EXPECT_EQ(drums->phrases.ItemAt(0)->definition.notes.CountEvents(), 2);

    const SongFragment* root = song.GetRootFragment();
    EXPECT_EQ(root->length, 4096);
    ASSERT_EQ(root->CountChildren(), 1);
    EXPECT_EQ(root->tempo, 96.0f);
    EXPECT_EQ(root->signature.numerator, 7);
    EXPECT_EQ(root->signature.denominator, 8);
    EXPECT_EQ(root->scale.root, 9);
    const SongFragment* slot = root->ChildAt(0)->ChildAt(0)->ChildAt(0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->length, 4096);
    EXPECT_EQ(slot->chord.root, 9);
}

TEST_F(GeneratedComposition, DefaultsWithoutMetaEventsAndOddSignaturesIgnored)
{
    struct Case
    {
        const char* label;
        TArray<AIMIDIEvent> meta;
        int numerator, denominator;
    };
    const Case cases[] = {
        {"nothing", {}, 4, 4},
        {"3/32 ignored", {{kind::kTimeSignature, 0, 0, 3, 5, 0, 0}}, 4, 4},
        {"7/8 taken", {{kind::kTimeSignature, 0, 0, 7, 3, 0, 0}}, 7, 8},
    };
    for (const Case& c : cases)
    {
        TArray<TArray<AIMIDIEvent>> lists;
        lists.Add(c.meta);
        lists.Add({NoteOn(0, 60)});
        BuildGeneratedComposition(song, lists, 2048);
        const SongFragment* root = song.GetRootFragment();
        EXPECT_EQ(root->tempo, 120.0f) << c.label;
        EXPECT_EQ(root->signature.numerator, c.numerator) << c.label;
        EXPECT_EQ(root->signature.denominator, c.denominator) << c.label;
        EXPECT_EQ(root->scale.root, 0) << c.label;
        EXPECT_EQ(root->ChildAt(0)->ChildAt(0)->ChildAt(0)->chord.root, 0) << c.label;
        EXPECT_EQ(song.GetTrackCount(), 1) << c.label;
    }
}

TEST_F(GeneratedComposition, AFailedRequestKeepsTheSong)
{
    UnloadMIDIGenModels();
    MIDIGenParameters p;
    p.base_model_path = "/nonexistent/model1.ort";
    p.token_model_path = "/nonexistent/model2.ort";
    p.length = 2048;
    GenerateComposition(song, p);
    EXPECT_FALSE(p.error.empty());
    EXPECT_EQ(song.GetTrackCount(), 2);
    EXPECT_EQ(song.GetRootFragment()->CountChildren(), 2);
}

TEST_F(GeneratedComposition, ComposesFromTheModels)
{
    UnloadMIDIGenModels();
    MIDIGenParameters p;
    const std::string base = midigen_test::ModelPath("base.ort"),
                      token = midigen_test::ModelPath("token.ort");
    p.base_model_path = base.c_str();
    p.token_model_path = token.c_str();
    p.length = 2000 * 256;
    p.programs = {0, 0x80};
    // A fixed seed: a drawn one may let the tiny model end at once, with no track to check. Reusing the seed
    // takes the last run's, which a fresh process does not have, so the test sets it.
    SetLastMIDIGenSeed(12345);
    p.reuse_seed = 1;
    GenerateComposition(song, p);
    EXPECT_TRUE(p.error.empty()) << p.error;
    EXPECT_EQ(song.GetRootFragment()->length, p.length);
    EXPECT_GT(song.GetTrackCount(), 0);
    for (int t = 0; t < song.GetTrackCount(); ++t)
        EXPECT_EQ(song.GetTrack(t)->phrases.CountItems(), 1) << t;
    UnloadMIDIGenModels();
}

// The editor records the song before and after; undo gives the old composition back, redo the generated one.
TEST_F(GeneratedComposition, UndoRestoresTheComposition)
{
    CompositionHistory history;
    history.Open(nullptr, true);
    history.AddSong("Composition opened", song);
    TArray<TArray<AIMIDIEvent>> lists;
    lists.Add({NoteOn(0, 60), NoteOn(0, 64, 512)});
    BuildGeneratedComposition(song, lists, 4096);
    history.AddSong("Composition generated", song);

    Song undone;
    ASSERT_EQ(history.Undo(undone), 0) << undone.fileError.String();
    EXPECT_EQ(undone.GetTrackCount(), 2);
    EXPECT_EQ(undone.GetRootFragment()->CountChildren(), 2);
    EXPECT_TRUE(undone.GetTrack(0)->phrases.IsEmpty());

    Song redone;
    ASSERT_EQ(history.Redo(redone), 0) << redone.fileError.String();
    ASSERT_EQ(redone.GetTrackCount(), 1);
    ASSERT_EQ(redone.GetTrack(0)->phrases.CountItems(), 1);
    EXPECT_EQ(redone.GetTrack(0)->phrases.ItemAt(0)->definition.notes.CountEvents(), 2);
    EXPECT_EQ(redone.GetRootFragment()->length, 4096);
}
