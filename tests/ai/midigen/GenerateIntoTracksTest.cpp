#include "ai/midigen/GenerateIntoTracks.h"

#include "ai/midigen/GenerateMIDI.h"
#include "ai/midigen/MIDIGenModels.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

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

TArray<AIMIDIEvent> List(uint8_t track, std::initializer_list<std::pair<int32_t, uint8_t>> notes,
                         uint8_t channel = 0)
{
    TArray<AIMIDIEvent> list;
    for (const auto& [time, pitch] : notes)
        list.Add({kind::kNote, time, track, channel, pitch, 100, 128});
    return list;
}

// The same song with an instrument library holding the default sound font, whose presets new tracks take.
class GeneratedTracksWithFont : public GeneratedTracks
{
protected:
    void SetUp() override
    {
        GeneratedTracks::SetUp();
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
    }
    void TearDown() override { instruments.reset(); }

    ScratchFolder scratch;
    std::unique_ptr<InstrumentDB> instruments;
};

} // namespace

TEST_F(GeneratedTracks, ListsGoToTheTracksOfTheirNumberFromThePosition)
{
    TArray<TArray<AIMIDIEvent>> lists;
    lists.Add(List(1, {{3072, 60}, {2048, 62}, {1900, 61}}));
    lists.Add(List(5, {{2500, 70}})); // no track carries 5
    lists.Add(List(2, {{6000, 72}, {6100, 74}}));
    PlaceGeneratedInTracks(song, 2048, 8192, lists, false);

    EXPECT_EQ(song.GetRootFragment()->length, 8192);
    EXPECT_EQ(song.GetTrackCount(), 3) << "without new tracks asked for, the list of 5 goes";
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
    lists.Add(List(2, {{100, 60}}));                       // before the position only
    PlaceGeneratedInTracks(song, 2048, 2048, lists, true); // and no room after it
    for (int t = 0; t < 3; ++t)
        EXPECT_TRUE(song.GetTrack(t)->phrases.IsEmpty()) << t;
    EXPECT_EQ(song.GetRootFragment()->length, 4096);
    EXPECT_EQ(song.GetTrackCount(), 3) << "a list with nothing to place makes no track";
}

// Asked for, the lists of numbers no prompt track carries get tracks of their own after the others, with
// the preset of their program; the drum list, though it carries the number of one of them, gets a
// percussion track.
TEST_F(GeneratedTracksWithFont, UnmatchedListsBecomeNewTracksAtTheEnd)
{
    TArray<TArray<AIMIDIEvent>> lists;
    lists.Add(List(1, {{3072, 60}}));
    TArray<AIMIDIEvent> guitar;
    guitar.Add({kind::kPatchChange, 0, 5, 3, 24, 0, 0});
    guitar.Add({kind::kNote, 2500, 5, 3, 64, 90, 256});
    guitar.Add({kind::kNote, 1000, 5, 3, 62, 90, 256}); // before the position
    lists.Add(guitar);
    lists.Add(List(6, {{100, 50}}));                      // only before the position: no track
    lists.Add({{kind::kPatchChange, 0, 7, 4, 40, 0, 0}}); // no notes: no track
    lists.Add(List(5, {{2200, 38}, {2100, 36}}, 9));
    PlaceGeneratedInTracks(song, 2048, 8192, lists, true);

    ASSERT_EQ(song.GetTrackCount(), 5);
    EXPECT_EQ(Notes(0), (std::vector<PlacedNote>{{3072, 128, 60}}));
    const Track* added = song.GetTrack(3);
    const Track* drums = song.GetTrack(4);
    EXPECT_EQ(added->type, Track::kTypeMIDI);
    EXPECT_EQ(added->instrument.name, "Guitar") << "the list's program picks the preset";
    EXPECT_EQ(drums->type, Track::kTypePercussion);
    EXPECT_EQ(drums->instrument.name, "Standard");
    EXPECT_EQ(Notes(3), (std::vector<PlacedNote>{{2500, 256, 64}}));
    EXPECT_EQ(Notes(4), (std::vector<PlacedNote>{{2100, 128, 36}, {2200, 128, 38}}));
    for (const Track* track : {added, drums})
    {
        ASSERT_EQ(track->phrases.CountItems(), 1);
        EXPECT_EQ(track->phrases.ItemAt(0)->start, 2048);
        EXPECT_EQ(track->phrases.ItemAt(0)->length, 8192 - 2048);
        EXPECT_EQ(track->phrases.ItemAt(0)->definition.name, "Generated");
        EXPECT_EQ(track->song, &song);
    }
    std::vector<int32_t> ids;
    for (int t = 0; t < song.GetTrackCount(); ++t)
        ids.push_back(song.GetTrack(t)->id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "every track has an id of its own";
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
