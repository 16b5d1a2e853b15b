// The track inspector's edits on an editor with a window: each as (edit → track after, undo label), undone in
// one step back to the composition as it was before.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/LiveTargetRouting.h"
#include "editor/inspectors/track/UITrackInspector.h"
#include "framework/FourCC.h"
#include "generate/variations/VariationDB.h"
#include "library/Instrument.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseDef.h"
#include "model/song/ForwardingRuleList.h"
#include "playback/RTMidiEventHandler.h"
#include "tests/editor/LiveTargetReset.h"
#include "tests/support/WindowLockHolder.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UITextControl.h"

#include <functional>
#include <string>
#include <vector>

namespace
{

// Runs edits through a track inspector built on the fixture's editor and compares the song's saved
// body around each one. Most tests are tables: a row gives an edit, a check of the result and the
// undo label expected. Run shows track 0, saves the song's body, makes the edit on the window's
// thread, checks the track, then undoes once and compares. The rows of a test share one song, so
// each relies on the undo before it having put the song back. The last test has its own loop,
// because its gestures must meet a window lock held by another thread.
struct TrackEditCase
{
    const char* label;
    std::function<void(UITrackInspector&, Track&)> edit;
    std::function<void(Track&)> check;
    // The bare label; Run puts the redo help's heading and [m] tags around it before comparing.
    const char* undoLabel;
};

class TrackInspectorEditsTest : public EditorFilesTest
{
protected:
    // The base SetUp comes first, since the song, the editor and the window used here come from
    // it.
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        OnWindow(
            [&]
            {
                Song* song = Current();
                // Every row works on track 0, so a song without tracks is given one.
                if (song->GetTrackCount() == 0)
                    song->AddTrack(new Track(Track::kTypeMIDI, 0, nullptr, song, false, 0));
                // The name is part of the expected labels, such as "Track 'Piano' duplicated", so
                // changing it here means changing those too.
                song->GetTrack(0)->SetName("Piano");
                inspector = new UITrackInspector(editor->GetBusContext(), editor.get());
                // The new track and its name get a step of their own, so that undoing a later edit
                // does not take them away as well.
                editor->Do("%s", "Opened");
            });
    }
    // The inspector holds the editor and its bus context, so it is released before the base class
    // tears them down.
    void TearDown() override
    {
        OnWindow([&] { inspector->Release(); });
        EditorFilesTest::TearDown();
    }

    // Current() and GetTrack(0) are asked for again at each stage instead of being kept, so no
    // track pointer has to survive an edit or an undo.
    void Run(const TrackEditCase& c)
    {
        SCOPED_TRACE(c.label);
        OnWindow(
            [&]
            {
                inspector->ShowTrack(Current()->GetTrack(0));
                // Recorded before the body is saved, so whatever showing the track may change is
                // in the saved state and not in the edit's step.
                editor->Do("%s", "Shown");
            });
        const std::string before = SavedSongBody(*Current());
        OnWindow([&] { c.edit(*inspector, *Current()->GetTrack(0)); });
        c.check(*Current()->GetTrack(0));
        Post(file_command::kUndo);
        // After an undo, the step just undone is the next one to redo, so the redo help tells
        // which label the edit recorded. For the rename row it must end in "[m]Track name
        // changed[/m]".
        EXPECT_EQ(editor->RedoHelpText().View(),
                  std::string("Redo last action  (Ctrl+Y):\n[m]") + c.undoLabel + "[/m]");
        // One undo has to be enough: an edit that recorded two steps would still leave its first
        // change in the body.
        EXPECT_TRUE(SameBody(SavedSongBody(*Current()), before)) << "not undone";
    }

    // Null until SetUp makes it; given back with Release in TearDown, not deleted.
    UITrackInspector* inspector = nullptr;
};

TEST_F(TrackInspectorEditsTest, PropertyEditsRecordTheirSteps)
{
    // The message is taken by value, so the pointer handed to MessageReceived is good only for the
    // length of that call.
    const auto send = [](UITrackInspector& panel, PMessage message) { panel.MessageReceived(&message); };
    // Static, because the instrument message carries only its address; the object stays valid
    // after the test's body has ended.
    static Instrument keys;
    keys.name = "Keys";
    keys.kind = InstrumentKind::kMIDI;
    // The rows run in this order, each on the restored song: the percussion label can say 'Piano'
    // although the first row renamed the track to "Lead". Channels count from 0 in the track and
    // from 1 in the label, so choosing 16 is recorded as "changed to 17".
    const std::vector<TrackEditCase> cases = {
        {"rename with Enter",
         [&](UITrackInspector& panel, Track&)
         {
             panel.nameField->SetText("Lead");
             PMessage message(FourCC("TRna"));
             message.AddBool("enterpressed", true);
             send(panel, message);
         },
         [](Track& track) { EXPECT_STREQ(track.name.String(), "Lead"); }, "Track name changed"},
        {"hue, final",
         [](UITrackInspector& panel, Track&)
         {
             // The hue expected is exactly 0, not 359.6: rounded to whole degrees the value is
             // 360, which is the same angle as 0.
             panel.hueSlider->SetValue(359.6f, 3);
             // Setting the value is followed by calling the callback by hand with the finished
             // action, which stands for the end of a drag; the row expects the step to be recorded
             // from that.
             panel.hueSlider->changeCallback(panel.hueSlider, UI_ACTION_FINISHED);
         },
         [](Track& track) { EXPECT_FLOAT_EQ(track.colour.hue, 0); }, "Track color changed"},
        {"channel 17", [](UITrackInspector& panel, Track& track) { panel.ChannelChosen(&track, 16); },
         [](Track& track) { EXPECT_EQ(track.channel, 16); }, "Track channel changed to 17"},
        {"percussion",
         [&](UITrackInspector& panel, Track&)
         {
             PMessage message(FourCC("TRhi"));
             message.AddInt32("hint", Track::kTypePercussion);
             send(panel, message);
         },
         [](Track& track) { EXPECT_EQ(track.type, Track::kTypePercussion); },
         "Instrument kind set to 'Percussion' in 'Piano'"},
        {"instrument",
         [&](UITrackInspector& panel, Track&)
         {
             PMessage message(FourCC("TRIn"));
             message.AddPointer("instrument", &keys);
             send(panel, message);
         },
         [](Track& track) { EXPECT_STREQ(track.instrument.name.String(), "Keys"); },
         "Instrument 'Keys' selected"},
        {"articulation group",
         [&](UITrackInspector& panel, Track&)
         {
             // No "articulation" field is sent here, which is why the check expects the default
             // articulation to be -1.
             PMessage message(FourCC("TASe"));
             message.AddInt32("controllerset", 3);
             message.AddInt32("articulationset", 2);
             send(panel, message);
         },
         [](Track& track)
         {
             // The field names shift on the way in: the message's "controllerset" is read back as
             // articulationSet, its "articulationset" as articulationGroup.
             EXPECT_EQ(track.articulationSet, 3);
             EXPECT_EQ(track.articulationGroup, 2);
             EXPECT_EQ(track.defaultArticulation, -1);
         },
         "Track articulations assigned"},
        {"default articulation",
         [&](UITrackInspector& panel, Track&)
         {
             // The row before has been undone, so the set and the group are sent again along with
             // the articulation itself.
             PMessage message(FourCC("TArt"));
             message.AddInt32("controllerset", 3);
             message.AddInt32("articulationset", 2);
             message.AddInt32("articulation", 4);
             message.AddInt32("artihash", 77);
             send(panel, message);
         },
         [](Track& track) { EXPECT_EQ(track.defaultArticulation, 4); }, "Track default articulation set"},
    };
    for (const TrackEditCase& c : cases)
        Run(c);
}

// Without Enter a typed name is not taken, and nothing is recorded.
TEST_F(TrackInspectorEditsTest, ANameWithoutEnterIsNotTaken)
{
    OnWindow(
        [&]
        {
            inspector->ShowTrack(Current()->GetTrack(0));
            inspector->nameField->SetText("Half");
            // The same message as in the rename row but without "enterpressed"; that flag alone
            // decides whether the field's text becomes the track's name.
            PMessage message(FourCC("TRna"));
            inspector->MessageReceived(&message);
        });
    EXPECT_STREQ(Current()->GetTrack(0)->name.String(), "Piano");
}

// A channel chosen for the track the live MIDI input plays takes the input there; one chosen for a track the
// inspector shows without its being selected (a property changed on it elsewhere) leaves the input where it
// is.
TEST_F(TrackInspectorEditsTest, TheLiveInputFollowsTheChannelChosenForItsTrack)
{
    InstallLiveTargetRouting();
    // The input keeps a target for each editor's bus: read and cleared on the window's thread, on its bus.
    RTMidiEventHandler& input = editor->InputHub();
    const LiveTargetReset reset{[&] { OnWindow([&] { input.SetLiveTarget(nullptr, nullptr); }); }};
    Track* piano = nullptr;
    Track* bass = nullptr;
    OnWindow(
        [&]
        {
            piano = Current()->GetTrack(0);
            bass = new Track(Track::kTypeMIDI, 0, nullptr, Current(), false, 3);
            Current()->AddTrack(bass);
            // Only the piano is selected, so the last row can show the bass in the inspector while
            // the live input still belongs to the piano.
            Current()->SelectOnly(piano);
        });

    // The rows build on each other and nothing is undone between them. The last expects 17 because
    // the second row left the input there: the 9 goes to the bass's own channel, while the target
    // stays the piano's instrument.
    const struct
    {
        const char* shown;
        Track* track;
        int32_t channel;
        // The channel the live input must report after the choice; it differs from the chosen one
        // when the track shown is not the selected one.
        uint8_t targetChannel;
    } rows[] = {
        {"the selected track", piano, 6, 6},
        {"on the second bus", piano, 17, 17},
        {"a track not selected", bass, 9, 17},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.shown);
        const Instrument* target = nullptr;
        // Starts at a value no row expects, so a call that leaves the channel unwritten fails the
        // comparison.
        uint8_t channel = 0xFF;
        OnWindow(
            [&]
            {
                inspector->ShowTrack(row.track);
                // As the channel menu's choice gives it.
                inspector->ChannelChosen(inspector->CurrentTrack(), row.channel);
                target = input.GetLiveTarget(&channel);
            });
        // The choice must reach the shown track in every row, including the one where the input
        // does not follow.
        EXPECT_EQ(row.track->channel, row.channel);
        EXPECT_EQ(target, &piano->instrument);
        EXPECT_EQ(channel, row.targetChannel);
    }
}

} // namespace

namespace
{
// The track list commands record their steps.
TEST_F(TrackInspectorEditsTest, TrackListCommandsRecordTheirSteps)
{
    const auto send = [](UITrackInspector& panel, uint32_t code)
    {
        PMessage message(code);
        panel.MessageReceived(&message);
    };
    // The checks look past the track they are given: the copy is expected at index 1, right behind
    // the original, the rhythm track at the end of the list, and the folder as the track the
    // inspector has moved to. Run shows track 0 again at the start of each row, so such a move
    // does not carry over.
    const std::vector<TrackEditCase> cases = {
        {"duplicate", [&](UITrackInspector& panel, Track&) { send(panel, FourCC("2xTr")); },
         [this](Track&) { EXPECT_STREQ(Current()->GetTrack(1)->name.String(), "Piano"); },
         "Track 'Piano' duplicated"},
        {"rhythm track", [&](UITrackInspector& panel, Track&) { send(panel, FourCC("AdRT")); },
         [this](Track&)
         { EXPECT_EQ(Current()->GetTrack(Current()->GetTrackCount() - 1)->type, Track::kTypeRhythm); },
         "Track 'Rhythm' added"},
        {"folder", [&](UITrackInspector& panel, Track&) { send(panel, FourCC("AdFo")); },
         [this](Track&) { EXPECT_EQ(inspector->CurrentTrack()->type, Track::kTypeFolder); },
         "Folder track added"},
    };
    for (const TrackEditCase& c : cases)
        Run(c);
}
} // namespace

namespace
{
// The note forwarding page's edits and the whole-track commands record their steps; the rules a case needs
// are put in before its edit, so that the one step undone brings back the song as it was.
TEST_F(TrackInspectorEditsTest, ForwardingAndWholeTrackCommandsRecordTheirSteps)
{
    // Adds the rules straight to the track, without a step of their own. This happens after Run
    // has saved the song's body, so the single undo has to remove both the command's effect and
    // these rules.
    const auto withRules =
        [](UITrackInspector& panel, Track& track, std::initializer_list<uint8_t> conditions)
    {
        for (uint8_t condition : conditions)
            track.routes.Add(NewForwardingRule(condition));
        // Shown again so that the panel's list has rows for the new rules; the commands below
        // address them by index or by selection.
        panel.ShowTrack(&track);
    };
    const auto send = [](UITrackInspector& panel, uint32_t code)
    {
        PMessage message(code);
        panel.MessageReceived(&message);
    };
    // The magnets row has an empty check: only its label and its undo are tested. The fill rows
    // ask just for at least one phrase, not for what it holds.
    const std::vector<TrackEditCase> cases = {
        {"add a rule", [](UITrackInspector& panel, Track&) { panel.AddForwardingRule(5); },
         [](Track& track) { EXPECT_EQ(track.routes.CountItems(), 1); }, "Note forwarding rule added"},
        {"mute a rule",
         [&](UITrackInspector& panel, Track& track)
         {
             withRules(panel, track, {3});
             panel.ForwardingRuleMuteToggled(0);
         },
         [](Track& track) { EXPECT_EQ(track.routes.ItemAt(0)->muted, 1); },
         "Note forwarding rule muted/unmuted"},
        {"move a rule down",
         [&](UITrackInspector& panel, Track& track)
         {
             // With conditions 3 and 4, moving the first rule down gives 4, 3, so the check finds
             // condition 3 at index 1.
             withRules(panel, track, {3, 4});
             // The move acts on the list's selection and takes no index, so the row has to be
             // selected first; the false passed next means down.
             panel.routingList->SelectItem(panel.routingList->ItemAt(0), false, false, false);
             panel.MoveSelectedForwardingRule(false);
         },
         [](Track& track) { EXPECT_EQ(track.routes.ItemAt(1)->condition, 3); },
         "Note forwarding rule moved down"},
        {"remove all rules",
         [&](UITrackInspector& panel, Track& track)
         {
             withRules(panel, track, {3, 16});
             panel.RemoveAllForwardingRules();
         },
         [](Track& track) { EXPECT_EQ(track.routes.CountItems(), 0); }, "Note forwarding rules removed"},
        {"mute all rules",
         [&](UITrackInspector& panel, Track& track)
         {
             // Two rules, with the check on the second, so a command that muted only the first
             // would be noticed.
             withRules(panel, track, {3, 16});
             panel.MuteAllForwardingRules(true);
         },
         [](Track& track) { EXPECT_EQ(track.routes.ItemAt(1)->muted, 1); }, "Note forwarding rules muted"},
        {"magnets", [&](UITrackInspector& panel, Track&) { send(panel, FourCC("MagA")); }, [](Track&) {},
         "Magnets set in track 'Piano'"},
        {"fill with chords", [&](UITrackInspector& panel, Track&) { send(panel, FourCC("Fil2")); },
         [](Track& track) { EXPECT_GT(track.GetPhraseCount(), 0); },
         "Track 'Piano' filled with master track chords"},
        {"fill with the browser's phrase, a percent sign in its name",
         [&](UITrackInspector& panel, Track&)
         {
             // Stands in for the browser: each call makes a new phrase and hands its ownership to
             // the caller.
             panel.browserPhraseSource = []
             {
                 auto def = std::make_unique<PhraseDef>();
                 // The percent sign must come through to the undo label as it is. Do takes a
                 // printf-style format, where "% P" inside a name would be read as a conversion if
                 // the name became part of the format.
                 def->name = "50% Pad";
                 def->length = 1024;
                 return def;
             };
             send(panel, FourCC("FlSe"));
         },
         [](Track& track) { EXPECT_GT(track.GetPhraseCount(), 0); }, "Track 'Piano' filled with 50% Pad"},
    };
    for (const TrackEditCase& c : cases)
        Run(c);
}
} // namespace

namespace
{
// With the panel open in the window, a kind button's click rebuilds the page only after the click is done:
// the new page shows the percussion rows, and the button that was clicked lived through its own handler.
TEST_F(TrackInspectorEditsTest, AnOpenPanelIsRebuiltAfterTheClick)
{
    // Kept across both window calls so that the button of the rebuilt page can be compared with
    // the one that was clicked.
    UIButton* clicked = nullptr;
    OnWindow(
        [&]
        {
            PMessage open(FourCC("open"));
            open.AddPoint("pos", PPoint(20, 20));
            open.AddPointer("track", Current()->GetTrack(0));
            open.AddPointer("window", window);
            inspector->MessageReceived(&open);
            ASSERT_TRUE(inspector->displayer.IsOpen());
            clicked = inspector->kindButtons[1];
            ASSERT_NE(clicked, nullptr);
            clicked->Invoke(1);
            // Invoke has returned by now, so the same pointer here means the page was not replaced
            // while the button's handler was running.
            EXPECT_EQ(inspector->kindButtons[1], clicked) << "rebuilt inside the click";
        });
    // A second trip to the window's thread, after the click has returned, is what gives the
    // postponed rebuild its chance to run.
    OnWindow(
        [&]
        {
            EXPECT_EQ(Current()->GetTrack(0)->type, Track::kTypePercussion);
            ASSERT_NE(inspector->drumMapField, nullptr);
            EXPECT_FALSE(inspector->drumMapField->IsHidden());
            // Only the addresses are compared; the old button may be gone after the rebuild, so it
            // must not be dereferenced here.
            EXPECT_NE(inspector->kindButtons[1], clicked) << "the open page was not shown again";
            inspector->displayer.Close();
        });
}
} // namespace

namespace
{
// The first top-level row of the list whose item data is `data` gets selected.
void SelectRowOf(UIList* list, const void* data)
{
    // A row with a parent is passed over even if its data matches; with no match the selection
    // stays as it was.
    for (int32_t i = 0; i < list->CountItems(); ++i)
        if (list->ItemAt(i)->parent == nullptr && list->ItemAt(i)->data == data)
            list->SelectItem(list->ItemAt(i), false, false, false);
}

// Names in chain order, so comparing two results compares the order of the chains as well as their
// content.
std::vector<std::string> ProcessorNames(const Track& track)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < track.GetProcessorCount(); ++i)
        names.emplace_back(track.GetProcessor(i)->name.String());
    return names;
}

// Controller numbers in list order. A track may have no curve list at all; the null test in the
// loop's condition makes that an empty result.
std::vector<int> CurveNumbers(const Track& track)
{
    std::vector<int> numbers;
    for (int32_t i = 0; track.ccCurves != nullptr && i < track.ccCurves->CountCurves(); ++i)
        numbers.push_back(track.ccCurves->CurveAt(i)->Controller());
    return numbers;
}
} // namespace

// The variation and controller list removals and the copies to every track, made while another of the
// window's threads holds its lock for a moment: each waits for the lock, is made, and is recorded as the one
// step that undoes it.
TEST_F(TrackInspectorEditsTest, ListRemovalsAndCopiesWaitForAnotherThreadHoldingTheWindowsLock)
{
    const auto send = [this](uint32_t code)
    {
        PMessage message(code);
        inspector->MessageReceived(&message);
    };
    // Each row starts from the chain Expression, Swing, Transpose with Swing selected, and from
    // curves 7 and 11 with 7 selected. Removing the selected variation therefore leaves Expression
    // and Transpose, and removing the selected controller leaves 11. "Remove all variations" still
    // leaves Expression, which that command does not count among them.
    const struct
    {
        const char* what;
        std::function<void()> gesture;
        std::function<void(Track& current, Track& other)> check;
        const char* undoLabel;
    } gestures[] = {
        {"remove the selected variation", [&] { send(FourCC("ReTV")); },
         [](Track& current, Track&) {
             EXPECT_EQ(ProcessorNames(current), (std::vector<std::string>{"Expression", "Transpose"}));
         },
         "Variation removed"},
        {"remove all variations", [&] { send(FourCC("ReAV")); },
         [](Track& current, Track&)
         { EXPECT_EQ(ProcessorNames(current), std::vector<std::string>{"Expression"}); },
         "All variations removed"},
        {"remove the selected controller", [&] { send(FourCC("ReTC")); },
         [](Track& current, Track&) { EXPECT_EQ(CurveNumbers(current), std::vector<int>{11}); },
         "Controller removed"},
        {"remove all controllers", [&] { send(FourCC("ReAC")); },
         [](Track& current, Track&) { EXPECT_TRUE(CurveNumbers(current).empty()); },
         "All MIDI controllers removed"},
        {"copy the variations to all tracks", [&] { inspector->CopyVariationsToAllTracks(); },
         [](Track& current, Track& other) { EXPECT_EQ(ProcessorNames(other), ProcessorNames(current)); },
         "Variations are copied to all tracks"},
        {"copy the controllers to all tracks", [&] { inspector->CopyControllersToAllTracks(); },
         [](Track&, Track& other) {
             EXPECT_EQ(CurveNumbers(other), (std::vector<int>{7, 11}));
         },
         "MIDI CCs are copied to all tracks"},
    };
    // The second track is what the copy commands write to; it stays in the song for all the rows.
    OnWindow(
        [&]
        {
            Song* song = Current();
            song->AddTrack(new Track(Track::kTypeMIDI, 0, nullptr, song, false, 0));
        });
    for (const auto& g : gestures)
    {
        SCOPED_TRACE(g.what);
        OnWindow(
            [&]
            {
                // A chain and curves of the current track's own, with a row of each list selected.
                Track* current = Current()->GetTrack(0);
                Track* other = Current()->GetTrack(1);
                VariationDB library{nullptr};
                // The undo at the end of a row goes back to a song that already has the chain and
                // curves set up here. Without clearing them the next row would start with six
                // processors instead of three. The other track stays empty, so only the copy
                // itself can make the copy checks pass.
                for (Track* track : {current, other})
                {
                    track->DeleteAllProcessors();
                    track->RemoveAllCCCurves();
                }
                // release() gives the processor up to the track, and -1 puts it at the end, so the
                // chain keeps the order of this list.
                for (const char* name : {"Expression", "Swing", "Transpose"})
                    current->InsertProcessor(library.FindVariation(name).release(), -1);
                current->AddCCCurve(7, 0);
                current->AddCCCurve(11, 0);
                // Shown only after the chain and the curves are in place, since the rows selected
                // next are looked up by their pointers.
                inspector->ShowTrack(current);
                SelectRowOf(inspector->variationList, current->GetProcessor(1));
                SelectRowOf(inspector->controllerList, current->ccCurves->CurveAt(0));
                // Closes the setup off in its own step before the body is saved; otherwise undoing
                // the gesture would take the setup with it.
                editor->Do("%s", "Shown");
            });
        const std::string before = SavedSongBody(*Current());
        const window_lock_hold hold = GestureWhileAnotherThreadHoldsTheWindowLock(*window, g.gesture);
        // If the lock was never held, waiting for it proves nothing, so the test stops here.
        ASSERT_TRUE(hold.held) << "the other thread could not take the window's lock";
        EXPECT_TRUE(hold.waited) << "the gesture did not wait for the window's lock";
        // An empty pass through the window's thread, made before this thread starts reading the
        // song for the checks.
        OnWindow([] {});
        g.check(*Current()->GetTrack(0), *Current()->GetTrack(1));
        Post(file_command::kUndo);
        EXPECT_EQ(editor->RedoHelpText().View(),
                  std::string("Redo last action  (Ctrl+Y):\n[m]") + g.undoLabel + "[/m]");
        EXPECT_TRUE(SameBody(SavedSongBody(*Current()), before)) << "not undone in one step";
    }
}
