#include "theory/TablatureStrings.h"

#include "framework/PString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

struct TabNote
{
    int start;
    int end;
    int pitch;
    int fixedString = -1;
    int fixedFret = -1;
};

// The caller's conversion: a start and a release per note, by time, releases first at equal times.
std::vector<guitar_decision_tree_node> Events(const std::vector<TabNote>& notes)
{
    std::vector<guitar_decision_tree_node> nodes;
    for (const TabNote& note : notes)
    {
        guitar_decision_tree_node start;
        start.pitch = static_cast<int16_t>(note.pitch);
        start.time = note.start;
        start.fixedPosition = note.fixedString >= 0;
        start.fixedString = static_cast<int8_t>(note.fixedString);
        start.fixedFret = static_cast<int8_t>(note.fixedFret);
        guitar_decision_tree_node release = start;
        release.isRelease = 1;
        release.time = note.end;
        nodes.push_back(start);
        nodes.push_back(release);
    }
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const auto& a, const auto& b)
                     { return a.time != b.time ? a.time < b.time : a.isRelease > b.isRelease; });
    return nodes;
}

std::vector<TabNote> Melody(const std::vector<int>& pitches)
{
    std::vector<TabNote> notes;
    for (size_t i = 0; i < pitches.size(); ++i)
        notes.push_back({static_cast<int>(i) * 256, static_cast<int>(i + 1) * 256, pitches[i]});
    return notes;
}

class TablatureTest : public ::testing::Test
{
protected:
    void SetUp() override { Reset(guitar_tuning{}, 0, 24); }

    static void Reset(const guitar_tuning& tuning, int fromFret, int toFret)
    {
        ResetGuitarTabState(tuning, static_cast<int8_t>(fromFret), static_cast<int8_t>(toFret), 3, 4);
    }

    static std::vector<guitar_decision_tree_node> Starts(const std::vector<guitar_decision_tree_node>& nodes)
    {
        std::vector<guitar_decision_tree_node> starts;
        for (const auto& node : nodes)
            if (node.isRelease == 0) starts.push_back(node);
        return starts;
    }

    // Every start plays its (moved) pitch, and no two notes that sound together share a string.
    static void ExpectPlayable(const std::vector<guitar_decision_tree_node>& nodes)
    {
        const guitar_tuning& tuning = GetGuitarTabState().tuning;
        std::vector<int> sounding(kGuitarMaxStrings, -1);
        for (const auto& node : nodes)
        {
            if (node.isRelease != 0)
            {
                for (int& pitch : sounding)
                    if (pitch == node.pitch) pitch = -1;
                continue;
            }
            ASSERT_GE(node.chosen.string, 0);
            ASSERT_GE(node.chosen.fret, 0);
            EXPECT_EQ(tuning.notes[node.chosen.string] + node.chosen.fret, node.pitch);
            EXPECT_EQ(sounding[static_cast<size_t>(node.chosen.string)], -1) << "string already sounding";
            sounding[static_cast<size_t>(node.chosen.string)] = node.pitch;
        }
    }
};

TEST_F(TablatureTest, OctaveMovesSetTheirFlags)
{
    struct Case
    {
        int fromFret;
        int toFret;
        int pitch;
        int movedTo;
        int flags;
    };
    const Case cases[] = {
        {0, 24, 35, 47, 0x03},                         // below the first open string
        {0, 24, 28, 40, 0x03},                         // exactly an octave below: one octave is enough
        {0, 24, 88, 88, 0x09},                         // exactly 24 above the last open string: kept, flagged
        {0, 24, 101, 77, 0x09},                        // above: down to at most 88
        {5, 24, 41, 53, 0x05},                         // below the lowest fret
        {0, 12, 80, 68, 0x11},                         // above the highest fret
        {0, 24, 64, 64, 0x00},  {0, 24, -5, 43, 0x03}, // below MIDI 0 is moved up like any low note
        {0, 24, 200, 80, 0x09},                        // above 127 is moved down like any high note
    };
    for (const Case& c : cases)
    {
        Reset(guitar_tuning{}, c.fromFret, c.toFret);
        auto nodes = Events({{0, 256, c.pitch}});
        EXPECT_EQ(AssignGuitarPositions(nodes), c.flags) << c.pitch;
        EXPECT_EQ(nodes[0].pitch, c.movedTo) << c.pitch;
        ExpectPlayable(nodes);
    }
    EXPECT_EQ(std::string(GetGuitarErrorText(0x03).String()),
              "Some notes were too low for the tuning (notes were transposed up)");
}

TEST_F(TablatureTest, SevenNotesTogetherOnSixStringsFail)
{
    std::vector<TabNote> chord;
    for (int pitch : {40, 45, 50, 55, 59, 64, 69})
        chord.push_back({0, 1024, pitch});
    auto nodes = Events(chord);
    EXPECT_EQ(AssignGuitarPositions(nodes), kGuitarNoFingering);

    chord.pop_back();
    Reset(guitar_tuning{}, 0, 24);
    nodes = Events(chord);
    EXPECT_EQ(AssignGuitarPositions(nodes), 0);
    ExpectPlayable(nodes);
}

TEST_F(TablatureTest, AReleaseOfAMovedNoteFreesItsString)
{
    // 35 sounds as 47; its release must free that string, or the six-note chord after it finds no room.
    std::vector<TabNote> notes = {{0, 256, 35}};
    for (int pitch : {40, 45, 50, 55, 59, 64})
        notes.push_back({256, 1024, pitch});
    auto nodes = Events(notes);
    EXPECT_EQ(AssignGuitarPositions(nodes), 0x03);
    ExpectPlayable(nodes);
}

TEST_F(TablatureTest, FixedPositionIsTakenOrFails)
{
    auto nodes = Events({{0, 256, 64, 3, 9}});
    EXPECT_EQ(AssignGuitarPositions(nodes), 0);
    EXPECT_EQ(nodes[0].chosen.string, 3);
    EXPECT_EQ(nodes[0].chosen.fret, 9);

    // String 3 still sounds the G when the fixed note starts.
    Reset(guitar_tuning{}, 0, 24);
    nodes = Events({{0, 1024, 55, 3, 0}, {256, 512, 64, 3, 9}});
    EXPECT_EQ(AssignGuitarPositions(nodes), kGuitarNoFingering);

    // Released first: the string is free again.
    Reset(guitar_tuning{}, 0, 24);
    nodes = Events({{0, 256, 55, 3, 0}, {256, 512, 64, 3, 9}});
    EXPECT_EQ(AssignGuitarPositions(nodes), 0);
    EXPECT_EQ(nodes.back().chosen.fret, -1); // release placeholder
    EXPECT_EQ(Starts(nodes)[1].chosen.string, 3);
}

TEST_F(TablatureTest, RepeatedNotesKeepTheirPosition)
{
    auto nodes = Events(Melody({62, 69, 62, 69, 62, 69, 62, 69, 62, 69, 62, 69}));
    EXPECT_EQ(AssignGuitarPositions(nodes), 0);
    ExpectPlayable(nodes);
    const auto starts = Starts(nodes);
    for (size_t i = 2; i < starts.size(); ++i)
    {
        EXPECT_EQ(starts[i].chosen.string, starts[i - 2].chosen.string) << i;
        EXPECT_EQ(starts[i].chosen.fret, starts[i - 2].chosen.fret) << i;
    }
}

// A melody short enough for one window is placed with the least score over all combinations.
TEST_F(TablatureTest, MelodyMovesTheHandLeastWithinAWindow)
{
    const std::vector<std::vector<int>> melodies = {
        {60, 62, 64, 65, 67}, {52, 64, 76, 64, 52}, {45, 57, 69, 81}, {71, 72, 74, 76, 77, 79}};
    const guitar_tuning tuning;
    for (const auto& melody : melodies)
    {
        Reset(tuning, 0, 24);
        auto nodes = Events(Melody(melody));
        ASSERT_EQ(AssignGuitarPositions(nodes), 0);
        ExpectPlayable(nodes);

        auto score = [](const std::vector<guitar_position>& path)
        {
            double sum = 0;
            int same = 0, sameFret = 0, last = -1;
            for (size_t j = 0; j < path.size(); ++j)
            {
                if (last >= 0) sum += std::abs(path[j].fret - last);
                for (size_t k = 0; k < j; ++k)
                    if (path[k].fret == path[j].fret)
                    {
                        ++sameFret;
                        if (path[k].string == path[j].string) ++same;
                    }
                last = path[j].fret;
            }
            return 10.0 + sum - 0.4 * same - 0.2 * sameFret; // no context: low stays 100
        };
        // Every string and fret 0 … 24 per note.
        double best = 1e9;
        std::vector<guitar_position> path;
        std::function<void(size_t)> walk = [&](size_t i)
        {
            if (i == melody.size())
            {
                best = std::min(best, score(path));
                return;
            }
            for (int s = 0; s < 6; ++s)
            {
                const int fret = melody[i] - tuning.notes[s];
                if (fret < 0 || fret > 24) continue;
                path.push_back({static_cast<int8_t>(s), static_cast<int8_t>(fret), -1, 0});
                walk(i + 1);
                path.pop_back();
            }
        };
        walk(0);
        std::vector<guitar_position> chosen;
        for (const auto& node : Starts(nodes))
            chosen.push_back(node.chosen);
        EXPECT_NEAR(score(chosen), best, 1e-9);
    }
}

TEST_F(TablatureTest, LongTrackWithChordsIsPlacedWindowByWindow)
{
    std::vector<TabNote> notes;
    int t = 0;
    for (int bar = 0; bar < 6; ++bar)
    {
        for (int pitch : {48, 52, 55})
            notes.push_back({t, t + 1024, pitch + bar % 3});
        for (int step = 0; step < 4; ++step)
            notes.push_back({t + step * 256, t + step * 256 + 256, 64 + (bar * 4 + step) % 9});
        t += 1024;
    }
    auto nodes = Events(notes);
    EXPECT_EQ(AssignGuitarPositions(nodes), 0);
    ExpectPlayable(nodes);
}

TEST_F(TablatureTest, NeutralResults)
{
    std::vector<guitar_decision_tree_node> none;
    EXPECT_EQ(AssignGuitarPositions(none), 0);

    guitar_tuning noStrings;
    noStrings.stringCount = 0;
    Reset(noStrings, 0, 24);
    auto nodes = Events({{0, 256, 60}});
    EXPECT_EQ(AssignGuitarPositions(nodes), kGuitarNoFingering);

    // A fret range that holds nothing gives no candidates.
    Reset(guitar_tuning{}, 10, 5);
    nodes = Events({{0, 256, 60}});
    EXPECT_EQ(AssignGuitarPositions(nodes), kGuitarNoFingering);
    EXPECT_EQ(nodes[0].chosen.string, -1);

    // Settings that would commit nothing still place every note.
    Reset(guitar_tuning{}, 0, 24);
    GetGuitarTabState().keepNotes = 8;
    nodes = Events(Melody({60, 62, 64, 65, 67, 69, 71, 72, 74, 76}));
    EXPECT_EQ(AssignGuitarPositions(nodes), 0);
    ExpectPlayable(nodes);
}

} // namespace
