// Presses on the phrases of a song lane: the buttons above a phrase and their menus, its history arrows and
// menu, Alt's glue, split, cut by pitch and drag-out; what the lane reports to the song view. (The song
// view's own tests press the lanes through its mouse path.)
#include "PhraseEditorFixture.h"

#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phrase_editor_phrase_lane_test
{

using namespace editing_flags;

namespace
{
// A window that keeps the message of the drag a press starts.
struct PhraseLaneDragWindow : TestWindow
{
    std::unique_ptr<PMessage> dragged;
    bool withPicture = false;
    void StartMessageDrag(PMessage* message, PDrawSurface* image, PPoint*, bool) override
    {
        dragged = std::make_unique<PMessage>(*message);
        withPicture = image != nullptr;
    }
};

// The phrase inspector's context: the codes the lane sends it.
struct PhraseLaneInspector : Context
{
    std::vector<uint32_t> heard;
    PhraseLaneInspector() : Context(nullptr, "Phrase") {}
    bool MessageReceived(PMessage* message) override
    {
        heard.push_back(message->what);
        return true;
    }
};

// One lane of a song of four bars: a quarter every 64 pixels from x 0, rows of 10 pixels.
struct PhraseLane
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    PhraseLaneDragWindow window;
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
    // The middle of the row of pitch at the tick.
    PPoint RowPoint(int tick, int pitch) const
    {
        return PPoint{element.XForTick(tick) + 1, (element.RowTop(pitch) + element.RowBottom(pitch)) / 2};
    }
    // The menu answers with its entry of that index (-1: dismissed) and notes which entries were marked.
    void AnswerMenu(int index, std::vector<std::string>* labels = nullptr, std::vector<int>* marked = nullptr)
    {
        window.popUpAnswer = [=](PPoint, UIPopUp* menu) -> UIMenuItem*
        {
            for (int i = 0; i < menu->CountItems(); ++i)
            {
                if (labels != nullptr) labels->push_back(menu->ItemAt(i)->Label().String());
                if (marked != nullptr && menu->ItemAt(i)->IsMarked()) marked->push_back(i);
            }
            return index >= 0 ? menu->ItemAt(index) : nullptr;
        };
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
    ContextRef held = ContextRef::Adopt(new PhraseLaneInspector);
    auto& inspector = *static_cast<PhraseLaneInspector*>(held.Get());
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
// The magnet's right click opens its menu with the phrase's mode marked; the entry chosen sets its mode, and
// a dismissed menu changes and reports nothing.
TEST(PhraseEditorPhraseLane, TheMagnetMenuMarksTheModeAndSetsTheChosenOne)
{
    const struct
    {
        int32_t mode;
        int marked;
        int chosen;
        int32_t after;
    } rows[] = {{0, 0, 3, 128}, {129, 4, 0, 0}, {2, 2, 5, 130}, {130, 5, -1, 130}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.mode);
        PhraseLane lane;
        PhraseInstance* phrase = lane.Add(0, 1024, {{0, 256, 60}});
        phrase->magnet_mode = row.mode;
        std::vector<std::string> labels;
        std::vector<int> marked;
        lane.AnswerMenu(row.chosen, &labels, &marked);
        lane.element.PhraseLane_HandleClick(PhraseLane::Centre(lane.element.GetMagnetButtonRect(phrase)), 2,
                                            1, 0);
        ASSERT_EQ(labels.size(), 6u);
        EXPECT_EQ(labels[4], "Activate (average note height follows envelope)");
        EXPECT_EQ(marked, (std::vector<int>{row.marked}));
        EXPECT_EQ(phrase->magnet_mode, row.after);
        EXPECT_EQ(lane.codes, row.chosen < 0 ? std::vector<int>{} : std::vector<int>{10});
        EXPECT_EQ(lane.element.laneReport[6], 1) << "the press opened a menu";
        EXPECT_TRUE(lane.element.laneOutcome.noMenu);
    }
}

// The history index's right click: the five entries; each acts as its arrow or double click would, and a
// selected phrase only tells the phrase inspector.
TEST(PhraseEditorPhraseLane, TheHistoryMenuJumpsDeletesAndClears)
{
    ContextRef held = ContextRef::Adopt(new PhraseLaneInspector);
    auto& inspector = *static_cast<PhraseLaneInspector*>(held.Get());
    const struct
    {
        int entry;
        bool selected;
        int index;
        int count;
        const char* name;
        uint32_t sent;
    } rows[] = {
        {0, false, 0, 3, "First", 0},
        {1, false, 2, 3, "Third", 0},
        {3, false, 1, 2, "Third", 0},
        {4, false, 0, 0, "Second", 0},
        {0, true, 1, 3, "Second", FourCC("frst")},
        {4, true, 1, 3, "Second", FourCC("rest")},
        {3, true, 1, 3, "Second", FourCC("delc")},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.entry);
        PhraseLane lane;
        PhraseInstance* phrase = lane.Add(0, 1024, {{0, 256, 60}});
        for (const char* name : {"First", "Second", "Third"})
        {
            phrase->definition.name = name;
            phrase->PushHistory();
        }
        phrase->history_index = 1;
        phrase->definition.name = "Second";
        phrase->selected = row.selected ? 1 : 0;
        lane.element.historyAreaWidth[phrase] = 40;
        const PRect box = lane.element.GetPhraseBox(phrase);
        std::vector<std::string> labels;
        lane.AnswerMenu(row.entry, &labels);
        inspector.heard.clear();
        lane.element.PhraseLane_HandleClick(PPoint{box.right - 30, box.top - 1}, 2, 1, 0);
        ASSERT_EQ(labels.size(), 5u);
        EXPECT_EQ(labels[1], "Jump To Last Phrase  <Ctrl-click on right arrow>");
        EXPECT_EQ(phrase->history_index, row.index);
        EXPECT_EQ(phrase->CountHistory(), row.count);
        EXPECT_STREQ(phrase->definition.name.String(), row.name);
        if (row.sent != 0)
            EXPECT_EQ(inspector.heard, (std::vector<uint32_t>{row.sent})) << "only the message";
        else
            EXPECT_EQ(lane.codes, (std::vector<int>{13}));
        EXPECT_EQ(lane.element.laneReport[2], 1);
        EXPECT_EQ(lane.element.laneReport[6], 1);
    }
}

// Alt+Ctrl on a phrase cuts it between two rows: the notes above the row under the pointer go into a new
// phrase at its start; a tablature lane takes the same press as a plain selection.
TEST(PhraseEditorPhraseLane, AltCtrlCutsAPhraseByPitchExceptOnATablatureLane)
{
    PhraseLane lane;
    PhraseInstance* phrase = lane.Add(512, 768, {{0, 256, 60}, {256, 256, 64}, {512, 256, 67}});
    lane.element.PhraseLane_HandleClick(lane.RowPoint(600, 62), 1, 1,
                                        key_modifier::kAlt | key_modifier::kControl);
    ASSERT_EQ(lane.track->phrases.CountItems(), 2);
    PhraseInstance* upper = lane.track->phrases.ItemAt(0) == phrase ? lane.track->phrases.ItemAt(1)
                                                                    : lane.track->phrases.ItemAt(0);
    EXPECT_EQ(upper->start, 512);
    EXPECT_EQ(phrase->definition.notes.CountEvents(), 1);
    EXPECT_EQ(upper->definition.notes.CountEvents(), 2);
    EXPECT_EQ(lane.codes, (std::vector<int>{19}));
    EXPECT_TRUE(lane.element.laneOutcome.consumed);

    PhraseLane tab;
    tab.element.SetEditingMode(EM_TAB_DISPLAY);
    tab.element.stringSpacing = 20; // as the tablature layout sets it
    tab.element.tabTop = 20;
    PhraseInstance* tabbed = tab.Add(0, 512, {{0, 256, 60}, {256, 256, 72}});
    const PRect box = tab.element.GetPhraseBox(tabbed);
    tab.element.TabLane_HandleClick(PhraseLane::Centre(box), 1, 1,
                                    key_modifier::kAlt | key_modifier::kControl);
    EXPECT_EQ(tab.track->phrases.CountItems(), 1);
    EXPECT_EQ(tabbed->selected, 1);
    EXPECT_EQ(tab.element.laneReport[0], 1) << "a body press the song view may drag";
    EXPECT_FALSE(tab.element.laneOutcome.consumed);
}

// An Alt drag takes the phrase out of its lane: one message with a rhythm of its notes and a full copy,
// each waiting under its own ticket, and a picture; Alt+Shift takes the phrase as it sounds.
TEST(PhraseEditorPhraseLane, AnAltDragCarriesARhythmAndAFullCopyByTicket)
{
    PhraseLane lane;
    PhraseInstance* phrase = lane.Add(0, 1024, {{0, 256, 60}, {8, 256, 64}, {512, 128, 67}});
    phrase->definition.name = "Dragged";
    lane.window.dragStarts = true;
    lane.element.PhraseLane_HandleClick(lane.RowPoint(300, 64), 1, 1, key_modifier::kAlt);
    ASSERT_NE(lane.window.dragged, nullptr);
    const PMessage& message = *lane.window.dragged;
    EXPECT_EQ(message.what, drag_code::kPhrase);
    EXPECT_TRUE(message.GetBool("is_rhythm"));
    std::unique_ptr<PhraseDef> rhythm = DraggedPhrases().Take(message.GetInt32("phrase"));
    std::unique_ptr<PhraseDef> full = DraggedPhrases().Take(message.GetInt32("phrasedef"));
    ASSERT_NE(rhythm, nullptr);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(rhythm->notes.CountEvents(), 2) << "the two notes 8 ticks apart make one hit";
    EXPECT_EQ(full->notes.CountEvents(), 3);
    EXPECT_STREQ(full->name.String(), "Dragged");
    EXPECT_TRUE(lane.window.withPicture);
    EXPECT_EQ(lane.track->phrases.CountItems(), 1) << "the phrase stays where it is";
    EXPECT_EQ(phrase->selected, 0) << "a drag-out selects nothing";
    EXPECT_TRUE(lane.codes.empty());
}
} // namespace phrase_editor_phrase_lane_test
