// The standalone program's track inspector: the "FX" tab after "Note Forwarding", shown only for a track
// that plays a hosted plug-in and naming its file; the hosted plug-in commands without an instance do
// nothing; new tracks ask for the program's own sound-font instruments.
#include "standalone/StandaloneTrackInspector.h"

#include "editor/TESKEditor.h"
#include "editor/inspectors/track/UITrackInspector.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "standalone/TrackFXView.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace
{

class StandaloneTrackInspectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallStandaloneTrackInspector();
        piano = new Track(Track::kTypeMIDI, 0, nullptr, &song, false, 0);
        piano->SetName("Piano");
        song.AddTrack(piano);
        synth = new Track(Track::kTypeMIDI, 0, nullptr, &song, false, 1);
        synth->SetName("Synth");
        synth->instrument.kind = InstrumentKind::kVST3Instrument;
        synth->instrument.fileName = "Surge.vst3";
        song.AddTrack(synth);
        editor.SetSong(&song);
        inspector = new UITrackInspector(editor.GetBusContext(), &editor);
    }
    void TearDown() override
    {
        inspector->Release();
        editor.SetSong(nullptr);
        UITrackInspector::SetStandaloneHooks({});
    }
    bool FXTabShown()
    {
        ui_tab_record* record = inspector->tabs->TabAt(inspector->tabs->FindTab("FX"));
        return record != nullptr && !record->tabHidden;
    }

    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Song song;
    Track* piano = nullptr;
    Track* synth = nullptr;
    UITrackInspector* inspector = nullptr;
};

TEST_F(StandaloneTrackInspectorTest, TheFXTabFollowsTheInstrument)
{
    ASSERT_EQ(inspector->tabs->CountTabs(), 5);
    EXPECT_EQ(inspector->tabs->FindTab("FX"), 4);
    auto* view = dynamic_cast<TrackFXView*>(inspector->fxPage);
    ASSERT_NE(view, nullptr);

    inspector->ShowTrack(synth);
    EXPECT_TRUE(FXTabShown());
    EXPECT_EQ(std::string(view->Header()->GetText().View()), "Instrument effect for 'Surge.vst3':");

    // A sound font plays no effect chain: the tab goes, and a selected FX tab gives way.
    inspector->tabs->SelectTab(4, true);
    inspector->ShowTrack(piano);
    EXPECT_FALSE(FXTabShown());
    EXPECT_NE(inspector->tabs->GetSelectedTab(), 4);

    // Without a running instance the plug-in commands open and save nothing; 'VSTi' of an id that names no
    // hosted instance is not the inspector's to answer.
    inspector->ShowTrack(synth);
    for (const auto& [code, handled] :
         {std::pair{FourCC("VSTa"), true}, std::pair{FourCC("Ovst"), true}, std::pair{FourCC("VSTi"), false}})
    {
        PMessage message(code);
        EXPECT_EQ(inspector->MessageReceived(&message), handled) << code;
    }
    EXPECT_EQ(song.GetTrackCount(), 2);
}

TEST_F(StandaloneTrackInspectorTest, Pictures)
{
    for (const char* theme : {"Dark V5", "OS Y Light"})
    {
        ThemeScope scope{theme};
        inspector->ShowTrack(synth);
        inspector->tabs->SelectTab(inspector->tabs->FindTab("FX"), true);
        UIElement* page = inspector->fxPage;
        page->RecalculateLayout(0, 0);
        const float width = std::max(300.0f, std::ceil(page->GetFrame().Width()));
        const float height = std::max(200.0f, std::ceil(page->GetFrame().Height()));
        page->RecalculateLayout(width, height);
        PDrawSurface canvas = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
        UIWindowBase::DrawDetached(page, PRect(0, 0, width, height), &canvas);
        const std::string golden =
            std::string("track_inspector_fx_") + (std::string(theme) == "Dark V5" ? "dark" : "light");
        EXPECT_TRUE(MatchesGolden(canvas, golden.c_str())) << golden;
    }
}

} // namespace
