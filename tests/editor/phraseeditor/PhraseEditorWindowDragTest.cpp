// The note move on a real window: the window layer's mouse loop feeds the drag, a floating label names the
// pitch under the pointer, and the closed hand shows while the notes move.
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "framework/PFontManager.h"
#include "model/song/GuitarPositionWord.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/ui/window/MouseSuite.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIRoundedBackground.h"
#include "ui/toolkit/UIString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phrase_editor_window_drag_test
{

using namespace editing_flags;

namespace
{
// The element fills the 200 x 100 window: a quarter every 64 pixels from x 0, rows of 10 pixels from pitch 55
// (row 60 spans y 40 .. 50). On the headless platform and on SDL's dummy video driver.
template <typename Kind> struct PhraseEditorWindowDrag : MouseSuite<Kind>
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<PhraseInstance> phrase = MakeInstance(0, 1024, {{0, 256, 60}, {512, 256, 64}});
    PhraseEditorElement2* element = nullptr;

    void SetUp() override
    {
        MouseSuite<Kind>::SetUp();
        if (this->IsSkipped()) return;
        element = new PhraseEditorElement2(nullptr, EF_NOTE_HIT, EM_EDIT_NOTES);
        this->root->AddChild(element, -1);
        element->SetFrame(PRect(0, 0, 200, 100));
        element->SetTickRange(0, 1024);
        element->SetHorizontalZoom(64);
        element->SetSnap(64);
        element->AddPhraseInstance(phrase.get());
        element->fixedLowPitch = 55;
        element->fixedRowHeight = 10;
        element->ComputeNoteRange();
    }

    // The text of the floating label, empty when none is open.
    std::string LabelText()
    {
        for (int i = 0; i < this->window->CountLayers(); ++i)
        {
            auto* box = dynamic_cast<UIRoundedBackground*>(this->window->LayerAt(i)->element);
            auto* text = box != nullptr ? dynamic_cast<UIString*>(box->ChildAt(0)) : nullptr;
            if (text == nullptr) continue;
            // The editor's label font: the bold face, not the default one.
            PFont* bold = PFontManager::Get()->GetSystemBoldFont();
            // Compared by face: the manager may make the face anew for a later size offset (a build whose
            // manager found no fonts gives neither).
            const PFont* shown = text->Font();
            const bool inLabelFont =
                shown == bold || (bold != nullptr && shown != nullptr && shown->Name() == bold->Name() &&
                                  shown->Flags() == bold->Flags());
            if (bold != nullptr) bold->Release();
            return std::string(text->GetText().String()) + "/" + std::to_string(box->colorToken) +
                   (inLabelFont ? "/bold" : "/plain");
        }
        return "";
    }
};
TYPED_TEST_SUITE(PhraseEditorWindowDrag, MouseKinds, KitKindNames);
} // namespace

TYPED_TEST(PhraseEditorWindowDrag, TheMoveFollowsTheWindowsMouseLoopWithALabelAndTheClosedHand)
{
    PhraseEditorElement2* element = this->element;
    PhraseInstance* phrase = this->phrase.get();
    ASSERT_EQ(element->bottomVisiblePitch, 55);
    std::vector<std::string> steps;
    std::vector<int32_t> trackingCounts;
    element->callbacks.notesMoving = [&](int earliest)
    {
        steps.push_back(std::to_string(earliest) + " " + this->LabelText() + " " +
                        std::to_string(static_cast<int>(UICursor::CurrentShape())));
        trackingCounts.push_back(this->window->MouseTrackingCounter());
    };
    // The press reports the move as its one edit; the drag adds no report of its own.
    int finished = 0, dragReports = 0;
    element->callbacks.clickEdit = [&] { ++finished; };
    element->callbacks.dragFinished = [&] { ++dragReports; };
    this->StartScript({{20000, this->Event(KitEventType::MouseMoved, 26, 45)},
                       {40000, this->Event(KitEventType::MouseMoved, 42, 35)},
                       {60000, this->Button(false, 42, 35)}});
    this->Feed(this->Button(true, 10, 45));
    // The first step moves a quarter later on the same row, the second one row up; the label's colour tells
    // whether the pitch is in the key (C major: C is, C sharp is not).
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].substr(0, 4), "64 C");
    EXPECT_NE(steps[0].find(std::to_string(0xFFA0E080u) + "/bold"), std::string::npos) << steps[0];
    EXPECT_EQ(steps[1].rfind("128 ", 0), 0u) << steps[1];
    EXPECT_NE(steps[1].find(std::to_string(0xFFFFC0C0u)), std::string::npos) << steps[1];
    EXPECT_EQ(steps[1].back(), '6') << "the closed hand while moving";
    EXPECT_EQ(steps[2].rfind("-1 ", 0), 0u);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(dragReports, 0);
    EXPECT_EQ(phrase->edit_notes.EventAt(0).start, 128);
    EXPECT_EQ(phrase->edit_notes.EventAt(0).note_rendered, 61);
    EXPECT_EQ(this->LabelText(), "") << "the label closes with the drag";
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_ARROW);
    EXPECT_EQ(this->window->LocalLoopDepth(), 0);
    // While the notes move the window counts the move and its mouse loop; afterwards neither.
    ASSERT_EQ(trackingCounts.size(), 3u);
    EXPECT_EQ(trackingCounts[0], 2);
    EXPECT_EQ(trackingCounts[1], 2);
    EXPECT_EQ(this->window->MouseTrackingCounter(), 0);
    TypeParam::DeliverPosted(*this->platform);
}

// A press on a linked lane of the main editor's window sets the play position at the snapped tick under it
// and edits nothing, while "clickmove" is on; a window of some other owner, or "clickmove" off, does nothing.
TYPED_TEST(PhraseEditorWindowDrag, APressOnALinkedLaneOfTheEditorsWindowSetsThePlayPosition)
{
    PhraseEditorElement2* element = this->element;
    element->flags |= EF_LINKED_TRACK_COLOUR | EF_CLICK_MOVES_POSITION;
    std::vector<int> ticks;
    element->callbacks.playPositionSet = [&](int tick, PhraseEditorElement2* from)
    {
        EXPECT_EQ(from, element);
        ticks.push_back(tick);
    };
    const std::string notes = std::to_string(this->phrase->edit_notes.CountEvents());
    element->MouseDown(PPoint{90, 45}, 1, 1, 0);
    EXPECT_TRUE(ticks.empty()) << "not the editor's window";
    {
        // An editor of this window (it lets the window go before the suite closes it).
        TESKEditor owner(nullptr, nullptr, nullptr, nullptr);
        owner.AttachWindowAndHub(this->window, nullptr);
        element->MouseDown(PPoint{90, 45}, 1, 1, 0); // x 90 is tick 360, the nearest snap point 384
        owner.Options().clickMoves = 0;
        element->MouseDown(PPoint{20, 45}, 1, 1, 0);
    }
    EXPECT_EQ(ticks, (std::vector<int>{384}));
    EXPECT_EQ(std::to_string(this->phrase->edit_notes.CountEvents()), notes);
    for (const PhraseNoteEvent& note : this->phrase->edit_notes.events)
        EXPECT_EQ(note.flags & PhraseNoteEvent::kSelected, 0u);
}

// A press in the tablature editing mode on a guitar track that is not rendered for tablature editing shows
// why nothing happens, in the window's feedback message; on an editable track it shows nothing.
TYPED_TEST(PhraseEditorWindowDrag, ATablatureEditPressOnATrackNotRenderedForItSaysWhy)
{
    Track track(Track::kTypeGuitarTab, 3, nullptr, nullptr, false);
    auto* lane = new PhraseEditorElement2(nullptr, 0, EM_TAB_EDIT);
    this->root->AddChild(lane, -1);
    lane->SetFrame(PRect(0, 0, 200, 100));
    lane->AddTrack(&track);
    const int before = this->window->CountLayers();
    track.tabEditable = 1;
    lane->MouseDown(PPoint{50, 50}, 1, 1, 0);
    EXPECT_EQ(this->window->CountLayers(), before);
    track.tabEditable = 0;
    lane->MouseDown(PPoint{50, 50}, 1, 1, 0);
    EXPECT_EQ(this->window->CountLayers(), before + 1);
    EXPECT_EQ(PhraseEditorElement2::LastClicked(), lane);
    EXPECT_EQ(PhraseEditorElement2::LastClickedTrackId(), 3);
    this->root->RemoveChild(lane);
}
// A tablature note dragged a string up on a real window: the floating label beside the pointer names the
// pitch it sounds, its string counted from 1 and its fret, in the colour of the key test (A is in C major);
// the label closes with the drag.
TYPED_TEST(PhraseEditorWindowDrag, ATablatureNoteDraggedAStringUpIsNamedByTheFloatingLabel)
{
    Song song;
    auto* part = new SongFragment;
    song.rootFragment->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    auto* slot = new SongFragment;
    slot->length = 2048;
    slot->chord.SetTriad(0, false);
    line->AddChild(slot);
    song.SetStructureChanged(false);
    song.UpdateStructure();
    auto* track = new Track(Track::kTypeGuitarTab, 0, nullptr, &song, false);
    song.AddTrack(track);
    track->tabEditable = 1;
    auto* lane = new PhraseEditorElement2(nullptr, 0, EM_TAB_EDIT);
    this->root->AddChild(lane, -1);
    lane->SetFrame(PRect(0, 0, 200, 100));
    lane->SetTickRange(0, 1024);
    lane->SetHorizontalZoom(64);
    lane->SetSnap(64);
    lane->AddTrack(track);
    lane->UpdateTabLaneMetrics();
    // A on the low E string's fifth fret (45), selected.
    PhraseInstance* phrase = MakeInstance(0, 1024, {{0, 256, 45}}).release();
    guitar_position position;
    position.string = 0;
    position.fret = 5;
    for (PhraseNoteList* list : {&phrase->definition.notes, &phrase->edit_notes, &phrase->rendered_notes})
        guitar_word::Set(list->EventAt(0), guitar_word::Pack(position));
    phrase->edit_notes.EventAt(0).flags |= PhraseNoteEvent::kSelected;
    phrase->track = track;
    phrase->id = song.nextPhraseId++;
    track->phrases.AddItem(phrase);

    std::vector<std::string> labels;
    lane->callbacks.notesMoving = [&](int) { labels.push_back(this->LabelText()); };
    const auto x = static_cast<int32_t>(lane->XForTick(0));
    const auto onString = [lane](int string) { return static_cast<int32_t>(lane->StringLineY(string)); };
    this->StartScript({{20000, this->Event(KitEventType::MouseMoved, x, onString(1))},
                       {40000, this->Button(false, x, onString(1))}});
    this->Feed(this->Button(true, x, onString(0)));
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels[0], "A2 string:2 fret:0/" + std::to_string(0xFFA0E080u) + "/bold");
    EXPECT_EQ(guitar_word::String(guitar_word::Get(phrase->edit_notes.EventAt(0))), 1);
    EXPECT_EQ(this->LabelText(), "") << "the label closes with the drag";
    EXPECT_EQ(this->window->MouseTrackingCounter(), 0);
    this->root->RemoveChild(lane);
    TypeParam::DeliverPosted(*this->platform);
}
} // namespace phrase_editor_window_drag_test
