#include "ai/midigen/GenerateIntoTracks.h"

#include "ai/midigen/GenerateMIDI.h"
#include "ai/midigen/MIDIGenModels.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/theory/TheoryTestSupport.h"

#include <gtest/gtest.h>

#include "MIDIGenTestModels.h"

namespace kind = midi_event_kind;

namespace
{

struct PlacedNote
{
    int32_t start, length;
    int pitch;
    friend bool operator==(const PlacedNote&, const PlacedNote&) = default;
};

// A song of 4096 ticks with three tracks: two in the prompt (generation tracks 1 and 2), one left out.
class GeneratedTracks : public testing::Test
{
protected:
    void SetUp() override
    {
        song.CreateDefaultStructure(4096, nullptr);
        for (int16_t number : {1, 2, -1})
        {
            auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
            track->generatorChannel = number;
            song.AddTrack(track);
        }
    }

    std::vector<PlacedNote> Notes(int track) const
    {
        std::vector<PlacedNote> out;
        for (PhraseInstance* p : song.GetTrack(track)->phrases)
            for (int i = 0; i < p->definition.notes.CountEvents(); ++i)
            {
                const PhraseNoteEvent& n = p->definition.notes.EventAt(i);
                out.push_back({p->start + n.start, n.length, n.note_rendered});
            }
        return out;
    }

    TestChordLibrary chords;
    TestScaleLibrary scales;
    Song song;
};

TArray<AIMIDIEvent> List(uint8_t track, std::initializer_list<std::pair<int32_t, uint8_t>> notes)
{
    TArray<AIMIDIEvent> list;
    for (const auto& [time, pitch] : notes)
        list.Add({kind::kNote, time, track, 0, pitch, 100, 128});
    return list;
}

} // namespace

TEST_F(GeneratedTracks, ListsGoToTheTracksOfTheirNumberFromThePosition)
{
    TArray<TArray<AIMIDIEvent>> lists;
    lists.Add(List(1, {{3072, 60}, {2048, 62}, {1900, 61}}));
    lists.Add(List(5, {{2500, 70}})); // no track carries 5
    lists.Add(List(2, {{6000, 72}, {6100, 74}}));
    PlaceGeneratedInTracks(song, 2048, 8192, lists);

    EXPECT_EQ(song.GetRootFragment()->length, 8192);
    ASSERT_EQ(song.GetTrack(0)->phrases.CountItems(), 1);
    PhraseInstance* phrase = song.GetTrack(0)->phrases.ItemAt(0);
    EXPECT_EQ(phrase->start, 2048);
    EXPECT_EQ(phrase->length, 8192 - 2048);
    EXPECT_EQ(phrase->definition.name, "Generated");
    // The note at 3072 starts at 1024 of its phrase; the one before the position is dropped.
    ASSERT_EQ(phrase->definition.notes.CountEvents(), 2);
    EXPECT_EQ(phrase->definition.notes.EventAt(0).start, 0);
    EXPECT_EQ(phrase->definition.notes.EventAt(1).start, 1024);
    EXPECT_EQ(Notes(0), (std::vector<PlacedNote>{{2048, 128, 62}, {3072, 128, 60}}));
    EXPECT_EQ(Notes(1), (std::vector<PlacedNote>{{6000, 128, 72}, {6100, 128, 74}}));
    EXPECT_TRUE(song.GetTrack(2)->phrases.IsEmpty());
}

TEST_F(GeneratedTracks, NothingToPlaceLeavesTheTracksAlone)
{
    TArray<TArray<AIMIDIEvent>> lists;
    TArray<AIMIDIEvent> patchOnly;
    patchOnly.Add({kind::kPatchChange, 0, 1, 0, 5, 0, 0});
    lists.Add(patchOnly);
    lists.Add(List(2, {{100, 60}}));                 // before the position only
    PlaceGeneratedInTracks(song, 2048, 2048, lists); // and no room after it
    for (int t = 0; t < 3; ++t)
        EXPECT_TRUE(song.GetTrack(t)->phrases.IsEmpty()) << t;
    EXPECT_EQ(song.GetRootFragment()->length, 4096);
}

TEST_F(GeneratedTracks, ContinuesFromTheModels)
{
    UnloadMIDIGenModels();
    MIDIGenParameters p;
    const std::string base = midigen_test::ModelPath("base.ort"),
                      token = midigen_test::ModelPath("token.ort");
    p.base_model_path = base.c_str();
    p.token_model_path = token.c_str();
    p.length = 2000 * 256;
    p.programs = {0, 40};
    GenerateIntoTracks(song, 1024, p);
    EXPECT_TRUE(p.error.empty()) << p.error;
    EXPECT_EQ(song.GetRootFragment()->length, p.length);
    for (int t = 0; t < 2; ++t)
        for (const PlacedNote& n : Notes(t))
        {
            EXPECT_GE(n.start, 1024);
            EXPECT_LE(n.start + n.length, p.length);
        }
    EXPECT_TRUE(song.GetTrack(2)->phrases.IsEmpty());
    UnloadMIDIGenModels();
}
