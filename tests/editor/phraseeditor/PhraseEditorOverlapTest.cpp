#include "PhraseEditorFixture.h"

#include "model/song/Track.h"

#include <gtest/gtest.h>

namespace phrase_editor_overlap_test
{

using namespace editing_flags;

namespace
{
// Tracks of one phrase each, all shown in one song-view lane.
struct Lane
{
    std::vector<std::unique_ptr<Track>> tracks;
    PhraseEditorElement2 element{nullptr, 0x220800014B4A, EM_DISPLAY};

    PhraseInstance* AddPhrase(int start, std::vector<NoteSpec> notes)
    {
        tracks.push_back(std::make_unique<Track>(Track::kTypeMIDI, static_cast<int32_t>(tracks.size()) + 1,
                                                 nullptr, nullptr, false));
        PhraseInstance* instance = MakeInstance(start, 1024, notes).release();
        instance->track = tracks.back().get();
        tracks.back()->phrases.AddItem(instance);
        element.AddTrack(tracks.back().get());
        return instance;
    }
};

int LayerByte(PhraseInstance* instance, int index, int set = 0)
{
    return static_cast<uint8_t>(instance->rendered_notes.EventAt(index).editor_marks[set]);
}
} // namespace

TEST(PhraseEditorOverlap, NotesOfTwoTracksOnOneRowShareIt)
{
    Lane lane;
    PhraseInstance* a = lane.AddPhrase(0, {{0, 256, 60}, {512, 256, 62}});
    PhraseInstance* b = lane.AddPhrase(0, {{128, 256, 60}, {768, 256, 62}}); // the second only touches
    lane.element.SetOverlapStyle(1);
    lane.element.ComputeOverlapLayers();
    EXPECT_EQ(LayerByte(a, 0), 0x20);
    EXPECT_EQ(LayerByte(b, 0), 0x21);
    EXPECT_EQ(LayerByte(a, 1), 0);
    EXPECT_EQ(LayerByte(b, 1), 0);
    EXPECT_EQ(lane.element.layoutDirty[0], 0);
    EXPECT_EQ(lane.element.layoutDirty[1], 1);
}

TEST(PhraseEditorOverlap, ANoteOverThreeOthersCountsFourLayers)
{
    Lane lane;
    PhraseInstance* wide = lane.AddPhrase(0, {{0, 1024, 64}});
    std::vector<PhraseInstance*> narrow;
    for (int i = 0; i < 3; ++i)
        narrow.push_back(lane.AddPhrase(0, {{i * 300, 200, 64}}));
    lane.element.SetOverlapStyle(2);
    lane.element.ComputeOverlapLayers();
    EXPECT_EQ(LayerByte(wide, 0), 0x40);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(LayerByte(narrow[static_cast<size_t>(i)], 0), 0x41 + i);
}

TEST(PhraseEditorOverlap, TheLayerSetAndDirtyByteFollowTheSubrowFlag)
{
    Lane lane;
    PhraseInstance* a = lane.AddPhrase(0, {{0, 256, 60}});
    PhraseInstance* b = lane.AddPhrase(100, {{0, 256, 60}});
    a->rendered_notes.EventAt(0).editor_marks[0] = 0x31; // left from an earlier layout
    lane.element.flags |= EF_ALT_SUBROW;
    lane.element.SetOverlapStyle(1);
    lane.element.ComputeOverlapLayers();
    EXPECT_EQ(LayerByte(a, 0, 1), 0x20);
    EXPECT_EQ(LayerByte(b, 0, 1), 0x21);
    EXPECT_EQ(LayerByte(a, 0, 0), 0x31);
    EXPECT_EQ(lane.element.layoutDirty[1], 0);
    EXPECT_EQ(lane.element.layoutDirty[0], 1);

    // Clean and unchanged: the layers stay as worked out (left marks of the other set included).
    a->rendered_notes.EventAt(0).editor_marks[1] = 0x33;
    lane.element.ComputeOverlapLayers();
    EXPECT_EQ(LayerByte(a, 0, 1), 0x33);
    // Clean, but the notes moved apart: the layers follow.
    b->start = 2048;
    lane.element.ComputeOverlapLayers();
    EXPECT_EQ(LayerByte(a, 0, 1), 0);
    EXPECT_EQ(LayerByte(b, 0, 1), 0);
}

// The song changes a lane's phrases behind its back: a paste adds a copy over a phrase, a regeneration over
// new chords moves a note's pitch. A clean lane lays its notes out again for each.
TEST(PhraseEditorOverlap, PhrasesPastedOrRegeneratedBehindTheLanesBackAreLayeredAgain)
{
    Lane lane;
    PhraseInstance* a = lane.AddPhrase(0, {{0, 256, 60}, {512, 256, 64}});
    lane.element.SetOverlapStyle(1);
    lane.element.ComputeOverlapLayers();
    EXPECT_EQ(LayerByte(a, 0), 0);

    // Pasted onto the same track at the same place, as the inspector's Paste adds it.
    PhraseInstance* copy = MakeInstance(0, 1024, {{0, 256, 60}, {512, 256, 64}}).release();
    copy->track = lane.tracks[0].get();
    lane.tracks[0]->phrases.AddItem(copy);
    ASSERT_EQ(lane.element.layoutDirty[0], 0);
    lane.element.ComputeOverlapLayers();
    EXPECT_EQ(LayerByte(a, 0), 0x20);
    EXPECT_EQ(LayerByte(copy, 0), 0x21);
    EXPECT_EQ(LayerByte(a, 1), 0x20);
    EXPECT_EQ(LayerByte(copy, 1), 0x21);

    // The copy's second note now sounds a step higher: it no longer hides the other.
    copy->rendered_notes.EventAt(1).note_rendered = 65;
    lane.element.ComputeOverlapLayers();
    EXPECT_EQ(LayerByte(a, 0), 0x20);
    EXPECT_EQ(LayerByte(a, 1), 0);
    EXPECT_EQ(LayerByte(copy, 1), 0);
}

TEST(PhraseEditorOverlap, StyleOffLeavesTheOldLayers)
{
    Lane lane;
    PhraseInstance* a = lane.AddPhrase(0, {{0, 256, 60}});
    lane.AddPhrase(0, {{0, 256, 60}});
    a->rendered_notes.EventAt(0).editor_marks[0] = 0x31;
    lane.element.ComputeOverlapLayers();
    EXPECT_EQ(LayerByte(a, 0), 0x31);
    EXPECT_EQ(lane.element.layoutDirty[0], 1);
}

TEST(PhraseEditorOverlap, TheNoteEditorLayersTheNotesOfItsOwnPhrase)
{
    auto phrase =
        MakeInstance(0, 2048, {{0, 512, 60}, {256, 512, 60}, {384, 64, 60}, {1024, 0, 60}, {1024, 256, 62}});
    PhraseEditorElement2 element(nullptr, 0x30074393, EM_EDIT_NOTES);
    element.AddPhraseInstance(phrase.get());
    element.SetOverlapStyle(1);
    element.ComputeOverlapLayers();
    const PhraseNoteList& notes = phrase->edit_notes;
    EXPECT_EQ(static_cast<uint8_t>(notes.EventAt(0).editor_marks[0]), 0x30);
    EXPECT_EQ(static_cast<uint8_t>(notes.EventAt(1).editor_marks[0]), 0x31);
    EXPECT_EQ(static_cast<uint8_t>(notes.EventAt(2).editor_marks[0]), 0x32);
    EXPECT_EQ(notes.EventAt(3).editor_marks[0], 0); // no length: overlaps nothing
    EXPECT_EQ(notes.EventAt(4).editor_marks[0], 0);
}

TEST(PhraseEditorOverlap, AHugePileAtOneTickStaysWithinTheLayerFields)
{
    std::vector<NoteSpec> pile(3000, NoteSpec{0, 256, 60});
    auto phrase = MakeInstance(0, 1024, pile);
    PhraseEditorElement2 element(nullptr, 0x30074393, EM_EDIT_NOTES);
    element.AddPhraseInstance(phrase.get());
    element.SetOverlapStyle(1);
    element.ComputeOverlapLayers();
    for (const PhraseNoteEvent& note : phrase->edit_notes.events)
    {
        const int byte = static_cast<uint8_t>(note.editor_marks[0]);
        EXPECT_LE(byte & 0x0F, byte >> 4);
    }
    float left, top, right, bottom;
    element.SetFrame(PRect{0, 0, 300, 300});
    element.rowHeight = 8;
    element.GetNoteRect(phrase.get(), phrase->edit_notes.EventAt(2999), &left, &top, &right, &bottom);
    EXPECT_GE(bottom, top);
}
} // namespace phrase_editor_overlap_test
