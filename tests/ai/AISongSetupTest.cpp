/*
 * Checks how items of a chat reply are turned into song parts, keys, chords and track instruments.
 * The first tests cover the readers that need no song: structure items, bar and line sizes, and
 * track functions. The song tests then apply item lists in the order the functions depend on:
 * ApplyAIStructure builds the parts and fills the list of units, and ApplyAIVerseProgressions uses
 * that list to match keys and chords to the parts. Parts takes a fresh snapshot of the song after
 * a step, so whole layouts can be compared as rows.
 */
#include "ai/AISongSetup.h"

#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "tests/theory/TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

TEST(AISongSetup, StructureItemsGivePartsOfBarsAndLines)
{
    // Bar length is numerator * 1024 / denominator, so 6/8 gives 6 * 128 = 768 ticks; 20/4 is the
    // exception, with 256. Bars per line divide the bar count evenly: 16 gives 4, 10 gives 5 and
    // 14 gives 7. Unusable values are replaced: 7/3 is read as 7/4, 0/4 as 4/4, and a huge bar
    // count stops at 4096. In "verse, 8" the 8 serves both as bar count and as numerator. A comma
    // inside quotes belongs to the name.
    const struct
    {
        const char* item;
        const char* name;
        int32_t bars;
        int numerator;
        int denominator;
        int32_t perLine;
        int32_t barTicks;
    } cases[] = {
        {"intro, 4, 4/4", "intro", 4, 4, 4, 4, 1024},
        {"verse, 16, 4/4", "verse", 16, 4, 4, 4, 1024},
        {"chorus, 12, 3/4", "chorus", 12, 3, 4, 4, 768},
        {"bridge, 6, 6/8", "bridge", 6, 6, 8, 6, 768},
        {"outro, 10, 4/4", "outro", 10, 4, 4, 5, 1024},
        {"break, 14, 4/4", "break", 14, 4, 4, 7, 1024},
        {"verse, 8", "verse", 8, 8, 4, 4, 2048},
        {"odd, 7, 7/3", "odd", 7, 7, 4, 7, 1792},
        {"zero, 0x10, 0/4", "zero", 16, 4, 4, 4, 1024},
        {"wide, 2, 20/4", "wide", 2, 20, 4, 2, 256},
        {"\"Pre-chorus, part 1\", 2, 2/2", "\"Pre-chorus, part 1\"", 2, 2, 2, 2, 1024},
        {"alone", "alone", 4, 4, 4, 4, 1024},
        {"endless, 999999999, 4/4", "endless", 4096, 4, 4, 4, 1024},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.item);
        const ai_structure_item read = ReadAIStructureItem(c.item);
        EXPECT_EQ(read.name, c.name);
        EXPECT_EQ(read.bars, c.bars);
        EXPECT_EQ(read.signature.numerator, c.numerator);
        EXPECT_EQ(read.signature.denominator, c.denominator);
        EXPECT_EQ(AIBarsPerLine(read.bars), c.perLine);
        EXPECT_EQ(AIBarTicks(read.signature), c.barTicks);
    }
}

TEST(AISongSetup, TrackFunctionsNamesAndInstruments)
{
    // The percussion flag and the instrument are decided separately: "Drums" gets the drum preset
    // without counting as percussion, while "drum kit" gets both. Names are capitalised word by
    // word, with the remaining letters lowered.
    const struct
    {
        const char* function;
        const char* name;
        bool percussion;
        const char* soundFont;
        const char* preset;
    } cases[] = {
        {"Bass Guitar", "Bass Guitar", false, "GeneralUser GS-VQ.sf2", "Steel Guitar"},
        {"drum kit", "Drum Kit", true, "GeneralUser GS-VQ.sf2", "Standard Drums"},
        {"Drums", "Drums", false, "GeneralUser GS-VQ.sf2", "Standard Drums"},
        {"string section", "String Section", false, "VQStrings.sf2", "Strings"},
        {"strings section", "Strings Section", false, "VQStrings.sf2", "Strings"},
        {"SYNTHESIZER pad", "Synthesizer Pad", false, "GeneralUser GS-VQ.sf2", "Rock Organ"},
        {"lead vocals", "Lead Vocals", false, "GeneralUser GS-VQ.sf2", "Concert Choir"},
        {"grand piano", "Grand Piano", false, "VQPiano.sf2", "Piano"},
        {"melody", "Melody", false, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.function);
        EXPECT_EQ(AITrackName(c.function), c.name);
        EXPECT_EQ(IsAIPercussionTrack(c.function), c.percussion);
        // Declared inside the loop so that no font or preset is carried over from the case before.
        // "melody" matches no instrument, which must give false and two empty strings.
        PString font, preset;
        EXPECT_EQ(AIInstrumentForTrackFunction(c.function, &font, &preset), *c.soundFont != '\0');
        EXPECT_EQ(font, c.soundFont);
        EXPECT_EQ(preset, c.preset);
    }
}

struct part_row
{
    std::string name;
    int32_t length;
    int lines;
    int32_t lineLength;
    int slots;
    // Lets EXPECT_EQ compare whole vectors of rows, field by field.
    bool operator==(const part_row&) const = default;
};

// googletest finds this operator through the row's namespace and prints readable rows on a
// mismatch, so it has to stay in the same namespace as part_row.
std::ostream& operator<<(std::ostream& out, const part_row& r)
{
    return out << "{" << r.name << " " << r.length << " " << r.lines << "x" << r.lineLength << " slots "
               << r.slots << "}";
}

// Line length and slots are read from a part's first line and stand for the part; later lines are
// merely counted. A part without lines gives 0 for both, which keeps ChildAt(0) from being asked
// of an empty part.
std::vector<part_row> Parts(Song& song)
{
    std::vector<part_row> rows;
    SongFragment* root = song.GetRootFragment();
    for (int p = 0; p < root->CountChildren(); ++p)
    {
        SongFragment* part = root->ChildAt(p);
        const int32_t lineLength = part->CountChildren() > 0 ? part->ChildAt(0)->length : 0;
        rows.push_back({std::string(part->name.View()), part->length, part->CountChildren(), lineLength,
                        part->CountChildren() > 0 ? part->ChildAt(0)->CountChildren() : 0});
    }
    return rows;
}

class AISongSetupSongTest : public testing::Test
{
protected:
    TestScaleLibrary scales;
    TestChordLibrary chords;
    Song song;
};

TEST_F(AISongSetupSongTest, StructureReplyReplacesTheParts)
{
    TArray<PString> items;
    for (const char* item : {"intro, 4, 4/4", "verse, 16, 4/4", "chorus, 12, 3/4", "verse, 16, 4/4"})
        items.Add(PString(item));
    TArray<PString> units;
    ApplyAIStructure(song, items, units);
    // The verse has 16 bars of 1024 ticks, 16384 in total, in 4 lines of 4096. The chorus has 12
    // bars of 768, 9216 in total, in 3 lines of 3072. Before any chords arrive, a line has one
    // slot per bar.
    EXPECT_EQ(Parts(song), (std::vector<part_row>{{"intro", 4096, 1, 4096, 4},
                                                  {"verse", 16384, 4, 4096, 4},
                                                  {"chorus", 9216, 3, 3072, 4},
                                                  {"verse", 16384, 4, 4096, 4}}));
    // The repeated verse gives two parts but one unit, so "chorus" is at index 2 in both lists.
    ASSERT_EQ(units.CountItems(), 3);
    EXPECT_EQ(*units.ItemAt(2), "chorus");
    SongFragment* root = song.GetRootFragment();
    EXPECT_EQ(root->signature, TimeSignature::FourFour());
    EXPECT_EQ(root->ChildAt(2)->signature, TimeSignature(3, 4));
    EXPECT_FALSE(root->ChildAt(1)->signature.IsValid()) << "a part of the root's signature inherits it";

    // A reply of thousands of parts is read up to the cap.
    TArray<PString> flood;
    for (int i = 0; i < 1000; ++i)
        flood.Add(PString::Format("part %d, 4, 4/4", i));
    TArray<PString> floodUnits;
    ApplyAIStructure(song, flood, floodUnits);
    // root was fetched before this second call, so the check also relies on ApplyAIStructure
    // keeping the root fragment and replacing just its children.
    EXPECT_EQ(root->CountChildren(), kMaxAIStructureItems);
}

TEST_F(AISongSetupSongTest, ProgressionRepliesWriteKeysAndChords)
{
    TArray<PString> items;
    for (const char* item : {"intro, 4, 4/4", "verse, 8, 4/4"})
        items.Add(PString(item));
    TArray<PString> units;
    ApplyAIStructure(song, items, units);

    TArray<PString> progression;
    // The first item is the key and each later one a single chord, which makes three slots. They
    // are checked on the second part, so the progression must reach beyond the first.
    for (const char* item : {"A minor", "Am", "F", "C"})
        progression.Add(PString(item));
    Scale unused;
    ApplyAIProgression(song, progression, false, unused);
    SongFragment* root = song.GetRootFragment();
    EXPECT_EQ(root->scale.GetName(), "A Minor");
    EXPECT_EQ(Parts(song)[1].slots, 3);

    // Here the items come in pairs of key and chords, one pair per unit in the order of units,
    // with a unit's chords together in one item.
    TArray<PString> verses;
    for (const char* item : {"C major", "C Am7", "D Dorian", "Dm7 G7 C"})
        verses.Add(PString(item));
    ApplyAIVerseProgressions(song, verses, units);
    // The first pair's key replaces the A Minor that the root got from the single progression.
    EXPECT_EQ(root->scale.GetName(), "C Major");
    EXPECT_EQ(root->ChildAt(1)->scale.GetName(), "D Dorian");
    // New chords change the number of slots in a line; the lengths of lines and parts stay as the
    // structure set them.
    EXPECT_EQ(Parts(song), (std::vector<part_row>{{"intro", 4096, 1, 4096, 2}, {"verse", 8192, 2, 4096, 3}}));

    // A reply without items changes nothing.
    TArray<PString> none;
    ApplyAIVerseProgressions(song, none, units);
    EXPECT_EQ(Parts(song)[1].slots, 3);
}

} // namespace
