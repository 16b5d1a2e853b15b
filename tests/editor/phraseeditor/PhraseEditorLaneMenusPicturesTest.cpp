// The pictures of the menus a lane opens: the magnet menu with the phrase's mode marked, the history menu of
// a generated phrase, and the operations on a whole rhythm that a right click beside its hits offers.
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/PopUpPicture.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIMenuLayout.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace phrase_editor_lane_menus_pictures_test
{

using namespace editing_flags;

namespace
{
// One lane of a song of four bars with one phrase over the first bar.
struct MenuPicturesLane
{
    // Declared first, so the theme is set before the other members are built and lasts until they
    // are destroyed.
    ThemeScope theme{"Dark V5"};
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    TestWindow window;
    Song song;
    Track* track = nullptr;
    PhraseEditorElement2 element{nullptr, 0, EM_DISPLAY};
    PhraseInstance* phrase = nullptr;
    // Empty until a menu opens, so has_value() tells whether the click opened one at all; the
    // tests assert it before they use the picture.
    std::optional<PDrawSurface> shown;

    MenuPicturesLane()
    {
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        auto* slot = new SongFragment;
        slot->length = 4096;
        line->AddChild(slot);
        song.SetStructureChanged(false);
        song.UpdateStructure();
        track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        song.AddTrack(track);
        element.window = &window;
        element.SetFrame(PRect{0, 0, 800, 200});
        element.SetTickRange(0, 4096);
        element.SetHorizontalZoom(64);
        element.bottomVisiblePitch = 48;
        element.rowHeight = 10;
        element.AddTrack(track);
        phrase = MakeInstance(0, 1024, {{0, 256, 60}}).release();
        phrase->track = track;
        phrase->id = song.nextPhraseId++;
        track->phrases.AddItem(phrase);
        // The menu is pictured as it opens and dismissed.
        window.popUpAnswer = [this](PPoint, UIPopUp* popUp) -> UIMenuItem*
        {
            // The picture is taken inside the answer, while the menu is at hand. The null returned
            // after it stands for a menu closed without a choice.
            shown = PopUpPicture(*popUp);
            return nullptr;
        };
    }
};
} // namespace

TEST(PhraseEditorLaneMenusPictures, TheMagnetMenuMarksThePhrasesMode)
{
    MenuPicturesLane lane;
    // Set by hand, so that the menu has a mode to mark and the last check has a value that a stray
    // choice would change.
    lane.phrase->magnet_mode = 129;
    // Asking the element for the button's rectangle and clicking its centre keeps the test
    // independent of where the layout puts the button.
    const PRect magnet = lane.element.GetMagnetButtonRect(lane.phrase);
    lane.element.PhraseLane_HandleClick(
        PPoint{(magnet.left + magnet.right) / 2, (magnet.top + magnet.bottom) / 2}, 2, 1, 0);
    ASSERT_TRUE(lane.shown.has_value());
    EXPECT_TRUE(MatchesGolden(*lane.shown, "phrase_editor_magnet_menu"));
    EXPECT_EQ(lane.phrase->magnet_mode, 129) << "dismissed, nothing changes";
}

TEST(PhraseEditorLaneMenusPictures, TheHistoryMenuListsItsFiveCommands)
{
    MenuPicturesLane lane;
    // Two pushes under different names give the phrase a history before its menu is asked for.
    for (const char* name : {"First", "Second"})
    {
        lane.phrase->definition.name = name;
        lane.phrase->PushHistory();
    }
    // The width is entered by hand, as the test does not draw the lane before it clicks. The click
    // is 30 pixels left of the box's right edge, within 40 pixels of it, and one pixel above the
    // box.
    lane.element.historyAreaWidth[lane.phrase] = 40;
    const PRect box = lane.element.GetPhraseBox(lane.phrase);
    lane.element.PhraseLane_HandleClick(PPoint{box.right - 30, box.top - 1}, 2, 1, 0);
    ASSERT_TRUE(lane.shown.has_value());
    EXPECT_TRUE(MatchesGolden(*lane.shown, "phrase_editor_history_menu"));
}

// A right click beside the hits of a rhythm with lengths opens its operations as a layer at the point.
TEST(PhraseEditorLaneMenusPictures, TheRhythmOperationsOpenBesideTheHits)
{
    ThemeScope theme{"Dark V5"};
    PFontManager::Get()->LoadEmbeddedFonts();
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    HeadlessPlatform platform;
    // The operations open as a layer of the window and not as a pop-up that a callback could
    // answer, so this test uses a UIKitWindow on a headless platform.
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 600, 300), "rhythmmenu", "Rhythm");
    std::unique_ptr<PhraseInstance> rhythm = MakeInstance(0, 1024, {{0, 128, 60}});
    // The hit ends at tick 128 and the rhythm's length is set to 1024 below, so the click at tick
    // 700 lies inside the rhythm but beside its hit.
    rhythm->definition.notes.length = 1024;
    PhraseEditorElement2 element(nullptr, EF_COMPACT_KEEPS_LENGTHS, EM_EDIT_RHYTHM);
    element.window = window;
    element.SetFrame(PRect{0, 0, 512, 200});
    element.SetTickRange(0, 2048);
    element.SetHorizontalZoom(64);
    element.bottomVisiblePitch = 48;
    element.rowHeight = 10;
    element.AddPhraseInstance(rhythm.get());
    // Counted first, so the test relies only on one layer being added, whatever the window holds
    // already. The new one is then read at the highest index.
    const int before = window->CountLayers();
    element.RhythmWithLengthEditing_HandleRightClick(PPoint{element.XForTick(700), 100}, 1, 0);
    ASSERT_EQ(window->CountLayers(), before + 1);
    UIElement* layer = window->LayerAt(window->CountLayers() - 1)->element;
    window->RunFrame();
    // Moved to the origin, because the canvas is only as large as the layer itself.
    layer->MoveTo(PPoint(0, 0), false);
    const PRect frame = layer->GetFrame();
    PDrawSurface surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    DrawElementTree(&surface, layer, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "phrase_editor_rhythm_operations"));
    // The element lives to the end of the scope, past the window's Quit, so it lets go of the
    // window first.
    element.window = nullptr;
    window->Quit();
}
} // namespace phrase_editor_lane_menus_pictures_test
