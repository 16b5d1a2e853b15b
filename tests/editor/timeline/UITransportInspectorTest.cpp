#include "editor/timeline/UITransportInspector.h"

#include "editor/EditorCommands.h"
#include "editor/EditorTransportModel.h"
#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Eight bars of 4/4 from tick 0, as the editor's current song.
std::unique_ptr<Song> EightBars()
{
    auto song = std::make_unique<Song>();
    SongFragment* root = song->rootFragment;
    root->tempo = 120.0f;
    root->signature = TimeSignature::FourFour();
    auto* part = new SongFragment;
    root->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    for (int i = 0; i < 8; ++i)
    {
        auto* slot = new SongFragment;
        slot->length = 1024;
        line->AddChild(slot);
    }
    song->SetStructureChanged(false);
    song->UpdateStructure();
    return song;
}

class UITransportInspectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.SetSong(song.get());
        // The bus context owns the inspector, as in the editor window.
        inspector = new UITransportInspector(editor.GetBusContext(), &editor);
        wholeComposition = 0;
        listener = Model().AddListener([this](TransportChange) { ++wholeComposition; },
                                       ChangeBit(TransportChange::WholeComposition));
    }
    void TearDown() override
    {
        Model().RemoveListener(listener);
        editor.SetSong(nullptr);
    }

    EditorTransportModel& Model() { return editor.GetTransportModel(); }
    bool Send(uint32_t code, const char* field = nullptr, int32_t value = 0)
    {
        PMessage message(code);
        if (field != nullptr) message.AddInt32(field, value);
        return inspector->MessageReceived(&message);
    }

    std::unique_ptr<Song> song = EightBars();
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    UITransportInspector* inspector = nullptr;
    int32_t listener = 0;
    int wholeComposition = 0;
};

TEST_F(UITransportInspectorTest, BackGoesToTheRangeStartThenTheComposition)
{
    Model().SetSelection(2048, 4096);
    Model().SetCursor(3000);
    EXPECT_TRUE(Send(FourCC("BACK")));
    EXPECT_EQ(Model().Cursor(), 2048);
    EXPECT_EQ(wholeComposition, 0);
    EXPECT_TRUE(Send(FourCC("BACK")));
    EXPECT_EQ(Model().Cursor(), 0);
    EXPECT_EQ(wholeComposition, 1);
}

TEST_F(UITransportInspectorTest, ForwGoesToTheRangeEndThenTheCompositionEnd)
{
    Model().SetSelection(2048, 4096);
    Model().SetCursor(1000);
    EXPECT_TRUE(Send(FourCC("FORW")));
    EXPECT_EQ(Model().Cursor(), 4096);
    EXPECT_TRUE(Send(FourCC("FORW")));
    EXPECT_EQ(Model().Cursor(), 8 * 1024);
    EXPECT_EQ(wholeComposition, 1);
}

// Playback that ended goes back to where it started when that is pending, not to where it stopped.
TEST_F(UITransportInspectorTest, PlaybackEndedUsesThePendingReturnPosition)
{
    inspector->CreateTransportView();
    inspector->PlayButton()->SetState(1);
    Model().SetCursor(1500);
    Model().SetReturnPosition(512);
    EXPECT_TRUE(Send(FourCC("Sto0"), "newpos", 3000));
    EXPECT_EQ(Model().Cursor(), 512);
    EXPECT_EQ(Model().ReturnPosition(), EditorTransportModel::kNoReturnPosition);
    EXPECT_EQ(inspector->PlayButton()->GetState(), 0);

    EXPECT_TRUE(Send(FourCC("Sto0"), "newpos", 3000));
    EXPECT_EQ(Model().Cursor(), 3000);
    // Without a stop position the cursor stays.
    EXPECT_TRUE(Send(FourCC("Sto0")));
    EXPECT_EQ(Model().Cursor(), 3000);
}

TEST_F(UITransportInspectorTest, LoopRegionAndSpeedCommands)
{
    inspector->CreateTransportView();
    EXPECT_TRUE(Send(FourCC("TLOP")));
    EXPECT_TRUE(Model().Loop());
    EXPECT_EQ(inspector->LoopButton()->GetState(), 1);
    EXPECT_TRUE(Send(FourCC("TLOP")));
    EXPECT_FALSE(Model().Loop());
    EXPECT_EQ(inspector->LoopButton()->GetState(), 0);

    EXPECT_TRUE(Send(FourCC("PLYS"), "state", 1));
    EXPECT_TRUE(Model().Region());

    struct SpeedCase
    {
        int32_t asked;
        int32_t speed;
    };
    for (const SpeedCase& c : {SpeedCase{7, 1}, SpeedCase{-4, -4}, SpeedCase{3, 3}, SpeedCase{-9, 1}})
    {
        EXPECT_TRUE(Send(FourCC("Sspd"), "speed", c.asked));
        EXPECT_EQ(Model().Speed(), c.speed) << c.asked;
        EXPECT_EQ(song->tempoMapOption, c.speed) << c.asked;
    }

    // The Loop button sets loop and keeps the region flag; the region needs a valid range.
    inspector->LoopButton()->SetState(1);
    inspector->SetPlayState(true, true);
    EXPECT_TRUE(Model().Loop());
    EXPECT_FALSE(Model().Region());
}

// Without a playing song Stop moves the cursor back (to the range start when it lies after it) and the
// Play and Record buttons go off.
TEST_F(UITransportInspectorTest, StopWhileStoppedJumpsBack)
{
    inspector->CreateTransportView();
    inspector->PlayButton()->SetState(1);
    Model().SetSelection(1024, 3072);
    Model().SetCursor(2000);
    EXPECT_TRUE(Send(FourCC("STOP")));
    EXPECT_EQ(Model().Cursor(), 1024);
    EXPECT_EQ(inspector->PlayButton()->GetState(), 0);
    EXPECT_EQ(inspector->RecordButton()->GetState(), 0);
}

// The editor's Space and Enter commands reach the inspector, which keeps its buttons in step.
TEST_F(UITransportInspectorTest, EditorCommandsGoThroughTheInspector)
{
    inspector->CreateTransportView();
    inspector->PlayButton()->SetState(1);
    Model().SetSelection(1024, 3072);
    Model().SetCursor(2000);
    PMessage stop(FourCC("STOP"));
    EXPECT_TRUE(mainwindow_message_handler(&editor, &stop));
    EXPECT_EQ(inspector->PlayButton()->GetState(), 0);
    EXPECT_EQ(Model().Cursor(), 1024);
    EXPECT_EQ(stop.what, FourCC("STOP"));
}

// While the host's transport plays the song the whole bar is off, a track selection included; when the host
// stops, Record comes back only with a track selected.
TEST_F(UITransportInspectorTest, TheHostsPlaybackLocksTheBar)
{
    inspector->CreateTransportView();
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, song.get(), false);
    song->AddTrack(track);
    const auto enabled = [&]
    {
        std::vector<bool> states;
        for (UIButton* b : {inspector->BackButton(), inspector->ForwButton(), inspector->StopButton(),
                            inspector->PlayButton(), inspector->RecordButton(), inspector->LoopButton()})
            states.push_back(b->IsEnabled());
        return states;
    };
    Model().SetTransportEnabled(false);
    EXPECT_EQ(inspector->controlsEnabled, 0);
    EXPECT_EQ(enabled(), std::vector<bool>(6, false));
    PMessage selection(kContextEventCode);
    selection.AddString("name", "TrackSelectionChanged");
    selection.AddPointer("object", track);
    inspector->MessageReceived(&selection);
    EXPECT_FALSE(inspector->RecordButton()->IsEnabled()) << "a selection while the host plays";

    Model().SetTransportEnabled(true);
    EXPECT_EQ(inspector->controlsEnabled, 1);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true, false, true})) << "no track is selected";
    Model().SetTransportEnabled(false);
    track->SetSelected(true);
    Model().SetTransportEnabled(true);
    EXPECT_TRUE(inspector->RecordButton()->IsEnabled());
}

TEST_F(UITransportInspectorTest, TransportRowGolden)
{
    ThemeScope theme("Dark V5");
    UIElement* bar = inspector->CreateTransportView();
    EXPECT_EQ(inspector->CreateTransportView(), bar);
    inspector->LoopButton()->SetState(1);
    bar->CalculateGroupLimits();
    const float width = bar->PreferredWidth();
    const float height = bar->PreferredHeight();
    bar->SetFrame(PRect(0, 0, width, height));
    for (int pass = 0; pass < 6 && bar->LayoutChildren(width, height); ++pass)
        bar->CalculateGroupLimits();
    PDrawSurface s = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
    UIWindowBase::DrawDetached(bar, PRect(0, 0, width, height), &s);
    EXPECT_TRUE(MatchesGolden(s, "transport_row"));
    EXPECT_STREQ(inspector->StopButton()->HelpText().String(),
                 "Stop playback.\nJump to the beginning if already stopped.\nRight-click: PANIC!");
    delete bar;
}
} // namespace
