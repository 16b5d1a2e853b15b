#include "model/song/ChordFromPitchTable.h"
#include "tests/model/song/SongStructureFixture.h"
#include "theory/ChordProgression.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{
const std::array<int16_t, 7> kMajor{0, 2, 4, 5, 7, 9, 11};
const std::array<int16_t, 7> kMinor{0, 2, 3, 5, 7, 8, 10};

Scale Named(const char* name, int root, const std::array<int16_t, 7>& intervals)
{
    Scale scale(name, 7, intervals.data());
    scale.root = static_cast<int16_t>(root);
    scale.UpdateDegreeTable();
    return scale;
}

std::vector<int32_t> Starts(const ChordProgression& progression)
{
    std::vector<int32_t> starts;
    for (const BasicChord* chord : progression.chords)
        starts.push_back(chord->start);
    return starts;
}
std::vector<int32_t> Lengths(const ChordProgression& progression)
{
    std::vector<int32_t> lengths;
    for (const BasicChord* chord : progression.chords)
        lengths.push_back(chord->length);
    return lengths;
}
} // namespace

class SongMasterChords : public StructureTest
{
protected:
    // One part, one line of four 1024-tick slots with the chords given.
    void FourChords(std::initializer_list<const char*> names)
    {
        Build({{{1024, 1024, 1024, 1024}}});
        int i = 0;
        for (const char* name : names)
            Slot(0, 0, i++)->chord.SetFromName(name);
    }
};

TEST_F(SongMasterChords, ChordsFitReportCountsMisfits)
{
    struct Case
    {
        std::initializer_list<const char*> chords;
        int result;
        const char* message;
    };
    const Case cases[] = {
        {{"C", "F", "G", "Am"}, 0, ""},
        {{"C", "F", "Eb", "Am"}, -1, "1 chord did not fit the scale."},
        {{"C#", "F#", "Eb", "Am"}, -1, "3 chords did not fit the scale."},
    };
    for (const Case& c : cases)
    {
        Song local;
        auto* part = new SongFragment;
        local.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (const char* name : c.chords)
        {
            auto* slot = new SongFragment;
            slot->length = 1024;
            slot->chord.SetFromName(name);
            line->AddChild(slot);
        }
        PString message("stale");
        EXPECT_EQ(local.CheckChordsFitScale(message), c.result);
        EXPECT_STREQ(message.String(), c.message);
        // The chords are now scale degrees of C major.
        EXPECT_EQ(line->ChildAt(3)->chord.degreeMode, 1);
        EXPECT_EQ(line->ChildAt(3)->chord.root, 5);
    }
}

TEST_F(SongMasterChords, ChordsInRangeAreClippedAndStartAtZero)
{
    FourChords({"C", "F", "G", "Am"});
    ChordProgression progression;
    song.GetChordsInRange(2048, 2048, progression);
    ASSERT_EQ(progression.CountChords(), 2);
    EXPECT_EQ(Starts(progression), (std::vector<int32_t>{0, 1024}));
    EXPECT_TRUE(progression.GetChord(0)->IsIdentical(Slot(0, 0, 2)->chord));
    EXPECT_TRUE(progression.GetChord(1)->IsIdentical(Slot(0, 0, 3)->chord));

    song.GetChordsInRange(512, 1024, progression);
    EXPECT_EQ(Starts(progression), (std::vector<int32_t>{0, 512}));
    EXPECT_EQ(Lengths(progression), (std::vector<int32_t>{512, 512}));

    // A structure edit makes the cache stale; the next query sees the new slots.
    Slot(0, 0, 0)->length = 2048;
    song.SetStructureChanged(false);
    song.GetChordsInRange(1024, 1024, progression);
    ASSERT_EQ(progression.CountChords(), 1);
    EXPECT_TRUE(progression.GetChord(0)->IsIdentical(Slot(0, 0, 0)->chord));
}

TEST_F(SongMasterChords, CollectionsFollowTheLeavesInOrder)
{
    Song bare;
    TList<SongFragment*> leaves;
    bare.CollectLeafFragments(leaves);
    ASSERT_EQ(leaves.CountItems(), 1);
    EXPECT_EQ(leaves.ItemAt(0), bare.rootFragment);

    Build({{{512, 1024}}, {{256}}});
    Slot(1, 0, 0)->chord.SetFromName("Dm");
    TList<BasicChord*> pointers;
    song.CollectChords(pointers);
    ASSERT_EQ(pointers.CountItems(), 3);
    EXPECT_EQ(pointers.ItemAt(2), &Slot(1, 0, 0)->chord);
    EXPECT_EQ(pointers.ItemAt(2)->start, 1536);
    EXPECT_EQ(pointers.ItemAt(1)->length, 1024);

    TObjectList<BasicChord*> copies;
    song.CopyChords(copies);
    ASSERT_EQ(copies.CountItems(), 3);
    EXPECT_NE(copies.ItemAt(2), &Slot(1, 0, 0)->chord);
    EXPECT_TRUE(copies.ItemAt(2)->IsIdentical(Slot(1, 0, 0)->chord));

    ChordProgression all;
    song.CopyChordsToProgression(all);
    EXPECT_EQ(Starts(all), (std::vector<int32_t>{0, 512, 1536}));
}

TEST_F(SongMasterChords, ScalesCollectOneEntryPerRun)
{
    FourChords({"C", "F", "Am", "Dm"});
    Slot(0, 0, 0)->scale = Named("Major", 0, kMajor);
    Slot(0, 0, 1)->scale = Named("Major", 0, kMajor);
    Slot(0, 0, 2)->scale = Named("Minor", 9, kMinor);
    Slot(0, 0, 3)->scale = Named("Minor", 9, kMinor);
    TObjectList<Scale*> scales;
    song.CollectScales(scales);
    ASSERT_EQ(scales.CountItems(), 2);
    EXPECT_STREQ(scales.ItemAt(0)->name.String(), "Major");
    EXPECT_EQ(scales.ItemAt(0)->start, 0);
    EXPECT_EQ(scales.ItemAt(0)->length, 2048);
    EXPECT_STREQ(scales.ItemAt(1)->name.String(), "Minor");
    EXPECT_EQ(scales.ItemAt(1)->root, 9);
    EXPECT_EQ(scales.ItemAt(1)->start, 2048);
    EXPECT_EQ(scales.ItemAt(1)->length, 2048);
}

TEST_F(SongMasterChords, ScaleMarkersFollowTheirDefiningFragment)
{
    Build({{{1024, 1024}, {1024}}});
    const Scale autoScale = Named("Auto", 0, kMajor);
    Slot(0, 0, 0)->chord.SetFromName("C");
    Slot(0, 0, 1)->chord.SetFromName("Am");
    Slot(0, 1, 0)->chord.SetFromName("Am");

    // Each slot defines its own "Auto" scale, derived from different chords: both mark a change.
    Slot(0, 0, 0)->scale = autoScale;
    Slot(0, 0, 1)->scale = autoScale;
    song.UpdateChangeMarkers();
    EXPECT_TRUE(Slot(0, 0, 0)->scaleMarker);
    EXPECT_TRUE(Slot(0, 0, 1)->scaleMarker);
    EXPECT_EQ(Slot(0, 0, 1)->scaleMarkerSource, Slot(0, 0, 1));
    // The next line inherits the song's default: another source and another scale.
    EXPECT_TRUE(Slot(0, 1, 0)->scaleMarker);
    EXPECT_EQ(Slot(0, 1, 0)->scaleMarkerSource, nullptr);

    // Inherited from the line, only the line's first slot can mark it.
    Slot(0, 0, 0)->scale = Scale();
    Slot(0, 0, 1)->scale = Scale();
    Line(0, 0)->scale = autoScale;
    song.UpdateChangeMarkers();
    EXPECT_TRUE(Slot(0, 0, 0)->scaleMarker);
    EXPECT_FALSE(Slot(0, 0, 1)->scaleMarker);
    EXPECT_EQ(Slot(0, 0, 0)->scaleMarkerSource, Line(0, 0));
}

TEST_F(SongMasterChords, TempoAndSignatureMarkers)
{
    Build({{{1024}, {1024}, {1024}}});
    Line(0, 1)->tempo = 90.0f;
    Line(0, 2)->tempo = 90.0f; // same value from another fragment: no change
    Line(0, 2)->signature = TimeSignature(3, 4);
    song.UpdateChangeMarkers();
    EXPECT_TRUE(Slot(0, 0, 0)->tempoMarker);
    EXPECT_TRUE(Slot(0, 0, 0)->signatureMarker);
    EXPECT_TRUE(Slot(0, 1, 0)->tempoMarker);
    EXPECT_EQ(Slot(0, 1, 0)->tempoMarkerSource, Line(0, 1));
    EXPECT_FALSE(Slot(0, 2, 0)->tempoMarker);
    EXPECT_TRUE(Slot(0, 2, 0)->signatureMarker);
    EXPECT_FALSE(Slot(0, 1, 0)->signatureMarker);

    // The song view's popup forces one where the value stays the same.
    Slot(0, 2, 0)->forceTempoMarker = true;
    song.UpdateChangeMarkers();
    EXPECT_TRUE(Slot(0, 2, 0)->tempoMarker);
    EXPECT_EQ(Slot(0, 2, 0)->tempoMarkerSource, Line(0, 2));
}

// A value that a popup edits keeps its marker while it equals the one before, and only while it is edited.
TEST_F(SongMasterChords, AValueBeingEditedKeepsItsMarker)
{
    const struct
    {
        const char* kind;
        void (*setSame)(SongFragment* line);
        uint8_t SongFragment::*beingEdited;
        bool SongFragment::*marker;
        SongFragment* SongFragment::*source;
    } cases[] = {
        {"scale", [](SongFragment* line) { line->scale = Named("Major", 0, kMajor); },
         &SongFragment::scaleBeingEdited, &SongFragment::scaleMarker, &SongFragment::scaleMarkerSource},
        {"tempo", [](SongFragment* line) { line->tempo = 120.0f; }, &SongFragment::tempoBeingEdited,
         &SongFragment::tempoMarker, &SongFragment::tempoMarkerSource},
        {"signature", [](SongFragment* line) { line->signature = TimeSignature::FourFour(); },
         &SongFragment::signatureBeingEdited, &SongFragment::signatureMarker,
         &SongFragment::signatureMarkerSource},
    };
    Build({{{1024, 1024}, {1024}}});
    Part(0)->scale = Named("Major", 0, kMajor);
    Part(0)->tempo = 120.0f;
    Part(0)->signature = TimeSignature::FourFour();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        // The second line sets what the part already has in force: no marker of its own.
        c.setSame(Line(0, 1));
        song.UpdateChangeMarkers();
        EXPECT_FALSE(Slot(0, 1, 0)->*c.marker);

        Line(0, 1)->*c.beingEdited = 1;
        song.UpdateChangeMarkers();
        EXPECT_TRUE(Slot(0, 1, 0)->*c.marker);
        EXPECT_EQ(Slot(0, 1, 0)->*c.source, Line(0, 1));

        Line(0, 1)->*c.beingEdited = 0;
        song.UpdateChangeMarkers();
        EXPECT_FALSE(Slot(0, 1, 0)->*c.marker) << "the popup has closed";
    }
}

TEST_F(SongMasterChords, RefreshResolvesDegreeChordsAgainstTheirScale)
{
    FourChords({"C", "vi", "IV", "V"});
    Part(0)->scale = Named("Major", 2, kMajor); // D major
    ASSERT_EQ(Slot(0, 0, 1)->chord.degreeMode, 1);
    EXPECT_EQ(song.RefreshChords(nullptr), 0);
    EXPECT_EQ(Slot(0, 0, 1)->chord.degreeMode, 0);
    EXPECT_EQ(Slot(0, 0, 1)->chord.root, 11); // B minor
    EXPECT_EQ(Slot(0, 0, 3)->chord.root, 9);
    EXPECT_EQ(Slot(0, 0, 0)->chord.root, 0); // letter chords stay
}

TEST(ChordFromPitchTable, NamesTheHeldPitches)
{
    TestChordLibrary library;
    std::array<uint8_t, 128> table{};
    table[57] = table[60] = table[64] = 1;
    BasicChord chord("G");
    ChordFromPitchTable(table.data(), &chord);
    EXPECT_STREQ(chord.name.String(), "Minor");
    EXPECT_EQ(chord.root, 9);

    ChordFromPitchTable(nullptr, &chord);
    EXPECT_TRUE(chord.intervals.IsEmpty());
    ChordFromPitchTable(table.data(), nullptr);

    // Only the 32 lowest held pitches count.
    table.fill(1);
    ChordFromPitchTable(table.data(), &chord);
    EXPECT_EQ(chord.intervals.Count(), 32);
    EXPECT_EQ(chord.intervals[31], 31);

    Song song;
    song.GetHeldLiveChord(&chord);
    EXPECT_TRUE(chord.intervals.IsEmpty());
    table.fill(0);
    table[62] = table[66] = table[69] = 1;
    song.liveInputHandler = table.data();
    song.GetHeldLiveChord(&chord);
    EXPECT_STREQ(chord.name.String(), "Major");
    EXPECT_EQ(chord.root, 2);
}
