// The phrase editor page in a headless window: its slot in the editor, its state after a reset, the length
// and signature, drum rows, its undo states, its commands and how it looks.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/EditorCommandTable.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/inspectors/UIMetronomeInspector.h"
#include "editor/inspectors/UINoteInspector.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/FourCC.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "framework/PTimer.h"
#include "model/song/Track.h"
#include "platform/kit/KitEvent.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "tests/editor/phraseeditor/page/PhraseEditorPageFixture.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PointerDrag.h"
#include "tests/support/QuarterNoteMIDIFiles.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace phrase_editor_page_test;

namespace
{
class PhrasePage : public PhraseEditorPageFixture
{
protected:
    PDrawSurface PagePicture(int width, int height)
    {
        window->ResizeTo(static_cast<float>(width), static_cast<float>(height), true);
        window->RequestLayout(page->Panel(), 0, 0);
        window->RecalculateLayout2(true);
        PDrawSurface surface = WindowCanvas(width, height);
        DrawElementTree(&surface, page->Panel(), surface.Bounds());
        return surface;
    }

    Track* AddPhrasePageTrack(int32_t type)
    {
        Song* song = editor.GetSong();
        auto* track = new Track(type, song->GetTrackCount() + 1, nullptr, song, false, 0);
        song->tracks.AddItem(track);
        return track;
    }
};
} // namespace

TEST_F(PhrasePage, TheEditorsSlotBuildsThePageInTheResetState)
{
    TESKEditor owner{nullptr, nullptr, nullptr, nullptr};
    RegisterPhraseEditorPage(owner);
    EditorPanelRegistry& registry = owner.GetPanelRegistry();
    const EditorPanelRegistry::slot* slot = registry.SlotAt(registry.IndexOf("Phrase Editor"));
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->builder);
    EXPECT_TRUE(owner.GetCommandTable().Has(FourCC("PEre")));
    EXPECT_TRUE(owner.GetCommandTable().Has(FourCC("V2pc")));
}

TEST_F(PhrasePage, PageStateTable)
{
    // Clear on an edited phrase: a new bar without notes, nothing to apply to and nothing to undo.
    PutNotes({PhrasePageNote(0, 256, 60), PhrasePageNote(512, 256, 64)});
    editor.Options().phraseEditorPersist = 1;
    page->NameField()->SetText("Kept Name", "Name");
    page->ResetPhraseEditor();
    EXPECT_STREQ(Edited().name.String(), "New Phrase");
    EXPECT_EQ(Edited().length, 1024);
    EXPECT_EQ(Work().length, 1024);
    EXPECT_EQ(Notes().CountEvents(), 0);
    EXPECT_FALSE(page->ApplyButton()->IsEnabled());
    EXPECT_STREQ(page->ApplyButton()->Label().String(), "Apply changes");
    EXPECT_FALSE(page->UndoButton()->IsEnabled());
    EXPECT_STREQ(page->NameField()->GetText(), "Kept Name") << "Persist Name keeps the field";
    editor.Options().phraseEditorPersist = 0;
    page->ResetPhraseEditor();
    EXPECT_STREQ(page->NameField()->GetText(), "New Phrase");
    EXPECT_STREQ(page->GroupField()->GetText(), "Edited");

    // The piano roll reads the page's colouring.
    EXPECT_EQ(page->PianoRoll()->noteColouring, editor.Options().phraseEditorColorNotes);

    // Length 3 in 6/8: three eighths, and the field counts eighths.
    page->signature = TimeSignature(6, 8);
    page->SetPhraseLengthInBeats(3);
    EXPECT_EQ(Edited().length, 384);
    EXPECT_EQ(Work().length, 384);
    EXPECT_STREQ(page->LengthField()->Label().String(), "3/8");

    // Undo right after a reset and Redo at the last state do nothing.
    page->ResetPhraseEditor();
    const int count = editor.PhraseHistory().Count();
    page->PhraseEditorUndo();
    EXPECT_EQ(editor.PhraseHistory().Index(), 0);
    PutNotes({PhrasePageNote(0, 256, 60)});
    page->PhraseEditorRedo();
    EXPECT_EQ(editor.PhraseHistory().Index(), editor.PhraseHistory().Count() - 1);
    EXPECT_EQ(editor.PhraseHistory().Count(), count + 1);
    EXPECT_EQ(Notes().CountEvents(), 1);
}

TEST_F(PhrasePage, APercussionTracksPhraseShowsDrumRows)
{
    struct Case
    {
        int32_t type;
        bool drums;
    };
    for (const Case& c : {Case{Track::kTypePercussion, true}, Case{Track::kTypeMIDI, false}})
    {
        Track* track = AddPhrasePageTrack(c.type);
        PhraseDef definition;
        definition.length = 1024;
        definition.notes.length = 1024;
        definition.notes.AddEventCopy(PhrasePageNote(0, 128, 36));
        auto* phrase = new PhraseInstance(&definition);
        ASSERT_TRUE(track->AddPhrase(phrase, 0));
        page->EditCompositionPhrase(phrase, track, editor.GetSong()->GetRootFragment());
        const bool drums = (page->PianoRoll()->flags & editing_flags::EF_DRUMS) != 0;
        EXPECT_EQ(drums, c.drums) << c.type;
        EXPECT_EQ(page->PianoRoll()->keyboardWidth, PFontManager::ScaleSize(c.drums ? 7.14f : 2.3f))
            << c.type;
        EXPECT_TRUE(page->ApplyButton()->IsEnabled());
        EXPECT_STREQ(page->ApplyButton()->Label().String(), "Apply changes to phrase in composition");
    }
}

TEST_F(PhrasePage, EachPianoRollEditIsOneUndoStepAndUndoReloadsThePage)
{
    page->ResetPhraseEditor();
    PutNotes({PhrasePageNote(256, 256, 60)});
    PutNotes({PhrasePageNote(256, 256, 60), PhrasePageNote(512, 256, 62)});
    EXPECT_EQ(editor.PhraseHistory().Count(), 3);
    EXPECT_TRUE(page->UndoButton()->IsEnabled());
    // A note after a rest keeps its place: the phrase is not fitted to its notes.
    EXPECT_EQ(Starts(), (std::vector<int32_t>{256, 512}));
    EXPECT_EQ(Work().length, 1024);

    // A drag's end only refreshes.
    page->AfterPianoRollEdit(false);
    EXPECT_EQ(editor.PhraseHistory().Count(), 3);

    page->UndoButton()->Invoke(1);
    EXPECT_EQ(Starts(), (std::vector<int32_t>{256}));
    EXPECT_TRUE(page->RedoButton()->IsEnabled());
    // The editor's Undo command on this page steps the page's states.
    editor.PhraseHistoryForward();
    EXPECT_EQ(Starts(), (std::vector<int32_t>{256, 512}));
    EXPECT_FALSE(page->RedoButton()->IsEnabled());

    // A note that reaches past the end grows the phrase by whole beats.
    PutNotes({PhrasePageNote(900, 300, 60)});
    EXPECT_EQ(Work().length, 1280);
    EXPECT_EQ(Edited().length, 1280);
}

// A MIDI file dropped on the page becomes the notes of the phrase being edited, as one step of the page, and
// the composition is not touched. A file of several tracks asks its options first: the track they choose
// comes in; given up, the phrase stays as it was.
TEST_F(PhrasePage, AMIDIFileDroppedOnThePageBecomesTheEditedPhrasesNotes)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string one = scratch / "five notes.mid";
    WriteTextFile(one, QuarterNoteMIDIFile({60, 62, 64, 65, 67}));
    const std::string several = scratch / "two tracks.mid";
    WriteTextFile(several, QuarterNoteMIDIFileOfTracks({{48, 50}, {72, 74, 76}}));
    page->ResetPhraseEditor();
    PutNotes({PhrasePageNote(256, 256, 60)});
    PhraseEditorElement2* roll = page->PianoRoll();
    ASSERT_NE(roll, nullptr);
    const int tracks = editor.GetSong()->GetTrackCount();
    const int queued = window->CountQueued();
    auto drop = [&](const std::string& path)
    {
        const PRect frame = roll->GetFrame();
        const PPoint at{roll->NoteAreaLeft() + 40, frame.top + 20};
        PMessage message(FourCC("_DRP"));
        message.AddString("file", path.c_str());
        message.AddPoint("drop_point", at);
        roll->MessageDropped(at, &message);
    };
    auto pitches = [&]
    {
        std::vector<int> found;
        for (const PhraseNoteEvent& note : Notes().events)
            if (!note.IsDeleted()) found.push_back(note.note_rendered);
        return found;
    };

    int steps = editor.PhraseHistory().Count();
    drop(one);
    EXPECT_EQ(pitches(), (std::vector<int>{60, 62, 64, 65, 67}));
    EXPECT_EQ(Starts(), (std::vector<int32_t>{0, 256, 512, 768, 1024})) << "from the phrase's start";
    EXPECT_EQ(Work().length, 1280) << "the whole file shows";
    EXPECT_EQ(Work().definition.notes.CountEvents(), 5);
    EXPECT_EQ(roll->instances.CountItems(), 1) << "no phrase of its own beside the edited one";
    EXPECT_EQ(editor.PhraseHistory().Count(), steps + 1);
    EXPECT_EQ(Edited().notes.CountEvents(), 5);

    steps = editor.PhraseHistory().Count();
    drop(several);
    ASSERT_NE(roll->importLayer, 0u) << "a file of several tracks asks which";
    window->CancelTransientLayer();
    EXPECT_EQ(roll->importLayer, 0u);
    EXPECT_EQ(pitches(), (std::vector<int>{60, 62, 64, 65, 67})) << "given up: as it was";
    EXPECT_EQ(editor.PhraseHistory().Count(), steps);

    drop(several);
    ASSERT_NE(roll->importLayer, 0u);
    ASSERT_TRUE(roll->SelectImportTrack(1));
    window->CloseLayer(roll->importLayer, true, true);
    EXPECT_EQ(pitches(), (std::vector<int>{72, 74, 76}));
    EXPECT_EQ(editor.PhraseHistory().Count(), steps + 1);
    EXPECT_EQ(roll->instances.CountItems(), 1);

    page->PhraseEditorUndo();
    EXPECT_EQ(pitches(), (std::vector<int>{60, 62, 64, 65, 67}));
    EXPECT_EQ(editor.GetSong()->GetTrackCount(), tracks);
    EXPECT_EQ(window->CountQueued(), queued) << "no step of the composition asked for";
}

TEST_F(PhrasePage, UndoAndRedoKeepTheirPressedLookForAMomentByTheWindowsClock)
{
    int64_t now = 0;
    window->SetTickClock([&now] { return now; }, true);
    PutNotes({PhrasePageNote(0, 256, 60)});
    for (UIButton* button : {page->UndoButton(), page->RedoButton()})
    {
        SCOPED_TRACE(button->GetName());
        button->Invoke(1);
        EXPECT_EQ(button->GetState(), 1);
        now += 150000;
        window->RunTick();
        EXPECT_EQ(button->GetState(), 1) << "still pressed after 150 ms";
        now += 100000;
        window->RunTick();
        EXPECT_EQ(button->GetState(), 0) << "released after 200 ms";
    }
    EXPECT_EQ(Notes().CountEvents(), 1) << "undone and done again";
}

TEST_F(PhrasePage, TheWindowCommandsReachThePage)
{
    RegisterPhraseEditorPage(editor);
    const auto send = [this](uint32_t code, const char* field, int32_t value)
    {
        PMessage message(code);
        if (field != nullptr) message.AddInt32(field, value);
        editor.DispatchWindowMessage(&message);
    };
    PutNotes({PhrasePageNote(0, 256, 60)});
    send(FourCC("PEre"), nullptr, 0);
    EXPECT_EQ(Notes().CountEvents(), 0);
    send(FourCC("PElo"), "state", 1);
    EXPECT_EQ(editor.Options().phraseEditorPlayNTimes, 1);
    EXPECT_EQ(page->LoopButton()->GetState(), 1);
    send(FourCC("PEpc"), "state", 1);
    EXPECT_EQ(editor.Options().phraseEditorPlayChords, 1);
    send(FourCC("PEuc"), "state", 1);
    EXPECT_EQ(page->useGuitarChords, 1);
    send(FourCC("_PEl"), "length", 2048);
    EXPECT_STREQ(page->LengthField()->Label().String(), "8/4");
    EXPECT_EQ(Edited().length, 1024) << "the field only shows the length";

    // 'V2pc' sets the chord only once the mouse is up.
    BasicChord minor;
    minor.SetTriad(9, true);
    PMessage pressed(FourCC("V2pc"));
    pressed.AddInt32("mouseup", 1);
    pressed.AddPointer("chordptr", &minor);
    editor.DispatchWindowMessage(&pressed);
    EXPECT_EQ(page->PageChord().root, 0);
    PMessage released(FourCC("V2pc"));
    released.AddInt32("mouseup", 0);
    released.AddPointer("chordptr", &minor);
    editor.DispatchWindowMessage(&released);
    EXPECT_EQ(page->PageChord().root, 9);
}

// The window's relays to the phrase inspector's generator: 'piRH' regenerates, 'piRS' reshapes, 'pgR!'
// runs an edited rhythm again ('rego' for reason 7, else 'regM'), but only for the inspector it names.
TEST_F(PhrasePage, TheWindowRelaysGeneratorRunsToThePhraseInspector)
{
    RegisterPhraseEditorPage(editor);
    struct Recorder : Context
    {
        using Context::Context;
        bool MessageReceived(PMessage* message) override
        {
            received.push_back(message->what);
            return true;
        }
        std::vector<uint32_t> received;
    };
    auto* inspector = new Recorder(bus, "Phrase");
    const auto send = [this](uint32_t code, void* target, int32_t reason)
    {
        PMessage message(code);
        if (target != nullptr) message.AddPointer("phrase_inspector", target);
        message.AddInt32("edit_reason", reason);
        editor.DispatchWindowMessage(&message);
    };
    send(FourCC("piRH"), nullptr, 0);
    send(FourCC("piRS"), nullptr, 0);
    send(FourCC("pgR!"), inspector, 7);
    send(FourCC("pgR!"), inspector, 1);
    int other = 0;
    send(FourCC("pgR!"), &other, 7);
    send(FourCC("pgR!"), nullptr, 7);
    EXPECT_EQ(inspector->received,
              (std::vector<uint32_t>{FourCC("regn"), FourCC("ReSh"), FourCC("rego"), FourCC("regM")}));
    inspector->Release();
    // Without an inspector nothing happens.
    send(FourCC("piRH"), nullptr, 0);
}

TEST_F(PhrasePage, PaletteOpensTheChordSelectorOnThePhraseEditorsPreview)
{
    ASSERT_NE(page->PaletteButton(), nullptr);
    EXPECT_TRUE(page->PaletteButton()->IsEnabled());
    EXPECT_FALSE(page->OpenChordSelectorForPreview()) << "no Chord Selector took the command";
    std::vector<int32_t> kinds;
    editor.MutableCommandTable().Add(FourCC("PALv"), [&kinds](TESKEditor&, PMessage& message)
                                     { kinds.push_back(message.GetInt32("kind", -1)); });
    page->PaletteButton()->Invoke(1);
    EXPECT_EQ(kinds, std::vector<int32_t>{2}) << "the selector's \"Preview Phrase Editor\" kind";
}

TEST_F(PhrasePage, HidingASqueezedCCLaneKeepsTheHeightItHad)
{
    ASSERT_NE(page->CCEditor(), nullptr);
    EXPECT_TRUE(editor.Preferences().pe_is_midi_cc_editing_shown != 0);
    page->CCEditor()->SetFrame(PRect(0, 0, 400, 120));
    page->ShowPhraseEditorCCLane(false);
    EXPECT_EQ(page->ccLaneHeight, 120.0f);
    EXPECT_EQ(page->CCToggle()->GetState(), 0);
    page->ShowPhraseEditorCCLane(true);
    page->CCEditor()->SetFrame(PRect(0, 0, 400, 15));
    page->ShowPhraseEditorCCLane(false);
    EXPECT_EQ(page->ccLaneHeight, 120.0f) << "a lane of 15 pixels is not remembered";
    page->ShowPhraseEditorCCLane(false);
    EXPECT_EQ(editor.Preferences().pe_is_midi_cc_editing_shown, 0);
    page->ShowPhraseEditorCCLane(true);
    EXPECT_EQ(page->CCToggle()->GetState(), 1);
}

// The CC toggle sits in the corner of the editor's scroll group: in the strip left of the bar at its foot,
// under the keyboard column and centred there, below the CC lane; a click on it there hides the lane and
// the next shows it again, the toggle staying where it was.
TEST_F(PhrasePage, TheCCToggleSitsInTheScrollGroupsCornerAndAClickThereHidesTheLane)
{
    window->ResizeTo(1280, 720, true);
    window->RequestLayout(page->Panel(), 0, 0);
    window->RecalculateLayout2(true);
    auto* group = dynamic_cast<UIScrollGroup*>(page->Panel()->FindChild("PE_scrollgroup"));
    ASSERT_NE(group, nullptr);
    UIButton* toggle = page->CCToggle();
    ASSERT_EQ(toggle->Parent(), group);
    const PRect bar = group->GetScrollbar(false)->GetFrame();
    const PRect frame = toggle->GetFrame();
    const PRect box = group->GetFrame();
    EXPECT_LE(frame.right, bar.left) << "left of the bar";
    EXPECT_EQ(frame.top, bar.top);
    EXPECT_EQ(frame.bottom, box.bottom) << "at the group's foot";
    EXPECT_GE(frame.top, page->CCEditor()->GetFrame().bottom) << "below the CC lane";
    EXPECT_GE(group->extraWidth, page->TimelineView()->GetLeftMarginWidth()) << "as wide as the keyboard";
    EXPECT_NEAR(frame.left - box.left, box.left + group->extraWidth - frame.right, 1.0f) << "centred";

    const PPoint middle((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    const auto click = [&]
    {
        for (const KitEventType type : {KitEventType::MouseDown, KitEventType::MouseUp})
        {
            kit_event event;
            event.type = type;
            event.window = window->GetNativeWindow();
            event.where = middle;
            event.button = 1;
            event.clicks = 1;
            platform.Inject(event);
        }
        window->RecalculateLayout2(true);
    };
    click();
    EXPECT_EQ(editor.Preferences().pe_is_midi_cc_editing_shown, 0);
    EXPECT_TRUE(page->CCEditor()->IsHidden());
    EXPECT_EQ(toggle->GetState(), 0);
    EXPECT_EQ(toggle->GetFrame(), frame) << "the corner stays where it was";
    click();
    EXPECT_EQ(editor.Preferences().pe_is_midi_cc_editing_shown, 1);
    EXPECT_FALSE(page->CCEditor()->IsHidden());
    EXPECT_EQ(toggle->GetState(), 1);
}

// The page opens with its phrase fitted and nothing to scroll. A drag down in the ruler's upper half zooms
// the roll around the tick under the pointer, and the bar at the editor's foot then scrolls it; the ruler's
// ticks stay over the roll's, the CC lane draws the roll's beats, and neither the keyboard column nor the
// lane moves.
TEST_F(PhrasePage, TheRulerZoomsTheRollAndTheFootBarScrollsIt)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    PutNotes({PhrasePageNote(0, 256, 60), PhrasePageNote(256, 256, 64), PhrasePageNote(512, 512, 67),
              PhrasePageNote(768, 256, 72)});
    PagePicture(1280, 720);
    UITimelineView* view = page->TimelineView();
    PhraseEditorElement2* roll = page->PianoRoll();
    UIMIDICCEditor* lane = page->CCEditor();
    auto* group = dynamic_cast<UIScrollGroup*>(page->Panel()->FindChild("PE_scrollgroup"));
    ASSERT_NE(group, nullptr);
    UIScrollbar* bar = group->GetScrollbar(false);
    UITimeline* ruler = view->ruler.get();
    const auto aligned = [&](const char* step)
    {
        for (const int32_t tick : {0, 256, 512, 768, 1024})
            EXPECT_EQ(ruler->TickToX(tick), roll->XForTick(tick)) << step << ", tick " << tick;
    };

    const float fitted = (view->GetFrame().Width() - ruler->leftOffset - 16) * 256.0f / 1024.0f;
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, fitted) << "the first show fits the phrase";
    EXPECT_TRUE(bar->IsEverythingVisible());
    aligned("fitted");
    const PRect laneFrame = lane->GetFrame();

    // 200 pixels down in the upper half: twice the scale, the tick under the press kept under it.
    const PRect band = ruler->GetFrame();
    const PPoint press(std::floor((band.left + band.right) / 2), band.top + 3);
    const int32_t anchor = ruler->XToTick(press.x);
    DragPointer(platform, window, press, PPoint(press.x, press.y + 200));
    PDrawSurface zoomed = PagePicture(1280, 720);
    EXPECT_NEAR(roll->pixelsPerQuarter, 2 * fitted, 0.01f);
    EXPECT_NEAR(ruler->TickToX(anchor), press.x, 2);
    EXPECT_FALSE(bar->IsEverythingVisible()) << "the bar now has the rest to scroll";
    aligned("zoomed");

    // The bar's thumb dragged to the far end shows the phrase's end.
    const PRect thumb = bar->GetThumbRect();
    const PPoint grip((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
    const float before = view->GetDataPosition().x;
    DragPointer(platform, window, grip, PPoint(bar->GetFrame().right + 100, grip.y));
    PDrawSurface scrolled = PagePicture(1280, 720);
    EXPECT_GT(view->GetDataPosition().x, before);
    EXPECT_LE(roll->XForTick(1024), view->GetFrame().right) << "the end is in view";
    EXPECT_LT(roll->XForTick(0), view->GetFrame().left + view->GetLeftMarginWidth()) << "the start is not";
    aligned("scrolled");
    EXPECT_EQ(lane->GetFrame(), laneFrame);
    EXPECT_TRUE(MatchesGolden(zoomed, "phrase_editor_page_zoomed"));
    EXPECT_TRUE(MatchesGolden(scrolled, "phrase_editor_page_scrolled"));
}

// A fitted roll stays fitted when the window grows or shrinks; once the ruler zoomed it, it keeps the zoom
// through a resize, and a double click in the ruler's upper half fits it again for the next resize.
TEST_F(PhrasePage, AResizeFitsAFittedRollAgainAndKeepsAZoomedOne)
{
    PutNotes({PhrasePageNote(0, 256, 60), PhrasePageNote(512, 512, 67)});
    UITimelineView* view = page->TimelineView();
    PhraseEditorElement2* roll = page->PianoRoll();
    UITimeline* ruler = view->ruler.get();
    const auto fittedScale = [&]
    { return (view->GetFrame().Width() - ruler->leftOffset - 16) * 256.0f / 1024.0f; };
    // The phrase's end sits 16 pixels inside the view's right edge.
    const auto expectFitted = [&](const char* step)
    {
        EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, fittedScale()) << step;
        EXPECT_EQ(view->GetDataPosition().x, 0) << step;
        EXPECT_NEAR(roll->XForTick(1024), view->GetFrame().right - 16, 1.0f) << step;
    };
    PagePicture(1280, 720);
    expectFitted("opened");
    const float width720 = view->GetFrame().Width();
    PagePicture(1920, 1080);
    ASSERT_GT(view->GetFrame().Width(), width720);
    expectFitted("grown");
    PagePicture(1280, 720);
    expectFitted("shrunk again");

    const PRect band = ruler->GetFrame();
    const PPoint press(std::floor((band.left + band.right) / 2), band.top + 3);
    DragPointer(platform, window, press, PPoint(press.x, press.y + 200));
    PagePicture(1280, 720);
    const float zoomed = roll->pixelsPerQuarter;
    ASSERT_NEAR(zoomed, 2 * fittedScale(), 0.01f);
    const float scroll = view->GetDataPosition().x;
    PagePicture(1920, 1080);
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, zoomed) << "a zoomed roll keeps its zoom";
    // The scroll stays, as far as the wider view leaves room for it.
    EXPECT_GT(view->GetDataPosition().x, 0);
    EXPECT_LE(view->GetDataPosition().x, scroll);
    PagePicture(1280, 720);
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, zoomed);

    DoubleClickPointer(platform, window, press);
    WaitUntil([&] { return !ruler->ZoomAnimating(); });
    ASSERT_FALSE(ruler->ZoomAnimating());
    PagePicture(1280, 720);
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, std::floor(fittedScale())) << "the double click's fit";
    PagePicture(1920, 1080);
    expectFitted("grown after the double click");
}

// Opening a phrase of the composition shows it whole whatever the zoom was; Clear keeps the zoom the user
// chose.
TEST_F(PhrasePage, OpeningACompositionPhraseFitsItAndClearKeepsTheZoom)
{
    UITimelineView* view = page->TimelineView();
    PhraseEditorElement2* roll = page->PianoRoll();
    PagePicture(1280, 720);
    const float width = view->GetFrame().Width() - view->ruler->leftOffset - 16;
    roll->SetHorizontalZoom(300);
    page->ResetPhraseEditor();
    PagePicture(1280, 720);
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, 300) << "Clear keeps the zoom";

    Track* track = AddPhrasePageTrack(Track::kTypeMIDI);
    PhraseDef definition;
    definition.length = 4096;
    definition.notes.length = 4096;
    definition.notes.AddEventCopy(PhrasePageNote(3072, 256, 60));
    auto* phrase = new PhraseInstance(&definition);
    ASSERT_TRUE(track->AddPhrase(phrase, 0));
    page->EditCompositionPhrase(phrase, track, editor.GetSong()->GetRootFragment());
    PagePicture(1280, 720);
    EXPECT_FLOAT_EQ(roll->pixelsPerQuarter, width * 256.0f / 4096.0f) << "four bars fitted";
    EXPECT_EQ(view->GetDataPosition().x, 0);
}

// The CC lane's Paint button takes the paint tool the editor's "default_paint_tool" names (set tools: the
// velocity lane, which the page starts on, turns insert tools into them).
TEST_F(PhrasePage, TheCCLanesPaintButtonStartsWithTheDefaultPaintTool)
{
    UIMIDICCEditor* lane = page->CCEditor();
    ASSERT_NE(lane, nullptr);
    ASSERT_NE(lane->paintButton, nullptr);
    for (const uint8_t tool :
         {curve_tool::kPaintLineSet, curve_tool::kPaintFreehandSet, curve_tool::kPaintLineSet})
    {
        editor.Preferences().default_paint_tool = static_cast<int8_t>(tool);
        lane->paintButton->Invoke(1);
        EXPECT_EQ(lane->tool, tool);
    }
}

TEST_F(PhrasePage, ThePageLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    PutNotes({PhrasePageNote(0, 256, 60), PhrasePageNote(256, 256, 64), PhrasePageNote(512, 512, 67),
              PhrasePageNote(512, 128, 72, PhraseNoteEvent::kWeakAccent)});
    EXPECT_TRUE(MatchesGolden(PagePicture(1280, 720), "phrase_editor_page"));
    EXPECT_TRUE(MatchesGolden(PagePicture(1920, 1080), "phrase_editor_page_1080"));
}

TEST_F(PhrasePage, ThePageLooksAsItDidInTheLightTheme)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ThemeScope light{"OS Y Light"};
    PutNotes({PhrasePageNote(0, 256, 60), PhrasePageNote(256, 256, 64), PhrasePageNote(512, 512, 67)});
    EXPECT_TRUE(MatchesGolden(PagePicture(1280, 720), "phrase_editor_page_light"));
}

namespace
{
// The note-ons of a number of blocks of the hub, in order.
std::vector<int> PreviewNoteOns(RTSongRendererHandler& hub, int blocks)
{
    std::vector<int> pitches;
    for (int block = 0; block < blocks; ++block)
    {
        std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
        int32_t count = 0;
        hub.RenderMIDI(true, 0, 0, 512, &count, events.data(), static_cast<int32_t>(events.size()));
        for (int32_t i = 0; i < count; ++i)
        {
            const MIDIOutputEvent& e = events[static_cast<size_t>(i)];
            if ((e.status & 0xF0) == 0x90 && e.data2 > 0) pitches.push_back(e.data1);
        }
    }
    return pitches;
}
} // namespace

TEST_F(PhrasePage, PreviewPlaysTheRegionInALoopAndASecondPressStops)
{
    RegisterPhraseEditorPage(editor);
    RTSongRendererHandler& hub = *editor.PlaybackHub();
    PutNotes({PhrasePageNote(0, 256, 60), PhrasePageNote(512, 256, 64), PhrasePageNote(768, 256, 67)});
    // As the window's thread does it, under the window's lock (the playback side's stop takes it too).
    const auto press = [this]
    {
        PMessage preview(FourCC("PE>>"));
        window->LockWindow();
        editor.DispatchWindowMessage(&preview);
        window->UnlockWindow();
    };

    page->previewInstrument = [] { return static_cast<const Instrument*>(nullptr); };
    press();
    EXPECT_EQ(feedback, (std::vector<std::string>{"error: Phrase Preview Instrument not found!"}));
    EXPECT_EQ(hub.FindRenderer(page->PreviewKey()), nullptr);

    Instrument instrument;
    instrument.name = "Piano";
    page->previewInstrument = [&instrument] { return &instrument; };
    page->regionOn = true;
    page->regionStart = 512;
    page->regionEnd = 1024;
    editor.Options().phraseEditorPlayNTimes = 1;
    // Read under the window's lock: the playback side's stop releases the button from a thread of its own.
    const auto previewButtonState = [&]
    {
        window->LockWindow();
        const int state = page->PreviewButton()->GetState();
        window->UnlockWindow();
        return state;
    };
    press();
    ASSERT_TRUE(page->IsPreviewPlaying());
    EXPECT_EQ(previewButtonState(), 1);
    // Three seconds at 120 BPM: the two quarters of the region three times over, nothing before it.
    const std::vector<int> played = PreviewNoteOns(hub, 282);
    ASSERT_GE(played.size(), 4u);
    for (int pitch : played)
        EXPECT_TRUE(pitch == 64 || pitch == 67) << pitch;
    EXPECT_GE(std::count(played.begin(), played.end(), 64), 2) << "the loop repeats the region";

    press();
    EXPECT_FALSE(page->IsPreviewPlaying());
    EXPECT_EQ(previewButtonState(), 0);
    // The ruler goes back to the start from a thread of its own once the playback side has ended the preview.
    const auto following = [&]
    {
        window->LockWindow();
        const bool on = page->IsRulerFollowingPreview();
        window->UnlockWindow();
        return on;
    };
    for (int i = 0; i < 400 && following(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(following()) << "the ruler still follows the stopped preview";

    // Without the region and the loop it plays once from the cursor to the end.
    page->regionOn = false;
    editor.Options().phraseEditorPlayNTimes = 0;
    press();
    const std::vector<int> once = PreviewNoteOns(hub, 282);
    EXPECT_EQ(once, (std::vector<int>{60, 64, 67}));
}

TEST_F(PhrasePage, ThePreviewClicksAlongWhileThePhraseEditorMetronomeIsOn)
{
    RegisterPhraseEditorPage(editor);
    RTSongRendererHandler& hub = *editor.PlaybackHub();
    auto metronome = std::make_unique<UIMetronomeInspectorPE>(editor.GetBusContext(), &editor);
    ASSERT_EQ(page->Metronome(), metronome.get());
    metronome->previewKey = page->PreviewKey();
    PutNotes({PhrasePageNote(0, 256, 72)});
    Instrument instrument;
    instrument.name = "Piano";
    page->previewInstrument = [&instrument] { return &instrument; };
    page->regionOn = false;
    editor.Options().phraseEditorPlayNTimes = 0;
    const auto press = [this]
    {
        PMessage preview(FourCC("PE>>"));
        window->LockWindow();
        editor.DispatchWindowMessage(&preview);
        window->UnlockWindow();
    };
    const auto switchTo = [&metronome](bool on)
    {
        PMessage click(UIMetronomeInspectorBase::kMetronomeCode);
        click.AddInt32("buttons", 1);
        click.AddInt32("state", on ? 1 : 0);
        metronome->MessageReceived(&click);
    };
    const auto clicks = [](const std::vector<int>& pitches) {
        return std::count(pitches.begin(), pitches.end(), 50) +
               std::count(pitches.begin(), pitches.end(), 49);
    };

    // Off: the phrase alone.
    press();
    ASSERT_TRUE(page->IsPreviewPlaying());
    EXPECT_EQ(PreviewNoteOns(hub, 282), (std::vector<int>{72}));
    if (page->IsPreviewPlaying()) press();

    // On: the first beat clicks strong, the next ones weak, beside the phrase.
    switchTo(true);
    press();
    ASSERT_TRUE(page->IsPreviewPlaying());
    const std::vector<int> heard = PreviewNoteOns(hub, 80); // 0.85 s: two beats at 120 BPM
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 72), 1);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 50), 1);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 49), 1);
    EXPECT_TRUE(heard.front() == 50 || heard.front() == 72) << "the strong click on the first beat";

    // Switched off while the preview plays, no click follows.
    switchTo(false);
    EXPECT_EQ(clicks(PreviewNoteOns(hub, 188)), 0);
    if (page->IsPreviewPlaying()) press();
    // The preview's end reads its renderer on a thread of its own, under the window's lock, and the ruler's
    // tracking thread under the renderer lock: the renderers are taken away under both.
    window->LockWindow();
    {
        PAutoLock renderers(hub.RendererLock());
        hub.RemoveAllRenderers();
    }
    window->UnlockWindow();
    metronome.reset();
}

TEST_F(PhrasePage, TheMetronomeButtonSwitchesThePhraseEditorMetronome)
{
    // The fixture's page was built before the editor had the metronome: its button stands disabled.
    auto* idle = dynamic_cast<UIButton*>(page->Panel()->FindIf(
        [](UIElement* element)
        { return element->GetName() != nullptr && std::string(element->GetName()) == "Metronome"; }));
    ASSERT_NE(idle, nullptr);
    EXPECT_FALSE(idle->IsEnabled());

    auto metronome = std::make_unique<UIMetronomeInspectorPE>(editor.GetBusContext(), &editor);
    auto* second = new PhraseEditorPage(bus, editor);
    auto* secondWindow = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "phrasepage2", "Phrase Editor");
    secondWindow->SetRootElement(second->GeneratePhraseEditorPanel(editor.GetSong()), nullptr, true, false);
    secondWindow->RecalculateLayout2(true);
    EXPECT_EQ(metronome->previewKey, second->PreviewKey()) << "its switch finds this page's preview";
    auto* button = dynamic_cast<UIButton*>(second->Panel()->FindIf(
        [](UIElement* element)
        { return element->GetName() != nullptr && std::string(element->GetName()) == "Metronome"; }));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsEnabled());
    EXPECT_EQ(button->GetState(), 0);

    button->SetState(1); // as a click leaves it
    button->Invoke(1);
    EXPECT_TRUE(metronome->enabled);
    button->SetState(0);
    button->Invoke(1);
    EXPECT_FALSE(metronome->enabled);

    // A right click opens the options over the page and switches nothing.
    const int32_t layers = secondWindow->CountLayers();
    button->SetState(1);
    secondWindow->LockWindow();
    button->Invoke(2);
    secondWindow->UnlockWindow();
    EXPECT_FALSE(metronome->enabled);
    EXPECT_EQ(button->GetState(), 0) << "the button keeps showing the metronome's state";
    EXPECT_EQ(secondWindow->CountLayers(), layers + 1);

    secondWindow->Quit();
    second->Release();
    metronome.reset();
}

// The ruler follows the preview as it plays and goes back to the start when the preview has ended.
TEST_F(PhrasePage, TheRulerFollowsThePreviewAndReturnsToTheStartAtItsEnd)
{
    RegisterPhraseEditorPage(editor);
    RTSongRendererHandler& hub = *editor.PlaybackHub();
    PutNotes({PhrasePageNote(0, 256, 60), PhrasePageNote(768, 256, 67)});
    Instrument instrument;
    instrument.name = "Piano";
    page->previewInstrument = [&instrument] { return &instrument; };
    page->regionOn = false;
    editor.Options().phraseEditorPlayNTimes = 0;
    PMessage preview(FourCC("PE>>"));
    window->LockWindow();
    editor.DispatchWindowMessage(&preview);
    window->UnlockWindow();
    ASSERT_TRUE(page->IsPreviewPlaying());

    // Read under the window's lock: the ruler's tracking and the preview's end run on threads of their own.
    const auto ruler = [this]
    {
        window->LockWindow();
        const std::pair<bool, int32_t> seen{page->IsRulerFollowingPreview(),
                                            page->TimelineView()->GetPosition()};
        window->UnlockWindow();
        return seen;
    };
    const auto waitFor = [&](auto done)
    {
        for (int i = 0; i < 400 && !done(ruler()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ruler();
    };
    EXPECT_TRUE(ruler().first);
    PreviewNoteOns(hub, 94); // about one second: half the phrase
    const auto playing = waitFor([](std::pair<bool, int32_t> seen) { return seen.second >= 400; });
    EXPECT_TRUE(playing.first);
    EXPECT_GE(playing.second, 400);
    EXPECT_LE(playing.second, 700);

    PreviewNoteOns(hub, 120);
    const auto ended = waitFor([](std::pair<bool, int32_t> seen) { return !seen.first; });
    EXPECT_FALSE(ended.first);
    EXPECT_EQ(ended.second, 0);
}

// A right press on a note of the page's piano roll selects it and opens the page's note inspector over the
// window at the press; an accent chosen there is one step of the page's history, which undo takes back.
TEST_F(PhrasePage, ARightPressOnANoteOpensTheNoteInspectorAndItsEditsAreUndoSteps)
{
    page->ResetPhraseEditor();
    PutNotes({PhrasePageNote(256, 256, 60), PhrasePageNote(768, 256, 64)});
    PagePicture(1280, 720);
    PhraseEditorElement2* roll = page->PianoRoll();
    ASSERT_NE(roll, nullptr);
    UINoteInspector* inspector = page->NoteInspector();
    ASSERT_NE(inspector, nullptr);
    const PPoint on{roll->XForTick(768) + 6, (roll->RowTop(64) + roll->RowBottom(64)) / 2};
    ASSERT_TRUE(roll->GetFrame().Contains(on));
    const int32_t layers = window->CountLayers();
    const int32_t steps = editor.PhraseHistory().Count();

    roll->MouseDown(on, 2, 1, 0);
    ASSERT_TRUE(inspector->displayer.IsOpen());
    ASSERT_EQ(window->CountLayers(), layers + 1);
    const UIElement* panel = window->LayerAt(window->CountLayers() - 1)->element;
    ASSERT_NE(panel, nullptr);
    // At the press, moved in only as far as the window's edges ask.
    const PRect shown = panel->GetFrame();
    EXPECT_NEAR(shown.left, std::min(on.x, 1280 - shown.Width()), 1.0f);
    EXPECT_NEAR(shown.top, std::min(on.y, 720 - shown.Height()), 1.0f);
    EXPECT_GT(shown.Width(), 100.0f);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    // The window as it shows: the page, and the panel over it at the press.
    window->RedrawAll();
    window->RunFrame();
    const PDrawSurface* shownWindow = platform.GetWindowSurface(window->GetNativeWindow());
    ASSERT_NE(shownWindow, nullptr);
    EXPECT_TRUE(MatchesGolden(*shownWindow, "phrase_editor_page_note_inspector"));
#endif
    ASSERT_EQ(inspector->selection.CountItems(), 1) << "the pressed note is the inspector's";
    EXPECT_EQ(UINoteInspector::NoteOf(*inspector->selection.ItemAt(0))->start, 768);
    EXPECT_EQ(editor.PhraseHistory().Count(), steps) << "a press that opens the panel edits nothing";

    PMessage strong(UINoteInspector::kStrongCode);
    ASSERT_TRUE(inspector->MessageReceived(&strong));
    EXPECT_EQ(Notes().EventAt(1).level, PhraseNoteEvent::kStrongAccent);
    EXPECT_EQ(Notes().EventAt(0).level, 100) << "only the pressed note";
    EXPECT_EQ(editor.PhraseHistory().Count(), steps + 1);
    page->UndoButton()->Invoke(1);
    ASSERT_EQ(Notes().CountEvents(), 2);
    EXPECT_EQ(Notes().EventAt(1).level, 100);

    // A second right press while the panel is open leaves it where it is.
    roll->MouseDown(PPoint{on.x + 40, on.y}, 2, 1, 0);
    EXPECT_EQ(window->CountLayers(), layers + 1);
}
