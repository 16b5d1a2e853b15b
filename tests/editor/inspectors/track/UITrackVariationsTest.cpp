// The track inspector's Variations page without a window: the list commands on the track's chain, the
// "Expression" every track keeps, bulk mute, copying to all tracks, and presets loaded into a track.
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "generate/variations/VariationDB.h"
#include "library/GenericPresetDB.h"
#include "model/controller/PhraseController.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Feeds the inspector the command messages its page would send, or calls its methods, and then
// reads the processor chain of the affected tracks by name. Each test sets up a chain with Chain
// and shows the track afterwards, since the page is filled from the chain at that point. Commands
// such as remove and move act on the selected row, so Select has to come before them. Tests that
// must tell a copied or kept controller from a replaced one compare pointers as well as names. The
// last test draws two pages and compares them with stored images.
Track* AddVariedTrack(Song& song, const char* name, int32_t type)
{
    auto* track = new Track(type, song.GetTrackCount() + 1, nullptr, &song, false, 0);
    track->SetName(name);
    song.AddTrack(track);
    return track;
}

// Lists names in chain order and keeps duplicates, so one comparison covers content, order and
// length.
std::vector<std::string> ProcessorNames(const Track* track)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < track->GetProcessorCount(); ++i)
        names.emplace_back(track->GetProcessor(i)->name.String());
    return names;
}

class UITrackVariationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        piano = AddVariedTrack(song, "Piano", Track::kTypeMIDI);
        bass = AddVariedTrack(song, "Bass", Track::kTypeMIDI);
        editor.SetSong(&song);
        inspector = new UITrackInspector(editor.GetBusContext(), &editor);
        // The inspector is pointed at the fixture's own library and preset store before a track is
        // shown or a command is sent.
        inspector->variationLibrary = &library;
        inspector->variationPresets = &presets;
    }
    void TearDown() override
    {
        inspector->Release();
        // The song is declared after the editor and so is destroyed first; the editor has to drop
        // it here.
        editor.SetSong(nullptr);
    }
    void Chain(Track* track, const std::vector<const char*>& names)
    {
        // Clearing first means the chain holds exactly the given names, and "Expression" is there
        // only if it is listed. Controller pointers taken from the track before this call are no
        // longer valid.
        track->DeleteAllProcessors();
        for (const char* name : names)
            track->InsertProcessor(library.FindVariation(name).release(), -1);
    }
    void Show(Track* track) { inspector->ShowTrack(track); }
    void Send(uint32_t code, const char* name = nullptr)
    {
        PMessage message(code);
        // The field is left out for commands that work on the selected row or on the whole chain.
        if (name != nullptr) message.AddString("name", name);
        inspector->MessageReceived(&message);
        // The inspector hears its own broadcasts later: the page is refilled as it then would be.
        inspector->UpdateTrackProperties();
    }
    void Select(int32_t variation)
    {
        UIList* list = inspector->variationList;
        int32_t seen = -1;
        // Only rows without a parent count as variations, so index 1 is list item 2 when each
        // variation has a settings row below it. An unknown index leaves the selection as it was.
        for (int32_t i = 0; i < list->CountItems(); ++i)
            if (list->ItemAt(i)->parent == nullptr && ++seen == variation)
                list->SelectItem(list->ItemAt(i), false, false, false);
        inspector->UpdateVariationListButtons();
    }

    ThemeScope theme{"Dark V5"};
    VariationDB library{nullptr};
    ScratchFolder scratch;
    GenericPresetDB presets{(scratch.Path() + "/VariationPresets").c_str(), "vqVARP"};
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Song song;
    Track* piano = nullptr;
    Track* bass = nullptr;
    UITrackInspector* inspector = nullptr;
};

TEST_F(UITrackVariationsTest, ListCommandsWorkOnTheChainAndSpareExpression)
{
    Chain(piano, {"Expression", "Swing", "Transpose"});
    Show(piano);
    // Three variations with a row and a settings row each.
    ASSERT_EQ(inspector->variationList->CountItems(), 6);

    // Nothing selected: an added variation goes to the end.
    Send(FourCC("TCon"), "Humanize");
    EXPECT_EQ(ProcessorNames(piano),
              (std::vector<std::string>{"Expression", "Swing", "Transpose", "Humanize"}));
    // With a row selected it goes right after it.
    Select(0);
    Send(FourCC("TCon"), "Quantize");
    EXPECT_EQ(ProcessorNames(piano)[1], "Quantize");
    Send(FourCC("TCon"), "No Such Variation");
    // Two additions to the original three make five; the unknown name must add nothing.
    EXPECT_EQ(piano->GetProcessorCount(), 5);

    // "Expression" can be selected but not removed.
    Select(0);
    EXPECT_FALSE(inspector->removeVariationButton->IsEnabled());
    // Up is disabled because the row is first, Remove because it is "Expression". Row 4 below is
    // the opposite case: last in the chain and removable.
    EXPECT_FALSE(inspector->variationUpButton->IsEnabled());
    EXPECT_TRUE(inspector->variationDownButton->IsEnabled());
    Select(4);
    EXPECT_TRUE(inspector->removeVariationButton->IsEnabled());
    EXPECT_FALSE(inspector->variationDownButton->IsEnabled());

    // Moves the selected "Humanize" from index 4 to index 3.
    Send(FourCC("MUTV"));
    EXPECT_EQ(ProcessorNames(piano)[3], "Humanize");
    // No row is selected again before this, so the selection has to follow the moved variation
    // through the refill. If it stayed at index 4, "Transpose" would be removed instead.
    Send(FourCC("ReTV"));
    EXPECT_EQ(ProcessorNames(piano),
              (std::vector<std::string>{"Expression", "Quantize", "Swing", "Transpose"}));

    // Removing all variations still keeps "Expression".
    Send(FourCC("ReAV"));
    EXPECT_EQ(ProcessorNames(piano), std::vector<std::string>{"Expression"});
}

TEST_F(UITrackVariationsTest, MutingLeavesExpressionOnAndReachesOtherTracksOnlyWhenAsked)
{
    Chain(piano, {"Expression", "Swing"});
    Chain(bass, {"Expression", "Humanize"});
    Show(piano);
    auto muted = [](Track* track, int32_t i)
    { return (track->GetProcessor(i)->flags & PhraseControllerFlags::kDisabled) != 0; };

    // The first argument is the wanted mute state, the second extends it to the other tracks. With
    // false, bass has to stay as it is.
    inspector->MuteTrackVariations(true, false);
    EXPECT_FALSE(muted(piano, 0));
    EXPECT_TRUE(muted(piano, 1));
    EXPECT_FALSE(muted(bass, 1));
    auto* expressionRow = dynamic_cast<UIStringCheckBoxItem*>(inspector->variationList->ItemAt(0));
    ASSERT_NE(expressionRow, nullptr);
    // State 1 means on, so the row has to agree with the flag that muting left alone.
    EXPECT_EQ(static_cast<UIButton*>(expressionRow->checkElement)->GetState(), 1);

    inspector->MuteTrackVariations(true, true);
    EXPECT_TRUE(muted(bass, 1));
    EXPECT_FALSE(muted(bass, 0));
    inspector->MuteTrackVariations(false, true);
    EXPECT_FALSE(muted(piano, 1));
    EXPECT_FALSE(muted(bass, 1));
}

TEST_F(UITrackVariationsTest, CopyToAllTracksSkipsAudioAndFolderTracks)
{
    Track* audio = AddVariedTrack(song, "Audio", Track::kTypeAudio);
    Track* folder = AddVariedTrack(song, "Folder", Track::kTypeFolder);
    Chain(piano, {"Expression", "Swing", "Humanize"});
    Chain(bass, {"Expression"});
    // The chains are recorded before the copy, because these tracks are not set up with Chain and
    // may start with processors of their own.
    const std::vector<std::string> audioBefore = ProcessorNames(audio), folderBefore = ProcessorNames(folder);
    Show(piano);
    inspector->CopyVariationsToAllTracks();
    EXPECT_EQ(ProcessorNames(bass), ProcessorNames(piano));
    // The names match but the objects differ: each track needs its own controllers, or an edit on
    // one would show up on the other.
    EXPECT_NE(bass->GetProcessor(1), piano->GetProcessor(1));
    EXPECT_EQ(ProcessorNames(audio), audioBefore);
    EXPECT_EQ(ProcessorNames(folder), folderBefore);

    // From an audio track nothing is copied anywhere.
    Chain(bass, {"Expression"});
    Show(audio);
    inspector->CopyVariationsToAllTracks();
    EXPECT_EQ(ProcessorNames(bass), std::vector<std::string>{"Expression"});
    EXPECT_EQ(ProcessorNames(piano), (std::vector<std::string>{"Expression", "Swing", "Humanize"}));
}

TEST_F(UITrackVariationsTest, PresetsKeepTheTracksExpressionUnlessTheyBringOne)
{
    struct preset_case
    {
        const char* name;
        std::vector<const char*> preset;
        std::vector<const char*> before;
        std::vector<std::string> after;
        bool keepsOldExpression;
    };
    // In the first case the track's own "Expression" is kept and moves from second place to the
    // front. In the second the preset brings one, which replaces the old object and sits where the
    // preset has it. In the third neither side has one and none is added.
    const preset_case cases[] = {
        {"preset without Expression",
         {"Swing", "Humanize"},
         {"Swing", "Expression"},
         {"Expression", "Swing", "Humanize"},
         true},
        {"preset with Expression",
         {"Humanize", "Expression"},
         {"Expression", "Swing"},
         {"Humanize", "Expression"},
         false},
        {"neither has Expression", {"Swing"}, {"Humanize"}, {"Swing"}, false},
    };
    for (const preset_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The preset is saved from bass, so its controllers are separate objects from those on
        // piano.
        Chain(bass, c.preset);
        Show(bass);
        PBuffer data;
        inspector->SaveTrackVariationPreset(&data);
        presets.SetPreset("", c.name, data);

        Chain(piano, c.before);
        // Stays null when the earlier chain has no "Expression". It has to be taken after Chain,
        // which deletes the previous controllers.
        PhraseController* oldExpression = nullptr;
        for (int32_t i = 0; i < piano->GetProcessorCount(); ++i)
            if (piano->GetProcessor(i)->name == "Expression") oldExpression = piano->GetProcessor(i);
        Show(piano);
        EXPECT_FALSE(inspector->SelectTrackVariationPreset("", c.name));
        EXPECT_EQ(ProcessorNames(piano), c.after);
        bool kept = false;
        // The old pointer is only compared and never followed, because loading may have deleted
        // its object. The null test keeps the third case from counting as kept.
        for (int32_t i = 0; i < piano->GetProcessorCount(); ++i)
            kept |= piano->GetProcessor(i) == oldExpression && oldExpression != nullptr;
        EXPECT_EQ(kept, c.keepsOldExpression);
    }

    // A damaged preset changes nothing.
    PBuffer bad;
    // The data ends after this number and one more byte, so there is no chain to load and the
    // current one has to stay.
    bad.AddUInt32(0x56615072);
    bad.AddUInt8(7);
    presets.SetPreset("", "Bad", bad);
    Chain(piano, {"Expression", "Swing"});
    Show(piano);
    EXPECT_FALSE(inspector->SelectTrackVariationPreset("", "Bad"));
    EXPECT_EQ(ProcessorNames(piano), (std::vector<std::string>{"Expression", "Swing"}));
}

// The pop-up variation menu: "Limit Note Range" is for tracks only.
TEST_F(UITrackVariationsTest, TheVariationMenuOffersTrackOnlyVariationsToTracks)
{
    // Null stands for a menu made without a track. The cast gives both list entries the type
    // Track*, without which the loop's list type could not be deduced.
    for (Track* target : {static_cast<Track*>(nullptr), piano})
    {
        UIPopUp menu;
        PrepareVariationMenu(&menu, target, &library);
        bool offered = false;
        for (int i = 0; i < menu.CountItems(); ++i)
        {
            UIPopUp* sub = menu.ItemAt(i)->SubMenu();
            // Each top-level entry must open a submenu; the assertion stops the test before a null
            // one is used.
            ASSERT_NE(sub, nullptr);
            for (int j = 0; j < sub->CountItems(); ++j)
            {
                offered |= sub->ItemAt(j)->Label() == "Limit Note Range";
                ASSERT_NE(sub->ItemAt(j)->Message(), nullptr);
                // Each variation entry carries the same command code that Send uses above to add a
                // variation.
                EXPECT_EQ(sub->ItemAt(j)->Message()->what, FourCC("TCon"));
            }
        }
        EXPECT_EQ(offered, target != nullptr);
    }
}
} // namespace

namespace
{
// The Properties tab group with one page shown, laid out at its preferred size and drawn as a window would.
PDrawSurface DrawTrackPage(UITabGroup* tabs, int page)
{
    // Selecting the page and calculating its limits come before the size is read, so each call
    // measures the page it is about to draw.
    tabs->SelectTab(page, true);
    tabs->CalculateGroupLimits();
    const float width = std::max(360.0f, tabs->PreferredWidth());
    const float height = std::max(120.0f, tabs->PreferredHeight());
    tabs->SetFrame(PRect(0, 0, width, height));
    // Stops as soon as a pass returns false, and after six passes at the latest.
    for (int pass = 0; pass < 6 && tabs->LayoutChildren(width, height); ++pass)
        tabs->CalculateGroupLimits();
    PDrawSurface surface = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
    UIWindowBase::DrawDetached(tabs, PRect(0, 0, width, height), &surface);
    return surface;
}

TEST_F(UITrackVariationsTest, PagesLookAsBefore)
{
    Chain(piano, {"Expression", "Swing", "Humanize"});
    // Disables "Humanize", so the image shows both an active and a muted row.
    piano->GetProcessor(2)->flags |= PhraseControllerFlags::kDisabled;
    // Two curves with different numbers and flags fill the controllers page. 128 lies just past
    // the MIDI controller range of 0 to 127.
    piano->AddCCCurve(7, 0)->SetFlags(1);
    piano->AddCCCurve(128, 0)->SetFlags(3);
    Show(piano);
    EXPECT_TRUE(MatchesGolden(DrawTrackPage(inspector->tabs, 1), "track_inspector_variations"));
    EXPECT_TRUE(MatchesGolden(DrawTrackPage(inspector->tabs, 2), "track_inspector_controllers"));
}
} // namespace
