// The track inspector's edits on an editor with a window: each as (edit → track after, undo label), undone in
// one step back to the composition as it was before.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/inspectors/track/UITrackInspector.h"
#include "framework/FourCC.h"
#include "generate/variations/VariationDB.h"
#include "library/Instrument.h"
#include "model/phrase/PhraseDef.h"
#include "model/song/ForwardingRuleList.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UITextControl.h"

#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct TrackEditCase
{
    const char* label;
    std::function<void(UITrackInspector&, Track&)> edit;
    std::function<void(Track&)> check;
    const char* undoLabel;
};

class TrackInspectorEditsTest : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        OnWindow(
            [&]
            {
                Song* song = Current();
                if (song->GetTrackCount() == 0)
                    song->AddTrack(new Track(Track::kTypeMIDI, 0, nullptr, song, false, 0));
                song->GetTrack(0)->SetName("Piano");
                inspector = new UITrackInspector(editor->GetBusContext(), editor.get());
                editor->Do("%s", "Opened");
            });
    }
    void TearDown() override
    {
        OnWindow([&] { inspector->Release(); });
        EditorFilesTest::TearDown();
    }

    void Run(const TrackEditCase& c)
    {
        SCOPED_TRACE(c.label);
        OnWindow(
            [&]
            {
                inspector->ShowTrack(Current()->GetTrack(0));
                editor->Do("%s", "Shown");
            });
        const std::string before = SavedSongBody(*Current());
        OnWindow([&] { c.edit(*inspector, *Current()->GetTrack(0)); });
        c.check(*Current()->GetTrack(0));
        Post(file_command::kUndo);
        EXPECT_EQ(editor->RedoHelpText().View(),
                  std::string("Redo last action  (Ctrl+Y):\n[m]") + c.undoLabel + "[/m]");
        EXPECT_TRUE(SameBody(SavedSongBody(*Current()), before)) << "not undone";
    }

    UITrackInspector* inspector = nullptr;
};

TEST_F(TrackInspectorEditsTest, PropertyEditsRecordTheirSteps)
{
    const auto send = [](UITrackInspector& panel, PMessage message) { panel.MessageReceived(&message); };
    static Instrument keys;
    keys.name = "Keys";
    keys.kind = InstrumentKind::kMIDI;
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
             panel.hueSlider->SetValue(359.6f, 3);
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
             PMessage message(FourCC("TASe"));
             message.AddInt32("controllerset", 3);
             message.AddInt32("articulationset", 2);
             send(panel, message);
         },
         [](Track& track)
         {
             EXPECT_EQ(track.articulationSet, 3);
             EXPECT_EQ(track.articulationGroup, 2);
             EXPECT_EQ(track.defaultArticulation, -1);
         },
         "Track articulations assigned"},
        {"default articulation",
         [&](UITrackInspector& panel, Track&)
         {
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
            PMessage message(FourCC("TRna"));
            inspector->MessageReceived(&message);
        });
    EXPECT_STREQ(Current()->GetTrack(0)->name.String(), "Piano");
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
    const auto withRules =
        [](UITrackInspector& panel, Track& track, std::initializer_list<uint8_t> conditions)
    {
        for (uint8_t condition : conditions)
            track.routes.Add(NewForwardingRule(condition));
        panel.ShowTrack(&track);
    };
    const auto send = [](UITrackInspector& panel, uint32_t code)
    {
        PMessage message(code);
        panel.MessageReceived(&message);
    };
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
             withRules(panel, track, {3, 4});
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
             panel.browserPhraseSource = []
             {
                 auto def = std::make_unique<PhraseDef>();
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
            EXPECT_EQ(inspector->kindButtons[1], clicked) << "rebuilt inside the click";
        });
    OnWindow(
        [&]
        {
            EXPECT_EQ(Current()->GetTrack(0)->type, Track::kTypePercussion);
            ASSERT_NE(inspector->drumMapField, nullptr);
            EXPECT_FALSE(inspector->drumMapField->IsHidden());
            EXPECT_NE(inspector->kindButtons[1], clicked) << "the open page was not shown again";
            inspector->displayer.Close();
        });
}
} // namespace

// Copying the chain or the curves to every track while another thread holds the window changes no track and
// records no step.
TEST_F(TrackInspectorEditsTest, CopyingToAllTracksWhileTheWindowIsBusyChangesNothing)
{
    OnWindow(
        [&]
        {
            Song* song = Current();
            song->AddTrack(new Track(Track::kTypeMIDI, 0, nullptr, song, false, 0));
            // A chain of its own, so that a copy would show.
            VariationDB library{nullptr};
            song->GetTrack(0)->InsertProcessor(library.FindVariation("Swing").release(), -1);
            inspector->ShowTrack(song->GetTrack(0));
            editor->Do("%s", "Shown");
        });
    const std::string before = SavedSongBody(*Current());
    const std::string undoBefore(editor->UndoHelpText().View());
    std::promise<void> held;
    std::promise<void> done;
    std::thread holder(
        [&]
        {
            ASSERT_TRUE(editor->GetWindow()->LockWindow());
            held.set_value();
            done.get_future().wait();
            editor->GetWindow()->UnlockWindow();
        });
    held.get_future().wait();
    inspector->CopyVariationsToAllTracks();
    inspector->CopyControllersToAllTracks();
    done.set_value();
    holder.join();
    OnWindow([] {});
    EXPECT_TRUE(SameBody(SavedSongBody(*Current()), before)) << "a track changed";
    EXPECT_EQ(std::string(editor->UndoHelpText().View()), undoBefore) << "a step was recorded";
}
