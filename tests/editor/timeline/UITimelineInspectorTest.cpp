#include "editor/timeline/UITimelineInspector.h"

#include "editor/timeline/UITimecodeView2.h"

#include "editor/EditorTransportModel.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace ui_timeline_inspector_test
{

namespace
{
using namespace time_format;

// A four-character code from a table's text.
uint32_t Code(const char* text)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint8_t>(text[3]);
}

// Eight bars of 4/4 from tick 0 in one line, with one track holding a phrase at bar 3.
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
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, song.get(), false);
    song->AddTrack(track);
    PhraseDef def;
    def.name = "A";
    def.length = 1024;
    def.notes.length = 1024;
    auto* phrase = new PhraseInstance(&def);
    phrase->start = 2048;
    phrase->length = 1024;
    phrase->track = track;
    track->phrases.AddItem(phrase);
    return song;
}

class UITimelineInspectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.SetSong(song.get());
        inspector = new UITimelineInspector(editor.GetBusContext(), &editor);
        inspector->Subscribe("probe");
        rangeListener = Model().AddListener([this](TransportChange) { ++rangeChanges; },
                                            ChangeBit(TransportChange::Selection));
    }
    void TearDown() override
    {
        Model().RemoveListener(rangeListener);
        if (inspector != nullptr) inspector->Release();
        editor.SetSong(nullptr);
    }

    EditorTransportModel& Model() { return editor.GetTransportModel(); }
    bool Send(uint32_t code, const char* field = nullptr, int32_t value = 0)
    {
        PMessage message(code);
        if (field != nullptr) message.AddInt32(field, value);
        return inspector->MessageReceived(&message);
    }
    std::string Range()
    {
        return std::to_string(Model().SelectionStart()) + "-" + std::to_string(Model().SelectionEnd()) +
               (Model().HasSelectionFlag() ? " on" : " off");
    }
    // The named children of the view, in order.
    static std::vector<std::string> Names(UIElement* view)
    {
        std::vector<std::string> names;
        for (int i = 0; i < view->CountChildren(); ++i)
            if (const char* name = view->ChildAt(i)->GetName(); name != nullptr && name[0] != 0)
                names.emplace_back(name);
        return names;
    }

    std::unique_ptr<Song> song = EightBars();
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    UITimelineInspector* inspector = nullptr;
    int32_t rangeListener = 0;
    int rangeChanges = 0;
};

TEST_F(UITimelineInspectorTest, FormatsAndDisplayOptionsSurviveARestart)
{
    EXPECT_EQ(inspector->settings.primaryFormat, kBarsBeatsHundredths);
    EXPECT_EQ(inspector->settings.timecodeDisplay, 0);
    EXPECT_STREQ(inspector->title.String(), "Timeline");
    ASSERT_EQ(inspector->views.CountItems(), 2);
    EXPECT_EQ(inspector->views.ItemAt(0), inspector->PropertiesView());

    inspector->settings.primaryFormat = kBarsBeatsTicks;
    inspector->settings.secondaryFormat = kSMPTE25;
    inspector->settings.timecodeDisplay = TimelineSettings::kBarPositionAndTimecode;
    inspector->settings.displayBarsOnly = 0;
    ASSERT_TRUE(Send(FourCC("Stru"), "state", 0));
    inspector->Release();
    inspector = nullptr;

    // The editor's settings hold the inspector's state under its name, as the settings file keeps it.
    PMessage saved;
    ASSERT_EQ(editor.GetBusContext()->EffectiveState()->FindMessage("Timeline", &saved), 0);
    EXPECT_EQ(saved.GetInt32("primarytime"), kBarsBeatsTicks);
    EXPECT_EQ(saved.GetInt32("secondarytime"), kSMPTE25);
    EXPECT_EQ(saved.GetInt32("tcdisplay"), 1);
    EXPECT_EQ(saved.GetInt32("displaybars"), 0);
    EXPECT_EQ(saved.GetInt32("displaystruc"), 0);

    inspector = new UITimelineInspector(editor.GetBusContext(), &editor);
    EXPECT_EQ(inspector->settings.primaryFormat, kBarsBeatsTicks);
    EXPECT_EQ(inspector->settings.secondaryFormat, kSMPTE25);
    EXPECT_EQ(inspector->settings.timecodeDisplay, 1);
    EXPECT_EQ(inspector->settings.displayBarsOnly, 0);
    EXPECT_EQ(inspector->settings.displayStructure, 0);
    EXPECT_EQ(FindTimelineInspector(editor), inspector);
}

struct MoveCase
{
    const char* code;
    int32_t from;
    int32_t to;
};

TEST_F(UITimelineInspectorTest, PlaybackPositionMoves)
{
    for (const MoveCase& c : {
             MoveCase{"Movl", 300, 0},     // below a beat and a half: the start
             MoveCase{"Movl", 400, 256},   //
             MoveCase{"Movl", 0, 0},       // nothing left of the start
             MoveCase{"Movr", 0, 256},     //
             MoveCase{"Movr", 300, 512},   // the grid point nearest to 556
             MoveCase{"MovL", 500, 0},     // inside the first bar
             MoveCase{"MovL", 1100, 0},    // 76 rounds to the beat at 0
             MoveCase{"MovL", 1500, 512},  // 476 rounds to 512
             MoveCase{"MovR", 1500, 2560}, // 2524 rounds to the beat at 2560
             MoveCase{"MovR", 8000, 8192}, // held at the composition's end
         })
    {
        Model().SetCursor(c.from);
        EXPECT_TRUE(Send(Code(c.code)));
        EXPECT_EQ(Model().Cursor(), c.to) << c.code << " from " << c.from;
    }
}

struct RangeCase
{
    const char* code;
    int32_t start, end;
    bool enabled;
    const char* after;
};

TEST_F(UITimelineInspectorTest, RangeMovesNeverEnableAndDisableAnEmptiedRange)
{
    for (const RangeCase& c : {
             RangeCase{"MoSL", 1024, 1280, true, "1024-1024 off"}, // one beat shortened to nothing
             RangeCase{"MoSL", 0, 100, true, "0-0 off"},           // the end stops at 0
             RangeCase{"MosL", 0, 1024, true, "0-768 on"},         // the start stays at 0
             RangeCase{"MosL", 0, 256, true, "0-0 off"},           // the end reaches 0
             RangeCase{"MosL", 0, 100, true, "0-0 off"},           // and below it
             RangeCase{"MosL", 512, 1024, true, "256-768 on"},     //
             RangeCase{"MosR", 512, 1024, true, "768-1280 on"},    //
             RangeCase{"MoSR", 512, 1024, true, "512-1280 on"},    //
             RangeCase{"MoSR", 512, 1024, false, "512-1280 off"},  // a disabled range stays so
             RangeCase{"MosR", 2048, 1024, true, "2304-1280 off"}, // an inverted one is disabled
         })
    {
        Model().SetSelectionState(c.start, c.end, c.enabled);
        rangeChanges = 0;
        EXPECT_TRUE(Send(Code(c.code)));
        EXPECT_EQ(Range(), c.after) << c.code << " " << c.start << "-" << c.end;
        EXPECT_GE(rangeChanges, 1);
    }
}

TEST_F(UITimelineInspectorTest, OptionMessages)
{
    Send(FourCC("BarO"), "state", 0);
    EXPECT_EQ(inspector->settings.displayBarsOnly, 0);
    Send(FourCC("Stru"), "state", 0);
    EXPECT_EQ(inspector->settings.displayStructure, 0);
    // A missing field reads as 0.
    Send(FourCC("BarO"));
    EXPECT_EQ(inspector->settings.displayBarsOnly, 0);
    Send(FourCC("BarO"), "state", 1);
    EXPECT_EQ(inspector->settings.displayBarsOnly, 1);

    // The region check box sets the flag alone: an empty span enabled stays invalid.
    Model().SetSelectionState(1024, 2048, false);
    Send(FourCC("EnRa"), "state", 1);
    EXPECT_EQ(Range(), "1024-2048 on");
    EXPECT_TRUE(inspector->HasValidRange());
    Send(FourCC("dese"));
    EXPECT_EQ(Range(), "1024-2048 off");
    EXPECT_FALSE(Model().Region());

    PMessage rule(FourCC("rule"));
    rule.AddString("rulename", "Pop Major Scale Rules");
    inspector->MessageReceived(&rule);
    EXPECT_EQ(inspector->ruleSetName, "Pop Major Scale Rules");
    Send(FourCC("rule"));
    EXPECT_EQ(inspector->ruleSetName, "Pop Major Scale Rules") << "a missing name leaves it";

    // Playback events keep the playing flag.
    PMessage started(kContextEventCode);
    started.AddString("name", "app:PlaybackStarted");
    inspector->MessageReceived(&started);
    EXPECT_EQ(inspector->playing, 1);
    PMessage stopped(kContextEventCode);
    stopped.AddString("name", "app:PlaybackStopped");
    inspector->MessageReceived(&stopped);
    EXPECT_EQ(inspector->playing, 0);
}

TEST_F(UITimelineInspectorTest, ActionsViewFollowsRangeAndClipboard)
{
    // Without a range only the splits and the insert row.
    inspector->UpdateViews();
    EXPECT_EQ(Names(inspector->ActionsView()),
              (std::vector<std::string>{"DivC", "DivB", "DivL", "DivP", "Divi", "insert"}));

    // A range shorter than a beat has no progression block.
    Model().SetSelection(1024, 1200);
    inspector->UpdateViews();
    EXPECT_EQ(Names(inspector->ActionsView()),
              (std::vector<std::string>{"Del!", "Xtim", "Ctim", "2xti", "DivR", "DivC", "DivB", "DivL",
                                        "DivP", "Divi", "insert"}));
    // Two bars: the block, and two chords by default (one per bar).
    Model().SetSelection(1024, 3072);
    inspector->UpdateViews();
    std::vector<std::string> names = Names(inspector->ActionsView());
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "genP");
    EXPECT_EQ(inspector->numberOfChords, 2);

    // Phrases in a track clipboard alone do not offer Paste; chord slots do.
    song->GetTrack(0)->CopyRangeToClipboard(2048, 1024);
    ASSERT_GT(song->GetTrack(0)->clipboard.CountItems(), 0);
    inspector->UpdateViews();
    names = Names(inspector->ActionsView());
    EXPECT_EQ(std::count(names.begin(), names.end(), "Vtim"), 0);
    song->CopyStructureRange(0, 1024, nullptr);
    inspector->UpdateViews();
    names = Names(inspector->ActionsView());
    EXPECT_EQ(std::count(names.begin(), names.end(), "Vtim"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Vti2"), 1);
}

// 1.5 bars of count-in is not a whole number of bars: building the view makes it one bar, the content
// moving half a bar earlier with it.
TEST_F(UITimelineInspectorTest, CountInIsNormalisedToWholeBars)
{
    song->SetCountIn(1536, true);
    ASSERT_EQ(song->countIn, 1536);
    ASSERT_EQ(song->GetTrack(0)->phrases.ItemAt(0)->start, 2048 + 1536);

    inspector->UpdateTimelinePropertiesView();
    EXPECT_EQ(song->countIn, 1024);
    EXPECT_EQ(song->GetTrack(0)->phrases.ItemAt(0)->start, 2048 + 1024);
    ASSERT_NE(inspector->countInSelector, nullptr);
    EXPECT_EQ(inspector->countInSelector->GetValue(), 1);

    // Choosing two bars: No keeps the content at its ticks, Yes keeps it at its bars.
    bool keepBars = false;
    inspector->answerCountInQuestion = [&] { return keepBars; };
    inspector->OnCountInChanged(2);
    EXPECT_EQ(song->countIn, 2048);
    EXPECT_EQ(song->GetTrack(0)->phrases.ItemAt(0)->start, 2048 + 1024);
    keepBars = true;
    inspector->OnCountInChanged(0);
    EXPECT_EQ(song->countIn, 0);
    EXPECT_EQ(song->GetTrack(0)->phrases.ItemAt(0)->start, 2048 + 1024 - 2048);
}

TEST_F(UITimelineInspectorTest, RegionViewsSetTheRangeWithoutEnablingIt)
{
    Model().SetSelectionState(1024, 2048, false);
    inspector->UpdateTimelinePropertiesView();
    UIElement* region = inspector->PropertiesView()->FindChild("region");
    ASSERT_NE(region, nullptr);
    auto* start = dynamic_cast<UITimecodeView2*>(region->FindChild("region start"));
    auto* end = dynamic_cast<UITimecodeView2*>(region->FindChild("region end"));
    ASSERT_TRUE(start != nullptr && end != nullptr);
    EXPECT_STREQ(start->Text(), "2.1.00");
    start->SetTime(512, start->GetFormat(), true, false);
    start->onChange(start);
    end->SetTime(4096, end->GetFormat(), true, false);
    end->onChange(end);
    EXPECT_EQ(Range(), "512-4096 off");

    // The time views move the playback position and follow each other.
    ASSERT_NE(inspector->primaryTimeView, nullptr);
    inspector->primaryTimeView->SetTime(2048, inspector->settings.primaryFormat, true, false);
    inspector->primaryTimeView->onChange(inspector->primaryTimeView);
    EXPECT_EQ(Model().Cursor(), 2048);
    EXPECT_EQ(inspector->secondaryTimeView->GetPosition(), 2048);
}

// The Properties view of a composition with a region, in "Dark V5".
TEST_F(UITimelineInspectorTest, PropertiesViewGolden)
{
    ThemeScope theme{"Dark V5"};
    Model().SetSelection(1024, 3072);
    Model().SetCursor(1536);
    inspector->UpdateTimelinePropertiesView();
    UIElement* view = inspector->PropertiesView();
    view->RecalculateLayout(0, 0);
    const float width = std::ceil(view->GetFrame().Width());
    const float height = std::ceil(view->GetFrame().Height());
    view->RecalculateLayout(width, height);
    PDrawSurface canvas = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
    UIWindowBase::DrawDetached(view, PRect(0, 0, width, height), &canvas);
    EXPECT_TRUE(MatchesGolden(canvas, "timeline_inspector_properties"));
}
// The open message's window is matched against the live windows, never cast: the song view names its element
// window (a different address inside the same object), other senders the window itself, and a pointer to
// anything else opens no panel rather than a layer in memory that is not a window.
TEST_F(UITimelineInspectorTest, OpensOnTheWindowTheMessageNamesWhicheverWayItIsNamed)
{
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "editor", "Test");
    window->SetRootElement(new UIElement(PRect(0, 0, 1280, 720), "root", 0, 1, 64000, 1, 64000, 1, 1),
                           nullptr, true, false);
    window->RunFrame();
    int32_t notAWindow = 0;
    for (const auto& [label, pointer, opens] :
         {std::tuple<const char*, void*, bool>{"element window", static_cast<UIElementWindow*>(window), true},
          {"window", static_cast<UIWindowBase*>(window), true},
          {"foreign pointer", &notAWindow, false}})
    {
        SCOPED_TRACE(label);
        const int32_t layers = window->CountLayers();
        PMessage open(FourCC("open"));
        open.AddPoint("pos", PPoint(40, 40));
        open.AddPointer("window", pointer);
        EXPECT_TRUE(inspector->MessageReceived(&open));
        EXPECT_EQ(inspector->displayer.IsOpen(), opens);
        if (opens)
        {
            EXPECT_EQ(inspector->displayer.window, static_cast<UIWindowBase*>(window));
            EXPECT_EQ(window->CountLayers(), layers + 1);
            inspector->displayer.Detach();
        }
        EXPECT_EQ(notAWindow, 0);
    }
    inspector->Release();
    inspector = nullptr;
    window->Quit();
}
} // namespace
} // namespace ui_timeline_inspector_test
