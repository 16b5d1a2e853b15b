#pragma once

#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "tests/theory/TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// Songs built from slot lengths: Build({{{1024, 1024}, {2048}}, {{512}}}) makes two parts, the first with two
// lines (two slots and one slot), the second with one line of one slot. Names are left for the structure
// update to give. The chord and scale libraries are stand-ins, so chord names and "Auto" scales resolve.
class StructureTest : public ::testing::Test
{
protected:
    using Lines = std::vector<std::vector<int32_t>>;

    SongFragment* Root() { return song.rootFragment; }

    SongFragment* AddNode(SongFragment* parent, int32_t length = 0)
    {
        auto* node = new SongFragment;
        node->length = length;
        parent->AddChild(node);
        return node;
    }

    SongFragment* AddLine(SongFragment* part, const std::vector<int32_t>& slots)
    {
        SongFragment* line = AddNode(part);
        for (int32_t length : slots)
            AddNode(line, length);
        return line;
    }

    void Build(const std::vector<Lines>& parts)
    {
        for (const Lines& lines : parts)
        {
            SongFragment* part = AddNode(Root());
            for (const std::vector<int32_t>& slots : lines)
                AddLine(part, slots);
        }
        song.SetStructureChanged(false);
        song.mergePending = 1;
        song.UpdateStructure();
    }

    SongFragment* Part(int i) { return Root()->ChildAt(i); }
    SongFragment* Line(int part, int line) { return Part(part)->ChildAt(line); }
    SongFragment* Slot(int part, int line, int slot) { return Line(part, line)->ChildAt(slot); }

    std::vector<int32_t> SlotLengths(const SongFragment* line) const
    {
        std::vector<int32_t> lengths;
        for (int i = 0; i < line->CountChildren(); ++i)
            lengths.push_back(line->ChildAt(i)->length);
        return lengths;
    }
    std::vector<std::string> SlotNames(const SongFragment* line) const
    {
        std::vector<std::string> names;
        for (int i = 0; i < line->CountChildren(); ++i)
            names.emplace_back(line->ChildAt(i)->name.String());
        return names;
    }

    TestChordLibrary chords;
    TestScaleLibrary scales;
    Song song;
};
