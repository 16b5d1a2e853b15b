/*
 * Checks what PhraseEditorElement2 finds under a point: a note and its resize zone, a note start,
 * a part of a phrase box, or one of several overlapping phrases. The results come back through out
 * parameters, which the tests preset to recognisable values so that an untouched one shows. The
 * last test covers duplicating selected notes. Points are in pixels, with x = tick / 4 and ten
 * pixels to a row.
 */
#include "PhraseEditorFixture.h"

#include "framework/PFontManager.h"
#include "model/song/Track.h"

#include <gtest/gtest.h>

namespace phrase_editor_hit_test_test
{

using namespace editing_flags;

namespace
{
// A note editor of 512 × 200 pixels: a quarter every 64 pixels, rows of 10 pixels from pitch 48 (row 60 spans
// 70 .. 80).
std::unique_ptr<PhraseEditorElement2> MakeHitElement(EditingFlags2 flags, EditingMode2 mode)
{
    auto element = std::make_unique<PhraseEditorElement2>(nullptr, flags, mode);
    element->SetFrame(PRect{0, 0, 512, 200});
    element->SetTickRange(0, 2048);
    element->SetHorizontalZoom(64);
    element->bottomVisiblePitch = 48;
    element->rowHeight = 10;
    element->iconSize = 14;
    return element;
}
} // namespace

TEST(PhraseEditorHitTest, NotesAreHitInsideTheirRectangleWithAResizeZoneAtTheEnd)
{
    auto phrase = MakeInstance(0, 2048, {{0, 512, 60}, {512, 64, 62}});
    auto element = MakeHitElement(0, EM_EDIT_NOTES);
    element->AddPhraseInstance(phrase.get());
    // The resize zone depends on the font scale but is at least 7.5 pixels. It is capped at half
    // the note's width, here 64 of 128 pixels, so that part of the note is left for moving it.
    const float zone = std::min(std::max(7.5f, 2 * PFontManager::ScaleSize(1.0f)), 64.0f);
    struct Case
    {
        PPoint point;
        bool hit;
        int index;
        uint8_t resize;
    };
    // The second and third points lie just before and just inside the zone, which begins at 128 -
    // zone. The short note covers x 128 to 144, so its zone starts at 136 and contains 140. Right
    // and bottom edges are outside: y 80 already belongs to the next row.
    const Case cases[] = {
        {{1, 71}, true, 0, 0},
        {{127 - zone, 75}, true, 0, 0},
        {{128 - zone + 0.5f, 75}, true, 0, 1},
        {{127.5f, 79.5f}, true, 0, 1},
        {{128, 55}, true, 1, 0},
        {{140, 55}, true, 1, 1}, // the short note's resize zone is half its width
        {{136, 65}, false, -1, 0},
        {{10, 80}, false, -1, 0}, // the row below
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        PhraseInstance* instance = nullptr;
        int index = -1;
        // 9 is neither of the two results the cases expect, so it reveals whether HitNote wrote to
        // the variable.
        uint8_t resize = 9;
        EXPECT_EQ(element->HitNote(c.point, &instance, &index, &resize), c.hit);
        EXPECT_EQ(index, c.index);
        if (c.hit)
        {
            EXPECT_EQ(instance, phrase.get());
            EXPECT_EQ(resize, c.resize);
        }
        else
        {
            EXPECT_EQ(resize, 9) << "a miss leaves the out values";
        }
    }
}

TEST(PhraseEditorHitTest, OverlappingOwnNotesResolveToTheTopLayerAndDrumsAnswerBothSides)
{
    auto phrase = MakeInstance(0, 2048, {{0, 512, 60}, {128, 512, 60}});
    auto element = MakeHitElement(0, EM_EDIT_NOTES);
    element->AddPhraseInstance(phrase.get());
    element->SetOverlapStyle(2);
    // The layers have to be computed before the hit, since they decide which note is on top.
    element->ComputeOverlapLayers();
    PhraseInstance* instance = nullptr;
    int index = -1;
    // The notes cover x 0 to 128 and 32 to 160, so x 40 is in both. At y 78, near the row's
    // bottom, staggered rectangles still overlap, and the choice falls to the layer.
    EXPECT_TRUE(element->HitNote(PPoint{40, 78}, &instance, &index));
    EXPECT_EQ(index, 1);

    auto drums = MakeHitElement(EF_DRUMS, EM_EDIT_NOTES);
    auto kit = MakeInstance(0, 2048, {{256, 64, 60}});
    drums->AddPhraseInstance(kit.get());
    uint8_t resize = 9;
    // The note starts at x 64. A drum note also answers slightly left of its start, and the result
    // there is no resize.
    EXPECT_TRUE(drums->HitNote(PPoint{62, 75}, &instance, &index, &resize)); // left of the start
    EXPECT_EQ(resize, 0);
    EXPECT_TRUE(drums->HitNote(PPoint{68, 75}, &instance, &index, &resize));
    EXPECT_FALSE(drums->HitNote(PPoint{70, 75}, &instance, &index, &resize));
}

TEST(PhraseEditorHitTest, GeneratedNotesAreHitOnlyWhenAsked)
{
    auto phrase = MakeInstance(0, 2048, {{0, 512, 60}});
    phrase->edit_notes.EventAt(0).flags |= PhraseNoteEvent::kGenerated;
    auto element = MakeHitElement(0, EM_EDIT_NOTES);
    element->AddPhraseInstance(phrase.get());
    PhraseInstance* instance = nullptr;
    int index = -1;
    EXPECT_FALSE(element->HitNote(PPoint{10, 75}, &instance, &index));
    // The same point misses before the flag is set and hits after it, so the flag alone makes the
    // difference.
    element->flags |= EF_HIT_GENERATED_NOTES;
    EXPECT_TRUE(element->HitNote(PPoint{10, 75}, &instance, &index));
}

TEST(PhraseEditorHitTest, NoteStartsAreFoundNearTheirLeftEdgeOrByTick)
{
    auto phrase = MakeInstance(0, 2048, {{256, 256, 60}, {512, 256, 70}});
    auto element = MakeHitElement(0, EM_EDIT_NOTES);
    element->AddPhraseInstance(phrase.get());
    PhraseInstance* instance = nullptr;
    int index = -1;
    int32_t tick = 0;
    // The row plays no part: y 150 is far from pitch 60, which lies between 70 and 80.
    EXPECT_TRUE(element->FindNoteStartNear(PPoint{62, 150}, &instance, &index, &tick)); // 2 pixels left of it
    EXPECT_EQ(index, 0);
    EXPECT_EQ(tick, 256); // the quarter snap without an editor
    // Cleared so that the index checked below must come from the second search.
    index = -1;
    // Far from every left edge: the note starting at the snapped tick under the point.
    EXPECT_TRUE(element->FindNoteStartNear(PPoint{150, 150}, &instance, &index, &tick));
    EXPECT_EQ(tick, 512);
    EXPECT_EQ(index, 1);
    // x 300 is tick 1200. No left edge is near, and no note starts at a quarter around it.
    EXPECT_FALSE(element->FindNoteStartNear(PPoint{300, 150}, &instance, &index, &tick));
    EXPECT_FALSE(element->FindNoteAtTick(nullptr, &index, &tick));
}

TEST(PhraseEditorHitTest, PhraseZonesSplitTheBox)
{
    auto element = MakeHitElement(0, EM_DISPLAY);
    auto phrase = MakeInstance(0, 1024, {{0, 256, 62}, {0, 256, 60}});
    // Pitches 60 to 62 are three rows of ten pixels; the bottom is one pixel short, which gives
    // the height of 29.
    element->bottomVisiblePitch = 58; // the box spans 150 .. 179
    const PRect box = element->GetPhraseBox(phrase.get());
    ASSERT_EQ(box.bottom - box.top, 29);
    // Two zones meet at the middle, 14.5 pixels down, so 14 is in zone 1 and 15 in zone 2.
    EXPECT_EQ(element->GetPhraseZone(phrase.get(), PPoint{5, box.top + 14}), 1);
    EXPECT_EQ(element->GetPhraseZone(phrase.get(), PPoint{5, box.top + 15}), 2);
    // A generated phrase has three zones instead: 9 is in the first third, 10 in the second, and
    // 20 in the last, which returns 0.
    phrase->definition.flags |= PhraseDef::kGenerated;
    EXPECT_EQ(element->GetPhraseZone(phrase.get(), PPoint{5, box.top + 9}), 1);
    EXPECT_EQ(element->GetPhraseZone(phrase.get(), PPoint{5, box.top + 10}), 2);
    EXPECT_EQ(element->GetPhraseZone(phrase.get(), PPoint{5, box.top + 20}), 0);
}

TEST(PhraseEditorHitTest, OverlappingPhraseBoxesAreResolvedByTheirNotes)
{
    Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    PhraseInstance* low = MakeInstance(0, 1024, {{0, 1024, 60}, {0, 256, 70}}).release();
    PhraseInstance* high = MakeInstance(256, 1024, {{0, 256, 66}, {256, 256, 62}}).release();
    // Each phrase needs its track set as well as its place in the track's list, and low goes in
    // first, which matters for the tie below.
    for (PhraseInstance* phrase : {low, high})
    {
        phrase->track = &track;
        track.phrases.AddItem(phrase);
    }
    auto element = MakeHitElement(0x5B0B & ~EF_EDIT_ALL_INSTANCES, EM_LANE_EDIT);
    element->AddTrack(&track);
    // The points below rely on ten-pixel rows from pitch 48 without an offset. The first note of
    // the high phrase, pitch 66 from tick 256, then covers x 64 to 128 and y 10 to 20, which
    // contains (70, 15).
    element->fixedRowHeight = -1;
    element->fixedLowPitch = -1;
    element->verticalOffset = 0;
    PhraseInstance* found = nullptr;
    // On the long note of the low phrase, inside both boxes.
    EXPECT_TRUE(element->FindPhraseAt(PPoint{100, 75}, &found));
    EXPECT_EQ(found, low);
    // On the first note of the high phrase.
    EXPECT_TRUE(element->FindPhraseAt(PPoint{70, 15}, &found));
    EXPECT_EQ(found, high);
    // The header strip of the low phrase (above its box).
    EXPECT_TRUE(element->FindPhraseAt(PPoint{200, -5}, &found));
    // Nothing below every box.
    found = nullptr;
    EXPECT_FALSE(element->FindPhraseAt(PPoint{100, 190}, &found));
    // The pointer was cleared before the call, so null here means the miss stored no phrase.
    EXPECT_EQ(found, nullptr);
    // The instance to ignore is never found.
    EXPECT_TRUE(element->FindPhraseAt(PPoint{100, 40}, &found));
    EXPECT_EQ(found, low); // both phrases have a note 30 pixels away: the first one wins
    // Same point as before, but with the low phrase ignored the search goes on to the high one.
    EXPECT_TRUE(element->FindPhraseAt(PPoint{100, 40}, &found, false, low));
    EXPECT_EQ(found, high);
}

TEST(PhraseEditorHitTest, DuplicatingLeavesUnselectedCopiesBehind)
{
    auto phrase = MakeInstance(0, 2048, {{0, 256, 60}, {256, 256, 62}, {512, 256, 64}});
    phrase->edit_notes.EventAt(1).flags |= PhraseNoteEvent::kSelected;
    phrase->edit_notes.EventAt(2).flags |= PhraseNoteEvent::kSelected;
    auto element = MakeHitElement(0, EM_EDIT_NOTES);
    element->AddPhraseInstance(phrase.get());
    // Cleared first, so that the 1 checked at the end can be put down to the duplication.
    element->layoutDirty[0] = 0;
    element->DuplicateSelectedNotes();
    const PhraseNoteList& notes = phrase->edit_notes;
    ASSERT_EQ(notes.CountEvents(), 5);
    // Each copy sits directly before its original, and the original keeps the selection. The
    // selected notes therefore move from indices 1 and 2 to 2 and 4, and an index taken before the
    // call no longer fits.
    const int pitches[] = {60, 62, 62, 64, 64};
    const bool selected[] = {false, false, true, false, true};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(notes.EventAt(i).note_rendered, pitches[i]) << i;
        EXPECT_EQ((notes.EventAt(i).flags & PhraseNoteEvent::kSelected) != 0, selected[i]) << i;
    }
    EXPECT_EQ(element->layoutDirty[0], 1);
}
} // namespace phrase_editor_hit_test_test
