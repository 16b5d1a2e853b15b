// The regeneration settings of a generated phrase: what each control of the panel writes into the flags.
#include "PhraseEditorFixture.h"

#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Control = PhraseEditorElement2::AutoRegenerationControl;
}

TEST(PhraseEditorAutoRegeneration, EachControlWritesItsBits)
{
    struct Case
    {
        const char* what;
        uint32_t before;
        Control control;
        int value;
        uint32_t after;
    };
    // Read together, the rows give the layout of the flag word: 0x1 is When, 0x2 and 0x4 are What,
    // 0x78 the past states (15 << 3), 0x80 Enabled. Above these lie the initial counter from bit
    // 8, the period less one from bit 16 and the current counter from bit 24.
    const Case cases[] = {
        {"enable", 0x0, Control::Enabled, 1, 0x80},
        {"disable", 0xFF, Control::Enabled, 0, 0x7F},
        {"on STOP", 0x0, Control::When, 1, 0x1},
        {"at the end of the loop", 0x1, Control::When, 0, 0x0},
        {"rhythm", 0x6, Control::What, 0, 0x4},
        {"shape", 0x4, Control::What, 1, 0x2},
        {"both stores neither bit", 0x6, Control::What, 2, 0x0},
        {"every 1 stores 0", 0x00FF0000, Control::Period, 1, 0x0},
        {"every 100 stores 99", 0x0, Control::Period, 100, 99u << 16},
        {"every 300 is held at 100", 0x0, Control::Period, 300, 99u << 16},
        {"initial counter", 0x0, Control::InitialCounter, 7, 7u << 8},
        {"past states", 0x80, Control::PastStates, 15, 0x80 | 0x78},
        {"reset copies the initial counter even below the current", (40u << 24) | (5u << 8), Control::Reset,
         0, (5u << 24) | (5u << 8)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PhraseInstance instance;
        instance.flags = c.before;
        PhraseEditorElement2::ApplyAutoRegenerationChoice(&instance, c.control, c.value);
        // The whole word is compared, so a control that disturbs a neighbouring field fails too:
        // disabling 0xFF must leave exactly 0x7F.
        EXPECT_EQ(instance.flags, c.after);
    }
    // Reading is not the plain inverse of writing: 0x6 is shown as choice 2, although choosing 2
    // stores 0x0.
    EXPECT_EQ(PhraseEditorElement2::AutoRegenerationWhatShown(0x6), 2);
    EXPECT_EQ(PhraseEditorElement2::AutoRegenerationWhatShown(0x2), 1);
    EXPECT_EQ(PhraseEditorElement2::AutoRegenerationWhatShown(0x4), 0);
}

// "Disable All" and "Reset All" reach the phrases of every track of the song, also those the element does not
// show.
TEST(PhraseEditorAutoRegeneration, TheAllButtonsReachEveryTrackOfTheSong)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    Song song;
    Track* shown = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    Track* other = new Track(Track::kTypeMIDI, 1, nullptr, &song, false);
    song.AddTrack(shown);
    song.AddTrack(other);
    PhraseInstance* a = MakeInstance(0, 256, {}).release();
    PhraseInstance* b = MakeInstance(0, 256, {}).release();
    a->track = shown;
    b->track = other;
    shown->phrases.AddItem(a);
    other->phrases.AddItem(b);
    // The initial counters differ (3 and 4) and so do the current ones (9 and 20), so "Reset All"
    // passes only if each phrase gets its own initial counter.
    a->flags = 0x80 | (3u << 8) | (9u << 24);
    b->flags = 0x80 | (4u << 8) | (20u << 24);
    PhraseEditorElement2 element(nullptr, 0, EM_DISPLAY);
    // Only the first track is bound; the second phrase can be reached only by way of the song.
    element.AddTrack(shown);
    std::unique_ptr<UIElement> panel(element.PrepareAutoGenerationOptions(a));
    ASSERT_NE(panel, nullptr);
    auto* period = dynamic_cast<UIValueSelector<int>*>(panel->FindChild("period"));
    ASSERT_NE(period, nullptr);
    // The period byte of these flags is 0, which the panel shows as 1.
    EXPECT_EQ(period->GetValue(), 1);
    dynamic_cast<UIButton*>(panel->FindChild("reset_all"))->Invoke(1);
    EXPECT_EQ(a->flags >> 24, 3u);
    EXPECT_EQ(b->flags >> 24, 4u);
    dynamic_cast<UIButton*>(panel->FindChild("disable_all"))->Invoke(1);
    EXPECT_EQ(a->flags & 0x80, 0u);
    EXPECT_EQ(b->flags & 0x80, 0u);
    // The panel's own switch has to follow the button, or it would still show 1 for a phrase that
    // is now disabled.
    EXPECT_EQ(dynamic_cast<UIUniversalControllerT<int>*>(panel->FindChild("enabled"))->GetValue(), 0);
}
