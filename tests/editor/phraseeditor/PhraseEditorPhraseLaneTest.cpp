// Presses on the phrases of a song lane: the buttons above a phrase, its history arrows, and Alt's glue and
// split; what the lane reports to the song view. (The song view still routes its lanes' presses through its
// own phrase handling; these presses go to the lane handler directly.)
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "tests/ui/toolkit/TestWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phrase_editor_phrase_lane_test
{

using namespace editing_flags;

namespace
{
// One lane of a song of four bars: a quarter every 64 pixels from x 0, rows of 10 pixels.
struct PhraseLane
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    TestWindow window;
    Song song;
    Track* track = nullptr;
    PhraseEditorElement2 element{nullptr, 0, EM_DISPLAY};
    std::vector<int> codes;

    PhraseLane()
    {
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        auto* slot = new SongFragment;
        slot->length = 4096;
        slot->chord.SetTriad(0, false);
        line->AddChild(slot);
        song.SetStructureChanged(false);
        song.UpdateStructure();
        track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        song.AddTrack(track);
        element.window = &window;
        element.SetFrame(PRect{0, 0, 800, 200});
        element.SetTickRange(0, 4096);
        element.SetHorizontalZoom(64);
        element.bottomVisiblePitch = 48;
        element.rowHeight = 10;
        element.SetSnap(64);
        element.AddTrack(track);
        element.callbacks.notification = [this](int code) { codes.push_back(code); };
    }

    PhraseInstance* Add(int start, int length, const std::vector<NoteSpec>& notes)
    {
        PhraseInstance* phrase = MakeInstance(start, length, notes).release();
        phrase->track = track;
        phrase->id = song.nextPhraseId++;
        track->phrases.AddItem(phrase);
        return phrase;
    }

    static PPoint Centre(const PRect& rect)
    {
        return PPoint{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
};
} // namespace

// Three left presses on the magnet go 0 → 1 → 128 → 0, and the transposition of before is back.
TEST(PhraseEditorPhraseLane, TheMagnetButtonCyclesAndGivesTheTranspositionBack)
{
    PhraseLane lane;
    PhraseInstance* phrase = lane.Add(0, 1024, {{0, 256, 60}, {256, 256, 64}});
    phrase->transpose_amount = 3;
    std::vector<int> modes;
    for (int i = 0; i < 3; ++i)
    {
        const PPoint at = PhraseLane::Centre(lane.element.GetMagnetButtonRect(phrase));
        if (i == 1) phrase->transpose_amount = 7; // the magnet moved the phrase meanwhile
        lane.element.PhraseLane_HandleClick(at, 1, 1, 0);
        modes.push_back(phrase->magnet_mode);
    }
    EXPECT_EQ(modes, (std::vector<int>{1, 128, 0}));
    EXPECT_EQ(phrase->transpose_amount, 7) << "the transposition saved by the second press";
    EXPECT_EQ(lane.codes, (std::vector<int>{10, 10, 10}));
}

TEST(PhraseEditorPhraseLane, TheMuteAndLockButtonsToggleAndADoubleClickIsHandled)
{
    PhraseLane lane;
    PhraseInstance* phrase = lane.Add(0, 1024, {{0, 256, 60}});
    lane.element.PhraseLane_HandleClick(PhraseLane::Centre(lane.element.GetMuteButtonRect(phrase)), 1, 1, 0);
    EXPECT_EQ(phrase->muted, 1);
    EXPECT_EQ(lane.element.laneReport[2], 0);
    lane.element.PhraseLane_HandleClick(PhraseLane::Centre(lane.element.GetMuteButtonRect(phrase)), 1, 2, 0);
    EXPECT_EQ(phrase->muted, 0) << "a double click toggles once more";
    EXPECT_EQ(lane.element.laneReport[2], 1);
    EXPECT_TRUE(lane.element.laneOutcome.handled);
    lane.element.PhraseLane_HandleClick(PhraseLane::Centre(lane.element.GetToggleButtonRect(phrase)), 1, 1,
                                        0);
    EXPECT_NE(phrase->lock_to_scale, 0);
    EXPECT_EQ(lane.codes, (std::vector<int>{14, 14, 15}));
}

// At the first entry the left arrow does nothing but takes the press; the right one steps on; a selected
// phrase only tells the phrase inspector.
TEST(PhraseEditorPhraseLane, TheHistoryArrowsStepThroughTheHistoryAndStopAtItsEnds)
{
    PhraseLane lane;
    PhraseInstance* phrase = lane.Add(0, 1024, {{0, 256, 60}});
    phrase->definition.name = "First";
    phrase->PushHistory();
    phrase->definition.name = "Second";
    phrase->PushHistory();
    phrase->history_index = 0;
    lane.element.historyAreaWidth[phrase] = 40;
    const PRect box = lane.element.GetPhraseBox(phrase);
    const PPoint right{box.right - 1, box.top - 1};
    const PPoint left{box.right - 41, box.top - 1};

    lane.element.PhraseLane_HandleClick(left, 1, 1, 0);
    EXPECT_EQ(phrase->history_index, 0);
    EXPECT_EQ(lane.element.laneReport[2], 1);
    EXPECT_TRUE(lane.codes.empty());

    lane.element.PhraseLane_HandleClick(right, 1, 1, 0);
    EXPECT_EQ(phrase->history_index, 1);
    EXPECT_STREQ(phrase->definition.name.String(), "Second");
    lane.element.PhraseLane_HandleClick(left, 1, 1, 0);
    EXPECT_EQ(phrase->history_index, 0);
    EXPECT_STREQ(phrase->definition.name.String(), "First");
    EXPECT_EQ(lane.codes, (std::vector<int>{13, 13}));

    // Selected: the message goes to the phrase inspector and the phrase stays.
    struct Inspector : Context
    {
        std::vector<uint32_t> heard;
        Inspector() : Context(nullptr, "Phrase") {}
        bool MessageReceived(PMessage* message) override
        {
            heard.push_back(message->what);
            return true;
        }
    };
    ContextRef held = ContextRef::Adopt(new Inspector);
    auto& inspector = *static_cast<Inspector*>(held.Get());
    phrase->selected = 1;
    lane.element.PhraseLane_HandleClick(right, 1, 1, 0);
    EXPECT_EQ(phrase->history_index, 0);
    ASSERT_EQ(inspector.heard.size(), 1u);
    EXPECT_EQ(inspector.heard[0], FourCC("next"));
}

// Alt at a phrase's start glues it to the phrase before it: one phrase "Glued" from the first start to the
// last end with every note; Alt inside a phrase splits it.
TEST(PhraseEditorPhraseLane, AltGluesAtAnEdgeAndSplitsInside)
{
    PhraseLane lane;
    lane.Add(0, 512, {{0, 256, 60}});
    PhraseInstance* second = lane.Add(512, 512, {{0, 256, 64}, {256, 256, 67}});
    const PRect box = lane.element.GetPhraseBox(second);
    lane.element.PhraseLane_HandleClick(PPoint{lane.element.XForTick(512) + 1, (box.top + box.bottom) / 2}, 1,
                                        1, key_modifier::kAlt);
    ASSERT_EQ(lane.track->phrases.CountItems(), 1);
    PhraseInstance* glued = lane.track->phrases.ItemAt(0);
    EXPECT_STREQ(glued->definition.name.String(), "Glued");
    EXPECT_EQ(glued->start, 0);
    EXPECT_EQ(glued->GetLength(), 1024);
    EXPECT_EQ(glued->definition.notes.CountEvents(), 3);
    EXPECT_EQ(lane.codes, (std::vector<int>{20}));

    glued->rendered_notes = glued->definition.notes; // as the track's rendering leaves it
    const PRect gluedBox = lane.element.GetPhraseBox(glued);
    lane.element.PhraseLane_HandleClick(
        PPoint{lane.element.XForTick(256) + 1, (gluedBox.top + gluedBox.bottom) / 2}, 1, 1,
        key_modifier::kAlt);
    EXPECT_EQ(lane.track->phrases.CountItems(), 2);
    EXPECT_EQ(lane.codes, (std::vector<int>{20, 19}));
}

TEST(PhraseEditorPhraseLane, APressBesideThePhrasesClearsAndADoubleClickAsksForAPhrase)
{
    PhraseLane lane;
    PhraseInstance* phrase = lane.Add(0, 512, {{0, 256, 60}});
    phrase->selected = 1;
    lane.element.PhraseLane_HandleClick(PPoint{700, 100}, 1, 2, 0);
    EXPECT_EQ(phrase->selected, 0);
    EXPECT_EQ(lane.element.laneReport[5], 1);
    EXPECT_TRUE(lane.element.laneOutcome.insertRequest);
    EXPECT_EQ(lane.track->phrases.CountItems(), 1) << "nothing is created";
}
} // namespace phrase_editor_phrase_lane_test
