// The transport inspector's "Playback Options" and "Record Options" on an editor with a window: the right
// clicks on Play and Record open them at their buttons, their rows change the options the editor plays and
// records by, and the Record button records from the MIDI input until playback ends. The three option panels
// are compared with their pictures.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/HostPlaybackSync.h"
#include "editor/TESKEditor.h"
#include "editor/timeline/UITimelineInspector.h"
#include "editor/timeline/UITransportInspector.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "model/phrase/PhraseInstance.h"
#include "playback/RTMidiEventHandler.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuSelector.h"

#include <atomic>
#include <string>

namespace
{
// The clock the MIDI input reads. The test sets it by hand, so a take's timing does not depend on
// how fast the test runs. It stands outside the fixture because PanelInputMillis is passed as a
// plain function pointer and can capture nothing.
std::atomic<uint32_t> gPanelInputMillis{0};
uint32_t PanelInputMillis()
{
    return gPanelInputMillis.load();
}

using YesNo = UIUniversalControllerT<int>;

// Puts a transport view into the fixture's window. The tests open a panel through its button or
// build it directly, then look for the effect in the editor's options, the model or the song;
// clicks and changes go through OnWindow.
class TransportOptionPanelsTest : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        Context* bus = editor->GetBusContext();
        timeline = new UITimelineInspector(bus, editor.get());
        transport = new UITransportInspector(bus, editor.get());
        OnWindow([&] { window->GetRootElement()->AddChild(transport->CreateTransportView(), -1); });
    }
    void TearDown() override
    {
        // The hub is a local of the test that set it and does not outlive the test body, so the
        // editor's pointer is cleared before anything is released.
        editor->SetInputHub(nullptr);
        transport->Release();
        timeline->Release();
        EditorFilesTest::TearDown();
    }

    // The open modal layers' element named name; null when no layer holds one.
    UIElement* InLayers(const char* name)
    {
        // Layers are searched from index 0 up and the first match wins, so a name present in two
        // open layers gives the element of the lower one.
        UIElement* found = nullptr;
        OnWindow(
            [&]
            {
                for (int32_t i = 0; i < window->CountLayers() && found == nullptr; ++i)
                    if (UIElement* element = window->LayerAt(i)->element) found = element->FindChild(name);
            });
        return found;
    }
    // The cast also gives null for an element that exists but is not an int controller, so null
    // does not prove that the name is missing.
    YesNo* Row(const char* name) { return dynamic_cast<YesNo*>(InLayers(name)); }
    void Choose(YesNo* row, int value)
    {
        OnWindow([&] { row->SetValueFromUser(value); });
    }

    UITimelineInspector* timeline = nullptr;
    UITransportInspector* transport = nullptr;
};

TEST_F(TransportOptionPanelsTest, ARightClickOnPlayOpensThePlaybackOptionsAndTheirRowsReachTheEditor)
{
    // The argument is the button: 2 is the right click, while 1 is the ordinary click that starts
    // the take in RecordRecordsUntilThePlaybackEnds.
    OnWindow([&] { transport->PlayButton()->Invoke(2); });
    ASSERT_NE(Row("Return to Start on Stop"), nullptr) << "the Playback Options layer is open";
    EXPECT_FALSE(editor->IsSongPlaying()) << "the right click only opens the options";
    EXPECT_EQ(Row("Start Recording to New Track When Loop Ends"), nullptr);

    // Ties a row's label to the preference it edits and to the copy the playback reads. The last
    // row has no such copy to check, so its applied is null.
    struct bound_row
    {
        const char* name;
        int32_t* option;
        int32_t* applied;
    };
    PlaybackOptions& playback = editor->GetPlaybackOptions();
    EditorPreferences& preferences = editor->Preferences();
    const bound_row rows[] = {
        {"Return to Start on Stop", &preferences.cursor_jumps_to_playback_start_when_stopped,
         &playback.cursorJumpsToPlaybackStartWhenStopped},
        {"Start playback from timeline selection", &preferences.start_playback_from_timeline_selection,
         &playback.startPlaybackFromTimelineSelection},
        {"Stop playback at the end of timeline selection",
         &preferences.stop_playback_at_the_end_of_timeline_selection,
         &playback.stopPlaybackAtTheEndOfTimelineSelection},
        {"Snap playback position to nearest beat when stopped", &editor->Options().snapCursor, nullptr},
    };
    for (const bound_row& r : rows)
    {
        YesNo* row = Row(r.name);
        ASSERT_NE(row, nullptr) << r.name;
        EXPECT_EQ(row->GetValue(), *r.option) << r.name;
        // Flipping the current value makes every choice a real change whatever the default is: 0
        // becomes 1, anything else becomes 0.
        const int32_t flipped = *r.option != 0 ? 0 : 1;
        Choose(row, flipped);
        EXPECT_EQ(*r.option, flipped) << r.name;
        if (r.applied != nullptr)
        {
            EXPECT_EQ(*r.applied, flipped) << r.name << ": the playback uses it at once";
        }
    }

    // This setting is reached through free functions that take no editor, so it is shared beyond
    // this test and has to be put back afterwards.
    const int32_t syncBefore = GetSyncPlaybackToHost();
    Choose(Row("Sync playback to host"), syncBefore != 0 ? 0 : 1);
    EXPECT_EQ(GetSyncPlaybackToHost(), syncBefore != 0 ? 0 : 1);
    SetSyncPlaybackToHost(syncBefore);

    Choose(Row("Play Phrases:"), 2);
    EXPECT_EQ(Current()->playPhrases, 2) << "unselected phrases only";

    auto* speed = dynamic_cast<UIMenuSelector*>(InLayers("Playback Speed:"));
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->GetIntValue(), 1);
    // A turn of the wheel over it moves to the neighbouring entry, as a pick from its menu would.
    OnWindow(
        [&]
        {
            // The wheel event is aimed at the middle of the selector's frame; one step of -1 moves
            // from the entry for 1 to the one for 2.
            const PRect frame = speed->GetFrame();
            speed->MouseWheel(PPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2), -1.0f,
                              0);
        });
    EXPECT_EQ(editor->GetTransportModel().Speed(), 2) << "the entry after 1x is 2x";

    // The effect shows on the transport view, outside the panel: 0 hides both buttons and 1 brings
    // them back, with no further call from the test.
    Choose(Row("Show Backward/Forward Buttons"), 0);
    EXPECT_EQ(preferences.show_ff_rew_buttons, 0);
    EXPECT_TRUE(transport->BackButton()->IsHidden());
    EXPECT_TRUE(transport->ForwButton()->IsHidden());
    Choose(Row("Show Backward/Forward Buttons"), 1);
    EXPECT_FALSE(transport->BackButton()->IsHidden());
}

// The record-to-new-track switch is the inspector's "rec2newtrk" and the editor's import follows it; the
// three conversion rows are usable exactly while "Convert Notes To Relative Form" is on.
TEST_F(TransportOptionPanelsTest, ARightClickOnRecordOpensTheRecordOptions)
{
    // Set before the click, so that the panel opens with the conversion off and with a stored
    // algorithm, 1, that is neither of the mapping values chosen below.
    editor->Options().recordConvertToParts = 0;
    editor->Options().recordAlgorithm = 1;
    OnWindow([&] { transport->RecordButton()->Invoke(2); });
    YesNo* newTrack = Row("Start Recording to New Track When Loop Ends");
    ASSERT_NE(newTrack, nullptr) << "the Record Options layer is open";
    EXPECT_FALSE(editor->Recording().IsRecording()) << "the right click only opens the options";

    Choose(newTrack, 1);
    EXPECT_EQ(transport->recordToNewTrack, 1);
    EXPECT_TRUE(editor->Recording().RecordToNewTrack());
    Choose(newTrack, 0);
    EXPECT_FALSE(editor->Recording().RecordToNewTrack());

    auto* mapping = Row("Mapping:");
    YesNo* dependents[] = {mapping, Row("Replace Master Track Chords"),
                           Row("Set Notes To Nearest Scale/Chord Note")};
    // The null check here also covers mapping, the first element, which is dereferenced right
    // after the loop.
    for (YesNo* row : dependents)
    {
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->IsEnabled()) << row->GetName();
    }
    EXPECT_EQ(mapping->GetValue(), 0) << "a mapping other than 3 shows as scale relative";
    // The pointers in dependents were taken before this choice and are used again after it, so the
    // rows must be enabled in place; a panel rebuilt here would leave them dangling.
    Choose(Row("Convert Notes To Relative Form"), 1);
    EXPECT_EQ(editor->Options().recordConvertToParts, 1);
    for (YesNo* row : dependents)
        EXPECT_TRUE(row->IsEnabled()) << row->GetName();
    // Choosing 3 first makes the later 0 a change, since the row already shows 0 for the stored 1.
    // The option goes from 1 to 3 to 0.
    Choose(mapping, 3);
    EXPECT_EQ(editor->Options().recordAlgorithm, 3);
    Choose(mapping, 0);
    EXPECT_EQ(editor->Options().recordAlgorithm, 0);
    Choose(Row("Replace Master Track Chords"), 1);
    EXPECT_EQ(editor->Options().recordReplaceMatching, 1);
}

// Record starts the take and the playback; the renderer's word that playback ended ('Sto0') ends the take,
// which lands on the selected track as one phrase.
TEST_F(TransportOptionPanelsTest, RecordRecordsUntilThePlaybackEnds)
{
    RTMidiEventHandler input{&PanelInputMillis, nullptr, nullptr};
    editor->SetInputHub(&input);
    Track* track = nullptr;
    OnWindow(
        [&]
        {
            track = Current()->tracks.ItemAt(0);
            track->SetSelected(true);
            editor->GetSongViewPort().SetTimelinePosition(0);
        });
    ASSERT_NE(track, nullptr);
    const int32_t phrasesBefore = track->phrases.CountItems();
    gPanelInputMillis.store(0);
    OnWindow([&] { transport->RecordButton()->Invoke(1); });
    EXPECT_TRUE(editor->Recording().IsRecording());
    EXPECT_EQ(transport->RecordButton()->GetState(), 1);
    // Both words carry the key 0x5A: a MIDI note on (0x90) at 0 ms and, once the clock says 500,
    // its note off (0x80). Together they make the single note counted at the end.
    input.ProcessMIDIInput(0x505A90);
    gPanelInputMillis.store(500);
    input.ProcessMIDIInput(0x5A80);
    OnWindow(
        [&]
        {
            // The test delivers the renderer's message itself, so it need not wait for the song to
            // play to its end.
            PMessage ended(FourCC("Sto0"));
            ended.AddInt32("newpos", 0);
            transport->MessageReceived(&ended);
        });
    EXPECT_FALSE(editor->Recording().IsRecording());
    EXPECT_EQ(transport->RecordButton()->GetState(), 0);
    ASSERT_EQ(track->phrases.CountItems(), phrasesBefore + 1);
    const PhraseInstance* take = track->phrases.ItemAt(track->phrases.CountItems() - 1);
    EXPECT_STREQ(take->definition.name.String(), "MIDI");
    EXPECT_EQ(take->definition.notes.CountEvents(), 1);
}

// The three panels as they open on a fresh editor.
TEST_F(TransportOptionPanelsTest, OptionPanelsGolden)
{
    ThemeScope theme("Dark V5");
    editor->GetTransportModel().SetSelection(1024, 2048);
    using prepare_fn = UIElement* (UITransportInspector::*)();
    const std::pair<const char*, prepare_fn> panels[] = {
        {"transport_playback_options", &UITransportInspector::PreparePlaybackPropertiesView},
        {"transport_record_options", &UITransportInspector::PrepareRecordPropertiesView},
        {"transport_loop_options", &UITransportInspector::PrepareLoopPropertiesView},
    };
    for (const auto& [name, prepare] : panels)
        OnWindow(
            [&]
            {
                // The panel is prepared without being opened in a layer, so the test owns it and
                // deletes it after drawing.
                UIElement* panel = (transport->*prepare)();
                panel->CalculateGroupLimits();
                const float width = std::max(panel->PreferredWidth(), 1.0f);
                const float height = std::max(panel->PreferredHeight(), 1.0f);
                panel->SetFrame(PRect(0, 0, width, height));
                // While LayoutChildren returns true the limits are computed again and the layout
                // is repeated. Six passes are the ceiling, so a panel that never settles cannot
                // hang the test.
                for (int pass = 0; pass < 6 && panel->LayoutChildren(width, height); ++pass)
                    panel->CalculateGroupLimits();
                PDrawSurface s = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
                UIWindowBase::DrawDetached(panel, PRect(0, 0, width, height), &s);
                // EXPECT rather than ASSERT: a picture that differs must not skip the delete
                // below, and the remaining panels are still compared.
                EXPECT_TRUE(MatchesGolden(s, name));
                delete panel;
            });
}
} // namespace
