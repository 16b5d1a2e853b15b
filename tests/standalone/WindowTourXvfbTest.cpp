// A tour of the program's window as a newcomer takes it, in a real window on a full-HD virtual screen: every
// main tab and every settings tab clicked, the window resized to three sizes, and a pop-up menu, the quick
// suggestions, the file menu, the track menu, the metronome options and the position read-out's help opened
// and closed, a composition saved from the file menu and by Ctrl+S and opened again, the metronome's
// instrument picked from its options' menu, and the master track inspector opened on a chord, a track
// header's display menu and right click, and each docked library browser's tab, the virtual keyboard, and the
// mode button's menus with the LIVE and DAW view options and a LIVE section clicked on the timeline, and
// Undo, Redo and the menu of past states, and a MIDI file dropped on a lane by another program with the
// import options it asks, a track header's double click zoom and an add-track button, the DAW view's rubber
// band and phrase drag, the Chord Selector's pages, the Generator tab's pattern panels, the phrase and track
// Variations pages with a variation added and its slider dragged, an instrument dragged from the instrument
// browser onto a track's instrument selector (its drop frame while held there) and loaded, a note forwarding
// rule added, a key the user stored for a track command pressed on a track header, the Phrase Editor page's
// option panels, the chord tools (the suggestion popup and its "Random!", the quick suggestions' voicing
// section and their slash buttons after a pick, the AI chord options, the operations grid), and the Idea
// Tool's Generate refused for a track without phrases. After each step (but those after "Random!", which the
// real window alone takes) the real window must show exactly what the program draws for what it then holds
// (the headless twin's fresh render): no page drawn over another, no band or pixels left by a closed layer,
// every pixel of a resized window repainted.
#include "ai/midigen/MIDIGenParameters.h"
#include "editor/EditorFileCommands.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/FileBrowserEntries.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chords/ChordVoicingEditor.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIKeyboard.h"
#include "editor/inspectors/UIInstrumentController.h"
#include "editor/inspectors/UIStructureView.h"
#include "editor/inspectors/phrase/StrumPatternEdits.h"
#include "editor/inspectors/phrase/UIMIDIFileSelector.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/page/PhraseEditorPage.h"
#include "editor/songview/ChordSlots.h"
#include "editor/songview/ChordVoicingEditorElement.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "editor/timeline/UICurveEditor.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PFormattedText.h"
#include "framework/PMessage.h"
#include "generate/generators/PhraseDB.h"
#include "generate/generators/RhythmLabModel.h"
#include "library/Database2.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/ForwardingRule.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/controls/UILightWeightSlider.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIDropTarget.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListFilterer.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UITextControl.h"

#include "tests/fileio/MIDIRoundTrip.h"
#include "tests/standalone/WindowTwinsFileDrop.h"
#include "tests/support/Xlib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace window_tour_xvfb_test
{

namespace
{

using namespace window_twins;

class WindowTour : public WindowTwinsWithDrops
{
protected:
    void ClickTab(const char* name)
    {
        const PPoint centre = TabCentre(name);
        ASSERT_GE(centre.x, 0) << "no tab \"" << name << "\"";
        Click(static_cast<int32_t>(centre.x), static_cast<int32_t>(centre.y));
        // The pointer rests on the empty end of the tab bar, where nothing shows help or a hover.
        MoveTo(kRestX, static_cast<int32_t>(centre.y));
    }

    // A click at the point, the pointer then at rest on the tab bar's empty end, and both windows compared.
    ::testing::AssertionResult ClickAndCompare(PPoint at, const std::string& step, int button = 1)
    {
        Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), button);
        MoveTo(kRestX, 8);
        return SameWindow(step);
    }

    // A click on the mode button where it stands now: LIVE mode's scenes can give the transport row a second
    // line, which moves the toolbar down.
    void ClickModeButton(int button = 1)
    {
        const PPoint mode = ElementCentre("Editing mode");
        ASSERT_GE(mode.y, 0) << "no mode button";
        Click(static_cast<int32_t>(mode.x), static_cast<int32_t>(mode.y), button);
    }

    // A note drawn in the Phrase Editor page's piano roll by the real pointer, the page's phrase added to the
    // composition by its "Add to composition", and the Composition page shown again.
    void AddDrawnPhraseToComposition()
    {
        ClickTab("Phrase Editor");
        const PPoint roll = ElementCentre("manualeditor");
        ASSERT_GE(roll.y, 0) << "no piano roll";
        Drag(static_cast<int32_t>(roll.x) - 200, static_cast<int32_t>(roll.y),
             static_cast<int32_t>(roll.x) - 80, static_cast<int32_t>(roll.y));
        const PPoint add = ButtonCentre("Add to composition");
        ASSERT_GE(add.y, 0) << "no Add to composition button";
        Click(static_cast<int32_t>(add.x), static_cast<int32_t>(add.y));
        ClickTab("Composition");
    }

    // Both programs open the program's new composition with a phrase of each named library generator on its
    // first track (of fixed seeds, each of the length), from a file of each program's own of one name, which
    // the window shows: the real one through Ctrl+O and its path prompt, the twin is handed the prompt's
    // answer. The picture is compared once both show it.
    void OpenGeneratorComposition(const std::vector<const char*>& generators, int32_t length,
                                  const std::filesystem::path& realFile,
                                  const std::filesystem::path& drawnFile, const std::string& picture);

    // A slider's knob dragged from the slider's middle past its left end (its least value), the pointer then
    // at rest on the tab bar.
    void DragPastLeftEnd(const PRect& bar)
    {
        const auto y = static_cast<int32_t>(std::floor((bar.top + bar.bottom) / 2));
        Drag(static_cast<int32_t>(bar.left + bar.Width() / 2), y, static_cast<int32_t>(bar.left) - 20, y);
        // The slider's loop reads where the pointer is until it sees the release.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        MoveTo(kRestX, 8);
    }

    // The mode button's menu opened and its entry of that text chosen, the menu then closed, in both
    // programs.
    void ChooseMode(const char* entry);

    // The middle of the first shown button in the window's layers that the test picks, once the panel asked
    // for has opened (waited for up to 3 s); (-1, -1) when none shows.
    PPoint LayerButton(const std::function<bool(UIButton*)>& wanted);

    // Waits up to 3 s until an element of that name shows in the twin's layers, or has gone.
    bool WaitForLayer(const char* name, bool shown)
    {
        for (int i = 0; i < 30 && LayerShows(name) != shown; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return LayerShows(name) == shown;
    }

    // From the window at rest on the new composition: a click on its second chord slot, the chord options'
    // quick suggestions, their "More suggestions..." and the chord suggestion popup shown, in both programs.
    // The empty ground below the popup, where the pointer rests and a click closes it.
    void OpenSuggestionPopupOnSecondSlot(PPoint* ground);

    // On the tab bar (tabs show no hover and no help; at 900 wide, where the tabs take two rows, on the first
    // row's empty end) and left of the Keyboard and Browsers buttons at every size the tour takes (900 wide
    // the least), so that no help bubble opens under the resting pointer.
    static constexpr int32_t kRestX = 815;

    // The recaster's pop-ups shown by a "More" button of an option page: the page's section tab, the button
    // and the pop-up's content.
    struct recaster_more_pop_up
    {
        const char* section;
        const char* button;
        const char* content;
    };
    static constexpr recaster_more_pop_up kRecasterMorePopUps[] = {
        {"melodytab", "moremelodysettings", "moremelodyoptions"},
        {"shapetab", "moremarkovsettings", "moremarkovoptions"}};
};

// The pages that replace the Composition page and the window's sizes, on the Settings pages.
TEST_F(WindowTour, EveryPageAndSizeShowsWhatTheProgramDraws)
{
    RunTour(
        [&]
        {
            int step = 1;
            auto name = [&step](const std::string& what)
            {
                const std::string number = std::to_string(step++);
                return (number.size() < 2 ? "0" + number : number) + "-" + what;
            };
            // No page changes the real window's size, as the X server has it.
            const PRect opened = RealScreenFrame();
            ASSERT_TRUE(opened.IsValid());
            const auto keepsItsSize = [&](const PRect& size, const char* tab)
            {
                PRect now = RealScreenFrame();
                // A size the page asked for would come a little after the click.
                for (int i = 0;
                     i < 5 && now.IsValid() && now.Width() == size.Width() && now.Height() == size.Height();
                     ++i)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    now = RealScreenFrame();
                }
                EXPECT_EQ(now.Width(), size.Width()) << tab << " resized the window";
                EXPECT_EQ(now.Height(), size.Height()) << tab << " resized the window";
            };
            for (const char* tab :
                 {"MIDI Import", "Chord Rules Editor", "MIDI Recaster", "Support", "Settings"})
            {
                ClickTab(tab);
                keepsItsSize(opened, tab);
                EXPECT_TRUE(SameWindow(name(std::string("tab-") + tab)));
                if (std::string(tab) != "MIDI Recaster") continue;
                // The page's first hint ("Drop a MIDI file here...") fades out some three seconds after the
                // page shows, in each program on its own clock, so that a section can be caught while one
                // program's hint has begun to fade and the other's has not: such a step is taken again
                // until the two hints are gone, for at most ten seconds.
                const auto sameOnceTheHintsAgree = [&](const std::string& step)
                {
                    ::testing::AssertionResult same = SameWindow(step);
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (!same && std::chrono::steady_clock::now() < until)
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(500));
                        same = SameWindow(step);
                    }
                    return same;
                };
                // The recaster's option pages, each from its section tab; then back to the first.
                for (const char* section : {"rhythmgentab", "melodytab", "timingtab", "accentstab",
                                            "chordstab", "shapetab", "rhythmtab"})
                {
                    const PPoint at = ElementCentre(section);
                    ASSERT_GE(at.x, 0) << "no section tab " << section;
                    Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
                    MoveTo(kRestX, static_cast<int32_t>(TabCentre(tab).y));
                    EXPECT_TRUE(sameOnceTheHintsAgree(name(std::string("recaster-") + section)));
                    // The melody and Markov options' "More" pop-ups, opened by their buttons; a click on the
                    // tab bar's empty end closes each.
                    const char* more = nullptr;
                    const char* popUp = nullptr;
                    for (const auto& [page, button, content] : kRecasterMorePopUps)
                        if (std::string(section) == page)
                        {
                            more = button;
                            popUp = content;
                        }
                    if (more == nullptr) continue;
                    const PPoint button = ElementCentre(more);
                    ASSERT_GE(button.x, 0) << "no " << more;
                    Click(static_cast<int32_t>(button.x), static_cast<int32_t>(button.y));
                    const PPoint rest(kRestX, TabCentre(tab).y);
                    MoveTo(static_cast<int32_t>(rest.x), static_cast<int32_t>(rest.y));
                    EXPECT_TRUE(WaitForLayer(popUp, true)) << "no " << popUp << " opened";
                    EXPECT_TRUE(sameOnceTheHintsAgree(name(std::string("recaster-") + popUp)));
                    Click(static_cast<int32_t>(rest.x), static_cast<int32_t>(rest.y));
                    EXPECT_TRUE(WaitForLayer(popUp, false)) << "the " << popUp << " stayed";
                    EXPECT_TRUE(sameOnceTheHintsAgree(name(std::string("recaster-") + popUp + "-closed")));
                }
            }
            // Not "Locations" nor "Soundfonts/SFZ": they show each program's own data folder, which differs
            // between the twins.
            for (const char* tab : {"Audio", "Plug-ins", "Preview", "Miscellaneous", "User Interface",
                                    "Keyboard Shortcuts", "MIDI"})
            {
                ClickTab(tab);
                EXPECT_TRUE(SameWindow(name(std::string("settings-") + tab)));
            }
            for (const auto& [width, height] : {std::pair{1200, 800}, {1600, 1000}, {900, 700}})
            {
                Resize(width, height);
                EXPECT_TRUE(SameWindow(name(std::to_string(width) + "x" + std::to_string(height))));
            }
            // A window of 1024 x 700 keeps its size with the pages wider than it, which scroll in it.
            Resize(1024, 700);
            const PRect small = RealScreenFrame();
            EXPECT_EQ(small.Width(), 1024);
            EXPECT_EQ(small.Height(), 700);
            for (const char* tab : {"MIDI Recaster", "Chord Rules Editor", "MIDI Import", "Melody Editor"})
            {
                ClickTab(tab);
                keepsItsSize(small, tab);
                // The melody page's first-use hint fades on each program's own clock.
                if (std::string(tab) != "Melody Editor")
                {
                    EXPECT_TRUE(SameWindow(name(std::string("1024x700-") + tab)));
                }
            }
            ClickTab("Settings");
            Resize(1200, 800);

            // The Audio page's first menu opens its pop-up menu, a window of its own; Escape closes it.
            ClickTab("Audio");
            // The page is there once both windows have taken the tab's click, which a busy machine may take
            // a moment to do.
            PRect menu = FirstEnabledFrame<UIMenuField>();
            for (int i = 0; i < 50 && !menu.IsValid(); ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                menu = FirstEnabledFrame<UIMenuField>();
            }
            ASSERT_TRUE(menu.IsValid()) << "no menu on the Audio page";
            // The field's drop-down is at its right end, right of its caption.
            Click(static_cast<int32_t>(menu.right) - 12, static_cast<int32_t>((menu.top + menu.bottom) / 2));
            // SDL gives the menu's window the program's class, as it gives the main window.
            auto shownWindows = []
            {
                const std::string ids =
                    xvfb::Capture({"xdotool", "search", "--onlyvisible", "--class", "Velquor"});
                return std::count(ids.begin(), ids.end(), '\n');
            };
            for (int i = 0; i < 30 && shownWindows() < 2; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_GE(shownWindows(), 2) << "no menu opened";
            Key("Escape", key_code::kEscape);
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow(name("pop-up-menu-closed")));
        });
}

// The Composition page: at the start, after the other pages, at three sizes, and after its layers closed.
TEST_F(WindowTour, TheCompositionPageShowsWhatTheProgramDrawsAtEveryStep)
{
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
            // The README's picture of the page as it opens is this first start's window (`make docs-images`
            // writes it); the checking passes, one process for every case, draw some shades differently.
            const auto matches = [&](const char* name)
            { return TwinMatchesPictureFile("docs/images", name, "VQ_UPDATE_DOCS_IMAGES"); };
            EXPECT_TRUE(matches("composition-page"));
#endif
            int step = 2;
            auto name = [&step](const std::string& what)
            {
                const std::string number = std::to_string(step++);
                return (number.size() < 2 ? "0" + number : number) + "-" + what;
            };
            for (const char* tab : {"MIDI Import", "Settings", "Composition"})
                ClickTab(tab);
            EXPECT_TRUE(SameWindow(name("back-to-composition")));
            for (const auto& [width, height] : {std::pair{1200, 800}, {1600, 1000}, {900, 700}})
            {
                Resize(width, height);
                EXPECT_TRUE(SameWindow(name(std::to_string(width) + "x" + std::to_string(height))));
            }
            Resize(1200, 800);
            // The position read-out's help shows after the pointer rests on it, and goes when it leaves.
            const PPoint timecode = ElementCentre("primary timecode");
            ASSERT_GE(timecode.x, 0);
            MoveTo(static_cast<int32_t>(timecode.x), static_cast<int32_t>(timecode.y));
            std::this_thread::sleep_for(std::chrono::seconds(3));
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow(name("timecode-help-closed")));

            // The second chord slot opens its chord options above it; their quick suggestions button opens
            // the suggestions below the slot. Escape closes them, and a click on the empty ground the
            // options.
            const std::optional<XwdImage> before = SettledRealPicture();
            ASSERT_TRUE(before.has_value());
            const std::vector<program_on_x::Box> slots = program_on_x::ChordSlots(*before);
            ASSERT_GE(slots.size(), 2u) << "no chord slots";
            const program_on_x::Box second = slots[1];
            Click(second.CentreX(), second.CentreY());
            const std::optional<XwdImage> options = SettledRealPicture();
            ASSERT_TRUE(options.has_value());
            const program_on_x::Box panel =
                program_on_x::FindColour(*options, program_on_x::kPanelCornerColour,
                                         {second.left - 80, 0, second.right + 80, second.top - 1}, 1);
            ASSERT_FALSE(panel.Empty()) << "no chord options";
            EXPECT_TRUE(SameWindow(name("chord-options")));
            Click(panel.left + (panel.right - panel.left) * 3 / 8,
                  panel.top + (panel.bottom - panel.top) * 3 / 4);
            // Resting on the button, the pointer would open its help bubble after a delay, and a slowed
            // program may look settled before the bubble shows: it rests on the tab bar's empty end instead.
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow(name("quick-suggestions")));
            MoveTo(before->width - 60, before->height - 30);
            Key("Escape", key_code::kEscape);
            EXPECT_TRUE(SameWindow(name("quick-suggestions-closed")));

            // The file button opens the file menu beside it; a click on the empty ground closes it.
            const PPoint file = ElementCentre("Tracks");
            ASSERT_GE(file.x, 0) << "no file button";
            Click(static_cast<int32_t>(file.x), static_cast<int32_t>(file.y));
            for (int i = 0; i < 30 && !LayerShows("Save composition"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_TRUE(LayerShows("Save composition")) << "no file menu opened";
            MoveTo(before->width - 60, before->height - 30);
            EXPECT_TRUE(SameWindow(name("file-menu")));
            Click(before->width - 60, before->height - 30);
            for (int i = 0; i < 30 && LayerShows("Save composition"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(LayerShows("Save composition")) << "the file menu stayed";
            EXPECT_TRUE(SameWindow(name("file-menu-closed")));

            // The track menu button beside it opens the track menu the same way.
            const PPoint trackMenu = ElementCentre("Track menu");
            ASSERT_GE(trackMenu.x, 0) << "no track menu button";
            Click(static_cast<int32_t>(trackMenu.x), static_cast<int32_t>(trackMenu.y));
            for (int i = 0; i < 30 && !LayerShows("Minimize all tracks"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_TRUE(LayerShows("Minimize all tracks")) << "no track menu opened";
            MoveTo(before->width - 60, before->height - 30);
            EXPECT_TRUE(SameWindow(name("track-menu")));
            Click(before->width - 60, before->height - 30);
            for (int i = 0; i < 30 && LayerShows("Minimize all tracks"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(LayerShows("Minimize all tracks")) << "the track menu stayed";
            EXPECT_TRUE(SameWindow(name("track-menu-closed")));

            // A right click on the Metronome switch opens the metronome options; a click outside closes them.
            const PPoint metronome = ElementCentre("Metronome");
            ASSERT_GE(metronome.x, 0) << "no Metronome switch";
            Click(static_cast<int32_t>(metronome.x), static_cast<int32_t>(metronome.y), 3);
            for (int i = 0; i < 30 && !LayerShows("metronome options"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_TRUE(LayerShows("metronome options")) << "no metronome options opened";
            MoveTo(before->width - 60, before->height - 30);
            EXPECT_TRUE(SameWindow(name("metronome-options")));
            Click(before->width - 60, before->height - 30);
            for (int i = 0; i < 30 && LayerShows("metronome options"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(LayerShows("metronome options")) << "the metronome options stayed";
            EXPECT_TRUE(SameWindow(name("metronome-options-closed")));

            // The right clicks on the transport's Play, Record and Loop open their option panels; a click
            // outside closes each.
            const std::pair<const char*, const char*> transportOptions[] = {
                {"Play", "playback options"}, {"Record", "record options"}, {"Loop", "loop options"}};
            for (const auto& [button, panel] : transportOptions)
            {
                SCOPED_TRACE(button);
                const PPoint at = ButtonCentre(button);
                ASSERT_GE(at.x, 0) << "no " << button << " button";
                Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), 3);
                for (int i = 0; i < 30 && !LayerShows(panel); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                EXPECT_TRUE(LayerShows(panel)) << "no " << panel << " opened";
                MoveTo(before->width - 60, before->height - 30);
                const std::string picture = std::string(panel).replace(std::string(panel).find(' '), 1, "-");
                EXPECT_TRUE(SameWindow(name(picture)));
                Click(before->width - 60, before->height - 30);
                for (int i = 0; i < 30 && LayerShows(panel); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                EXPECT_FALSE(LayerShows(panel)) << "the " << panel << " stayed";
                EXPECT_TRUE(SameWindow(name(picture + "-closed")));
            }
        });
}

// The structure bar's button opens the structure diagram below it; Escape closes it again.
TEST_F(WindowTour, TheStructureDiagramOpensBelowItsButtonAndCloses)
{
    RunTour(
        [&]
        {
            // Settled first: the button has its place once the page is laid out.
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const PPoint button = ElementCentre("Open structure inspector");
            ASSERT_GE(button.y, 0) << "no structure bar";
            const int32_t layers = CountLayers();
            Click(static_cast<int32_t>(button.x), static_cast<int32_t>(button.y));
            for (int i = 0; i < 30 && CountLayers() == layers; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_GT(CountLayers(), layers) << "no diagram opened";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-structure-diagram"));
            Key("Escape", key_code::kEscape);
            for (int i = 0; i < 30 && CountLayers() > layers; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(CountLayers(), layers);
            EXPECT_TRUE(SameWindow("03-structure-diagram-closed"));

            // The bar's "More properties" panel and its list of parts, each opened below its button.
            int step = 4;
            for (const char* opener : {"More properties", "Show parts"})
            {
                SCOPED_TRACE(opener);
                const PPoint at = ElementCentre(opener);
                ASSERT_GE(at.y, 0) << "no \"" << opener << "\" button";
                Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
                for (int i = 0; i < 30 && CountLayers() == layers; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                EXPECT_GT(CountLayers(), layers) << "nothing opened";
                MoveTo(kRestX, 8);
                const std::string what =
                    std::string(opener) == "Show parts" ? "parts-list" : "more-properties";
                EXPECT_TRUE(SameWindow("0" + std::to_string(step++) + "-" + what));
                Key("Escape", key_code::kEscape);
                for (int i = 0; i < 30 && CountLayers() > layers; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                EXPECT_EQ(CountLayers(), layers);
                EXPECT_TRUE(SameWindow("0" + std::to_string(step++) + "-" + what + "-closed"));
            }
        });
}

// The Phrase Editor page: its tab opened, a note drawn in its piano roll by the real pointer, Undo pressed
// and Preview started and stopped; after each step both windows show the same.
TEST_F(WindowTour, ThePhraseEditorDrawsANoteUndoesItAndPreviews)
{
    RunTour(
        [&]
        {
            const auto notes = [this]
            {
                return OnHeadless(
                    [](UIKitWindow* window)
                    {
                        int count = -1;
                        if (!window->LockWindow()) return count;
                        if (PhraseEditorPage* page = FindPhraseEditorPage(); page && page->WorkInstance())
                            count = page->WorkInstance()->edit_notes.CountEvents();
                        window->UnlockWindow();
                        return count;
                    });
            };
            ClickTab("Phrase Editor");
            EXPECT_TRUE(SameWindow("01-phrase-editor"));
            EXPECT_EQ(notes(), 0);
            const PPoint roll = ElementCentre("manualeditor");
            ASSERT_GE(roll.y, 0) << "no piano roll";
            Drag(static_cast<int32_t>(roll.x) - 200, static_cast<int32_t>(roll.y),
                 static_cast<int32_t>(roll.x) - 80, static_cast<int32_t>(roll.y));
            MoveTo(kRestX, 8);
            EXPECT_EQ(notes(), 1) << "the drag draws one note";
            EXPECT_TRUE(SameWindow("02-note-drawn"));
            const PPoint undo = ElementCentre("Undo");
            ASSERT_GE(undo.y, 0) << "no Undo button";
            Click(static_cast<int32_t>(undo.x), static_cast<int32_t>(undo.y));
            MoveTo(kRestX, 8);
            EXPECT_EQ(notes(), 0) << "Undo takes the note back";
            EXPECT_TRUE(SameWindow("03-undone"));
            const PPoint preview = ElementCentre("Preview");
            ASSERT_GE(preview.y, 0) << "no Preview button";
            EXPECT_TRUE(ClickAndCompare(preview, "04-preview"));
            EXPECT_TRUE(ClickAndCompare(preview, "05-preview-stopped"));

            // A drag down in the ruler's upper half zooms the roll; the bar at the editor's foot then
            // scrolls it.
            const PPoint band = ElementCentre("PE_rulerband");
            ASSERT_GE(band.y, 0) << "no ruler band";
            const auto scale = [this]
            {
                return OnHeadless(
                    [](UIKitWindow* window)
                    {
                        float found = 0;
                        if (!window->LockWindow()) return found;
                        if (PhraseEditorPage* page = FindPhraseEditorPage(); page && page->PianoRoll())
                            found = page->PianoRoll()->pixelsPerQuarter;
                        window->UnlockWindow();
                        return found;
                    });
            };
            const float fitted = scale();
            const int32_t zoomX = static_cast<int32_t>(roll.x);
            const int32_t zoomY = static_cast<int32_t>(band.y) - 7;
            Drag(zoomX, zoomY, zoomX, zoomY + 150);
            MoveTo(kRestX, 8);
            EXPECT_GT(scale(), 1.5f * fitted) << "the drag zooms in";
            EXPECT_TRUE(SameWindow("06-ruler-zoomed"));
            const PRect thumb = OnHeadless(
                [](UIKitWindow* window)
                {
                    PRect found;
                    if (!window->LockWindow()) return found;
                    if (PhraseEditorPage* page = FindPhraseEditorPage())
                        if (auto* group =
                                dynamic_cast<UIScrollGroup*>(page->Panel()->FindChild("PE_scrollgroup")))
                            found = group->GetScrollbar(false)->GetThumbRect();
                    window->UnlockWindow();
                    return found;
                });
            ASSERT_TRUE(thumb.IsValid()) << "no thumb to scroll by";
            const int32_t gripY = static_cast<int32_t>((thumb.top + thumb.bottom) / 2);
            const int32_t gripX = static_cast<int32_t>((thumb.left + thumb.right) / 2);
            Drag(gripX, gripY, gripX + 200, gripY);
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("07-foot-bar-scrolled"));
        });
}

// The tiny generator models of the build as the installed local model of a program's data folder, with the
// sizes a download would have verified.
bool InstallTinyModelsIn(const std::string& root)
{
    const std::filesystem::path folder = std::filesystem::path(root) / "VelquorV6" / "Models";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::ofstream record(folder / "models.verified");
    for (const auto& [from, to] : {std::pair{"base.ort", "model1.ort"}, std::pair{"token.ort", "model2.ort"}})
    {
        const std::filesystem::path source = std::filesystem::path(VQ_MIDIGEN_MODELS_DIR) / from;
        if (!std::filesystem::copy_file(source, folder / to,
                                        std::filesystem::copy_options::overwrite_existing, error))
            return false;
        record << to << ' ' << std::filesystem::file_size(source) << '\n';
    }
    return record.good();
}

// The Phrase Editor page's AI suggestions with the local model installed: a click opens the phrase
// generator's options over the page, Escape closes them, and both windows show the same at each step.
TEST_F(WindowTour, ThePhraseEditorsAIButtonOpensTheGeneratorOptions)
{
    for (const char* program : {"real", "drawn"})
        ASSERT_TRUE(InstallTinyModelsIn(scratch / program)) << program;
    RunTour(
        [&]
        {
            ClickTab("Phrase Editor");
            EXPECT_TRUE(SameWindow("01-phrase-editor"));
            const int32_t layers = CountLayers();
            const PPoint ai = ElementCentre("AI suggestions");
            ASSERT_GE(ai.y, 0) << "no AI suggestions button";
            Click(static_cast<int32_t>(ai.x), static_cast<int32_t>(ai.y));
            for (int i = 0; i < 30 && !LayerShows("Create/Continue"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_TRUE(LayerShows("Create/Continue")) << "no generator options opened";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-ai-options"));
            Key("Escape", key_code::kEscape);
            for (int i = 0; i < 30 && CountLayers() != layers; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(CountLayers(), layers);
            EXPECT_TRUE(SameWindow("03-ai-options-closed"));
        });
}

// The Phrase Editor page's AI suggestions run once in both programs: a composition that keeps the local
// generator's settings with "use the last seed" and its seed is opened in both (the real one through Ctrl+O
// and its path prompt, the twin is handed the prompt's answer), so each program's run samples from the same
// seed; "Create/Continue" is clicked and both windows show the same outcome once the run has ended (the tiny
// models of the build answer with an empty phrase, which the page says in a bubble).
TEST_F(WindowTour, ThePhraseEditorsGeneratorRunsFromTheCompositionsSeedAlikeInBothWindows)
{
    for (const char* program : {"real", "drawn"})
        ASSERT_TRUE(InstallTinyModelsIn(scratch / program)) << program;
    const std::string noDialogs = scratch / "bin";
    std::filesystem::create_directories(noDialogs);
    RunTour(
        [&]
        {
            const std::filesystem::path realFile = std::filesystem::path(scratch / "real") / "Seeded.vqCOMP";
            const std::filesystem::path drawnFile =
                std::filesystem::path(scratch / "drawn") / "Seeded.vqCOMP";
            std::filesystem::create_directories(realFile.parent_path());
            std::filesystem::create_directories(drawnFile.parent_path());
            ASSERT_TRUE(OnHeadless(
                [this, &realFile](UIKitWindow* window)
                {
                    if (!window->LockWindow()) return false;
                    Song* song = App()->Editor()->GetSong();
                    MIDIGenParameters seeded;
                    seeded.reuse_seed = 1;
                    seeded.seed = 4242;
                    TESKEditor::KeepMIDIGenParameters(song, seeded);
                    const bool saved = song->Save(realFile.c_str()) == 0;
                    window->UnlockWindow();
                    return saved;
                }))
                << "the twin did not save the seeded composition";
            std::filesystem::copy_file(realFile, drawnFile,
                                       std::filesystem::copy_options::overwrite_existing);
            SetLastMIDIGenSeed(0);
            xvfb::Capture({"xdotool", "key", "ctrl+o"});
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            xvfb::Capture({"xdotool", "key", "ctrl+a"});
            xvfb::Capture({"xdotool", "type", "--delay", "20", realFile.string()});
            xvfb::Capture({"xdotool", "key", "Return"});
            OnHeadless(
                [&drawnFile](UIKitWindow* window)
                {
                    PMessage open(file_command::kOpen);
                    open.AddString("file", drawnFile.c_str());
                    window->PostMessage(&open);
                    return true;
                });
            for (int i = 0; i < 100 && LastMIDIGenSeed() != 4242; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_EQ(LastMIDIGenSeed(), 4242) << "the twin did not open the seeded composition";
            MoveTo(kRestX, 8);
            bool opened = false;
            for (int i = 0; i < 20 && !opened; ++i)
                opened = SameWindow("01-seeded-composition");
            ASSERT_TRUE(opened) << "the real program did not show the opened composition\n" << Real().Text();

            ClickTab("Phrase Editor");
            EXPECT_TRUE(SameWindow("02-phrase-editor"));
            const PPoint ai = ElementCentre("AI suggestions");
            ASSERT_GE(ai.y, 0) << "no AI suggestions button";
            Click(static_cast<int32_t>(ai.x), static_cast<int32_t>(ai.y));
            ASSERT_TRUE(WaitForLayer("Create/Continue", true)) << "no generator options opened";
            const PPoint create = LayerButton(
                [](UIButton* button) {
                    return button->GetName() != nullptr &&
                           std::string(button->GetName()) == "Create/Continue";
                });
            ASSERT_GE(create.y, 0) << "no Create/Continue button";
            Click(static_cast<int32_t>(create.x), static_cast<int32_t>(create.y));
            MoveTo(kRestX, 8);
            const auto running = [this]
            {
                return OnHeadless(
                    [](UIKitWindow* window)
                    {
                        if (!window->LockWindow()) return true;
                        PhraseEditorPage* page = FindPhraseEditorPage();
                        const bool busy = page != nullptr && page->IsGenerating();
                        window->UnlockWindow();
                        return busy;
                    });
            };
            // The twin's run (the tiny models may answer with no notes, which the page says in a bubble).
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            for (int i = 0; i < 600 && running(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_FALSE(running()) << "the twin's run did not end";
            EXPECT_EQ(LastMIDIGenSeed(), 4242) << "the run sampled from the composition's seed";
            bool alike = false;
            for (int i = 0; i < 60 && !alike; ++i)
            {
                alike = SameWindow("03-generated");
                if (!alike) std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            EXPECT_TRUE(alike) << "the real program's run shows another phrase\n" << Real().Text();
        },
        {{"PATH", noDialogs}});
}

// The Phrase Editor page's AI suggestions without the local model: the click brings up the settings'
// "Miscellaneous" page at the model's row and the message that says where to install it; both windows show
// the same with the message and after it is closed.
TEST_F(WindowTour, ThePhraseEditorsAIButtonWithoutTheModelShowsWhereToInstallIt)
{
    RunTour(
        [&]
        {
            ClickTab("Phrase Editor");
            const int32_t layers = CountLayers();
            const PPoint ai = ElementCentre("AI suggestions");
            ASSERT_GE(ai.y, 0) << "no AI suggestions button";
            Click(static_cast<int32_t>(ai.x), static_cast<int32_t>(ai.y));
            for (int i = 0; i < 30 && CountLayers() == layers; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_GT(CountLayers(), layers) << "no message came up";
            EXPECT_GE(ElementCentre("local_model_download").y, 0) << "the model's row is not in view";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-model-not-installed"));
            Key("Escape", key_code::kEscape);
            for (int i = 0; i < 30 && CountLayers() != layers; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(CountLayers(), layers);
            EXPECT_TRUE(SameWindow("02-settings"));
        });
}

// The first button labelled text in the element's tree; null when there is none.
UIElement* FindTourButton(UIElement* element, const char* text)
{
    if (element == nullptr) return nullptr;
    if (auto* button = dynamic_cast<UIButton*>(element); button != nullptr && button->Label() == text)
        return button;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UIElement* found = FindTourButton(element->ChildAt(i), text)) return found;
    return nullptr;
}

// The Phrase Editor page's option panels: a right click on Preview opens "Playback Options" over the page
// without starting the preview, the ruler's gear opens the display options, and a right click on the page's
// Metronome its "Metronome Options" without switching the click; Escape closes each, and both windows show
// the same at every step.
TEST_F(WindowTour, ThePhraseEditorsOptionPanelsOpenAndClose)
{
    RunTour(
        [&]
        {
            const auto previewPlaying = [this]
            {
                return OnHeadless(
                    [](UIKitWindow* window)
                    {
                        bool playing = false;
                        if (!window->LockWindow()) return playing;
                        if (PhraseEditorPage* page = FindPhraseEditorPage())
                            playing = page->IsPreviewPlaying();
                        window->UnlockWindow();
                        return playing;
                    });
            };
            ClickTab("Phrase Editor");
            EXPECT_TRUE(SameWindow("01-phrase-editor"));
            const int32_t layers = CountLayers();

            // A click on the button opens its panel over the page; Escape closes it. Both pictures are
            // compared, the open one after the check the step asks for.
            const auto openAndClose = [&](PPoint at, int button, const std::string& panel, int step,
                                          const std::function<void()>& whileOpen)
            {
                Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), button);
                for (int i = 0; i < 30 && CountLayers() == layers; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                EXPECT_EQ(CountLayers(), layers + 1) << "no " << panel << " panel opened";
                whileOpen();
                MoveTo(kRestX, 8);
                EXPECT_TRUE(SameWindow("0" + std::to_string(step) + "-" + panel));
                Key("Escape", key_code::kEscape);
                for (int i = 0; i < 30 && CountLayers() != layers; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                EXPECT_EQ(CountLayers(), layers);
                EXPECT_TRUE(SameWindow("0" + std::to_string(step + 1) + "-" + panel + "-closed"));
            };
            const PPoint preview = ElementCentre("Preview");
            ASSERT_GE(preview.y, 0) << "no Preview button";
            openAndClose(preview, 3, "playback-options", 2,
                         [&] { EXPECT_FALSE(previewPlaying()) << "the right click starts no preview"; });
            const PPoint gear = ElementCentre("Display options");
            ASSERT_GE(gear.y, 0) << "no display options button";
            openAndClose(gear, 1, "display-options", 4, [] {});

            // The page's own Metronome button (the transport row has one of its own), and whether its click
            // is on, in the twin.
            const auto metronome = [this](bool* on)
            {
                return OnHeadless(
                    [on](UIKitWindow* window)
                    {
                        PPoint centre(-1, -1);
                        if (!window->LockWindow()) return centre;
                        PhraseEditorPage* page = FindPhraseEditorPage();
                        UIElement* button =
                            page != nullptr ? FindTourButton(page->Panel(), "Metronome") : nullptr;
                        if (button != nullptr && button->HideCount() == 0)
                        {
                            const PRect frame = button->GetFrame();
                            centre = PPoint(std::floor((frame.left + frame.right) / 2),
                                            std::floor((frame.top + frame.bottom) / 2));
                            *on = static_cast<UIButton*>(button)->GetState() != 0;
                        }
                        window->UnlockWindow();
                        return centre;
                    });
            };
            bool clickBefore = false;
            const PPoint click = metronome(&clickBefore);
            ASSERT_GE(click.y, 0) << "no Metronome button on the page";
            openAndClose(click, 3, "metronome-options", 6, [] {});
            bool clickAfter = !clickBefore;
            metronome(&clickAfter);
            EXPECT_EQ(clickAfter, clickBefore) << "the right click switches the click";
        });
}

// A phrase drawn on the Phrase Editor page and added to the composition gets its lane buttons; a right click
// on its magnet button opens the magnet menu, a window of its own, and Escape closes it without a change.
TEST_F(WindowTour, ALanePhrasesMagnetMenuOpensAndCloses)
{
    RunTour(
        [&]
        {
            ASSERT_NO_FATAL_FAILURE(AddDrawnPhraseToComposition());
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-phrase-in-lane"));
            // The magnet button of the lane's first phrase, and its mode, in the headless twin.
            const auto magnet = [this](int32_t* mode)
            {
                return OnHeadless(
                    [mode](UIKitWindow* window)
                    {
                        PPoint centre(-1, -1);
                        if (!window->LockWindow()) return centre;
                        ContextRef found = Context::FindByName("songeditor");
                        auto* songEditor = dynamic_cast<SongEditorContext*>(found.Get());
                        SongView* view = songEditor != nullptr ? songEditor->GetSongView() : nullptr;
                        if (view == nullptr)
                        {
                            window->UnlockWindow();
                            return centre;
                        }
                        for (const segmentinfo& band : view->segments)
                            if (band.kind == segment_kind::SEG_TRACK && band.piano_roll != nullptr &&
                                band.track != nullptr && band.track->GetPhraseCount() > 0 && centre.x < 0)
                            {
                                PhraseInstance* phrase = band.track->GetPhrase(0);
                                const PRect rect = band.piano_roll->GetMagnetButtonRect(phrase);
                                centre = PPoint(std::floor((rect.left + rect.right) / 2),
                                                std::floor((rect.top + rect.bottom) / 2));
                                *mode = phrase->magnet_mode;
                            }
                        window->UnlockWindow();
                        return centre;
                    });
            };
            int32_t before = -1;
            const PPoint button = magnet(&before);
            ASSERT_GE(button.x, 0) << "the added phrase shows no magnet button";
            Click(static_cast<int32_t>(button.x), static_cast<int32_t>(button.y), 3);
            auto shownWindows = []
            {
                const std::string ids =
                    xvfb::Capture({"xdotool", "search", "--onlyvisible", "--class", "Velquor"});
                return std::count(ids.begin(), ids.end(), '\n');
            };
            for (int i = 0; i < 30 && shownWindows() < 2; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_GE(shownWindows(), 2) << "no magnet menu opened";
            Key("Escape", key_code::kEscape);
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-magnet-menu-closed"));
            int32_t after = -1;
            magnet(&after);
            EXPECT_EQ(after, before) << "a dismissed menu changes nothing";
        });
}

// Where the phrase inspector's tour clicks, read in the headless twin: the middle of the first lane phrase,
// a free place after it in the same lane, and how many phrases each track holds.
struct tour_inspected_lane
{
    PPoint phrase{-1, -1};
    PPoint free{-1, -1};
    PPoint header{-1, -1};
    std::vector<int32_t> counts;
};

// The same, read in the twin's window.
tour_inspected_lane TourInspectedLane(UIKitWindow* window)
{
    tour_inspected_lane found;
    if (!window->LockWindow()) return found;
    ContextRef context = Context::FindByName("songeditor");
    auto* songEditor = dynamic_cast<SongEditorContext*>(context.Get());
    SongView* view = songEditor != nullptr ? songEditor->GetSongView() : nullptr;
    Song* song = view != nullptr ? view->song : nullptr;
    for (int32_t t = 0; song != nullptr && t < song->GetTrackCount(); ++t)
        found.counts.push_back(song->GetTrack(t)->GetPhraseCount());
    for (size_t i = 0; view != nullptr && i < view->segments.size() && found.phrase.x < 0; ++i)
    {
        const segmentinfo& band = view->segments[i];
        if (band.kind != segment_kind::SEG_TRACK || band.piano_roll == nullptr || band.track == nullptr ||
            band.track->GetPhraseCount() == 0)
            continue;
        const PRect box = band.piano_roll->GetPhraseBox(band.track->GetPhrase(0));
        found.phrase = PPoint(std::floor((box.left + box.right) / 2), std::floor((box.top + box.bottom) / 2));
        found.free = PPoint(std::floor(box.right + (box.right - box.left) * 1.5f), found.phrase.y);
        // A shown panel kept inside the window may lie over that spot: the click must reach the lane, so the
        // spot moves past the panel's right edge.
        for (int32_t l = 0; l < window->CountLayers(); ++l)
            if (const UIWindowBase::layer_info* layer = window->LayerAt(l);
                layer != nullptr && layer->opacity > 0 && layer->element != nullptr &&
                layer->element->GetFrame().Contains(found.free))
                found.free.x = layer->element->GetFrame().right + 16;
        // The top of the same row's header, pinned at the view's left edge, where a click
        // selects the track and nothing else.
        const PRect frame = view->GetFrame();
        found.header =
            PPoint(std::floor(frame.left + static_cast<float>(view->header_width) / 2),
                   std::floor(frame.top - view->DataPosition()->scroll.y + static_cast<float>(band.y) + 5));
    }
    window->UnlockWindow();
    return found;
}

// The middle of the first shown button in the window's layers that the test picks, the topmost layer first,
// and then, when pageToo, in the window's page.
PPoint TourLayerButton(UIKitWindow* window, const std::function<bool(UIButton*)>& wanted,
                       bool pageToo = false)
{
    PPoint centre(-1, -1);
    if (!window->LockWindow()) return centre;
    std::function<UIElement*(UIElement*)> find = [&](UIElement* element) -> UIElement*
    {
        if (element == nullptr || element->HideCount() > 0) return nullptr;
        if (auto* button = dynamic_cast<UIButton*>(element); button != nullptr && wanted(button))
            return element;
        for (int i = 0; i < element->CountChildren(); ++i)
            if (UIElement* found = find(element->ChildAt(i))) return found;
        return nullptr;
    };
    for (int32_t i = window->CountLayers() - 1; i >= 0 && centre.x < 0; --i)
        if (UIWindowBase::layer_info* layer = window->LayerAt(i))
            if (UIElement* found = find(layer->element))
            {
                const PRect frame = found->GetFrame();
                centre = PPoint(std::floor((frame.left + frame.right) / 2),
                                std::floor((frame.top + frame.bottom) / 2));
            }
    if (UIElement* found = pageToo && centre.x < 0 ? find(window->GetRootElement()) : nullptr)
    {
        const PRect frame = found->GetFrame();
        centre =
            PPoint(std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2));
    }
    window->UnlockWindow();
    return centre;
}

// The frame of the first shown and enabled slider of the class in the window's layers, the topmost layer
// first; invalid when none.
template <typename Slider> PRect TourLayerSlider(UIKitWindow* window)
{
    PRect frame;
    if (!window->LockWindow()) return frame;
    std::function<UIElement*(UIElement*)> find = [&](UIElement* element) -> UIElement*
    {
        if (element == nullptr || element->HideCount() > 0) return nullptr;
        if (dynamic_cast<Slider*>(element) != nullptr && element->IsEnabled()) return element;
        for (int i = 0; i < element->CountChildren(); ++i)
            if (UIElement* found = find(element->ChildAt(i))) return found;
        return nullptr;
    };
    for (int32_t i = window->CountLayers() - 1; i >= 0 && !frame.IsValid(); --i)
        if (UIWindowBase::layer_info* layer = window->LayerAt(i))
            if (UIElement* found = find(layer->element)) frame = found->GetFrame();
    window->UnlockWindow();
    return frame;
}

// Picks the buttons of that element name, for TourLayerButton.
std::function<bool(UIButton*)> TourButtonNamed(const char* name)
{
    return [name](UIButton* b) { return b->GetName() != nullptr && std::string(b->GetName()) == name; };
}

PPoint WindowTour::LayerButton(const std::function<bool(UIButton*)>& wanted)
{
    PPoint at(-1, -1);
    for (int i = 0; i < 30 && at.x < 0; ++i)
    {
        at = OnHeadless([&](UIKitWindow* window) { return TourLayerButton(window, wanted); });
        if (at.x < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return at;
}

// A phrase added from the Phrase Editor page is right-clicked in its lane: the phrase inspector opens beside
// it, its Actions view copies the phrase, and Paste, from the panel opened again on the lane's free space,
// puts the copy at the timeline position; with a second track added, "Duplicate phrases to unmuted tracks"
// copies the selected phrases onto it. After every step both windows show the same, and the headless
// twin's composition holds what the steps made (the real one, drawn alike, holds the same).
TEST_F(WindowTour, ThePhraseInspectorsActionsCopyAndPasteAPhrase)
{
    RunTour(
        [&]
        {
            ASSERT_NO_FATAL_FAILURE(AddDrawnPhraseToComposition());
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-phrase-in-lane"));

            const auto lane = [this] { return OnHeadless(TourInspectedLane); };
            const auto press = [this](const std::function<bool(UIButton*)>& wanted, const char* what)
            {
                // A panel just asked for opens on the window's next turn.
                const PPoint at = LayerButton(wanted);
                ASSERT_GE(at.x, 0) << "no " << what;
                Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
            };

            const tour_inspected_lane before = lane();
            ASSERT_GE(before.phrase.x, 0) << "the added phrase is not in a lane";
            ASSERT_EQ(before.counts, std::vector<int32_t>{1});
            // A right click on the phrase opens the panel on its properties; "Actions" shows the operations,
            // whose Copy takes the phrase.
            EXPECT_TRUE(ClickAndCompare(before.phrase, "02-phrase-inspector", 3));
            // Its Variations tab: the phrase's chain of variations (none yet) and the drop field for one.
            const PPoint variations = LayerTabCentre("Variations");
            ASSERT_GE(variations.x, 0) << "no Variations tab in the panel";
            EXPECT_TRUE(ClickAndCompare(variations, "02a-variations-tab"));
            press([](UIButton* b) { return b->Label().View() == "Actions"; }, "Actions view button");
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02b-actions-view"));
            press(TourButtonNamed("copy"), "Copy button");
            MoveTo(kRestX, 8);
            EXPECT_EQ(lane().counts, std::vector<int32_t>{1}) << "a copy changes nothing";
            // A right click on the lane's free space opens the panel there again, on the Actions view; its
            // Paste puts the copy at the timeline position.
            EXPECT_TRUE(ClickAndCompare(lane().free, "03-actions-beside", 3));
            press(TourButtonNamed("past"), "Paste button");
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("04-pasted"));
            EXPECT_EQ(lane().counts, std::vector<int32_t>{2}) << "the copy is pasted";

            // A second track, from the track header's shortcut (the keypad's plus); then the Actions view's
            // "Duplicate phrases to unmuted tracks" copies the selected phrases onto it.
            const tour_inspected_lane pasted = lane();
            ASSERT_GE(pasted.header.x, 0);
            Click(static_cast<int32_t>(pasted.header.x), static_cast<int32_t>(pasted.header.y));
            Key("KP_Add", '+');
            MoveTo(kRestX, 8);
            std::vector<int32_t> counts;
            for (int i = 0; i < 30 && counts.size() < 2; ++i)
            {
                counts = lane().counts;
                if (counts.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ASSERT_EQ(counts, (std::vector<int32_t>{2, 0})) << "no track was added";
            EXPECT_TRUE(SameWindow("05-second-track"));
            Click(static_cast<int32_t>(pasted.phrase.x), static_cast<int32_t>(pasted.phrase.y), 3);
            MoveTo(kRestX, 8);
            press([](UIButton* b) { return b->Label().View() == "Actions"; }, "Actions view button");
            MoveTo(kRestX, 8);
            press(TourButtonNamed("2xpt"), "Duplicate phrases to unmuted tracks button");
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("06-duplicated"));
            counts = lane().counts;
            ASSERT_EQ(counts.size(), 2u);
            EXPECT_EQ(counts[0], 2) << "the phrases stay where they were";
            EXPECT_GE(counts[1], 1) << "the selected phrases are copied onto the new track";
        });
}

// The song view shown in the twin's window (its window lock held).
SongView* TourSongViewOf(UIKitWindow* window)
{
    return dynamic_cast<SongView*>(window->GetRootElement()->FindIf(
        [](UIElement* element)
        {
            if (dynamic_cast<SongView*>(element) == nullptr) return false;
            for (const UIElement* e = element; e != nullptr; e = e->Parent())
                if (e->HideCount() > 0) return false;
            return true;
        }));
}

// The phrase inspector's Variations tab: its add button opens the palette of variations over the panel, a
// click on "Staccato-Legato" adds it to the phrase as a row with its slider, and the slider follows a drag of
// the real pointer past its left end. Each step is shown alike in both windows, and the twin's phrase holds
// the variation at the slider's least value.
TEST_F(WindowTour, ThePhraseVariationsTabAddsAVariationWhoseSliderFollowsADrag)
{
    RunTour(
        [&]
        {
            ASSERT_NO_FATAL_FAILURE(AddDrawnPhraseToComposition());
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-phrase-in-lane"));
            const tour_inspected_lane lane = OnHeadless(TourInspectedLane);
            ASSERT_GE(lane.phrase.x, 0) << "the added phrase is not in a lane";
            Click(static_cast<int32_t>(lane.phrase.x), static_cast<int32_t>(lane.phrase.y), 3);
            PPoint tab = LayerTabCentre("Variations");
            for (int i = 0; i < 30 && tab.x < 0; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                tab = LayerTabCentre("Variations");
            }
            ASSERT_GE(tab.x, 0) << "no Variations tab in the phrase inspector";
            EXPECT_TRUE(ClickAndCompare(tab, "02-variations-tab"));
            const PPoint add = LayerButton(TourButtonNamed("add"));
            ASSERT_GE(add.x, 0) << "no add button on the Variations tab";
            const int32_t layers = CountLayers();
            EXPECT_TRUE(ClickAndCompare(add, "03-variations-palette"));
            EXPECT_GT(CountLayers(), layers) << "no palette opened";
            const PPoint variation = LayerButton(TourButtonNamed("Staccato-Legato"));
            ASSERT_GE(variation.x, 0) << "the palette offers no Staccato-Legato";
            Click(static_cast<int32_t>(variation.x), static_cast<int32_t>(variation.y));
            MoveTo(kRestX, 8);
            for (int i = 0; i < 30 && CountLayers() != layers; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(CountLayers(), layers) << "the palette stayed open";

            // The added variation's value in the twin's phrase; NaN while the phrase holds none.
            const auto value = [this]
            {
                return OnHeadless(
                    [](UIKitWindow* window)
                    {
                        float found = std::nanf("");
                        if (!window->LockWindow()) return found;
                        SongView* view = TourSongViewOf(window);
                        Track* track =
                            view != nullptr && view->song != nullptr && view->song->GetTrackCount() > 0
                                ? view->song->GetTrack(0)
                                : nullptr;
                        PhraseInstance* phrase =
                            track != nullptr && track->GetPhraseCount() > 0 ? track->GetPhrase(0) : nullptr;
                        for (int32_t i = 0; phrase != nullptr && i < phrase->GetVariationCount(); ++i)
                            if (PhraseController* chained = phrase->GetVariation(i);
                                chained->name == "Staccato-Legato" && chained->ParameterAt(0) != nullptr)
                                found = chained->ParameterAt(0)->value;
                        window->UnlockWindow();
                        return found;
                    });
            };
            float added = value();
            for (int i = 0; i < 30 && std::isnan(added); ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                added = value();
            }
            ASSERT_FALSE(std::isnan(added)) << "the click added no Staccato-Legato";
            EXPECT_EQ(added, 0.0f);
            EXPECT_TRUE(SameWindow("04-variation-added"));

            const PRect bar = OnHeadless(TourLayerSlider<UISliderControl2>);
            ASSERT_TRUE(bar.IsValid()) << "the variation's row shows no slider";
            DragPastLeftEnd(bar);
            EXPECT_TRUE(SameWindow("05-slider-dragged"));
            EXPECT_EQ(value(), -100.0f) << "the drag past the left end gives the least value";
        });
}

// The middle of the library record's row in the window's shown lists; (-1, -1) when none shows it.
PPoint TourListRow(UIKitWindow* window, const DatabaseRecord* record)
{
    PPoint found(-1, -1);
    if (!window->LockWindow()) return found;
    window->GetRootElement()->FindIf(
        [&](UIElement* element)
        {
            auto* list = dynamic_cast<UIList*>(element);
            if (list == nullptr || found.x >= 0) return false;
            for (const UIElement* e = list; e != nullptr; e = e->Parent())
                if (e->HideCount() > 0) return false;
            for (int i = 0; i < list->CountItems(); ++i)
                if (UIListItem* row = list->ItemAt(i); row->data == record && row->visible)
                {
                    const PRect frame = row->RowElement()->GetFrame();
                    found = PPoint(std::floor((frame.left + frame.right) / 2),
                                   std::floor((frame.top + frame.bottom) / 2));
                }
            return false;
        });
    window->UnlockWindow();
    return found;
}

// Where the real window shows the picture of the record's row dragged from the press to the pointer (the
// picture follows the pointer in a window of its own, over the program's window; the twin has no such
// window): the list's width by the row's height, moved with the pointer. Empty when the row is not shown.
program_on_x::Box TourRowDragPicture(UIKitWindow* window, const DatabaseRecord* record, PPoint press,
                                     PPoint pointer)
{
    program_on_x::Box box;
    if (!window->LockWindow()) return box;
    window->GetRootElement()->FindIf(
        [&](UIElement* element)
        {
            auto* list = dynamic_cast<UIList*>(element);
            if (list == nullptr || !box.Empty()) return false;
            for (int i = 0; i < list->CountItems(); ++i)
                if (UIListItem* row = list->ItemAt(i); row->data == record && row->visible)
                {
                    const PRect frame = row->RowElement()->GetFrame();
                    // A pixel more on each side for the rounding of the hot spot.
                    box.left = static_cast<int32_t>(std::floor(pointer.x - (press.x - frame.left))) - 1;
                    box.top = static_cast<int32_t>(std::floor(pointer.y - (press.y - frame.top))) - 1;
                    box.right = box.left + static_cast<int32_t>(list->GetFrame().Width()) + 1;
                    box.bottom = box.top + static_cast<int32_t>(frame.Height()) + 1;
                }
            return false;
        });
    window->UnlockWindow();
    return box;
}

// A point of the first track's lane at the tick, in window pixels.
PPoint TourLaneAt(UIKitWindow* window, int32_t tick)
{
    PPoint found(-1, -1);
    if (!window->LockWindow()) return found;
    SongView* view = TourSongViewOf(window);
    if (view != nullptr)
        for (const segmentinfo& band : view->segments)
            if (band.kind == segment_kind::SEG_TRACK && band.track != nullptr && found.x < 0)
                found = view->ToWindowPoint(
                    PPoint{static_cast<float>(band.x + 6 + view->TicksToPixels(tick)) + 1,
                           static_cast<float>(band.y) + static_cast<float>(band.height) / 2});
    window->UnlockWindow();
    return found;
}

// The user who shows phrase histories (a setting of the Miscellaneous page) in both programs' data folders.
bool ShowPhraseHistoriesIn(const std::string& root)
{
    PApplication writer("", false);
    writer.SetDataFolder((root + "/VelquorV6").c_str());
    writer.LoadSettings(writer.DefaultSettingsPath().String());
    writer.Settings().SetInt32("show_history_for_phrases", 1);
    return writer.SaveSettings(true) == 0;
}

// What the history of the lane's first phrase holds, read in the headless twin: its place on the screen (the
// middle of its "n/m" read-out), the entry shown and the number of entries, and its notes.
struct tour_phrase_history
{
    PPoint readOut{-1, -1};
    int32_t index = -1;
    int32_t count = -1;
    std::vector<int32_t> pitches;
};

// A generated phrase dragged from the docked phrase browser onto the lane shows its history read-out; a
// right click on it opens the history menu, whose entries are chosen with the keys as a user may: Regenerate
// adds a second take, and Jump To First Phrase brings the first take's notes back.
TEST_F(WindowTour, ALanePhrasesHistoryMenuRegeneratesAndJumpsBack)
{
    ASSERT_TRUE(ShowPhraseHistoriesIn(scratch / "real"));
    ASSERT_TRUE(ShowPhraseHistoriesIn(scratch / "drawn"));
    RunTour(
        [&]
        {
            const auto history = [this]
            {
                return OnHeadless(
                    [](UIKitWindow* window)
                    {
                        tour_phrase_history found;
                        if (!window->LockWindow()) return found;
                        SongView* view = TourSongViewOf(window);
                        if (view != nullptr)
                            for (const segmentinfo& band : view->segments)
                                if (band.kind == segment_kind::SEG_TRACK && band.piano_roll != nullptr &&
                                    band.track != nullptr && band.track->GetPhraseCount() > 0 &&
                                    found.count < 0)
                                {
                                    PhraseInstance* phrase = band.track->GetPhrase(0);
                                    found.index = phrase->history_index;
                                    found.count = phrase->CountHistory();
                                    for (const PhraseNoteEvent& note : phrase->rendered_notes.events)
                                        found.pitches.push_back(note.note_rendered);
                                    const auto width = band.piano_roll->historyAreaWidth.find(phrase);
                                    if (width == band.piano_roll->historyAreaWidth.end()) continue;
                                    // The read-out ends an arrow's width left of the box's right edge and
                                    // starts the area's width left of it; it sits just above the box.
                                    const PRect box = band.piano_roll->GetPhraseBox(phrase);
                                    found.readOut =
                                        PPoint{std::floor(box.right - width->second + 3), box.top - 4};
                                }
                        window->UnlockWindow();
                        return found;
                    });
            };
            auto shownWindows = []
            {
                const std::string ids =
                    xvfb::Capture({"xdotool", "search", "--onlyvisible", "--class", "Velquor"});
                return std::count(ids.begin(), ids.end(), '\n');
            };
            // Opens the history menu on the read-out and chooses its entry at the position with the keys.
            const auto choose = [&](const PPoint& readOut, int position)
            {
                // The pointer comes to rest on the read-out first, as a hand does.
                MoveTo(static_cast<int32_t>(readOut.x), static_cast<int32_t>(readOut.y));
                SettledRealPicture();
                Click(static_cast<int32_t>(readOut.x), static_cast<int32_t>(readOut.y), 3);
                for (int i = 0; i < 30 && shownWindows() < 2; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                EXPECT_GE(shownWindows(), 2) << "no history menu opened for entry " << position;
                for (int i = 0; i < position; ++i)
                    Key("Down", key_code::kDown);
                Key("Return", key_code::kReturn);
                for (int i = 0; i < 30 && shownWindows() > 1; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                MoveTo(kRestX, 8);
            };

            // Settled first: the lane and the browser's rows have their places once the page is laid out.
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("00-start"));
            const PPoint browserTab = TabCentre("Phr");
            ASSERT_GE(browserTab.x, 0) << "no phrase browser tab";
            EXPECT_TRUE(ClickAndCompare(browserTab, "00-phrase-browser"));
            PhraseDB* library = GetPhraseDB();
            ASSERT_NE(library, nullptr);
            const DatabaseRecord* record = library->FindRecord("Chord Generator");
            ASSERT_NE(record, nullptr) << "no \"Chord Generator\" in the default library";
            const PPoint row = OnHeadless([record](UIKitWindow* w) { return TourListRow(w, record); });
            ASSERT_GE(row.x, 0) << "the phrase browser shows no \"Chord Generator\" row";
            const PPoint lane = OnHeadless([](UIKitWindow* w) { return TourLaneAt(w, 40); });
            ASSERT_GE(lane.x, 0) << "no track lane";
            Drag(static_cast<int32_t>(row.x), static_cast<int32_t>(row.y), static_cast<int32_t>(lane.x),
                 static_cast<int32_t>(lane.y), 12);
            EXPECT_TRUE(SameWindow("01-generated-phrase-in-lane"));
            const tour_phrase_history first = history();
            ASSERT_GE(first.count, 0) << "the drop from (" << row.x << "," << row.y << ") to (" << lane.x
                                      << "," << lane.y << ") did not reach the lane";
            ASSERT_GE(first.readOut.x, 0) << "the dropped phrase shows no history read-out";
            ASSERT_FALSE(first.pitches.empty());

            // The third entry: "Regenerate Phrase".
            choose(first.readOut, 3);
            const tour_phrase_history regenerated = history();
            EXPECT_EQ(regenerated.count, 2) << "the first take and the new one";
            EXPECT_EQ(regenerated.index, 1);

            // The first entry: "Jump To First Phrase", the first take in both windows again.
            choose(regenerated.readOut.x >= 0 ? regenerated.readOut : first.readOut, 1);
            const tour_phrase_history back = history();
            EXPECT_EQ(back.index, 0);
            EXPECT_EQ(back.count, 2) << "jumping keeps the takes";
            EXPECT_EQ(back.pitches, first.pitches) << "the first take's notes";
            EXPECT_TRUE(SameWindow("02-first-take-again"));
        });
}

// The middle of the shown element of that name in the window's layers, the topmost layer first; (-1, -1) when
// none shows one.
PPoint TourLayerElementNamed(UIKitWindow* window, const std::string& name)
{
    PPoint centre(-1, -1);
    if (!window->LockWindow()) return centre;
    std::function<UIElement*(UIElement*)> find = [&](UIElement* element) -> UIElement*
    {
        if (element == nullptr || element->HideCount() > 0) return nullptr;
        if (element->GetName() != nullptr && name == element->GetName()) return element;
        for (int i = 0; i < element->CountChildren(); ++i)
            if (UIElement* found = find(element->ChildAt(i))) return found;
        return nullptr;
    };
    for (int32_t i = window->CountLayers() - 1; i >= 0 && centre.x < 0; --i)
        if (UIWindowBase::layer_info* layer = window->LayerAt(i))
            if (UIElement* found = find(layer->element))
            {
                const PRect frame = found->GetFrame();
                centre = PPoint(std::floor((frame.left + frame.right) / 2),
                                std::floor((frame.top + frame.bottom) / 2));
            }
    window->UnlockWindow();
    return centre;
}

// What the twin's first track holds after a drop on its phrase: its phrases, the names of the first one's
// variations, and whether the view's choices layer is open.
struct tour_drop_target
{
    int32_t phrases = -1;
    std::vector<std::string> variations;
    bool choicesOpen = false;
    // The first phrase's name and length.
    std::string name;
    int32_t length = -1;
};

tour_drop_target TourDropTarget(UIKitWindow* window)
{
    tour_drop_target seen;
    if (!window->LockWindow()) return seen;
    SongView* view = TourSongViewOf(window);
    if (view != nullptr)
    {
        seen.choicesOpen = view->fPhraseDropChoices.phrase_drop_layer != 0 &&
                           window->FindLayer(view->fPhraseDropChoices.phrase_drop_layer) != nullptr;
        for (const segmentinfo& band : view->segments)
            if (band.kind == segment_kind::SEG_TRACK && band.track != nullptr && seen.phrases < 0)
            {
                seen.phrases = band.track->GetPhraseCount();
                if (seen.phrases > 0)
                {
                    seen.name = band.track->GetPhrase(0)->definition.name.String();
                    seen.length = band.track->GetPhrase(0)->length;
                }
                if (seen.phrases > 0)
                    for (int i = 0; i < band.track->GetPhrase(0)->GetVariationCount(); ++i)
                        if (PhraseController* variation = band.track->GetPhrase(0)->GetVariation(i))
                            seen.variations.emplace_back(variation->name.String());
            }
    }
    window->UnlockWindow();
    return seen;
}

// A generated phrase dragged from the docked phrase browser onto a phrase of the lane asks what to do with
// it: the choices open at the drop in both windows alike, and "Apply Rhythm" gives the phrase under it the
// dropped phrase's rhythm as a variation, in its place; "Apply Melody" and "Apply Shape" likewise, and
// another generator dropped with "Replace Phrase, Trim to Original Size" takes the phrase's place at its
// length.
TEST_F(WindowTour, APhraseDroppedOnAPhraseOffersItsChoicesAndAppliesItsRhythm)
{
    RunTour(
        [&]
        {
            const auto target = [this]
            { return OnHeadless([](UIKitWindow* w) { return TourDropTarget(w); }); };
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("00-start"));
            const PPoint browserTab = TabCentre("Phr");
            ASSERT_GE(browserTab.x, 0) << "no phrase browser tab";
            EXPECT_TRUE(ClickAndCompare(browserTab, "00-phrase-browser"));
            PhraseDB* library = GetPhraseDB();
            ASSERT_NE(library, nullptr);
            const DatabaseRecord* record = library->FindRecord("Chord Generator");
            ASSERT_NE(record, nullptr) << "no \"Chord Generator\" in the default library";
            const PPoint row = OnHeadless([record](UIKitWindow* w) { return TourListRow(w, record); });
            ASSERT_GE(row.x, 0) << "the phrase browser shows no \"Chord Generator\" row";
            const PPoint lane = OnHeadless([](UIKitWindow* w) { return TourLaneAt(w, 40); });
            ASSERT_GE(lane.x, 0) << "no track lane";
            Drag(static_cast<int32_t>(row.x), static_cast<int32_t>(row.y), static_cast<int32_t>(lane.x),
                 static_cast<int32_t>(lane.y), 12);
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-phrase-in-lane"));
            ASSERT_EQ(target().phrases, 1) << "the first drop made no phrase";

            // Again, onto the phrase now: the choices open where it was let go.
            const PPoint onPhrase = OnHeadless([](UIKitWindow* w) { return TourLaneAt(w, 512); });
            Drag(static_cast<int32_t>(row.x), static_cast<int32_t>(row.y), static_cast<int32_t>(onPhrase.x),
                 static_cast<int32_t>(onPhrase.y), 12);
            for (int i = 0; i < 100 && !target().choicesOpen; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_TRUE(target().choicesOpen) << "a phrase dropped on a phrase asks what to do";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-drop-choices"));
            EXPECT_EQ(target().phrases, 1) << "nothing changes while the choices are open";

            const PPoint apply =
                OnHeadless([](UIKitWindow* w) { return TourLayerElementNamed(w, "[b]Apply Rhythm[/b]"); });
            ASSERT_GE(apply.x, 0) << "the choices offer no \"Apply Rhythm\"";
            EXPECT_TRUE(ClickAndCompare(apply, "03-rhythm-applied"));
            const tour_drop_target applied = target();
            EXPECT_FALSE(applied.choicesOpen) << "the choice closes the layer";
            EXPECT_EQ(applied.phrases, 1) << "the phrase stays in its place";
            EXPECT_NE(std::find(applied.variations.begin(), applied.variations.end(), "Apply Rhythm"),
                      applied.variations.end())
                << "no \"Apply Rhythm\" variation on the phrase";

            // The other choices, each from a drop of its own: the melody and the shape as variations of the
            // phrase, then another generator replacing it, trimmed to the phrase's length.
            const auto dropAndChoose =
                [&](const DatabaseRecord* from, const char* choice, const std::string& step)
            {
                const PPoint source = OnHeadless([from](UIKitWindow* w) { return TourListRow(w, from); });
                ASSERT_GE(source.x, 0) << "the phrase browser shows no row for " << step;
                Drag(static_cast<int32_t>(source.x), static_cast<int32_t>(source.y),
                     static_cast<int32_t>(onPhrase.x), static_cast<int32_t>(onPhrase.y), 12);
                for (int i = 0; i < 100 && !target().choicesOpen; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ASSERT_TRUE(target().choicesOpen) << step << ": no choices";
                const std::string text = std::string("[b]") + choice + "[/b]";
                const PPoint link =
                    OnHeadless([text](UIKitWindow* w) { return TourLayerElementNamed(w, text.c_str()); });
                ASSERT_GE(link.x, 0) << "the choices offer no \"" << choice << "\"";
                EXPECT_TRUE(ClickAndCompare(link, step));
                EXPECT_FALSE(target().choicesOpen) << step << ": the choice closes the layer";
            };
            for (const auto& [choice, step] : {std::pair{"Apply Melody", "04-melody-applied"},
                                               std::pair{"Apply Shape", "05-shape-applied"}})
            {
                SCOPED_TRACE(choice);
                ASSERT_NO_FATAL_FAILURE(dropAndChoose(record, choice, step));
                const tour_drop_target now = target();
                EXPECT_EQ(now.phrases, 1);
                EXPECT_NE(std::find(now.variations.begin(), now.variations.end(), choice),
                          now.variations.end())
                    << "no \"" << choice << "\" variation on the phrase";
            }
            const tour_drop_target before = target();
            const DatabaseRecord* other = library->FindRecord("Arpeggiator");
            ASSERT_NE(other, nullptr) << "no \"Arpeggiator\" in the default library";
            ASSERT_NO_FATAL_FAILURE(
                dropAndChoose(other, "Replace Phrase, Trim to Original Size", "06-replaced-trimmed"));
            const tour_drop_target replaced = target();
            EXPECT_EQ(replaced.phrases, 1);
            EXPECT_EQ(replaced.name, "Arpeggiator") << "the dropped generator took the phrase's place";
            EXPECT_EQ(replaced.length, before.length) << "trimmed to the phrase's length";
        });
}

// The middle of a cell of the strum pattern grid shown in the window's layers: a step's column and a row from
// the top (row 0: the highest string); (-1, -1) when no layer shows the grid.
PPoint TourStrumCell(UIKitWindow* window, int32_t step, int row)
{
    PPoint centre(-1, -1);
    if (!window->LockWindow()) return centre;
    for (int32_t i = window->CountLayers() - 1; i >= 0 && centre.x < 0; --i)
    {
        UIWindowBase::layer_info* layer = window->LayerAt(i);
        UIElement* grid =
            layer != nullptr && layer->element != nullptr ? layer->element->FindChild("strum_grid") : nullptr;
        UIElement* column = grid != nullptr ? grid->ChildAt(step + 1) : nullptr;
        UIElement* cell = column != nullptr ? column->ChildAt(row) : nullptr;
        if (cell == nullptr) continue;
        const PRect frame = cell->GetFrame();
        centre =
            PPoint(std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2));
    }
    window->UnlockWindow();
    return centre;
}

// A phrase as a saved composition's first track holds it: its definition's bytes, its strum steps and its
// rhythm generator's values. Empty when the file does not load or holds no phrase (with the load's error).
struct tour_saved_phrase
{
    std::string error;
    std::vector<uint8_t> definition;
    std::vector<uint32_t> steps;
    // The rhythm generator's parameter values.
    std::vector<float> rhythm;
};

tour_saved_phrase TourPhraseOf(const PhraseInstance& phrase)
{
    tour_saved_phrase saved;
    // Without the seeds: a rhythm slider's change draws new ones from the clock.
    PhraseDef definition;
    definition.CopyFrom(phrase.definition, true);
    for (PhraseController* controller : {definition.note_generator.get(), definition.rhythm_generator.get()})
        if (controller != nullptr)
        {
            controller->random_state = RandomState{};
            controller->random_state2 = RandomState{};
            for (PhraseParameter& parameter : controller->parameters)
                parameter.random_state = RandomState{};
        }
    PBuffer bytes;
    definition.Flatten(&bytes);
    saved.definition.assign(bytes.Data(), bytes.Data() + bytes.Length());
    if (const PhraseController* generator = phrase.definition.note_generator.get())
    {
        for (int32_t step = 0; step < strum_edit::CountSteps(*generator); ++step)
            saved.steps.push_back(strum_edit::StepWord(*generator, step));
    }
    if (const PhraseController* rhythm = phrase.definition.rhythm_generator.get())
        for (const PhraseParameter& parameter : rhythm->parameters)
            saved.rhythm.push_back(parameter.value);
    return saved;
}

tour_saved_phrase TourSavedPhrase(const std::string& path)
{
    tour_saved_phrase saved;
    Song song;
    if (song.Load(path.c_str()) != 0)
    {
        saved.error = song.fileError.String();
        return saved;
    }
    Track* track = song.GetTrackCount() > 0 ? song.GetTrack(0) : nullptr;
    PhraseInstance* phrase = track != nullptr && track->GetPhraseCount() > 0 ? track->GetPhrase(0) : nullptr;
    return phrase != nullptr ? TourPhraseOf(*phrase) : saved;
}

// Waits until the file was written after the time and has stopped growing.
bool TourFileWritten(const std::filesystem::path& path, std::filesystem::file_time_type after, int seconds)
{
    std::error_code error;
    std::uintmax_t last = 0;
    for (int i = 0; i < seconds * 10; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const bool newer = std::filesystem::last_write_time(path, error) > after && !error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (newer && !error && size > 0 && size == last) return true;
        last = error || !newer ? 0 : size;
    }
    return false;
}

// The composition saved at from with a phrase of each named library generator added to its first track, one
// after the other from its start, each of the length; written to to. Their patterns and rhythms are drawn
// from fixed seeds.
bool TourWriteGeneratorComposition(const std::filesystem::path& from, const std::filesystem::path& to,
                                   const std::vector<const char*>& generators, int32_t length)
{
    Song song;
    if (song.Load(from.c_str()) != 0 || song.GetTrackCount() == 0) return false;
    const std::function<void(PhraseController*, uint64_t)> fix =
        [&fix](PhraseController* controller, uint64_t seed)
    {
        if (controller == nullptr) return;
        for (PhraseParameter& parameter : controller->parameters)
            parameter.random_state = RandomState{seed * 2654435761u + 1, seed * 40503u + 7};
        // A Rhythm Lab model without a seed draws one from the clock when it first renders.
        if (auto* model = dynamic_cast<SuperRhythm*>(controller->accent_model.get()))
            model->random_state = RandomState{seed * 69069u + 3, seed * 1103515245u + 5};
        // A percussion generator's rows each draw their rhythm from a generator of their own.
        if (controller->percussion_tracks)
            for (PhraseController::PercussionTrackInfo* row : *controller->percussion_tracks)
                fix(row->controller.get(), ++seed * 31);
    };
    int32_t start = 0;
    for (const char* name : generators)
    {
        PhraseDef library;
        if (GetPhraseDB()->FindGenerator(name, &library) != 0 || library.note_generator == nullptr)
            return false;
        auto placed = std::make_unique<PhraseInstance>();
        placed->length = length;
        placed->definition.CopyFrom(library, true);
        placed->definition.flags |= PhraseDef::kGenerated;
        placed->definition.length = length;
        placed->definition.note_generator->ClearParamCurve(0);
        fix(placed->definition.note_generator.get(), 11);
        fix(placed->definition.rhythm_generator.get(), 23);
        if (song.GetTrack(0)->AddNewPhrase(std::move(placed), start) == nullptr) return false;
        start += length;
    }
    return song.Save(to.c_str()) == 0;
}

void WindowTour::OpenGeneratorComposition(const std::vector<const char*>& generators, int32_t length,
                                          const std::filesystem::path& realFile,
                                          const std::filesystem::path& drawnFile, const std::string& picture)
{
    std::filesystem::create_directories(realFile.parent_path());
    std::filesystem::create_directories(drawnFile.parent_path());
    const std::filesystem::path fresh = scratch / "new-composition.vqCOMP";
    // Saved under the window's lock, as the program saves: saving brings the structure up to date.
    ASSERT_TRUE(OnHeadless(
        [this, &fresh](UIKitWindow* window)
        {
            if (!window->LockWindow()) return false;
            const bool saved = App()->Editor()->GetSong()->Save(fresh.c_str()) == 0;
            window->UnlockWindow();
            return saved;
        }))
        << "the twin did not save its new composition";
    ASSERT_TRUE(TourWriteGeneratorComposition(fresh, realFile, generators, length));
    std::filesystem::copy_file(realFile, drawnFile, std::filesystem::copy_options::overwrite_existing);
    xvfb::Capture({"xdotool", "key", "ctrl+o"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    xvfb::Capture({"xdotool", "key", "ctrl+a"});
    xvfb::Capture({"xdotool", "type", "--delay", "20", realFile.string()});
    xvfb::Capture({"xdotool", "key", "Return"});
    OnHeadless(
        [&drawnFile](UIKitWindow* window)
        {
            PMessage open(file_command::kOpen);
            open.AddString("file", drawnFile.c_str());
            window->PostMessage(&open);
            return true;
        });
    const std::vector<int32_t> wanted{static_cast<int32_t>(generators.size())};
    tour_inspected_lane placed;
    for (int i = 0; i < 100 && placed.counts != wanted; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        placed = OnHeadless(TourInspectedLane);
    }
    ASSERT_EQ(placed.counts, wanted) << "the twin did not open the composition";
    // The real program may take longer to open it.
    MoveTo(kRestX, 8);
    bool opened = false;
    for (int i = 0; i < 20 && !opened; ++i)
        opened = SameWindow(picture);
    EXPECT_TRUE(opened) << "the real program did not show the opened composition\n" << Real().Text();
}

// Both programs open a composition with a strum pattern phrase (the real one through Ctrl+O and its path
// prompt, the twin is handed the prompt's answer), which is right-clicked: on the phrase inspector's
// Generator tab three cells of the strum grid are clicked and the strum options open and close, on its Rhythm
// tab a slider is dragged, and "Apply to selection" gives the phrase the edited copy. Ctrl+S saves both; both
// files hold the same phrase definition (but for the seeds the slider's change drew), with the three cells
// and the rhythm changed. Each step's pictures are alike.
TEST_F(WindowTour, TheGeneratorTabEditsAStrumPatternAndTheSavedCompositionHoldsIt)
{
    // No desktop file dialog on the real program's path: it asks in its window's path prompt.
    const std::string noDialogs = scratch / "bin";
    std::filesystem::create_directories(noDialogs);
    RunTour(
        [&]
        {
            // Tall enough for the phrase inspector opened in the lane to show its buttons below the preview.
            Resize(1200, 1000);
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("00-resized"));
            const std::filesystem::path realFile =
                std::filesystem::path(scratch / "real-song") / "Strum.vqCOMP";
            const std::filesystem::path drawnFile =
                std::filesystem::path(scratch / "drawn-song") / "Strum.vqCOMP";
            ASSERT_NO_FATAL_FAILURE(OpenGeneratorComposition({"Strum Pattern Generator"}, 2048, realFile,
                                                             drawnFile, "01-strum-composition"));
            // The pattern as the opened phrase drew it from its seeds, before its edits.
            const tour_saved_phrase original = OnHeadless(
                [this](UIKitWindow* window)
                {
                    tour_saved_phrase found;
                    if (!window->LockWindow()) return found;
                    Song* song = App()->Editor()->GetSong();
                    Track* track = song != nullptr && song->GetTrackCount() > 0 ? song->GetTrack(0) : nullptr;
                    PhraseInstance* phrase =
                        track != nullptr && track->GetPhraseCount() > 0 ? track->GetPhrase(0) : nullptr;
                    if (phrase != nullptr) found = TourPhraseOf(*phrase);
                    window->UnlockWindow();
                    return found;
                });
            ASSERT_GT(original.steps.size(), 2u) << "the opened phrase has no strum pattern";
            // The three cells the pointer clicks below (a step and a row from the top), and what the same
            // plain clicks make of the opened pattern when scripted.
            struct grid_click
            {
                int32_t step;
                int row;
            };
            const std::vector<grid_click> clicks{{0, 0}, {1, 5}, {2, 2}};
            const std::vector<uint32_t> scripted = OnHeadless(
                [this, &clicks](UIKitWindow* window)
                {
                    std::vector<uint32_t> words;
                    if (!window->LockWindow()) return words;
                    Track* track = App()->Editor()->GetSong()->GetTrack(0);
                    PhraseController pattern(*track->GetPhrase(0)->definition.note_generator);
                    window->UnlockWindow();
                    for (const grid_click& click : clicks)
                        strum_edit::ClickCell(pattern, click.step, strum_edit::kStrings - click.row, 0);
                    for (const grid_click& click : clicks)
                        words.push_back(strum_edit::StepWord(pattern, click.step));
                    return words;
                });
            ASSERT_EQ(scripted.size(), clicks.size());
            const tour_inspected_lane placed = OnHeadless(TourInspectedLane);
            ASSERT_EQ(placed.counts, std::vector<int32_t>{1}) << "the twin did not open the composition";
            ASSERT_GE(placed.phrase.x, 0);

            // The phrase's inspector, on its Generator tab.
            EXPECT_TRUE(ClickAndCompare(placed.phrase, "02-phrase-inspector", 3));
            const PPoint generatorTab = LayerTabCentre("Generator");
            ASSERT_GE(generatorTab.x, 0) << "no Generator tab in the panel";
            Click(static_cast<int32_t>(generatorTab.x), static_cast<int32_t>(generatorTab.y));
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("03-generator-tab"));

            // Three cells, each clicked once (a pause between, so that no two make a double click).
            for (const grid_click& click : clicks)
            {
                const PPoint at =
                    OnHeadless([click](UIKitWindow* w) { return TourStrumCell(w, click.step, click.row); });
                ASSERT_GE(at.x, 0) << "no strum grid cell for step " << click.step;
                Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
                MoveTo(kRestX, 8);
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
            }
            // Each cell's edit rebuilds the Generator page and re-fits the panel around it.
            EXPECT_TRUE(SameWindow("04-grid-clicked"));

            // The strum options pop-up opens over the tab and closes with Escape.
            const PPoint options = LayerButton([](UIButton* b) { return b->Label().View() == "Options"; });
            ASSERT_GE(options.x, 0) << "no strum Options button";
            Click(static_cast<int32_t>(options.x), static_cast<int32_t>(options.y));
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("05-strum-options"));
            Key("Escape", key_code::kEscape);
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("06-options-closed"));

            // On the Rhythm tab the rhythm generator's first slider, its number of subdivisions, is dragged
            // from its middle past its left end: one subdivision, the two halves of the rhythm's bar, which
            // no draw of the new seeds a rhythm slider gives can change.
            const PPoint rhythmTab = LayerTabCentre("Rhythm");
            ASSERT_GE(rhythmTab.x, 0) << "no Rhythm tab in the panel";
            EXPECT_TRUE(ClickAndCompare(rhythmTab, "07-rhythm-tab"));
            const PRect bar = OnHeadless(TourLayerSlider<UISliderControl>);
            ASSERT_TRUE(bar.IsValid()) << "no slider on the Rhythm tab";
            DragPastLeftEnd(bar);
            EXPECT_TRUE(SameWindow("08-slider-dragged"));
            const PPoint generatorAgain = LayerTabCentre("Generator");
            ASSERT_GE(generatorAgain.x, 0);
            Click(static_cast<int32_t>(generatorAgain.x), static_cast<int32_t>(generatorAgain.y));
            MoveTo(kRestX, 8);

            // The edited copy becomes the phrase's.
            const PPoint apply =
                LayerButton([](UIButton* b) { return b->Label().View() == "Apply to selection"; });
            ASSERT_GE(apply.x, 0) << "no \"Apply to selection\"";
            ASSERT_LT(apply.y, 1000) << "\"Apply to selection\" is below the window's bottom";
            EXPECT_TRUE(ClickAndCompare(apply, "09-applied"));

            // Ctrl+S saves each program's composition into the file it opened.
            const auto realOpened = std::filesystem::last_write_time(realFile);
            const auto drawnOpened = std::filesystem::last_write_time(drawnFile);
            ControlKey("s", 'S');
            ASSERT_TRUE(TourFileWritten(realFile, realOpened, 20)) << "Ctrl+S did not save\n"
                                                                   << Real().Text();
            ASSERT_TRUE(TourFileWritten(drawnFile, drawnOpened, 20)) << "the twin did not save";
            const tour_saved_phrase real = TourSavedPhrase(realFile.string());
            const tour_saved_phrase drawn = TourSavedPhrase(drawnFile.string());
            ASSERT_TRUE(real.error.empty()) << real.error;
            ASSERT_TRUE(drawn.error.empty()) << drawn.error;
            ASSERT_FALSE(real.definition.empty()) << "the real program saved no phrase";
            EXPECT_EQ(real.steps, drawn.steps) << "the patterns differ";
            EXPECT_EQ(real.rhythm, drawn.rhythm) << "the rhythm parameters differ";
            EXPECT_TRUE(real.definition == drawn.definition) << "the saved definitions differ";

            // The three clicked steps changed; one subdivision makes the pattern's events anew after them.
            ASSERT_GT(real.steps.size(), 2u);
            for (size_t step = 0; step < 3; ++step)
            {
                EXPECT_NE(real.steps[step], original.steps[step]) << "step " << step << " kept its cells";
                EXPECT_EQ(real.steps[step], scripted[step])
                    << "step " << step << " differs from the scripted clicks";
            }
            ASSERT_GT(real.rhythm.size(), 1u);
            EXPECT_EQ(real.rhythm[1], 1.0f) << "the slider's drag did not reach one subdivision";
            EXPECT_NE(real.rhythm, original.rhythm) << "the slider's drag changed no rhythm parameter";
        },
        {{"PATH", noDialogs}});
}

// Every track's phrases of a saved composition, in track order: start, length and the definition's bytes
// (without seeds, as TourPhraseOf gives them). Empty with the load's error when the file does not load.
std::vector<std::string> TourSavedComposition(const std::string& path, std::string* error)
{
    std::vector<std::string> phrases;
    Song song;
    if (song.Load(path.c_str()) != 0)
    {
        *error = song.fileError.String();
        return phrases;
    }
    for (int32_t t = 0; t < song.GetTrackCount(); ++t)
        for (int32_t i = 0; i < song.GetTrack(t)->GetPhraseCount(); ++i)
        {
            PhraseInstance& phrase = *song.GetTrack(t)->GetPhrase(i);
            const tour_saved_phrase saved = TourPhraseOf(phrase);
            phrases.push_back("track " + std::to_string(t) + " at " + std::to_string(phrase.start) + " for " +
                              std::to_string(phrase.GetLength()) + ": " +
                              std::string(saved.definition.begin(), saved.definition.end()));
        }
    return phrases;
}

// Both programs open a composition of one phrase (with fixed seeds) and add a second track; the phrase is
// right-clicked, "Actions" then "Duplicate phrases to unmuted tracks" copies it onto the new track, the
// layer's Copy takes it and Paste, from the panel opened on the lane's free space, puts the copy at the
// timeline position. Ctrl+S saves both: the files hold the same phrases at the same places.
TEST_F(WindowTour, ThePhraseInspectorsDuplicateCopyAndPasteSaveWhatTheTwinSaves)
{
    const std::string noDialogs = scratch / "bin";
    std::filesystem::create_directories(noDialogs);
    RunTour(
        [&]
        {
            const std::filesystem::path realFile =
                std::filesystem::path(scratch / "real-song") / "Riff.vqCOMP";
            const std::filesystem::path drawnFile =
                std::filesystem::path(scratch / "drawn-song") / "Riff.vqCOMP";
            ASSERT_NO_FATAL_FAILURE(
                OpenGeneratorComposition({"Chord Generator"}, 1024, realFile, drawnFile, "01-composition"));
            const auto lane = [this] { return OnHeadless(TourInspectedLane); };
            const auto press = [this](const std::function<bool(UIButton*)>& wanted, const char* what)
            {
                const PPoint at = LayerButton(wanted);
                ASSERT_GE(at.x, 0) << "no " << what;
                Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
                MoveTo(kRestX, 8);
            };
            const auto actions = [](UIButton* b) { return b->Label().View() == "Actions"; };

            // A second track, from the track header's shortcut (the keypad's plus).
            const tour_inspected_lane opened = lane();
            ASSERT_GE(opened.header.x, 0);
            Click(static_cast<int32_t>(opened.header.x), static_cast<int32_t>(opened.header.y));
            Key("KP_Add", '+');
            MoveTo(kRestX, 8);
            std::vector<int32_t> counts;
            for (int i = 0; i < 30 && counts.size() < 2; ++i)
            {
                counts = lane().counts;
                if (counts.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ASSERT_EQ(counts, (std::vector<int32_t>{1, 0})) << "no track was added";
            EXPECT_TRUE(SameWindow("02-second-track"));

            // The phrase's panel, its Actions, Duplicate.
            const tour_inspected_lane before = lane();
            ASSERT_GE(before.phrase.x, 0);
            EXPECT_TRUE(ClickAndCompare(before.phrase, "03-phrase-inspector", 3));
            press(actions, "Actions view button");
            press(TourButtonNamed("2xpt"), "Duplicate phrases to unmuted tracks button");
            EXPECT_TRUE(SameWindow("04-duplicated"));
            EXPECT_EQ(lane().counts, (std::vector<int32_t>{1, 1}))
                << "the phrase is copied onto the new track";

            // Copy, then Paste from the panel opened beside the phrase.
            press(actions, "Actions view button");
            press(TourButtonNamed("copy"), "Copy button");
            EXPECT_TRUE(ClickAndCompare(lane().free, "05-actions-beside", 3));
            press(TourButtonNamed("past"), "Paste button");
            EXPECT_TRUE(SameWindow("06-pasted"));
            const std::vector<int32_t> pasted = lane().counts;
            ASSERT_EQ(pasted.size(), 2u);
            EXPECT_GT(pasted[0] + pasted[1], 2) << "nothing was pasted";

            // Ctrl+S saves each program's composition into the file it opened.
            const auto realOpened = std::filesystem::last_write_time(realFile);
            const auto drawnOpened = std::filesystem::last_write_time(drawnFile);
            ControlKey("s", 'S');
            ASSERT_TRUE(TourFileWritten(realFile, realOpened, 20)) << "Ctrl+S did not save\n"
                                                                   << Real().Text();
            ASSERT_TRUE(TourFileWritten(drawnFile, drawnOpened, 20)) << "the twin did not save";
            std::string realError, drawnError;
            const std::vector<std::string> real = TourSavedComposition(realFile.string(), &realError);
            const std::vector<std::string> drawn = TourSavedComposition(drawnFile.string(), &drawnError);
            ASSERT_TRUE(realError.empty()) << realError;
            ASSERT_TRUE(drawnError.empty()) << drawnError;
            EXPECT_EQ(real.size(), static_cast<size_t>(pasted[0] + pasted[1]));
            EXPECT_TRUE(real == drawn) << "the saved compositions differ";
        },
        {{"PATH", noDialogs}});
}

// The middle of the first track's phrase of that index in its lane, in the twin's window; (-1, -1) when the
// lane does not show it.
PPoint TourLanePhrase(UIKitWindow* window, int32_t index)
{
    PPoint centre(-1, -1);
    if (!window->LockWindow()) return centre;
    SongView* view = TourSongViewOf(window);
    for (size_t i = 0; view != nullptr && i < view->segments.size() && centre.x < 0; ++i)
    {
        const segmentinfo& band = view->segments[i];
        if (band.kind != segment_kind::SEG_TRACK || band.piano_roll == nullptr || band.track == nullptr ||
            band.track->GetPhraseCount() <= index)
            continue;
        const PRect box = band.piano_roll->GetPhraseBox(band.track->GetPhrase(index));
        centre = PPoint(std::floor((box.left + box.right) / 2), std::floor((box.top + box.bottom) / 2));
    }
    window->UnlockWindow();
    return centre;
}

// The middle of the row of that index in the phrase container's list of possible phrases shown in the
// window's layers; (-1, -1) when no layer shows it.
PPoint TourContainerRow(UIKitWindow* window, int index)
{
    PPoint centre(-1, -1);
    if (!window->LockWindow()) return centre;
    for (int32_t i = window->CountLayers() - 1; i >= 0 && centre.x < 0; --i)
    {
        UIWindowBase::layer_info* layer = window->LayerAt(i);
        UIElement* group = layer != nullptr && layer->element != nullptr
                               ? layer->element->FindChild("container_phrases")
                               : nullptr;
        UIList* list = nullptr;
        if (group != nullptr)
            group->FindIf(
                [&list](UIElement* element)
                {
                    list = dynamic_cast<UIList*>(element);
                    return list != nullptr;
                });
        UIListItem* row = list != nullptr ? list->ItemAt(index) : nullptr;
        if (row == nullptr) continue;
        const PRect frame = row->RowElement()->GetFrame();
        centre =
            PPoint(std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2));
    }
    window->UnlockWindow();
    return centre;
}

// Both programs open a composition with a phrase container, a piano chord pattern phrase and a percussion
// phrase on its first track; each phrase is right-clicked in turn and its inspector's Generator tab shows the
// generator's own panel. One control of each is edited by the real pointer: the container's second possible
// phrase is selected and moved up, the chord pattern's left hand is switched off, the first drum row is
// muted. "Apply to selection" gives each phrase its edited copy and the inspector's close button closes it
// before the next. Each panel is compared before and after its edit, and the window after the last close;
// Ctrl+S saves both, and both files hold the same phrases, with the three edits.
TEST_F(WindowTour, TheGeneratorTabEditsThePatternPercussionAndContainerPanels)
{
    const std::string noDialogs = scratch / "bin";
    std::filesystem::create_directories(noDialogs);
    RunTour(
        [&]
        {
            Resize(1200, 1000);
            const std::vector<const char*> generators{"Phrase Container", "Piano Chord Pattern Generator",
                                                      "Percussion Generator"};
            const std::filesystem::path realFile =
                std::filesystem::path(scratch / "real-song") / "Panels.vqCOMP";
            const std::filesystem::path drawnFile =
                std::filesystem::path(scratch / "drawn-song") / "Panels.vqCOMP";
            // A bar each, all three in the new composition's four bars.
            ASSERT_NO_FATAL_FAILURE(
                OpenGeneratorComposition(generators, 1024, realFile, drawnFile, "01-panels-composition"));
            std::vector<std::string> containerOrder;
            const auto press = [this](const std::function<bool(UIButton*)>& wanted, const char* what)
            {
                const PPoint at = LayerButton(wanted);
                ASSERT_GE(at.x, 0) << "no " << what;
                Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
                MoveTo(kRestX, 8);
            };
            const auto labelled = [](const char* label)
            { return [label](UIButton* b) { return b->Label().View() == label; }; };
            for (int32_t index = 0; index < static_cast<int32_t>(generators.size()); ++index)
            {
                SCOPED_TRACE(generators[index]);
                const PPoint phrase =
                    OnHeadless([index](UIKitWindow* w) { return TourLanePhrase(w, index); });
                ASSERT_GE(phrase.x, 0) << "the lane does not show the phrase";
                Click(static_cast<int32_t>(phrase.x), static_cast<int32_t>(phrase.y), 3);
                PPoint tab = LayerTabCentre("Generator");
                for (int i = 0; i < 30 && tab.x < 0; ++i)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    tab = LayerTabCentre("Generator");
                }
                ASSERT_GE(tab.x, 0) << "no Generator tab in the phrase inspector";
                const std::string kind = index == 0   ? "container"
                                         : index == 1 ? "piano-pattern"
                                                      : "percussion";
                const std::string step = std::to_string(index + 1);
                EXPECT_TRUE(ClickAndCompare(tab, step + "a-" + kind + "-panel"));
                if (index == 0)
                {
                    // The composition's order, which the edits leave alone until they are applied.
                    containerOrder = OnHeadless(
                        [this](UIKitWindow* window)
                        {
                            std::vector<std::string> names;
                            if (!window->LockWindow()) return names;
                            Track* track = App()->Editor()->GetSong()->GetTrack(0);
                            if (PhraseController* container =
                                    track->GetPhrase(0)->definition.note_generator.get())
                                for (const auto& companion : container->phrase_defs)
                                    if (const PhraseDef* def = PhraseDefOf(companion.get()))
                                        names.emplace_back(def->name.String());
                            window->UnlockWindow();
                            return names;
                        });
                    // The second possible phrase, selected and moved up.
                    const PPoint row = OnHeadless([](UIKitWindow* w) { return TourContainerRow(w, 1); });
                    ASSERT_GE(row.x, 0) << "the container lists no second phrase";
                    EXPECT_TRUE(ClickAndCompare(row, step + "b-second-phrase-selected"));
                    ASSERT_NO_FATAL_FAILURE(press(labelled("Up"), "Up button"));
                }
                else if (index == 1)
                    ASSERT_NO_FATAL_FAILURE(press(labelled("Left Hand:"), "Left Hand check box"));
                else
                    ASSERT_NO_FATAL_FAILURE(press(labelled("m"), "drum row's mute button"));
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                EXPECT_TRUE(SameWindow(step + "c-" + kind + "-edited"));
                ASSERT_NO_FATAL_FAILURE(press(labelled("Apply to selection"), "Apply to selection"));
                EXPECT_TRUE(SameWindow(step + "d-" + kind + "-applied"));
                // The inspector's close button, left in its header.
                const PPoint close = LayerButton(labelled("X"));
                ASSERT_GE(close.x, 0) << "the phrase inspector shows no close button";
                Click(static_cast<int32_t>(close.x), static_cast<int32_t>(close.y));
                for (int i = 0; i < 30 && LayerTabCentre("Generator").x >= 0; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ASSERT_LT(LayerTabCentre("Generator").x, 0)
                    << "the close button left the phrase inspector open";
            }
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("04-inspector-closed"));

            // Ctrl+S saves each program's composition into the file it opened.
            const auto realOpened = std::filesystem::last_write_time(realFile);
            const auto drawnOpened = std::filesystem::last_write_time(drawnFile);
            ControlKey("s", 'S');
            ASSERT_TRUE(TourFileWritten(realFile, realOpened, 20)) << "Ctrl+S did not save\n"
                                                                   << Real().Text();
            ASSERT_TRUE(TourFileWritten(drawnFile, drawnOpened, 20)) << "the twin did not save";
            std::string realError, drawnError;
            const std::vector<std::string> real = TourSavedComposition(realFile.string(), &realError);
            const std::vector<std::string> drawn = TourSavedComposition(drawnFile.string(), &drawnError);
            ASSERT_TRUE(realError.empty()) << realError;
            ASSERT_TRUE(drawnError.empty()) << drawnError;
            EXPECT_EQ(real.size(), 3u);
            EXPECT_TRUE(real == drawn) << "the saved compositions differ";

            // The three edits, as the real program saved them.
            Song saved;
            ASSERT_EQ(saved.Load(realFile.c_str()), 0) << saved.fileError.String();
            Track* track = saved.GetTrackCount() > 0 ? saved.GetTrack(0) : nullptr;
            ASSERT_TRUE(track != nullptr && track->GetPhraseCount() == 3);
            const PhraseController* container = track->GetPhrase(0)->definition.note_generator.get();
            const PhraseController* piano = track->GetPhrase(1)->definition.note_generator.get();
            const PhraseController* drums = track->GetPhrase(2)->definition.note_generator.get();
            ASSERT_TRUE(container != nullptr && piano != nullptr && drums != nullptr);
            ASSERT_GE(containerOrder.size(), 2u);
            std::vector<std::string> savedOrder;
            for (const auto& companion : container->phrase_defs)
                if (const PhraseDef* def = PhraseDefOf(companion.get()))
                    savedOrder.emplace_back(def->name.String());
            std::vector<std::string> swapped = containerOrder;
            std::swap(swapped[0], swapped[1]);
            EXPECT_EQ(savedOrder, swapped) << "the second possible phrase comes first";
            EXPECT_FLOAT_EQ(piano->GetParamValue(0), 256) << "the right hand only";
            ASSERT_TRUE(drums->percussion_tracks != nullptr && drums->percussion_tracks->CountItems() > 0);
            EXPECT_TRUE(drums->percussion_tracks->ItemAt(0)->muted) << "the first drum row is muted";
        },
        {{"PATH", noDialogs}});
}

// A MIDI file of two tracks, "Low" climbing from 48 and "High" from 72, four quarters each.
constexpr const char* kTourTwoTracksMidoScript =
    "import mido,sys\n"
    "f=mido.MidiFile(ticks_per_beat=96)\n"
    "for n,p in [('Low',48),('High',72)]:\n"
    "  t=mido.MidiTrack();f.tracks.append(t)\n"
    "  t.append(mido.MetaMessage('track_name',name=n,time=0))\n"
    "  for i in range(4):\n"
    "    t.append(mido.Message('note_on',note=p+2*i,velocity=90,time=0))\n"
    "    t.append(mido.Message('note_off',note=p+2*i,velocity=0,time=96))\n"
    "f.save(sys.argv[1])\n";

// What the MIDI file selector shown in the window's layers holds: its drop target's middle, its source, its
// track selection and the number of tracks its menu offers; a drop target at (-1, -1) when none shows.
struct tour_file_selector
{
    PPoint drop{-1, -1};
    std::string source;
    int32_t selection = -1;
    int32_t tracks = 0;
};

tour_file_selector TourFileSelector(UIKitWindow* window)
{
    tour_file_selector found;
    if (!window->LockWindow()) return found;
    for (int32_t i = window->CountLayers() - 1; i >= 0 && found.drop.x < 0; --i)
    {
        UIWindowBase::layer_info* layer = window->LayerAt(i);
        UIMIDIFileSelector* selector = nullptr;
        if (layer != nullptr && layer->element != nullptr)
            layer->element->FindIf(
                [&selector](UIElement* element)
                {
                    selector = dynamic_cast<UIMIDIFileSelector*>(element);
                    return selector != nullptr;
                });
        if (selector == nullptr) continue;
        const PRect frame = selector->DropTarget()->GetFrame();
        found.drop =
            PPoint(std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2));
        found.source = selector->Source().String();
        found.selection = selector->Selection();
        found.tracks = selector->TrackMenu()->GetPopUp()->CountItems();
    }
    window->UnlockWindow();
    return found;
}

// Both programs open a composition with a DUVO Duvazozuriz phrase; on its Generator tab a MIDI file of two
// tracks written by mido is dropped from outside on the "MIDI file:" selector: it offers both tracks, names
// the first as chosen and shows its notes, alike in both windows.
TEST_F(WindowTour, DUVOsMIDIFileSelectorTakesAFileDroppedFromOutside)
{
    const std::string midi = scratch / "Two tracks.mid";
    const std::string written = xvfb::Capture({"/usr/bin/python3", "-c", kTourTwoTracksMidoScript, midi});
    ASSERT_TRUE(std::ifstream(midi).good()) << "mido wrote no file: " << written;
    const std::string noDialogs = scratch / "bin";
    std::filesystem::create_directories(noDialogs);
    RunTour(
        [&]
        {
            Resize(1200, 1000);
            const std::filesystem::path realFile =
                std::filesystem::path(scratch / "real-song") / "DUVO.vqCOMP";
            const std::filesystem::path drawnFile =
                std::filesystem::path(scratch / "drawn-song") / "DUVO.vqCOMP";
            ASSERT_NO_FATAL_FAILURE(OpenGeneratorComposition({"DUVO Duvazozuriz"}, 2048, realFile, drawnFile,
                                                             "01-duvo-composition"));
            const PPoint phrase = OnHeadless([](UIKitWindow* w) { return TourLanePhrase(w, 0); });
            ASSERT_GE(phrase.x, 0) << "the lane does not show the phrase";
            Click(static_cast<int32_t>(phrase.x), static_cast<int32_t>(phrase.y), 3);
            PPoint tab = LayerTabCentre("Generator");
            for (int i = 0; i < 30 && tab.x < 0; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                tab = LayerTabCentre("Generator");
            }
            ASSERT_GE(tab.x, 0) << "no Generator tab in the phrase inspector";
            EXPECT_TRUE(ClickAndCompare(tab, "02-generator-tab"));
            const tour_file_selector empty = OnHeadless(TourFileSelector);
            ASSERT_GE(empty.drop.x, 0) << "no MIDI file selector on the Generator tab";
            EXPECT_EQ(empty.selection, -1);

            MoveTo(static_cast<int32_t>(empty.drop.x), static_cast<int32_t>(empty.drop.y));
            ASSERT_TRUE(DropFile(empty.drop, midi));
            tour_file_selector dropped = OnHeadless(TourFileSelector);
            for (int i = 0; i < 50 && dropped.selection < 0; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                dropped = OnHeadless(TourFileSelector);
            }
            EXPECT_EQ(dropped.source, midi);
            EXPECT_EQ(dropped.tracks, 2) << "both tracks are offered";
            EXPECT_GT(dropped.selection, 0) << "the first track is chosen";
            MoveTo(kRestX, 8);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_TRUE(SameWindow("03-file-dropped"));
        },
        {{"PATH", noDialogs}});
}

// In the open diagram a line is duplicated with its hover button and then dragged below its copy by the
// real pointer: the lines swap in the song, and both windows still show the same.
TEST_F(WindowTour, ALineDraggedInTheStructureDiagramSwapsWithTheNext)
{
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const PPoint button = ElementCentre("Open structure inspector");
            ASSERT_GE(button.y, 0) << "no structure bar";
            Click(static_cast<int32_t>(button.x), static_cast<int32_t>(button.y));
            // The line views of the open diagram, top to bottom, with their fragments.
            auto lines = [this]
            {
                return OnHeadless(
                    [](UIKitWindow* window)
                    {
                        std::vector<std::pair<PRect, const SongFragment*>> found;
                        if (!window->LockWindow()) return found;
                        for (int32_t i = 0; i < window->CountLayers(); ++i)
                            window->LayerAt(i)->element->FindIf(
                                [&found](UIElement* element)
                                {
                                    auto* view = dynamic_cast<UIStructureView*>(element);
                                    if (view != nullptr && view->Fragment()->level == 2)
                                        found.emplace_back(view->GetFrame(), view->Fragment());
                                    return false;
                                });
                        window->UnlockWindow();
                        return found;
                    });
            };
            for (int i = 0; i < 30 && lines().empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            auto before = lines();
            ASSERT_EQ(before.size(), 1u) << "the first song has one line";
            // Hovering the line shows its buttons; "Duplicate with content" adds a second line.
            const PRect line = before[0].first;
            MoveTo(static_cast<int32_t>(line.left + 4), static_cast<int32_t>((line.top + line.bottom) / 2));
            auto duplicateButton = [this]
            {
                return OnHeadless(
                    [](UIKitWindow* window)
                    {
                        PRect frame;
                        if (!window->LockWindow()) return frame;
                        for (int32_t i = 0; i < window->CountLayers(); ++i)
                            if (UIElement* found = window->LayerAt(i)->element->FindIf(
                                    [](UIElement* element)
                                    {
                                        return element->GetName() != nullptr &&
                                               std::string(element->GetName()) == "Duplicate with content" &&
                                               !element->IsHiddenInParent();
                                    }))
                                frame = found->GetFrame();
                        window->UnlockWindow();
                        return frame;
                    });
            };
            PRect duplicate = duplicateButton();
            for (int i = 0; i < 30 && !duplicate.IsValid(); ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                duplicate = duplicateButton();
            }
            ASSERT_TRUE(duplicate.IsValid()) << "no hover buttons over the line at " << line.left << ", "
                                             << line.top << " - " << line.right << ", " << line.bottom;
            Click(static_cast<int32_t>((duplicate.left + duplicate.right) / 2),
                  static_cast<int32_t>((duplicate.top + duplicate.bottom) / 2));
            for (int i = 0; i < 30 && lines().size() < 2; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            before = lines();
            ASSERT_EQ(before.size(), 2u) << "the line was not duplicated";
            // The pointer leaves the button before the pictures: resting on it, it would open the button's
            // help bubble after a delay, and a slowed program may look settled before its bubble shows.
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-line-duplicated"));

            // The first line's empty right end is dragged down onto the second line.
            const PRect first = before[0].first;
            const PRect second = before[1].first;
            Drag(static_cast<int32_t>(first.right - 6), static_cast<int32_t>((first.top + first.bottom) / 2),
                 static_cast<int32_t>(second.right - 6),
                 static_cast<int32_t>((second.top + second.bottom) / 2));
            std::vector<std::pair<PRect, const SongFragment*>> after;
            for (int i = 0; i < 30; ++i)
            {
                after = lines();
                if (after.size() == 2 && after[0].second == before[1].second) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ASSERT_EQ(after.size(), 2u);
            EXPECT_EQ(after[0].second, before[1].second) << "the dragged line went below its copy";
            // The release ended the drag's loop.
            bool tracking = true;
            for (int i = 0; i < 30 && tracking; ++i)
            {
                tracking = OnHeadless([](UIKitWindow* window) { return window->InLocalMouseLoop(); });
                if (tracking) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            EXPECT_FALSE(tracking) << "the drag goes on after the release";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("03-lines-swapped"));
        });
}

// A right click on a chord of the master track opens the master track inspector beside it, drawn over the
// page as the program draws it.
TEST_F(WindowTour, TheMasterTrackInspectorOpensOnAChord)
{
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const std::optional<XwdImage> before = SettledRealPicture();
            ASSERT_TRUE(before.has_value());
            const std::vector<program_on_x::Box> slots = program_on_x::ChordSlots(*before);
            ASSERT_GE(slots.size(), 2u) << "no chord slots";
            Click(slots[1].CentreX(), slots[1].CentreY(), 3);
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-master-track-inspector"));
        });
}
// The master track header's voicing button shows the voicing track under the master track; a click on the
// third of the first chord takes it out of the chord's voicing, and the boundary after that chord dragged on
// the lane moves, in both programs alike.
TEST_F(WindowTour, TheVoicingTrackShowsAndAClickUnvoicesANote)
{
    // Both programs have shown the voicing track's help before: its bubble would lie over the first chord.
    for (const char* program : {"real", "drawn"})
        ASSERT_TRUE(EditSettingsIn(scratch / program,
                                   [](PMessage& settings)
                                   {
                                       settings.RemoveName("voicing_track_explanation_displayed");
                                       settings.AddInt32("voicing_track_explanation_displayed", 1);
                                   }));
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            struct voicing_points
            {
                PPoint button{-1, -1};
                PPoint third{-1, -1};
                PPoint boundary{-1, -1};
                float beat = 0;
                int32_t firstLength = 0;
                std::string voicing;
            };
            const auto find = [this]
            {
                return OnHeadless(
                    [](UIKitWindow* window)
                    {
                        voicing_points found;
                        if (!window->LockWindow()) return found;
                        ContextRef context = Context::FindByName("songeditor");
                        auto* songEditor = dynamic_cast<SongEditorContext*>(context.Get());
                        SongView* view = songEditor != nullptr ? songEditor->GetSongView() : nullptr;
                        if (view != nullptr)
                        {
                            for (const mini_element_info* control : view->header_items_1)
                                if (control->id == FourCC("voic") && control->visible != 0)
                                    found.button = PPoint(std::floor(control->x + control->width / 2),
                                                          std::floor(control->y + control->height / 2));
                            SongFragment* first = nullptr;
                            if (view->song != nullptr)
                                ForEachChordSlot(view->song->GetRootFragment(),
                                                 [&](SongFragment* slot)
                                                 {
                                                     if (first == nullptr) first = slot;
                                                 });
                            if (first != nullptr)
                            {
                                found.voicing = BasicChord(first->chord).VoicingNameText().String();
                                found.firstLength = first->length;
                            }
                            found.beat = view->pixels_per_beat;
                            if (view->fVoicingLane.voicing_lane && view->show_voicing_track != 0 &&
                                first != nullptr)
                            {
                                const ChordVoicingEditorElement& lane = *view->fVoicingLane.voicing_lane;
                                found.third =
                                    PPoint(std::floor(lane.TickToX(first->start + first->length / 2)),
                                           std::floor(lane.RowBottomOf(64) - lane.RowHeight() / 2));
                                found.boundary =
                                    PPoint(std::floor(lane.TickToX(first->start + first->length)),
                                           std::floor(lane.RowBottomOf(62) - lane.RowHeight() / 2));
                            }
                        }
                        window->UnlockWindow();
                        return found;
                    });
            };
            const voicing_points before = find();
            ASSERT_GE(before.button.x, 0) << "the master track header shows no voicing button";
            Click(static_cast<int32_t>(before.button.x), static_cast<int32_t>(before.button.y));
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-voicing-track"));
            const voicing_points shown = find();
            ASSERT_GE(shown.third.x, 0) << "no voicing lane";
            Click(static_cast<int32_t>(shown.third.x), static_cast<int32_t>(shown.third.y));
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("03-third-unvoiced"));
            const voicing_points unvoiced = find();
            EXPECT_EQ(unvoiced.voicing, "Custom@0;;0");

            // The boundary between the first two chords, dragged a beat to the left, shortens the first.
            const auto bx = static_cast<int32_t>(unvoiced.boundary.x);
            const auto by = static_cast<int32_t>(unvoiced.boundary.y);
            Drag(bx, by, bx - static_cast<int32_t>(std::lround(unvoiced.beat)), by);
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("04-boundary-dragged"));
            EXPECT_EQ(find().firstLength, unvoiced.firstLength - 256);
        });
}

// The centre of a shown tab of that name in the element's tree, in window pixels; (-1, -1) when there is
// none.
PPoint FindTourTabCentre(UIElement* element, const char* name)
{
    if (element == nullptr || element->HideCount() > 0) return PPoint(-1, -1);
    if (auto* tabs = dynamic_cast<UITabGroup*>(element))
    {
        const int index = tabs->FindTab(name);
        const ui_tab_record* record = index >= 0 ? tabs->TabAt(index) : nullptr;
        if (record != nullptr && record->bitmap != nullptr)
        {
            const PRect b = record->bitmap->Bounds();
            const PRect frame = tabs->GetFrame();
            return PPoint(std::floor(frame.left + (b.left + b.right) / 2),
                          std::floor(frame.top + (b.top + b.bottom) / 2));
        }
    }
    for (int i = 0; i < element->CountChildren(); ++i)
        if (const PPoint found = FindTourTabCentre(element->ChildAt(i), name); found.x >= 0) return found;
    return PPoint(-1, -1);
}

// The centre of the first shown button of a layer of the window named, or else labelled, text; (-1, -1) when
// there is none.
PPoint TourLayerButtonCentre(UIKitWindow* window, const char* text)
{
    PPoint found(-1, -1);
    if (!window->LockWindow()) return found;
    std::function<void(UIElement*)> walk = [&](UIElement* element)
    {
        if (element == nullptr || element->HideCount() > 0 || found.x >= 0) return;
        if (auto* button = dynamic_cast<UIButton*>(element))
            if ((button->GetName() != nullptr && std::string(button->GetName()) == text) ||
                button->Label() == text)
            {
                const PRect frame = button->GetFrame();
                found = PPoint(std::floor((frame.left + frame.right) / 2),
                               std::floor((frame.top + frame.bottom) / 2));
                return;
            }
        for (int i = 0; i < element->CountChildren(); ++i)
            walk(element->ChildAt(i));
    };
    for (int32_t i = window->CountLayers() - 1; i >= 0 && found.x < 0; --i)
        if (UIWindowBase::layer_info* layer = window->LayerAt(i); layer != nullptr && layer->opacity > 0)
            walk(layer->element);
    window->UnlockWindow();
    return found;
}

// A chord clicked and a third one Shift-clicked select three chords: their panel carries the chord
// operations grid. A pressed operation stays lit, and the grid's options menu shows all the extensions.
TEST_F(WindowTour, SeveralSelectedChordsGetTheChordOperations)
{
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const std::optional<XwdImage> before = SettledRealPicture();
            ASSERT_TRUE(before.has_value());
            const std::vector<program_on_x::Box> slots = program_on_x::ChordSlots(*before);
            ASSERT_GE(slots.size(), 3u) << "no chord slots";
            Click(slots[0].CentreX(), slots[0].CentreY());
            ShiftClick(slots[2].CentreX(), slots[2].CentreY());
            const auto buttonAt = [&](const char* text) {
                return OnHeadless([text](UIKitWindow* window)
                                  { return TourLayerButtonCentre(window, text); });
            };
            PPoint minor(-1, -1);
            for (int i = 0; i < 30 && minor.x < 0; ++i)
            {
                minor = buttonAt("m");
                if (minor.x < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ASSERT_GE(minor.x, 0) << "no chord operations for three chords";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-chord-operations"));

            Click(static_cast<int32_t>(minor.x), static_cast<int32_t>(minor.y));
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("03-minor-lit"));

            const PPoint menu = buttonAt("men");
            ASSERT_GE(menu.x, 0) << "no options button";
            Click(static_cast<int32_t>(menu.x), static_cast<int32_t>(menu.y));
            PPoint all(-1, -1);
            for (int i = 0; i < 30 && all.x < 0; ++i)
            {
                all = buttonAt("13");
                if (all.x < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ASSERT_GE(all.x, 0) << "no options menu";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("04-operations-menu"));
            Click(static_cast<int32_t>(all.x), static_cast<int32_t>(all.y));
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("05-all-extensions"));
        });
}

// F10 opens the Chord Selector, a window of its own, on the chord slot clicked before; a chord picked on its
// Palette page goes into the slot, Ctrl+Z in the main window puts the slot's chord back, and each of its
// pages and targets shows alike in both programs.
TEST_F(WindowTour, TheChordSelectorOpensWithF10AndPicksAChordForTheSlot)
{
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const std::optional<XwdImage> before = SettledRealPicture();
            ASSERT_TRUE(before.has_value());
            const std::vector<program_on_x::Box> slots = program_on_x::ChordSlots(*before);
            ASSERT_GE(slots.size(), 2u) << "no chord slots";
            Click(slots[1].CentreX(), slots[1].CentreY());
            MoveTo(kRestX, 8);
            // Both programs hold the selected slot before F10 asks for it.
            EXPECT_TRUE(SameWindow("02-slot-selected"));
            Key("F10", key_code::kF1 + 9);
            UIKitWindow* selector = nullptr;
            for (int i = 0; i < 50 && selector == nullptr; ++i)
            {
                selector = OnHeadless(
                    [](UIKitWindow*) -> UIKitWindow*
                    {
                        ChordPaletteContext* palette = ChordPaletteContext::Current();
                        return palette != nullptr && palette->IsWindowVisible() ? palette->Window() : nullptr;
                    });
                if (selector == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ASSERT_NE(selector, nullptr) << "F10 opened no Chord Selector";
            ASSERT_TRUE(SwitchToWindow(selector, "^Chord Selector$"))
                << "the real Chord Selector did not show";
            // It opens whole: its window holds its content's least size (the real one has the same size, as
            // the pictures compare), not the small frame it is made with before it runs.
            const PPoint least = OnHeadless(
                [](UIKitWindow* window)
                {
                    PPoint size(-1, -1);
                    if (!window->LockWindow()) return size;
                    window->GetRootElement()->CalculateGroupLimits();
                    size =
                        PPoint(window->GetRootElement()->MinWidth(), window->GetRootElement()->MinHeight());
                    window->UnlockWindow();
                    return size;
                });
            const PRect shown = OnHeadless([](UIKitWindow* window) { return window->GetBounds(); });
            EXPECT_GT(least.y, 100);
            EXPECT_GE(shown.Width(), least.x);
            EXPECT_GE(shown.Height(), least.y);
            // The pointer rests on the header's empty right end, where nothing shows help.
            const int32_t restX = OnHeadless(
                [](UIKitWindow* window) { return static_cast<int32_t>(window->GetBounds().Width()) - 8; });
            MoveTo(restX, 6);
            EXPECT_TRUE(SameWindow("03-chord-selector"));

            const auto selectorPoint = [&](const char* name, const char* tab, bool inLayer)
            {
                return OnHeadless(
                    [name, tab, inLayer](UIKitWindow* window)
                    {
                        PPoint at(-1, -1);
                        if (!window->LockWindow()) return at;
                        if (tab != nullptr) at = FindTourTabCentre(window->GetRootElement(), tab);
                        UIElement* found = nullptr;
                        if (name != nullptr && !inLayer) found = window->GetRootElement()->FindChild(name);
                        for (int32_t i = 0; name != nullptr && inLayer && i < window->CountLayers(); ++i)
                            if (UIElement* layer = window->LayerAt(i)->element;
                                layer != nullptr && layer->FindChild("generatedialog") != nullptr)
                                found = FindTourButton(layer, name);
                        if (found != nullptr)
                        {
                            const PRect frame = found->GetFrame();
                            at = PPoint(std::floor((frame.left + frame.right) / 2),
                                        std::floor((frame.top + frame.bottom) / 2));
                        }
                        window->UnlockWindow();
                        return at;
                    });
            };
            // The pick is made on the Palette page, with the master track as the target.
            const PPoint paletteTab = selectorPoint(nullptr, "Palette", false);
            ASSERT_GE(paletteTab.x, 0) << "no Palette tab";
            const PRect beforePalette = RealScreenFrame();
            ASSERT_TRUE(beforePalette.IsValid()) << "the X server does not tell where the Chord Selector is";
            Click(static_cast<int32_t>(paletteTab.x), static_cast<int32_t>(paletteTab.y));
            bool onPalette = false;
            for (int i = 0; i < 30 && !onPalette; ++i)
            {
                onPalette = OnHeadless(
                    [](UIKitWindow*)
                    {
                        ChordPaletteContext* palette = ChordPaletteContext::Current();
                        return palette != nullptr && palette->ViewMode() == palette_view::kPalette &&
                               palette->Target() == kTargetMasterTrack;
                    });
                if (!onPalette) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ASSERT_TRUE(onPalette) << "the Palette tab showed no Palette page for the master track";
            MoveTo(restX, 6);
            EXPECT_TRUE(SameWindow("03b-palette"));
            // As the X server has it: the taller page keeps the window inside the 1920 x 1080 screen, and the
            // window (its tab rows with it) where it was, under the pointer that chose the page.
            const PRect onScreen = RealScreenFrame();
            ASSERT_TRUE(onScreen.IsValid());
            EXPECT_GE(onScreen.left, 0);
            EXPECT_GE(onScreen.top, 0);
            EXPECT_LE(onScreen.right, 1920) << "the Chord Selector reaches past the screen";
            EXPECT_LE(onScreen.bottom, 1080) << "the Chord Selector reaches past the screen";
            EXPECT_EQ(onScreen.top, beforePalette.top) << "the page change moved the window";
            EXPECT_EQ(onScreen.left, beforePalette.left) << "the page change moved the window";

            // The chord of the slot the selector writes to, as the song holds it.
            const auto slotChord = [&]
            {
                return OnHeadless(
                    [this](UIKitWindow*)
                    {
                        std::string name;
                        TESKEditor* editor = App()->Editor();
                        Song* song = editor != nullptr ? editor->GetSong() : nullptr;
                        if (song == nullptr || song->GetRootFragment() == nullptr) return name;
                        SongFragment::List found;
                        song->GetRootFragment()->CollectByLevel(found, 3, 3);
                        if (found.CountItems() < 2) return name;
                        BasicChord chord = found.ItemAt(1)->chord;
                        name = chord.GetName(0, found.ItemAt(1)->GetScale()).String();
                        return name;
                    });
            };
            const std::string opened = slotChord();
            ASSERT_FALSE(opened.empty());
            // The fourth chord of the Palette page's strips.
            const auto [pickAt, picked] = OnHeadless(
                [](UIKitWindow* window)
                {
                    std::pair<PPoint, std::string> found{PPoint(-1, -1), ""};
                    ChordPaletteContext* palette = ChordPaletteContext::Current();
                    if (palette == nullptr || !window->LockWindow()) return found;
                    if (UIChordButton* button = palette->GroupC().buttons.ItemAt(3))
                    {
                        const PRect frame = button->GetFrame();
                        found.first = PPoint(std::floor((frame.left + frame.right) / 2),
                                             std::floor((frame.top + frame.bottom) / 2));
                        BasicChord chord = button->chord;
                        found.second = chord.GetName(0, &palette->currentScale).String();
                    }
                    window->UnlockWindow();
                    return found;
                });
            ASSERT_GE(pickAt.x, 0) << "no chords on the Palette page";
            Click(static_cast<int32_t>(pickAt.x), static_cast<int32_t>(pickAt.y));
            std::string now = slotChord();
            for (int i = 0; i < 30 && now == opened; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                now = slotChord();
            }
            EXPECT_NE(now, opened) << "the pick did not reach the slot (" << picked << ")";
            // The edit lays the main window out again; that must not put it over the Chord Selector (the
            // real selector then photographs black) at any moment after the pick.
            for (int i = 0; i < 14; ++i)
            {
                const std::optional<XwdImage> shot = program_on_x::Photo(WindowId());
                ASSERT_TRUE(shot.has_value());
                size_t black = 0;
                for (uint32_t pixel : shot->pixels)
                    if ((pixel & 0xFFFFFFu) == 0) ++black;
                EXPECT_LT(black * 2, shot->pixels.size())
                    << "the Chord Selector shows black " << i * 150 << " ms after the pick";
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
            MoveTo(restX, 6);
            EXPECT_TRUE(SameWindow("04-chord-selector-picked"));

            // On the progression target a right click on "Generate..." opens the generation dialog, which
            // Cancel closes.
            const PPoint progressionTab = selectorPoint(nullptr, "For Chord Progression", false);
            ASSERT_GE(progressionTab.x, 0) << "no progression target tab";
            Click(static_cast<int32_t>(progressionTab.x), static_cast<int32_t>(progressionTab.y));
            PPoint generateAt = selectorPoint("generate", nullptr, false);
            for (int i = 0; i < 30 && generateAt.x < 0; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                generateAt = selectorPoint("generate", nullptr, false);
            }
            ASSERT_GE(generateAt.x, 0) << "the progression panel shows no Generate...";
            Click(static_cast<int32_t>(generateAt.x), static_cast<int32_t>(generateAt.y), 3);
            PPoint cancelAt = selectorPoint("Cancel", nullptr, true);
            for (int i = 0; i < 30 && cancelAt.x < 0; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                cancelAt = selectorPoint("Cancel", nullptr, true);
            }
            ASSERT_GE(cancelAt.x, 0) << "the right click opened no Generate Chord Progression dialog";
            MoveTo(restX, 6);
            EXPECT_TRUE(SameWindow("04b-generate-dialog"));
            Click(static_cast<int32_t>(cancelAt.x), static_cast<int32_t>(cancelAt.y));
            for (int i = 0; i < 30 && selectorPoint("Cancel", nullptr, true).x >= 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_LT(selectorPoint("Cancel", nullptr, true).x, 0) << "Cancel left the dialog open";

            // The selector's other pages, each from its tab, and the preview target: one picture each.
            int page = 0;
            for (const char* tab : {"Chord List", "Scale Degrees", "Parallels", "Builder", "Tonnetz",
                                    "Circle Of Fifths", "For Preview"})
            {
                const PPoint at = selectorPoint(nullptr, tab, false);
                ASSERT_GE(at.x, 0) << "no tab " << tab;
                Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
                MoveTo(restX, 6);
                std::string name = tab;
                std::replace(name.begin(), name.end(), ' ', '-');
                EXPECT_TRUE(SameWindow("04" + std::string(1, static_cast<char>('c' + page++)) + "-" + name));
            }

            // Ctrl+Z in the main window, brought to the front over the Chord Selector as the user would,
            // puts the slot's chord back.
            MainWindowAgain();
            xvfb::Capture({"xdotool", "windowraise", WindowId()});
            MoveTo(kRestX, 8);
            ControlKey("z", 'Z');
            now = slotChord();
            for (int i = 0; i < 30 && now != opened; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                now = slotChord();
            }
            EXPECT_EQ(now, opened);
            EXPECT_TRUE(SameWindow("05-undone"));
        });
}

UIElement* FindShownInTourLayer(UIElement* element, const char* name);

// Where the first track's header shows its display menu button and its free space, in the headless twin;
// the track's note colouring tells whether a menu changed anything.
struct tour_track_header
{
    PPoint view{-1, -1};
    PPoint free{-1, -1};
    int32_t colouring = -1;
};

// The same, read in the twin's window.
tour_track_header TourTrackHeader(UIKitWindow* window)
{
    tour_track_header found;
    if (!window->LockWindow()) return found;
    ContextRef context = Context::FindByName("songeditor");
    auto* songEditor = dynamic_cast<SongEditorContext*>(context.Get());
    SongView* view = songEditor != nullptr ? songEditor->GetSongView() : nullptr;
    for (size_t i = 0; view != nullptr && i < view->segments.size(); ++i)
    {
        const segmentinfo& band = view->segments[i];
        if (band.kind != segment_kind::SEG_TRACK || band.track == nullptr || !band.controls) continue;
        for (const mini_element_info* control : *band.controls)
            if (control->id == FourCC("view") && control->visible != 0 && control->available != 0)
                found.view = PPoint(std::floor(control->x + control->width / 2),
                                    std::floor(control->y + control->height / 2));
        const PRect frame = view->GetFrame();
        // Left of the keyboard strip, which takes right presses of its own.
        const float keys = band.piano_roll != nullptr ? band.piano_roll->keyboardWidth : 0;
        found.free = PPoint(
            std::floor(frame.left + static_cast<float>(view->header_width) - keys - 30),
            std::floor(frame.top + static_cast<float>(band.y + band.height - 10) - view->RoundedScroll().y));
        found.colouring = band.track->noteColouring;
        break;
    }
    window->UnlockWindow();
    return found;
}

// The first track's header opens its display menu by its button, a window of its own that Escape closes
// unchanged; a right click on the header's free space opens the track's inspector beside the header column,
// whose Variations, MIDI CC's and Note Forwarding pages are then clicked; on the Variations page a variation
// is added from the palette its add button opens, and its slider follows a drag of the real pointer.
TEST_F(WindowTour, ATrackHeadersDisplayMenuAndRightClickOpen)
{
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const auto header = [this] { return OnHeadless(TourTrackHeader); };
            const tour_track_header before = header();
            ASSERT_GE(before.view.x, 0) << "the first track header shows no display menu button";
            Click(static_cast<int32_t>(before.view.x), static_cast<int32_t>(before.view.y));
            auto shownWindows = []
            {
                const std::string ids =
                    xvfb::Capture({"xdotool", "search", "--onlyvisible", "--class", "Velquor"});
                return std::count(ids.begin(), ids.end(), '\n');
            };
            for (int i = 0; i < 30 && shownWindows() < 2; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_GE(shownWindows(), 2) << "no track display menu opened";
            Key("Escape", key_code::kEscape);
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-track-display-menu-closed"));
            EXPECT_EQ(header().colouring, before.colouring) << "a dismissed menu changes nothing";

            EXPECT_TRUE(ClickAndCompare(before.free, "03-track-header-right-click", 3));

            // The inspector's tabs, in its layer or in the page.
            const auto tabCentre = [this](const char* name)
            {
                return OnHeadless(
                    [name](UIKitWindow* window)
                    {
                        PPoint found(-1, -1);
                        if (!window->LockWindow()) return found;
                        for (int32_t i = window->CountLayers() - 1; i >= 0 && found.x < 0; --i)
                            if (UIWindowBase::layer_info* layer = window->LayerAt(i))
                                found = FindTourTabCentre(layer->element, name);
                        if (found.x < 0) found = FindTourTabCentre(window->GetRootElement(), name);
                        window->UnlockWindow();
                        return found;
                    });
            };
            int step = 4;
            for (const char* page : {"Variations", "MIDI CC's", "Note Forwarding"})
            {
                const PPoint tab = tabCentre(page);
                ASSERT_GE(tab.x, 0) << "no tab " << page;
                Click(static_cast<int32_t>(tab.x), static_cast<int32_t>(tab.y));
                MoveTo(kRestX, 8);
                const std::string name = "0" + std::to_string(step++) + "-track-inspector-" +
                                         (page[0] == 'V'   ? "variations"
                                          : page[0] == 'M' ? "controllers"
                                                           : "forwarding");
                EXPECT_TRUE(SameWindow(name));
            }

            // The Variations page's add button opens the palette of variations for the track; the one
            // picked there joins the track's chain as a row.
            const auto trackChain = [this]
            {
                return OnHeadless(
                    [](UIKitWindow* window)
                    {
                        std::vector<std::string> names;
                        if (!window->LockWindow()) return names;
                        SongView* view = TourSongViewOf(window);
                        Track* track =
                            view != nullptr && view->song != nullptr && view->song->GetTrackCount() > 0
                                ? view->song->GetTrack(0)
                                : nullptr;
                        for (int32_t i = 0; track != nullptr && i < track->GetProcessorCount(); ++i)
                            names.emplace_back(track->GetProcessor(i)->name.String());
                        window->UnlockWindow();
                        return names;
                    });
            };
            const PPoint variations = tabCentre("Variations");
            ASSERT_GE(variations.x, 0) << "no tab Variations";
            Click(static_cast<int32_t>(variations.x), static_cast<int32_t>(variations.y));
            PPoint add(-1, -1);
            for (int i = 0; i < 30 && add.x < 0; ++i)
            {
                add = OnHeadless([](UIKitWindow* w)
                                 { return TourLayerButton(w, TourButtonNamed("add"), true); });
                if (add.x < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ASSERT_GE(add.x, 0) << "no add button on the Variations page";
            EXPECT_TRUE(ClickAndCompare(add, "07-track-variations-palette"));
            const std::vector<std::string> chain = trackChain();
            const PPoint pick = LayerButton(TourButtonNamed("Staccato-Legato"));
            ASSERT_GE(pick.x, 0) << "the palette offers no Staccato-Legato";
            Click(static_cast<int32_t>(pick.x), static_cast<int32_t>(pick.y));
            MoveTo(kRestX, 8);
            std::vector<std::string> added = trackChain();
            for (int i = 0; i < 30 && added.size() == chain.size(); ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                added = trackChain();
            }
            ASSERT_EQ(added.size(), chain.size() + 1) << "the pick added no variation to the track";
            EXPECT_NE(std::find(added.begin(), added.end(), "Staccato-Legato"), added.end());
            EXPECT_TRUE(SameWindow("08-track-variation-added"));

            // The added row's slider, dragged by the real pointer past its left end, writes the least value
            // into the twin's track; the slider's frame and the value come from the track's own variation.
            struct track_slider
            {
                PRect bar;
                float value = std::nanf("");
            };
            const auto staccato = [this]
            {
                return OnHeadless(
                    [](UIKitWindow* window)
                    {
                        track_slider found;
                        if (!window->LockWindow()) return found;
                        SongView* view = TourSongViewOf(window);
                        Track* track =
                            view != nullptr && view->song != nullptr && view->song->GetTrackCount() > 0
                                ? view->song->GetTrack(0)
                                : nullptr;
                        for (int32_t i = 0; track != nullptr && i < track->GetProcessorCount(); ++i)
                            if (PhraseController* processor = track->GetProcessor(i);
                                processor->name == "Staccato-Legato" && processor->ParameterAt(0) != nullptr)
                            {
                                const PhraseParameter* parameter = processor->ParameterAt(0);
                                found.value = parameter->value;
                                if (auto* slider = static_cast<UIElement*>(parameter->control);
                                    slider != nullptr && slider->IsEnabled())
                                    found.bar = slider->GetFrame();
                            }
                        window->UnlockWindow();
                        return found;
                    });
            };
            const track_slider slider = staccato();
            ASSERT_TRUE(slider.bar.IsValid()) << "the added variation's row shows no slider";
            EXPECT_EQ(slider.value, 0.0f);
            DragPastLeftEnd(slider.bar);
            EXPECT_TRUE(SameWindow("09-track-variation-slider-dragged"));
            EXPECT_EQ(staccato().value, -100.0f) << "the drag past the left end gives the least value";

            // The Note Forwarding page's "Add..." menu, a window of its own, adds the rule under the pointer,
            // "Forward notes above ... to track"; the rule shows as the page's row with its settings.
            const PPoint forwarding = tabCentre("Note Forwarding");
            ASSERT_GE(forwarding.x, 0) << "no tab Note Forwarding";
            Click(static_cast<int32_t>(forwarding.x), static_cast<int32_t>(forwarding.y));
            MoveTo(kRestX, 8);
            const auto addField = [this]
            {
                return OnHeadless(
                    [](UIKitWindow* window)
                    {
                        PRect frame;
                        if (!window->LockWindow()) return frame;
                        for (int32_t i = window->CountLayers() - 1; i >= 0 && !frame.IsValid(); --i)
                            if (UIWindowBase::layer_info* layer = window->LayerAt(i))
                                if (UIElement* field = FindShownInTourLayer(layer->element, "Add..."))
                                    frame = field->GetFrame();
                        window->UnlockWindow();
                        return frame;
                    });
            };
            const auto rules = [this]
            {
                return OnHeadless(
                    [](UIKitWindow* window)
                    {
                        std::vector<int32_t> conditions;
                        if (!window->LockWindow()) return conditions;
                        SongView* view = TourSongViewOf(window);
                        Track* track =
                            view != nullptr && view->song != nullptr && view->song->GetTrackCount() > 0
                                ? view->song->GetTrack(0)
                                : nullptr;
                        for (int32_t i = 0; track != nullptr && i < track->routes.CountItems(); ++i)
                            conditions.push_back(track->routes.ItemAt(i)->condition);
                        window->UnlockWindow();
                        return conditions;
                    });
            };
            PRect field = addField();
            for (int i = 0; i < 30 && !field.IsValid(); ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                field = addField();
            }
            ASSERT_TRUE(field.IsValid()) << "no Add... menu on the Note Forwarding page";
            ASSERT_TRUE(rules().empty()) << "a new track has no forwarding rules";
            const auto fieldX = static_cast<int32_t>((field.left + field.right) / 2);
            const auto fieldY = static_cast<int32_t>((field.top + field.bottom) / 2);
            Click(fieldX, fieldY);
            for (int i = 0; i < 30 && shownWindows() < 2; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_GE(shownWindows(), 2) << "no menu of rules opened";
            // The menu opens with its rows over the field; the rule under the pointer, lit by a small move in
            // its row in both windows, is taken with Return.
            MoveTo(fieldX + 2, fieldY);
            MoveTo(fieldX + 4, fieldY);
            Key("Return", key_code::kReturn);
            for (int i = 0; i < 30 && shownWindows() > 1; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::vector<int32_t> addedRules = rules();
            for (int i = 0; i < 30 && addedRules.empty(); ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                addedRules = rules();
            }
            EXPECT_EQ(addedRules, std::vector<int32_t>{ForwardingRule::kForwardAbove})
                << "the rule under the pointer";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("10-track-forwarding-rule-added"));
        });
}

// The first track's lane height and the song's track count, in the headless twin.
std::pair<int32_t, int32_t> TourFirstLaneHeight(UIKitWindow* window)
{
    std::pair<int32_t, int32_t> found{-1, -1};
    if (!window->LockWindow()) return found;
    SongView* view = TourSongViewOf(window);
    if (view != nullptr && view->song != nullptr && view->song->GetTrackCount() > 0)
        found = {view->song->GetTrack(0)->laneHeight, view->song->GetTrackCount()};
    window->UnlockWindow();
    return found;
}

// The middle of the song view's first add-track button (an instrument track), in the headless twin.
PPoint TourAddTrackButton(UIKitWindow* window)
{
    PPoint found(-1, -1);
    if (!window->LockWindow()) return found;
    SongView* view = TourSongViewOf(window);
    if (UIButton* button = view != nullptr ? view->add_track_buttons[0] : nullptr;
        button != nullptr && !button->IsHiddenInParent())
    {
        const PRect frame = button->GetFrame();
        found =
            PPoint(std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2));
    }
    window->UnlockWindow();
    return found;
}

// A double click on the first track's header grows its lane on each window's own timer and a second one
// takes it back; an add-track button, seen pressed for a moment, adds a track. Each resting step shows alike
// in both windows.
TEST_F(WindowTour, AHeadersDoubleClickZoomsItsLaneAndAnAddTrackButtonAddsATrack)
{
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const auto lane = [this] { return OnHeadless(TourFirstLaneHeight); };
            const auto [before, tracks] = lane();
            ASSERT_GT(before, 0) << "the new composition has no track";
            // Waits up to 5 s for the first lane to rest (the same height for 400 ms) at a height other than
            // from.
            const auto settledAwayFrom = [&](int32_t from)
            {
                int32_t last = lane().first;
                int same = 0;
                for (int i = 0; i < 50; ++i)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    const int32_t now = lane().first;
                    same = now == last ? same + 1 : 0;
                    if (same >= 4 && now != from) return now;
                    last = now;
                }
                return last;
            };
            const tour_track_header header = OnHeadless(TourTrackHeader);
            ASSERT_GE(header.free.x, 0) << "the first track shows no header";
            DoubleClick(static_cast<int32_t>(header.free.x), static_cast<int32_t>(header.free.y));
            const int32_t zoomed = settledAwayFrom(before);
            EXPECT_GT(zoomed, before) << "the double click did not zoom the lane";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-lane-zoomed"));

            // The zoomed lane's header has moved with the scroll: the free place is looked up again, and the
            // second double click comes well after the first.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            const tour_track_header zoomedHeader = OnHeadless(TourTrackHeader);
            ASSERT_GE(zoomedHeader.free.x, 0);
            DoubleClick(static_cast<int32_t>(zoomedHeader.free.x), static_cast<int32_t>(zoomedHeader.free.y));
            EXPECT_EQ(settledAwayFrom(zoomed), before)
                << "the second double click did not give the height back";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("03-lane-back"));

            const PPoint add = OnHeadless(TourAddTrackButton);
            ASSERT_GE(add.x, 0) << "no add-track button shows";
            Click(static_cast<int32_t>(add.x), static_cast<int32_t>(add.y));
            for (int i = 0; i < 30 && lane().second == tracks; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(lane().second, tracks + 1) << "the add-track button added no track";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("04-track-added"));
        });
}

// Where the DAW view's tour drags, read in the headless twin: the first lane phrase's box and lane, its
// start and whether it is selected.
struct tour_daw_phrase
{
    PRect box;
    PRect lane;
    int32_t start = -1;
    bool selected = false;
    float barPixels = 0;
};

tour_daw_phrase TourDAWPhrase(UIKitWindow* window)
{
    tour_daw_phrase found;
    if (!window->LockWindow()) return found;
    SongView* view = TourSongViewOf(window);
    for (size_t i = 0; view != nullptr && i < view->segments.size() && found.start < 0; ++i)
    {
        const segmentinfo& band = view->segments[i];
        if (band.kind != segment_kind::SEG_TRACK || band.piano_roll == nullptr || band.track == nullptr ||
            band.track->GetPhraseCount() == 0)
            continue;
        PhraseInstance* phrase = band.track->GetPhrase(0);
        found.box = band.piano_roll->GetPhraseBox(phrase);
        found.lane = band.piano_roll->GetFrame();
        found.start = phrase->start;
        found.selected = phrase->selected != 0;
        found.barPixels = band.piano_roll->XForTick(2048) - band.piano_roll->XForTick(1024);
    }
    window->UnlockWindow();
    return found;
}

// In the DAW view a click beside the drawn phrase deselects it, a rubber band from the empty lane over its
// end selects it, and a drag of the phrase moves it later on the lanes' grid; each step shown alike in both
// windows.
namespace
{
// The heights of the twin's track lanes, in layout order.
std::vector<int32_t> TourLaneHeights(UIKitWindow* window)
{
    std::vector<int32_t> heights;
    if (!window->LockWindow()) return heights;
    if (SongView* view = TourSongViewOf(window))
        for (const segmentinfo& band : view->segments)
            if (band.kind == segment_kind::SEG_TRACK) heights.push_back(band.height);
    window->UnlockWindow();
    return heights;
}
} // namespace

// The toolbar's track menu zooms all tracks to the workspace and minimizes them again: each takes its
// animation's steps in both programs, which end alike, the lanes sharing the view and then at their least.
TEST_F(WindowTour, TheTrackMenuZoomsAllTracksToTheWorkspaceAndMinimizesThem)
{
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const auto heights = [this] { return OnHeadless(TourLaneHeights); };
            const std::vector<int32_t> before = heights();
            ASSERT_FALSE(before.empty()) << "no track lane";
            const auto command = [this](const char* label, const std::string& opened, const std::string& done)
            {
                const PPoint menu = ElementCentre("Track menu");
                ASSERT_GE(menu.x, 0) << "no track menu button";
                EXPECT_TRUE(ClickAndCompare(menu, opened));
                const PPoint item = LayerButton([label](UIButton* b) { return b->Label().View() == label; });
                ASSERT_GE(item.x, 0) << "the track menu has no \"" << label << "\"";
                EXPECT_TRUE(ClickAndCompare(item, done));
            };
            command("Zoom all tracks to workspace", "02-track-menu", "03-zoomed-to-workspace");
            const std::vector<int32_t> zoomed = heights();
            ASSERT_EQ(zoomed.size(), before.size());
            for (const int32_t height : zoomed)
                EXPECT_EQ(height, zoomed.front()) << "every lane shares the view alike";
            EXPECT_GT(zoomed.front(), before.front());
            command("Minimize all tracks", "04-track-menu-again", "05-minimized");
            const std::vector<int32_t> least = heights();
            ASSERT_EQ(least.size(), before.size());
            for (const int32_t height : least)
                EXPECT_EQ(height, least.front());
            EXPECT_LT(least.front(), before.front());
        });
}

TEST_F(WindowTour, TheDAWViewsRubberBandSelectsAPhraseAndADragMovesIt)
{
    RunTour(
        [&]
        {
            ASSERT_NO_FATAL_FAILURE(AddDrawnPhraseToComposition());
            const int32_t layers = CountLayers();
            ClickModeButton(1);
            for (int i = 0; i < 30 && CountLayers() == layers; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_GT(CountLayers(), layers) << "no mode menu opened";
            const PPoint daw = OnHeadless(
                [](UIKitWindow* window)
                {
                    PPoint found(-1, -1);
                    if (!window->LockWindow()) return found;
                    for (int32_t i = window->CountLayers() - 1; i >= 0 && found.x < 0; --i)
                        if (UIWindowBase::layer_info* layer = window->LayerAt(i))
                            if (UIElement* entry = FindShownInTourLayer(layer->element, "['DAWM'] DAW view"))
                            {
                                const PRect frame = entry->GetFrame();
                                found = PPoint(std::floor((frame.left + frame.right) / 2),
                                               std::floor((frame.top + frame.bottom) / 2));
                            }
                    window->UnlockWindow();
                    return found;
                });
            ASSERT_GE(daw.x, 0) << "the mode menu offers no DAW view";
            Click(static_cast<int32_t>(daw.x), static_cast<int32_t>(daw.y));
            for (int i = 0; i < 30 && CountLayers() > layers; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-daw-view"));

            const auto phrase = [this] { return OnHeadless(TourDAWPhrase); };
            const tour_daw_phrase shown = phrase();
            ASSERT_GE(shown.start, 0) << "the DAW view shows no phrase";
            ASSERT_GT(shown.barPixels, 4) << "the lane shows no bars";
            const auto y = static_cast<int32_t>(std::floor((shown.box.top + shown.box.bottom) / 2));
            const auto empty = static_cast<int32_t>(std::floor(shown.box.right + 2 * shown.barPixels));
            ASSERT_LT(empty, static_cast<int32_t>(shown.lane.right)) << "no empty lane after the phrase";
            const auto waitSelected = [&](bool selected)
            {
                for (int i = 0; i < 30 && phrase().selected != selected; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return phrase().selected == selected;
            };

            Click(empty, y);
            EXPECT_TRUE(waitSelected(false)) << "a click beside the phrase left it selected";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-deselected"));

            // From the empty lane back over the phrase's last half, a few pixels down as a hand moves. The
            // press comes well after the click at the same place, or the real window counts the two as a
            // double click (which puts the browser's phrase there) where the twin is told of a single one.
            const auto middle = static_cast<int32_t>(std::floor((shown.box.left + shown.box.right) / 2));
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            Drag(empty, y - 4, middle, y + 4, 12);
            EXPECT_TRUE(waitSelected(true)) << "the rubber band did not select the phrase";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("03-rubber-band-selected"));

            // The selected phrase dragged by its middle a bar and a half later goes with the pointer.
            const auto later = static_cast<int32_t>(std::floor(middle + 1.5f * shown.barPixels));
            Drag(middle, y, later, y, 12);
            int32_t moved = phrase().start;
            for (int i = 0; i < 30 && moved == shown.start; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                moved = phrase().start;
            }
            EXPECT_GT(moved, shown.start) << "the drag did not move the phrase";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("04-phrase-moved"));
        });
}

// Where the twin's song view takes the wheel and what it shows: points on the timeline, the master track and
// the first track's lane (window units), the zoom, the sideways scroll and that lane's row height.
struct tour_wheel_view
{
    PPoint timeline{-1, -1};
    PPoint master{-1, -1};
    PPoint lane{-1, -1};
    float zoom = 0;
    float scrollX = 0;
    float rowHeight = 0;
};

tour_wheel_view TourWheelView(UIKitWindow* window)
{
    tour_wheel_view shown;
    if (!window->LockWindow()) return shown;
    if (SongView* view = TourSongViewOf(window))
    {
        shown.zoom = view->pixels_per_beat;
        shown.scrollX = view->RoundedScroll().x;
        const PPoint scroll = view->RoundedScroll();
        for (const segmentinfo& band : view->segments)
        {
            // 200 pixels into the shown part of the row.
            const auto at = [&](float y) {
                return view->ToWindowPoint(PPoint{static_cast<float>(band.x) + 200 + scroll.x, y});
            };
            if (band.kind == segment_kind::SEG_TIMELINE && shown.timeline.x < 0)
                shown.timeline = at(static_cast<float>(band.y) + 3);
            else if (band.kind == segment_kind::SEG_MASTER_TRACK && shown.master.x < 0)
                shown.master = at(static_cast<float>(band.y) + 4);
            else if (band.kind == segment_kind::SEG_TRACK && band.piano_roll != nullptr && shown.lane.x < 0)
            {
                shown.lane = at(static_cast<float>(band.y + band.height / 2) - scroll.y);
                shown.rowHeight = band.piano_roll->rowHeight;
            }
        }
    }
    window->UnlockWindow();
    return shown;
}

// The wheel in the real window, as on the twin: Ctrl and the wheel over the timeline zoom the time axis
// around the pointer, ten per cent a notch; the wheel over the master track scrolls the composition sideways
// (gliding to a stop); Ctrl and the wheel over a lane zoom its rows. Each step's picture is the twin's.
TEST_F(WindowTour, TheWheelZoomsAndScrollsTheSongViewAsOnTheTwin)
{
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("00-start"));
            const auto shown = [this] { return OnHeadless(TourWheelView); };
            const tour_wheel_view start = shown();
            ASSERT_GE(start.timeline.x, 0) << "no timeline";
            ASSERT_GE(start.master.x, 0) << "no master track";
            ASSERT_GE(start.lane.x, 0) << "no track lane";
            const auto waitFor = [&](const std::function<bool(const tour_wheel_view&)>& done)
            {
                for (int i = 0; i < 30 && !done(shown()); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return done(shown());
            };

            Wheel(static_cast<int32_t>(start.timeline.x), static_cast<int32_t>(start.timeline.y), 4, true);
            const float zoomed = start.zoom * 1.1f * 1.1f * 1.1f * 1.1f;
            EXPECT_TRUE(waitFor([&](const tour_wheel_view& v) { return std::fabs(v.zoom - zoomed) < 0.05f; }))
                << start.zoom << " -> " << shown().zoom;
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-time-zoomed"));

            const tour_wheel_view zoomedIn = shown();
            // One notch: the scroll bar's momentum then goes the same way whenever the window's frames come.
            Wheel(static_cast<int32_t>(zoomedIn.master.x), static_cast<int32_t>(zoomedIn.master.y), -1);
            EXPECT_TRUE(waitFor([&](const tour_wheel_view& v) { return v.scrollX > zoomedIn.scrollX; }))
                << "the composition did not scroll sideways";
            // The scroll glides to its end.
            float last = -1;
            for (int i = 0; i < 30 && shown().scrollX != last; ++i)
            {
                last = shown().scrollX;
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
            EXPECT_FLOAT_EQ(shown().zoom, zoomedIn.zoom) << "the plain wheel leaves the zoom alone";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-scrolled-sideways"));

            const tour_wheel_view scrolled = shown();
            Wheel(static_cast<int32_t>(scrolled.lane.x), static_cast<int32_t>(scrolled.lane.y), 2, true);
            EXPECT_TRUE(waitFor([&](const tour_wheel_view& v) { return v.rowHeight != scrolled.rowHeight; }))
                << "the lane's rows kept their height " << scrolled.rowHeight;
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("03-lane-rows-zoomed"));
        });
}

// A key the user stored for "Add instrument track" in place of its default (the keypad's plus) is the one a
// track header takes in the real window: after a click on the first track's header the default key adds no
// track, the stored J adds one, and both windows show the same.
TEST_F(WindowTour, AStoredShortcutAddsATrackWhereTheDefaultKeyNoLongerDoes)
{
    for (const char* program : {"real", "drawn"})
        ASSERT_TRUE(EditSettingsIn(scratch / program,
                                   [](PMessage& settings)
                                   {
                                       PMessage shortcuts(0);
                                       shortcuts.AddInt32("focusID", static_cast<int32_t>(FourCC("trak")));
                                       shortcuts.AddInt32("actionID", static_cast<int32_t>(FourCC("AdTr")));
                                       shortcuts.AddInt32("global", 0);
                                       shortcuts.AddInt32("key", 'J');
                                       shortcuts.AddInt32("modi", 0);
                                       shortcuts.AddInt32("midi", 0);
                                       settings.RemoveName("shortcuts");
                                       settings.AddMessage("shortcuts", shortcuts);
                                   }));
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const auto tracks = [this]
            {
                return OnHeadless(
                    [](UIKitWindow* window)
                    {
                        int32_t count = -1;
                        if (!window->LockWindow()) return count;
                        SongView* view = TourSongViewOf(window);
                        if (view != nullptr && view->song != nullptr) count = view->song->GetTrackCount();
                        window->UnlockWindow();
                        return count;
                    });
            };
            const int32_t before = tracks();
            ASSERT_GE(before, 1);
            const tour_track_header header = OnHeadless(TourTrackHeader);
            ASSERT_GE(header.free.x, 0) << "no track header";
            // The click gives the track headers the keyboard; the keys follow at once, as a hand's would.
            Click(static_cast<int32_t>(header.free.x), static_cast<int32_t>(header.free.y));
            Key("KP_Add", '+');
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_EQ(tracks(), before) << "the default key still adds a track";
            Key("j", 'J');
            int32_t after = tracks();
            for (int i = 0; i < 30 && after == before; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                after = tracks();
            }
            EXPECT_EQ(after, before + 1) << "the stored key added no track";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-track-added-by-stored-key"));
        });
}

// The first shown element of that name in a layer's tree.
UIElement* FindShownInTourLayer(UIElement* element, const char* name)
{
    if (element == nullptr || element->HideCount() > 0) return nullptr;
    if (element->GetName() != nullptr && std::string(element->GetName()) == name) return element;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UIElement* found = FindShownInTourLayer(element->ChildAt(i), name)) return found;
    return nullptr;
}

// Whether a layer of the window shows the virtual keyboard: a closed keyboard's layer stays, unseen.
bool TourKeyboardShown(UIKitWindow* window)
{
    bool shown = false;
    if (!window->LockWindow()) return shown;
    for (int32_t i = 0; i < window->CountLayers() && !shown; ++i)
        if (UIWindowBase::layer_info* layer = window->LayerAt(i))
            shown = layer->opacity > 0 && FindShownInTourLayer(layer->element, "virtual keyboard") != nullptr;
    window->UnlockWindow();
    return shown;
}

// The toolbar's VKey button opens the virtual keyboard; three keys clicked with the real pointer are held and
// named as a chord, in both windows alike; the VKey button closes it again. Then the tab bar's Keyboard
// button opens its "Keyboard Options" at a right click.
TEST_F(WindowTour, TheVirtualKeyboardOpensFromTheToolbarAndTakesClickedKeys)
{
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const PPoint button = ElementCentre("VKey");
            ASSERT_GE(button.y, 0) << "no VKey button";
            const int32_t layers = CountLayers();
            Click(static_cast<int32_t>(button.x), static_cast<int32_t>(button.y));
            for (int i = 0; i < 30 && CountLayers() == layers; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_GT(CountLayers(), layers) << "no keyboard opened";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-virtual-keyboard"));

            // A key's lower half, where white keys are told apart from black ones, in window pixels.
            auto keyPoint = [&](int note)
            {
                return OnHeadless(
                    [note](UIKitWindow* window)
                    {
                        PPoint found(-1, -1);
                        if (!window->LockWindow()) return found;
                        for (int32_t i = 0; i < window->CountLayers() && found.x < 0; ++i)
                            if (UIWindowBase::layer_info* layer = window->LayerAt(i))
                                if (auto* keys = dynamic_cast<UIKeyboard*>(
                                        FindShownInTourLayer(layer->element, "virtual keyboard")))
                                {
                                    const PRect frame = keys->GetFrame();
                                    const float y = std::floor(keys->KeyLength() * 0.85f);
                                    for (float x = 0; x < frame.Width() && found.x < 0; x += 1)
                                        if (keys->HitTest(PPoint(x + 2, y)) == note)
                                            found = PPoint(frame.left + x + 4, frame.top + y);
                                }
                        window->UnlockWindow();
                        return found;
                    });
            };
            for (int note : {60, 64, 67})
            {
                const PPoint key = keyPoint(note);
                ASSERT_GE(key.x, 0) << "no key " << note;
                Click(static_cast<int32_t>(key.x), static_cast<int32_t>(key.y));
            }
            // The headless twin holds the chord; the real window must show the same keys and name.
            std::string name;
            for (int i = 0; i < 30 && name != "C"; ++i)
            {
                name = OnHeadless(
                    [](UIKitWindow* window)
                    {
                        std::string text;
                        if (!window->LockWindow()) return text;
                        for (int32_t l = 0; l < window->CountLayers(); ++l)
                            if (UIWindowBase::layer_info* layer = window->LayerAt(l))
                                if (auto* label = dynamic_cast<UIString*>(
                                        FindShownInTourLayer(layer->element, "chord label")))
                                    text = label->GetText().String();
                        window->UnlockWindow();
                        return text;
                    });
                if (name != "C") std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            EXPECT_EQ(name, "C");
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("03-virtual-keyboard-chord"));

            // The panel opens below the toolbar: the VKey button that opened it closes it again.
            Click(static_cast<int32_t>(button.x), static_cast<int32_t>(button.y));
            for (int i = 0; i < 30 && OnHeadless(TourKeyboardShown); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(OnHeadless(TourKeyboardShown)) << "VKey did not close the keyboard";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("04-virtual-keyboard-closed"));

            // A right click on the tab bar's Keyboard button opens its options, and Escape closes them.
            const PPoint keyboard = ElementCentre("Keyboard");
            ASSERT_GE(keyboard.y, 0) << "no Keyboard button";
            const int32_t beforeOptions = CountLayers();
            Click(static_cast<int32_t>(keyboard.x), static_cast<int32_t>(keyboard.y), 3);
            for (int i = 0; i < 30 && CountLayers() == beforeOptions; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_GT(CountLayers(), beforeOptions) << "no Keyboard Options opened";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("05-keyboard-options"));
            Key("Escape", key_code::kEscape);
            for (int i = 0; i < 30 && CountLayers() > beforeOptions; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(CountLayers(), beforeOptions);
            EXPECT_TRUE(SameWindow("06-keyboard-options-closed"));
        });
}

// LIVE mode's section box on the timeline row, a beat into the section of the given index, in window pixels;
// and the section the live player plays (its trigger key, 255 for none).
struct tour_live_section
{
    PPoint box{-1, -1};
    int32_t playing = 255;
};

tour_live_section TourLiveSection(UIKitWindow* window, TESKEditor* editor, int32_t index)
{
    tour_live_section found;
    if (editor != nullptr) found.playing = editor->Live().CurrentLiveSection().note;
    if (!window->LockWindow()) return found;
    SongView* view = TourSongViewOf(window);
    Song* song = view != nullptr ? view->song : nullptr;
    if (song != nullptr && view->timeline_segment_index >= 0 && index < song->liveKeyMap.CountItems())
    {
        const segmentinfo& row = view->segments[static_cast<size_t>(view->timeline_segment_index)];
        const int32_t tick = std::as_const(song->liveKeyMap).ItemAt(index)->start + 256;
        found.box = view->ToWindowPoint(
            PPoint{static_cast<float>(row.x + 6 + view->TicksToPixels(tick - row.start)) + 1,
                   static_cast<float>(row.y) + static_cast<float>(row.height) / 4});
    }
    window->UnlockWindow();
    return found;
}

// The toolbar's mode button: its menu chooses LIVE mode, whose rows in a track header take a drag and whose
// section boxes on the timeline take a click that plays the section, a right click then opens the LIVE
// options, and the menu goes back to phrase editing; then the same for DAW view and its options, each step
// shown alike in both windows.
TEST_F(WindowTour, TheModeButtonChoosesLiveModeAndOpensItsOptions)
{
    RunTour(
        [&]
        {
            // The centre of a shown element of the open layers, in window pixels.
            auto layerElementCentre = [&](const char* name)
            {
                return OnHeadless(
                    [name](UIKitWindow* window)
                    {
                        PPoint found(-1, -1);
                        if (!window->LockWindow()) return found;
                        for (int32_t i = window->CountLayers() - 1; i >= 0 && found.x < 0; --i)
                            if (UIWindowBase::layer_info* layer = window->LayerAt(i))
                                if (UIElement* element = FindShownInTourLayer(layer->element, name))
                                {
                                    const PRect frame = element->GetFrame();
                                    found = PPoint(std::floor((frame.left + frame.right) / 2),
                                                   std::floor((frame.top + frame.bottom) / 2));
                                }
                        window->UnlockWindow();
                        return found;
                    });
            };
            auto waitForLayers = [&](auto done)
            {
                for (int i = 0; i < 30 && !done(CountLayers()); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            };
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const PPoint mode = ElementCentre("Editing mode");
            ASSERT_GE(mode.y, 0) << "no mode button";
            const int32_t layers = CountLayers();
            auto openMenu = [&](int button)
            {
                ClickModeButton(button);
                waitForLayers([&](int32_t count) { return count > layers; });
                ASSERT_GT(CountLayers(), layers) << "no menu opened";
            };
            auto choose = [&](const char* entry)
            {
                const PPoint at = layerElementCentre(entry);
                ASSERT_GE(at.x, 0) << "no entry " << entry;
                Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
                waitForLayers([&](int32_t count) { return count == layers; });
                EXPECT_EQ(CountLayers(), layers) << "the menu stays after " << entry;
            };

            openMenu(1);
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-editing-modes"));
            choose("['live'] LIVE playback mode");
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("03-live-mode"));
            // The first track's LIVE timing offset (the row its header has room for) dragged up to a later
            // one.
            const PPoint offset = ElementCentre("Offset value");
            ASSERT_GE(offset.x, 0) << "no LIVE rows in the track headers";
            Drag(static_cast<int32_t>(offset.x), static_cast<int32_t>(offset.y),
                 static_cast<int32_t>(offset.x), static_cast<int32_t>(offset.y) - 40);
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("03-live-offset"));
            // The second section's box clicked: it plays, lit.
            auto liveSection = [&] {
                return OnHeadless([&](UIKitWindow* window)
                                  { return TourLiveSection(window, App()->Editor(), 1); });
            };
            const PPoint box = liveSection().box;
            ASSERT_GE(box.x, 0) << "no second LIVE section on the timeline";
            Click(static_cast<int32_t>(box.x), static_cast<int32_t>(box.y));
            for (int i = 0; i < 30 && liveSection().playing == 255; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_NE(liveSection().playing, 255) << "the click started no section";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("03-live-trigger"));

            openMenu(3);
            ASSERT_GE(layerElementCentre("Play mode:").x, 0) << "the right click opens the LIVE options";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("04-live-options"));
            Click(kRestX, 8);
            waitForLayers([&](int32_t count) { return count == layers; });
            ASSERT_EQ(CountLayers(), layers) << "a click beside the options closes them";

            openMenu(1);
            choose("['phra'] Phrase editing");
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("05-phrase-editing"));

            // DAW view, whose right click opens its options.
            openMenu(1);
            choose("['DAWM'] DAW view");
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("06-daw-view"));
            openMenu(3);
            ASSERT_GE(layerElementCentre("Reset track sizes:").x, 0)
                << "the right click opens the DAW options";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("07-daw-options"));
            Click(kRestX, 8);
            waitForLayers([&](int32_t count) { return count == layers; });
            ASSERT_EQ(CountLayers(), layers) << "a click beside the options closes them";
            openMenu(1);
            choose("['phra'] Phrase editing");
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("08-phrase-editing"));
        });
}

// LIVE mode's scene bar: scene 1 saved by its link (its confirmation closes by itself), recalled by a click
// on its button and by Ctrl+1, the "Scene settings" opened by a right click on a link and closed by a click
// beside them, and the bar gone again in phrase editing. Each step is shown alike in both windows.
TEST_F(WindowTour, TheSceneBarSavesAndRecallsAScene)
{
    RunTour(
        [&]
        {
            auto waitForLayers = [&](auto done)
            {
                for (int i = 0; i < 50 && !done(CountLayers()); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            };
            auto clickElement = [&](const char* name, int button)
            {
                const PPoint at = ElementCentre(name);
                ASSERT_GE(at.x, 0) << "no " << name;
                Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), button);
            };
            // Whether the headless twin's scene button 1 is enabled and pressed.
            auto sceneButton = [&]
            {
                return OnHeadless(
                    [](UIKitWindow* window)
                    {
                        std::pair<bool, bool> state{false, false};
                        if (!window->LockWindow()) return state;
                        if (auto* button =
                                dynamic_cast<UIButton*>(window->GetRootElement()->FindChild("scene1")))
                            state = {button->IsEnabled(), button->GetState() != 0};
                        window->UnlockWindow();
                        return state;
                    });
            };
            MoveTo(kRestX, 8);
            const PPoint mode = ElementCentre("Editing mode");
            ASSERT_GE(mode.y, 0) << "no mode button";
            const int32_t layers = CountLayers();
            auto chooseMode = [&](const char* entry)
            {
                ClickModeButton();
                waitForLayers([&](int32_t count) { return count > layers; });
                const PPoint at = OnHeadless(
                    [entry](UIKitWindow* window)
                    {
                        PPoint found(-1, -1);
                        if (!window->LockWindow()) return found;
                        for (int32_t i = window->CountLayers() - 1; i >= 0 && found.x < 0; --i)
                            if (UIWindowBase::layer_info* layer = window->LayerAt(i))
                                if (UIElement* element = FindShownInTourLayer(layer->element, entry))
                                {
                                    const PRect frame = element->GetFrame();
                                    found = PPoint(std::floor((frame.left + frame.right) / 2),
                                                   std::floor((frame.top + frame.bottom) / 2));
                                }
                        window->UnlockWindow();
                        return found;
                    });
                ASSERT_GE(at.x, 0) << "no entry " << entry;
                Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
                waitForLayers([&](int32_t count) { return count == layers; });
                MoveTo(kRestX, 8);
            };

            chooseMode("['live'] LIVE playback mode");
            EXPECT_TRUE(SameWindow("01-scene-bar"));
            EXPECT_EQ(sceneButton(), std::make_pair(false, false));

            clickElement("save1", 1);
            MoveTo(kRestX, 8);
            // The confirmation bubble closes after two seconds.
            waitForLayers([&](int32_t count) { return count > layers; });
            waitForLayers([&](int32_t count) { return count == layers; });
            ASSERT_EQ(CountLayers(), layers) << "the confirmation stays";
            EXPECT_EQ(sceneButton(), std::make_pair(true, false));
            EXPECT_TRUE(SameWindow("02-scene-saved"));

            clickElement("scene1", 1);
            MoveTo(kRestX, 8);
            EXPECT_EQ(sceneButton(), std::make_pair(true, true));
            EXPECT_TRUE(SameWindow("03-scene-recalled"));
            ControlKey("1", '1');
            EXPECT_TRUE(SameWindow("04-scene-recalled-by-key"));

            clickElement("save2", 3);
            waitForLayers([&](int32_t count) { return count > layers; });
            ASSERT_GT(CountLayers(), layers) << "no Scene settings";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("05-scene-settings"));
            Click(kRestX, 8);
            waitForLayers([&](int32_t count) { return count == layers; });
            ASSERT_EQ(CountLayers(), layers) << "a click beside the settings leaves them open";

            chooseMode("['phra'] Phrase editing");
            EXPECT_TRUE(SameWindow("06-phrase-editing"));
        });
}

// The first track header's mute button, in window pixels ((-1, -1) when none shows), and whether that track
// is muted, in the window's twin.
std::pair<PPoint, bool> TourFirstTrackMute(UIKitWindow* window)
{
    std::pair<PPoint, bool> found{PPoint(-1, -1), false};
    if (!window->LockWindow()) return found;
    ContextRef context = Context::FindByName("songeditor");
    auto* songEditor = dynamic_cast<SongEditorContext*>(context.Get());
    SongView* view = songEditor != nullptr ? songEditor->GetSongView() : nullptr;
    for (size_t i = 0; view != nullptr && i < view->segments.size() && found.first.x < 0; ++i)
    {
        const segmentinfo& band = view->segments[i];
        if (band.kind != segment_kind::SEG_TRACK || band.track == nullptr || !band.controls) continue;
        for (const mini_element_info* control : *band.controls)
            if (control->id == FourCC("mute") && control->visible != 0 && control->available != 0)
                found = {PPoint(std::floor(control->x + control->width / 2),
                                std::floor(control->y + control->height / 2)),
                         band.track->muted != 0};
    }
    window->UnlockWindow();
    return found;
}

// The main tab bar's last tab, whether it is the selected one, and a point on the bar's empty ground in
// the first row, left of the corner's buttons; in the window's twin.
struct tour_last_tab
{
    std::string name;
    bool selected = false;
    PPoint rest{-1, -1};
};

tour_last_tab TourLastMainTab(UIKitWindow* window)
{
    tour_last_tab found;
    if (!window->LockWindow()) return found;
    UIElement* root = window->GetRootElement();
    auto* tabs = root == nullptr ? nullptr
                                 : dynamic_cast<UITabGroup*>(root->FindIf(
                                       [](UIElement* element)
                                       {
                                           auto* group = dynamic_cast<UITabGroup*>(element);
                                           return group != nullptr && group->FindTab("Composition") >= 0;
                                       }));
    if (tabs != nullptr && tabs->CountTabs() > 0 && tabs->cornerElement != nullptr)
    {
        const int last = tabs->CountTabs() - 1;
        found.name = tabs->TabAt(last)->name.String();
        found.selected = tabs->GetSelectedTab() == last;
        float rowEnd = 0;
        for (int i = 0; i <= last; ++i)
            if (const PDrawSurface* bitmap = tabs->TabAt(i)->bitmap;
                bitmap != nullptr && bitmap->Bounds().top == 0)
                rowEnd = std::max(rowEnd, bitmap->Bounds().right);
        const PRect frame = tabs->GetFrame();
        found.rest = PPoint(std::floor((frame.left + rowEnd + tabs->cornerElement->GetFrame().left) / 2),
                            frame.top + 8);
    }
    window->UnlockWindow();
    return found;
}

// The toolbar's Undo and Redo: a track muted by its header's button, Undo unmutes it, Redo mutes it again,
// and a right click on Undo opens the menu of past states, which Escape closes; each step shown alike in
// both windows.
TEST_F(WindowTour, TheToolbarsUndoAndRedoStepThroughTheHistoryAndUndoOpensItsMenu)
{
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            // The first track's mute button and whether the track is muted, in the headless twin.
            const auto mute = [this] { return OnHeadless(TourFirstTrackMute); };
            auto waitForMute = [&](bool muted)
            {
                for (int i = 0; i < 30 && mute().second != muted; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return mute().second == muted;
            };
            auto clickElement = [&](const char* name, int button)
            {
                const PPoint at = ElementCentre(name);
                ASSERT_GE(at.x, 0) << "no " << name << " button";
                Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), button);
            };
            const auto [muteAt, mutedAtStart] = mute();
            ASSERT_GE(muteAt.x, 0) << "the first track header shows no mute button";
            ASSERT_FALSE(mutedAtStart);
            Click(static_cast<int32_t>(muteAt.x), static_cast<int32_t>(muteAt.y));
            ASSERT_TRUE(waitForMute(true)) << "the mute click did not mute";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-muted"));

            clickElement("Undo", 1);
            EXPECT_TRUE(waitForMute(false)) << "Undo did not unmute";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("03-undone"));
            clickElement("Redo", 1);
            EXPECT_TRUE(waitForMute(true)) << "Redo did not mute again";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("04-redone"));

            const int32_t layers = CountLayers();
            clickElement("Undo", 3);
            for (int i = 0; i < 30 && CountLayers() == layers; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_GT(CountLayers(), layers) << "the right click opened no menu";
            EXPECT_TRUE(mute().second) << "opening the menu undid something";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("05-undo-menu"));
            Key("Escape", key_code::kEscape);
            for (int i = 0; i < 30 && CountLayers() > layers; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(CountLayers(), layers);
            EXPECT_TRUE(SameWindow("06-undo-menu-closed"));
        });
}

// The smallest window the program allows: the transport row, the toolbar and the tab bar break into lines,
// and a click on Undo, on VKey and on the last tab where they then stand does what it does at full width;
// made shorter than the page needs (no window manager keeps it to its size hints), the window keeps that
// height, the header stays where it stood and the page scrolls upright, its bar bringing the lanes' foot into
// view, where the editing help button beside them opens its help; the docked browsers beside the page fit
// that height, scrolling upright where they must. Each step shown alike in both windows.
TEST_F(WindowTour, TheSmallestWindowsUndoAndKeyboardButtonsWork)
{
    RunTour(
        [&]
        {
            const auto waitForMute = [&](bool muted)
            {
                for (int i = 0; i < 30 && OnHeadless(TourFirstTrackMute).second != muted; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return OnHeadless(TourFirstTrackMute).second == muted;
            };
            // Asked for less than its smallest size, the program keeps that: with the browsers docked beside
            // the page a little more than the 400 pixels of its root.
            Resize(400, 700);
            const auto rootWidth = [](UIKitWindow* window)
            {
                window->LockWindow();
                const auto shown = static_cast<int32_t>(window->GetRootElement()->GetFrame().Width());
                window->UnlockWindow();
                return shown;
            };
            // The twin hears of the resize as an event of its own: its rest point is read once it has laid
            // out at the narrow width.
            for (int i = 0; i < 50 && OnHeadless(rootWidth) > 440; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto width = OnHeadless(rootWidth);
            EXPECT_LE(width, 440) << "the window did not take its smallest size";
            // At rest on the tab bar's empty ground beside its first row, where nothing shows help or a
            // hover: the docked browsers fill the narrow window's right side, and a row of their list rested
            // on shows its tool tip after the help delay, on each program's own clock, so that one picture
            // could show it and the other not.
            const PPoint restPoint = OnHeadless(TourLastMainTab).rest;
            ASSERT_GT(restPoint.x, 0) << "no empty ground beside the main tabs";
            const auto rest = [&]
            { MoveTo(static_cast<int32_t>(restPoint.x), static_cast<int32_t>(restPoint.y)); };
            const int32_t layers = CountLayers();
            rest();
            // The help timer ticks at the help delay, so a help may open up to two delays after the move.
            std::this_thread::sleep_for(
                std::chrono::milliseconds(2 * UIWindowBase::HelpDelayMilliseconds() + 500));
            EXPECT_EQ(CountLayers(), layers) << "help opened where the pointer rests";
            EXPECT_TRUE(SameWindow("01-smallest"));
            for (const char* name : {"Undo", "Redo", "Drag", "VKey", "Preview", "transpose"})
            {
                const PPoint at = ElementCentre(name);
                EXPECT_GE(at.x, 0) << name << " is not shown";
                EXPECT_LT(at.x, width) << name << " lies outside the window";
            }
            // A muted track gives Undo something to do.
            const auto [mute, mutedAtStart] = OnHeadless(TourFirstTrackMute);
            ASSERT_FALSE(mutedAtStart);
            ASSERT_GE(mute.x, 0) << "the first track header shows no mute button";
            Click(static_cast<int32_t>(mute.x), static_cast<int32_t>(mute.y));
            ASSERT_TRUE(waitForMute(true)) << "the mute click did not mute";
            rest();
            EXPECT_TRUE(SameWindow("02-muted"));

            const PPoint undo = ElementCentre("Undo");
            Click(static_cast<int32_t>(undo.x), static_cast<int32_t>(undo.y));
            EXPECT_TRUE(waitForMute(false)) << "Undo did not unmute";
            rest();
            EXPECT_TRUE(SameWindow("03-undone"));

            const PPoint vkey = ElementCentre("VKey");
            Click(static_cast<int32_t>(vkey.x), static_cast<int32_t>(vkey.y));
            for (int i = 0; i < 30 && !OnHeadless(TourKeyboardShown); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_TRUE(OnHeadless(TourKeyboardShown)) << "no keyboard opened";
            rest();
            EXPECT_TRUE(SameWindow("04-keyboard"));
            Click(static_cast<int32_t>(vkey.x), static_cast<int32_t>(vkey.y));
            for (int i = 0; i < 30 && OnHeadless(TourKeyboardShown); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(OnHeadless(TourKeyboardShown)) << "VKey did not close the keyboard";
            rest();
            EXPECT_TRUE(SameWindow("05-keyboard-closed"));

            // The tabs flow into rows below the Keyboard and Browsers buttons: the last one is clicked where
            // it then stands and opens its page.
            const tour_last_tab last = OnHeadless(TourLastMainTab);
            ASSERT_FALSE(last.name.empty()) << "no main tabs";
            const PPoint tab = TabCentre(last.name.c_str());
            ASSERT_GE(tab.x, 0) << last.name << " is not shown";
            EXPECT_LT(tab.x, width) << last.name << " lies outside the window";
            Click(static_cast<int32_t>(tab.x), static_cast<int32_t>(tab.y));
            for (int i = 0; i < 30 && !OnHeadless(TourLastMainTab).selected; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_TRUE(OnHeadless(TourLastMainTab).selected)
                << "a click on " << last.name << " did not open its page";
            // At rest on the bar's empty ground beside the buttons, where nothing shows help or a hover.
            MoveTo(static_cast<int32_t>(last.rest.x), static_cast<int32_t>(last.rest.y));
            EXPECT_TRUE(SameWindow("06-last-tab"));

            // Asked to be shorter than the page's lines need: the window keeps the height it was given and
            // the page scrolls inside it, as on a screen that short, its header's controls inside the
            // window's width beside the bar.
            const PPoint composition = TabCentre("Composition");
            ASSERT_GE(composition.x, 0) << "no Composition tab";
            Click(static_cast<int32_t>(composition.x), static_cast<int32_t>(composition.y));
            MoveTo(static_cast<int32_t>(last.rest.x), static_cast<int32_t>(last.rest.y));
            constexpr int32_t kShortHeight = 240;
            Resize(400, kShortHeight);
            // The twin hears of the resize as an event of its own: read once its window has laid out at it.
            const auto landed = [](UIKitWindow* window)
            {
                if (!window->LockWindow()) return false;
                const bool done = window->GetBounds().Height() == kShortHeight &&
                                  window->GetRootElement()->GetFrame().Height() == kShortHeight;
                window->UnlockWindow();
                return done;
            };
            for (int i = 0; i < 50 && !OnHeadless(landed); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_TRUE(OnHeadless(landed)) << "the window never laid out at 400 x " << kShortHeight;
            struct short_page
            {
                float shown = 0;
                float needed = 0;
                bool scrolls = false;
                PRect thumb;
            };
            const auto shortPage = [](UIKitWindow* window)
            {
                short_page found;
                if (!window->LockWindow()) return found;
                UIElement* root = window->GetRootElement();
                const UIElement* lanes = root->FindChild("mainscrollg");
                auto* page = dynamic_cast<UIScrollGroup*>(root->FindChild("songeditor scroller"));
                found.shown = window->GetBounds().Height();
                found.needed = lanes->GetFrame().top + lanes->MinHeight();
                found.scrolls = page != nullptr && !page->GetScrollbar(true)->IsHidden();
                if (found.scrolls) found.thumb = page->GetScrollbar(true)->GetThumbRect();
                window->UnlockWindow();
                return found;
            };
            const short_page held = OnHeadless(shortPage);
            EXPECT_LT(held.shown, held.needed) << "the window grew back to hold the lanes";
            ASSERT_TRUE(held.scrolls) << "the short window cuts the lanes without an upright scroll bar";
            for (const char* name : {"Undo", "Redo", "Drag", "VKey", "Preview", "transpose", "Editing mode"})
            {
                const PPoint at = ElementCentre(name);
                EXPECT_GE(at.x, 0) << name << " is not shown in the short window";
                EXPECT_LT(at.x, width) << name << " lies outside the short window";
            }
            MoveTo(static_cast<int32_t>(last.rest.x), static_cast<int32_t>(last.rest.y));
            EXPECT_TRUE(SameWindow("07-shortest"));

            // The docked browsers fit the short window too: each of their parts lies inside the one that
            // holds it (a list's rows are the list's to scroll), none past the window's foot where they do
            // not scroll; where they do, their own bar dragged to its end brings their foot into view.
            struct short_browsers
            {
                bool scrolls = false;
                PRect thumb;
                float end = 0;
                float viewEnd = -1;
                std::string misplaced;
            };
            const auto shortBrowsers = [](UIKitWindow* window)
            {
                short_browsers found;
                if (!window->LockWindow()) return found;
                const PRect bounds = window->GetBounds();
                auto* scroller =
                    dynamic_cast<UIScrollGroup*>(window->GetRootElement()->FindChild("browsers scroller"));
                if (scroller == nullptr || scroller->IsHidden())
                {
                    found.misplaced = "no docked browsers";
                    window->UnlockWindow();
                    return found;
                }
                found.scrolls = !scroller->GetScrollbar(true)->IsHidden();
                if (found.scrolls) found.thumb = scroller->GetScrollbar(true)->GetThumbRect();
                found.end = scroller->Content()->GetFrame().bottom;
                found.viewEnd = std::min(scroller->GetContentRect().bottom, bounds.bottom);
                const auto inside = [](const PRect& frame, const PRect& outer)
                {
                    return frame.left >= outer.left && frame.top >= outer.top && frame.right <= outer.right &&
                           frame.bottom <= outer.bottom;
                };
                const auto named = [](const UIElement* element)
                { return std::string(element->GetName() != nullptr ? element->GetName() : "?"); };
                std::vector<UIElement*> open = {scroller->Content()};
                while (!open.empty())
                {
                    UIElement* element = open.back();
                    open.pop_back();
                    for (int i = 0; i < element->CountChildren(); ++i)
                    {
                        UIElement* child = element->ChildAt(i);
                        if (child->IsHidden()) continue;
                        if (!inside(child->GetFrame(), element->GetFrame()))
                            found.misplaced += named(child) + " outside " + named(element) + "\n";
                        if (!found.scrolls && child->GetFrame().bottom > bounds.bottom)
                            found.misplaced += named(child) + " past the window's foot\n";
                        if (dynamic_cast<UIScrollGroup*>(child) == nullptr) open.push_back(child);
                    }
                }
                window->UnlockWindow();
                return found;
            };
            const short_browsers browsers = OnHeadless(shortBrowsers);
            EXPECT_TRUE(browsers.misplaced.empty()) << browsers.misplaced;
            if (browsers.scrolls)
            {
                const auto x = static_cast<int32_t>((browsers.thumb.left + browsers.thumb.right) / 2);
                const auto y = static_cast<int32_t>((browsers.thumb.top + browsers.thumb.bottom) / 2);
                Drag(x, y, x, kShortHeight - 2);
                MoveTo(static_cast<int32_t>(last.rest.x), static_cast<int32_t>(last.rest.y));
                const short_browsers scrolled = OnHeadless(shortBrowsers);
                EXPECT_FLOAT_EQ(scrolled.end, scrolled.viewEnd)
                    << "the browsers' bar does not bring their foot into view";
                EXPECT_TRUE(scrolled.misplaced.empty()) << scrolled.misplaced;
                EXPECT_TRUE(SameWindow("07-shortest-browsers-scrolled"));
            }

            // The page's bar dragged to its end: the lanes end at the foot of the page's view, inside the
            // window, and the editing help button beside their bar opens the help where it then stands.
            const int32_t gripX = static_cast<int32_t>((held.thumb.left + held.thumb.right) / 2);
            const int32_t gripY = static_cast<int32_t>((held.thumb.top + held.thumb.bottom) / 2);
            Drag(gripX, gripY, gripX, kShortHeight - 2);
            MoveTo(static_cast<int32_t>(last.rest.x), static_cast<int32_t>(last.rest.y));
            const auto [lanesEnd, viewEnd, help] = OnHeadless(
                [](UIKitWindow* window)
                {
                    std::tuple<float, float, PPoint> found{0, -1, PPoint(-1, -1)};
                    if (!window->LockWindow()) return found;
                    UIElement* root = window->GetRootElement();
                    auto* page = dynamic_cast<UIScrollGroup*>(root->FindChild("songeditor scroller"));
                    ContextRef context = Context::FindByName("songeditor");
                    auto* songEditor = dynamic_cast<SongEditorContext*>(context.Get());
                    SongView* view = songEditor != nullptr ? songEditor->GetSongView() : nullptr;
                    if (page != nullptr && view != nullptr && view->help_keys_button != nullptr)
                    {
                        const PRect button = view->help_keys_button->GetFrame();
                        found = {root->FindChild("mainscrollg")->GetFrame().bottom,
                                 std::min(page->GetContentRect().bottom, window->GetBounds().bottom),
                                 PPoint(std::floor((button.left + button.right) / 2),
                                        std::floor((button.top + button.bottom) / 2))};
                    }
                    window->UnlockWindow();
                    return found;
                });
            EXPECT_FLOAT_EQ(lanesEnd, viewEnd) << "the bar's end does not bring the lanes' foot into view";
            ASSERT_GE(help.y, 0) << "no editing help button";
            EXPECT_LT(help.y, static_cast<float>(kShortHeight))
                << "the editing help button lies below the window";
            EXPECT_TRUE(SameWindow("08-shortest-scrolled"));
            // Whether the song view's editing help shows, in the twin.
            const auto helpShown = [](UIKitWindow* window)
            {
                if (!window->LockWindow()) return false;
                ContextRef context = Context::FindByName("songeditor");
                auto* songEditor = dynamic_cast<SongEditorContext*>(context.Get());
                SongView* view = songEditor != nullptr ? songEditor->GetSongView() : nullptr;
                const bool shown = view != nullptr && view->keyboard_help_layer != 0 &&
                                   window->HasLayer(view->keyboard_help_layer);
                window->UnlockWindow();
                return shown;
            };
            ASSERT_FALSE(OnHeadless(helpShown));
            Click(static_cast<int32_t>(help.x), static_cast<int32_t>(help.y));
            for (int i = 0; i < 30 && !OnHeadless(helpShown); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_TRUE(OnHeadless(helpShown)) << "the editing help button opened no help";
            Click(static_cast<int32_t>(help.x), static_cast<int32_t>(help.y));
            for (int i = 0; i < 30 && OnHeadless(helpShown); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(OnHeadless(helpShown)) << "a second press did not close the help";
            Resize(1200, 800);
        });
}

// Note editing chosen from the mode button's menu: its tools join the toolbar; the "sel" button's menu of
// selection rules, a window of its own, closes with Escape and changes nothing; phrase editing takes the
// tools away again. Each step is shown alike in both windows.
TEST_F(WindowTour, NoteEditingShowsItsToolsAndItsSelectionMenu)
{
    RunTour(
        [&]
        {
            auto entryCentre = [&](const char* name)
            {
                return OnHeadless(
                    [name](UIKitWindow* window)
                    {
                        PPoint found(-1, -1);
                        if (!window->LockWindow()) return found;
                        for (int32_t i = window->CountLayers() - 1; i >= 0 && found.x < 0; --i)
                            if (UIWindowBase::layer_info* layer = window->LayerAt(i))
                                if (UIElement* element = FindShownInTourLayer(layer->element, name))
                                {
                                    const PRect frame = element->GetFrame();
                                    found = PPoint(std::floor((frame.left + frame.right) / 2),
                                                   std::floor((frame.top + frame.bottom) / 2));
                                }
                        window->UnlockWindow();
                        return found;
                    });
            };
            const PPoint mode = ElementCentre("Editing mode");
            ASSERT_GE(mode.y, 0) << "no mode button";
            const int32_t layers = CountLayers();
            auto chooseMode = [&](const char* entry)
            {
                ClickModeButton();
                for (int i = 0; i < 30 && CountLayers() <= layers; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ASSERT_GT(CountLayers(), layers) << "no menu opened";
                const PPoint at = entryCentre(entry);
                ASSERT_GE(at.x, 0) << "no entry " << entry;
                Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
                for (int i = 0; i < 30 && CountLayers() != layers; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                EXPECT_EQ(CountLayers(), layers) << "the menu stays after " << entry;
            };

            chooseMode("['penc'] Note editing");
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-note-editing"));

            const PPoint sel = ElementCentre("sel");
            ASSERT_GE(sel.x, 0) << "note editing shows no \"sel\" button";
            Click(static_cast<int32_t>(sel.x), static_cast<int32_t>(sel.y));
            auto shownWindows = []
            {
                const std::string ids =
                    xvfb::Capture({"xdotool", "search", "--onlyvisible", "--class", "Velquor"});
                return std::count(ids.begin(), ids.end(), '\n');
            };
            for (int i = 0; i < 30 && shownWindows() < 2; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_GE(shownWindows(), 2) << "the \"sel\" button opened no menu";
            Key("Escape", key_code::kEscape);
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-selection-menu-closed"));

            chooseMode("['phra'] Phrase editing");
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("03-phrase-editing"));
        });
}

// The Idea Tool chosen from the mode button's menu opens the column of settings panels beside the headers;
// phrase editing closes it again. Each step is shown alike in both windows.
void WindowTour::ChooseMode(const char* entry)
{
    const auto entryCentre = [&]
    {
        return OnHeadless(
            [entry](UIKitWindow* window)
            {
                PPoint found(-1, -1);
                if (!window->LockWindow()) return found;
                for (int32_t i = window->CountLayers() - 1; i >= 0 && found.x < 0; --i)
                    if (UIWindowBase::layer_info* layer = window->LayerAt(i))
                        if (UIElement* element = FindShownInTourLayer(layer->element, entry))
                        {
                            const PRect frame = element->GetFrame();
                            found = PPoint(std::floor((frame.left + frame.right) / 2),
                                           std::floor((frame.top + frame.bottom) / 2));
                        }
                window->UnlockWindow();
                return found;
            });
    };
    const int32_t layers = CountLayers();
    ASSERT_NO_FATAL_FAILURE(ClickModeButton());
    for (int i = 0; i < 30 && CountLayers() <= layers; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_GT(CountLayers(), layers) << "no menu opened";
    const PPoint at = entryCentre();
    ASSERT_GE(at.x, 0) << "no entry " << entry;
    Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
    for (int i = 0; i < 30 && CountLayers() != layers; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(CountLayers(), layers) << "the menu stays after " << entry;
}

TEST_F(WindowTour, TheIdeaToolOpensItsColumnOfSettingsPanels)
{
    RunTour(
        [&]
        {
            const PPoint mode = ElementCentre("Editing mode");
            ASSERT_GE(mode.y, 0) << "no mode button";
            ASSERT_NO_FATAL_FAILURE(ChooseMode("['bulb'] Idea tool"));
            MoveTo(kRestX, 8);
            EXPECT_GE(ElementCentre("ideamaster").y, 0) << "the master track shows no Idea Tool panel";
            EXPECT_TRUE(SameWindow("01-idea-tool"));

            ASSERT_NO_FATAL_FAILURE(ChooseMode("['phra'] Phrase editing"));
            MoveTo(kRestX, 8);
            EXPECT_LT(ElementCentre("ideamaster").y, 0) << "the panels stay after leaving the Idea Tool";
            EXPECT_TRUE(SameWindow("02-phrase-editing"));
        });
}

// F6 shows the composition line by line; a line's "Duplicate" adds a copy below it, and a part's a copy of
// the part with its lines; phrase editing from the mode button's menu brings the arrangement back, and the
// menu's song view the rows again; there the second part dragged by its name button onto the first goes in
// front. Each step is shown alike in both windows.
TEST_F(WindowTour, TheSongViewShowsTheCompositionLineByLineAndDuplicatesALineAndAPart)
{
    // Both programs' view options show no notes and no chords bars, as "View options" set them: only then
    // does a line's row have its own buttons.
    for (const char* program : {"real", "drawn"})
        ASSERT_TRUE(EditSettingsIn(scratch / program,
                                   [](PMessage& settings)
                                   {
                                       PMessage page;
                                       settings.FindMessage("songeditor", &page);
                                       page.SetFloat("songview_pe_height", 0);
                                       page.SetFloat("songview_chordsbar_height", 0);
                                       settings.RemoveName("songeditor");
                                       settings.AddMessage("songeditor", page);
                                   }));
    RunTour(
        [&]
        {
            auto entryCentre = [&](const char* name)
            {
                return OnHeadless(
                    [name](UIKitWindow* window)
                    {
                        PPoint found(-1, -1);
                        if (!window->LockWindow()) return found;
                        for (int32_t i = window->CountLayers() - 1; i >= 0 && found.x < 0; --i)
                            if (UIWindowBase::layer_info* layer = window->LayerAt(i))
                                if (UIElement* element = FindShownInTourLayer(layer->element, name))
                                {
                                    const PRect frame = element->GetFrame();
                                    found = PPoint(std::floor((frame.left + frame.right) / 2),
                                                   std::floor((frame.top + frame.bottom) / 2));
                                }
                        window->UnlockWindow();
                        return found;
                    });
            };
            const PPoint mode = ElementCentre("Editing mode");
            ASSERT_GE(mode.y, 0) << "no mode button";
            const int32_t layers = CountLayers();
            auto chooseMode = [&](const char* entry)
            {
                ClickModeButton();
                for (int i = 0; i < 30 && CountLayers() <= layers; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ASSERT_GT(CountLayers(), layers) << "no menu opened";
                const PPoint at = entryCentre(entry);
                ASSERT_GE(at.x, 0) << "no entry " << entry;
                Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
                for (int i = 0; i < 30 && CountLayers() != layers; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                EXPECT_EQ(CountLayers(), layers) << "the menu stays after " << entry;
            };

            // The rows of the line-by-line view in the twin: how many of a name, and the centre of the first
            // row's "Duplicate" button.
            auto rows = [&](const char* name)
            {
                return OnHeadless(
                    [name](UIKitWindow* window)
                    {
                        int count = 0;
                        if (!window->LockWindow()) return count;
                        window->GetRootElement()->FindIf(
                            [name, &count](UIElement* e)
                            {
                                if (e->GetName() != nullptr && std::string(e->GetName()) == name) ++count;
                                return false;
                            });
                        window->UnlockWindow();
                        return count;
                    });
            };
            auto duplicateOf = [&](const char* row)
            {
                return FindShownPoint(
                    [row](UIElement* element)
                    {
                        PPoint found(-1, -1);
                        if (element->GetName() == nullptr || std::string(element->GetName()) != row)
                            return found;
                        for (int i = 0; i < element->CountChildren(); ++i)
                            if (UIElement* child = element->ChildAt(i);
                                child->HideCount() == 0 && child->GetName() != nullptr &&
                                std::string(child->GetName()) == "Duplicate")
                            {
                                const PRect frame = child->GetFrame();
                                found = PPoint(std::floor((frame.left + frame.right) / 2),
                                               std::floor((frame.top + frame.bottom) / 2));
                            }
                        return found;
                    });
            };

            Key("F6", key_code::kF1 + 5);
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-song-view"));
            const int lines = rows("line row");
            const int parts = rows("part row");
            ASSERT_GT(lines, 0) << "F6 shows no line rows";

            const PPoint line = duplicateOf("line row");
            ASSERT_GE(line.x, 0) << "no line row shows a \"Duplicate\" button";
            EXPECT_TRUE(ClickAndCompare(line, "02-line-duplicated"));
            EXPECT_EQ(rows("line row"), lines + 1);
            EXPECT_EQ(rows("part row"), parts);

            const PPoint part = duplicateOf("part row");
            ASSERT_GE(part.x, 0) << "no part row shows a \"Duplicate\" button";
            EXPECT_TRUE(ClickAndCompare(part, "03-part-duplicated"));
            EXPECT_EQ(rows("part row"), parts + 1);
            EXPECT_GT(rows("line row"), lines + 1) << "the part's copy has lines of its own";

            chooseMode("['phra'] Phrase editing");
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("04-phrase-editing"));
            EXPECT_EQ(rows("line row"), 0);

            chooseMode("['song'] Song view");
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("05-song-view-again"));

            // The part rows' name buttons in the twin, in order: where each is and the part it stands for.
            auto partNames = [&]
            {
                return OnHeadless(
                    [](UIKitWindow* window)
                    {
                        std::vector<std::pair<PPoint, void*>> found;
                        if (!window->LockWindow()) return found;
                        window->GetRootElement()->FindIf(
                            [&found](UIElement* e)
                            {
                                if (e->GetName() == nullptr || std::string(e->GetName()) != "part row" ||
                                    e->CountChildren() == 0 || e->ChildAt(0)->HideCount() != 0)
                                    return false;
                                const PRect frame = e->ChildAt(0)->GetFrame();
                                found.emplace_back(PPoint(std::floor((frame.left + frame.right) / 2),
                                                          std::floor((frame.top + frame.bottom) / 2)),
                                                   e->ChildAt(0)->GetUserData());
                                return false;
                            });
                        window->UnlockWindow();
                        return found;
                    });
            };
            // The second part dragged by its name button onto the first one's: it goes in front.
            const auto names = partNames();
            ASSERT_GE(names.size(), 2u);
            Drag(static_cast<int32_t>(names[1].first.x), static_cast<int32_t>(names[1].first.y),
                 static_cast<int32_t>(names[0].first.x), static_cast<int32_t>(names[0].first.y), 12);
            auto moved = partNames();
            for (int i = 0; i < 30 && (moved.empty() || moved[0].second != names[1].second); ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                moved = partNames();
            }
            ASSERT_FALSE(moved.empty());
            EXPECT_EQ(moved[0].second, names[1].second) << "the dragged part did not move to the front";
            EXPECT_EQ(moved.size(), names.size());
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("06-part-dragged-to-the-front"));
        });
}

// The library browsers docked beside the song view: each tab clicked shows its browser as the program draws
// it, and the phrase browser again at the end.
TEST_F(WindowTour, TheDockedBrowsersShowWhatTheProgramDraws)
{
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
            // The README's picture of the page as it opens is this first start's window (`make docs-images`
            // writes it); the checking passes, one process for every case, draw some shades differently.
            const auto matches = [&](const char* name)
            { return TwinMatchesPictureFile("docs/images", name, "VQ_UPDATE_DOCS_IMAGES"); };
            EXPECT_TRUE(matches("composition-page"));
#endif
            int step = 2;
            for (const char* tab : {"Chd", "Scl", "Prg", "CC", "Ins", "Rhy", "Trk", "Phr"})
            {
                const PPoint centre = TabCentre(tab);
                ASSERT_GE(centre.x, 0) << "no browser tab \"" << tab << "\"";
                Click(static_cast<int32_t>(centre.x), static_cast<int32_t>(centre.y));
                MoveTo(kRestX, 8);
                const std::string number = std::to_string(step++);
                EXPECT_TRUE(SameWindow((number.size() < 2 ? "0" + number : number) + "-browser-" + tab));
            }
        });
}
// The Browsers button beside the main tabs: a click hides the docked browsers and another shows them; a
// right click opens "Browser Options", whose full labels rename the browser tabs; Escape closes it.
TEST_F(WindowTour, TheBrowsersButtonHidesTheBrowsersAndItsOptionsRenameTheirTabs)
{
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const PPoint button = ElementCentre("Browsers");
            ASSERT_GE(button.y, 0) << "no Browsers button";
            const auto x = static_cast<int32_t>(button.x);
            const auto y = static_cast<int32_t>(button.y);
            Click(x, y);
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-browsers-hidden"));
            Click(x, y);
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("03-browsers-shown"));
            const int32_t layers = CountLayers();
            Click(x, y, 3);
            for (int i = 0; i < 30 && CountLayers() == layers; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_GT(CountLayers(), layers) << "no Browser Options";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("04-browser-options"));
            const PRect full = OnHeadless(
                [](UIKitWindow* window)
                {
                    PRect found;
                    if (!window->LockWindow()) return found;
                    for (int32_t i = window->CountLayers() - 1; i >= 0 && !found.IsValid(); --i)
                        if (UIWindowBase::layer_info* layer = window->LayerAt(i))
                            if (UIElement* choice = FindShownInTourLayer(
                                    layer->element, "Display full labels (Phrases, Chords...)"))
                                found = choice->GetFrame();
                    window->UnlockWindow();
                    return found;
                });
            ASSERT_TRUE(full.IsValid()) << "no label choice";
            Click(static_cast<int32_t>((full.left + full.right) / 2),
                  static_cast<int32_t>((full.top + full.bottom) / 2));
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("05-full-labels"));
            Key("Escape", key_code::kEscape);
            for (int i = 0; i < 30 && CountLayers() > layers; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(CountLayers(), layers);
            EXPECT_GE(TabCentre("Phrases").x, 0) << "the tabs keep their full names";
            EXPECT_TRUE(SameWindow("06-options-closed"));
        });
}

// "Open browsers in a separate window" ticked on the Miscellaneous page while the program runs: the next
// click of the Browsers button moves the shown browsers out of the Composition page into a window of their
// own beside the main window; a tab clicked there shows its browser, and the button hides that window and
// shows it again. Each window shows what its twin draws.
TEST_F(WindowTour, TheBrowsersOwnWindowShowsWhatTheProgramDraws)
{
    RunTour(
        [&]
        {
            ClickTab("Settings");
            ClickTab("Miscellaneous");
            const PPoint field = FindShownPoint(
                [](UIElement* element)
                {
                    auto* filterer = dynamic_cast<UIListFilterer*>(element);
                    if (filterer == nullptr || filterer->Field() == nullptr) return PPoint(-1, -1);
                    const PRect frame = filterer->Field()->GetFrame();
                    return PPoint(std::floor((frame.left + frame.right) / 2),
                                  std::floor((frame.top + frame.bottom) / 2));
                });
            ASSERT_GE(field.x, 0) << "no search field on the page";
            Click(static_cast<int32_t>(field.x), static_cast<int32_t>(field.y));
            Type("browsers");
            MoveTo(kRestX, 8);
            const PPoint box = ElementCentre("open_browsers_in_separate_window");
            ASSERT_GE(box.x, 0) << "no row for the option";
            EXPECT_TRUE(ClickAndCompare(box, "01-option-ticked"));
            ClickTab("Composition");
            MoveTo(kRestX, 8);

            const PPoint button = ElementCentre("Browsers");
            ASSERT_GE(button.y, 0) << "no Browsers button";
            Click(static_cast<int32_t>(button.x), static_cast<int32_t>(button.y));
            MoveTo(kRestX, 8);
            const auto browsersWindow = [&]
            {
                UIKitWindow* found = nullptr;
                for (int i = 0; i < 50 && found == nullptr; ++i)
                {
                    found = OnHeadless(
                        [](UIKitWindow*) -> UIKitWindow*
                        {
                            for (UIKitWindow* each : UIKitWindow::LiveWindows())
                                if (std::string(each->Name()) == "browsers" && !each->IsHidden()) return each;
                            return nullptr;
                        });
                    if (found == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                return found;
            };
            UIKitWindow* own = browsersWindow();
            ASSERT_NE(own, nullptr) << "the browsers did not open in a window of their own";
            EXPECT_TRUE(SameWindow("02-page-without-docked-browsers"));

            ASSERT_TRUE(SwitchToWindow(own, "^Browsers$")) << "the real browsers' window did not show";
            const int32_t restY = OnHeadless(
                [](UIKitWindow* window) { return static_cast<int32_t>(window->GetBounds().Height()) - 4; });
            MoveTo(4, restY);
            EXPECT_TRUE(SameWindow("03-browsers-window"));
            const PPoint chords = TabCentre("Chd");
            ASSERT_GE(chords.x, 0) << "no chord browser tab in the browsers' window";
            Click(static_cast<int32_t>(chords.x), static_cast<int32_t>(chords.y));
            MoveTo(4, restY);
            EXPECT_TRUE(SameWindow("04-chord-browser"));

            MainWindowAgain();
            Click(static_cast<int32_t>(button.x), static_cast<int32_t>(button.y));
            MoveTo(kRestX, 8);
            for (int i = 0; i < 50 && !program_on_x::VisibleWindows("^Browsers$").empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_TRUE(program_on_x::VisibleWindows("^Browsers$").empty()) << "the browsers' window stays";
            EXPECT_TRUE(OnHeadless([own](UIKitWindow*) { return own->IsHidden(); }));

            Click(static_cast<int32_t>(button.x), static_cast<int32_t>(button.y));
            MoveTo(kRestX, 8);
            EXPECT_EQ(browsersWindow(), own) << "the same window shows again";
            ASSERT_TRUE(SwitchToWindow(own, "^Browsers$"));
            MoveTo(4, restY);
            EXPECT_TRUE(SameWindow("05-browsers-window-again"));
            MainWindowAgain();
        });
}

} // namespace
// The Miscellaneous settings page in the real window: its groups collapse and open again, and ticking a row's
// box reaches the program, whose settings file holds the new value after it quit.
TEST_F(WindowTour, TheMiscellaneousPageCollapsesAndItsBoxesReachTheSettingsFile)
{
    RunTour(
        [&]
        {
            ClickTab("Settings");
            EXPECT_TRUE(SameWindow("01-settings"));
            ClickTab("Miscellaneous");
            EXPECT_TRUE(SameWindow("02-miscellaneous"));
            const PPoint collapse = ElementCentre("collapse_all_button_");
            ASSERT_GE(collapse.x, 0);
            EXPECT_TRUE(ClickAndCompare(collapse, "03-collapsed"));
            const PPoint expand = ElementCentre("expand_all_button_");
            ASSERT_GE(expand.x, 0);
            EXPECT_TRUE(ClickAndCompare(expand, "04-expanded"));
            // "Move playback position for click on the workspace" is ticked at a first start.
            const PPoint box = ElementCentre("clickmove");
            ASSERT_GE(box.x, 0);
            EXPECT_TRUE(ClickAndCompare(box, "05-box-cleared"));
        });
    PApplication reader("", false);
    ASSERT_EQ(reader.LoadSettings((scratch / "real/VelquorV6/Settings/settings").c_str()), 0);
    EXPECT_EQ(reader.Settings().GetInt32("clickmove", -1), 0);
}

// The frame of a shown element of the twin's open layers, in window pixels; invalid when none is shown.
PRect TourLayerFrame(UIKitWindow* window, const char* name)
{
    PRect found;
    if (!window->LockWindow()) return found;
    for (int32_t i = window->CountLayers() - 1; i >= 0 && !found.IsValid(); --i)
        if (UIWindowBase::layer_info* layer = window->LayerAt(i))
            if (UIElement* element = FindShownInTourLayer(layer->element, name)) found = element->GetFrame();
    window->UnlockWindow();
    return found;
}

// The chord suggestion popup's first column as the twin shows it: each suggestion's frame and its chord's
// name against the scale of the slot it serves.
struct tour_suggestion
{
    PRect frame;
    std::string chord;
};
std::vector<tour_suggestion> TourFirstSuggestionColumn(UIKitWindow* window, int32_t slotIndex)
{
    std::vector<tour_suggestion> found;
    if (!window->LockWindow()) return found;
    const Scale* scale = nullptr;
    if (TESKEditor* editor =
            StandaloneApp::Current() != nullptr ? StandaloneApp::Current()->Editor() : nullptr)
        if (Song* song = editor->GetSong(); song != nullptr && song->GetRootFragment() != nullptr)
        {
            SongFragment::List slots;
            song->GetRootFragment()->CollectByLevel(slots, 3, 3);
            if (slotIndex < slots.CountItems()) scale = slots.ItemAt(slotIndex)->GetScale();
        }
    for (int32_t i = window->CountLayers() - 1; i >= 0 && found.empty(); --i)
        if (UIWindowBase::layer_info* layer = window->LayerAt(i))
            if (UIElement* column = FindShownInTourLayer(layer->element, "chdgroup#"))
                for (int c = 0; c < column->CountChildren(); ++c)
                    if (auto* button = dynamic_cast<UIChordButton*>(column->ChildAt(c)))
                    {
                        BasicChord chord = button->chord;
                        found.push_back({button->GetFrame(), chord.GetName(0, scale).String()});
                    }
    window->UnlockWindow();
    return found;
}

// The chord of each chord slot of a saved composition, named against its slot's scale; a slot without a
// chord (no intervals) gives an empty name. Empty when the file does not load.
std::vector<std::string> TourSavedSlotChords(const std::filesystem::path& path)
{
    std::vector<std::string> names;
    Song song;
    if (song.Load(path.c_str()) != 0 || song.GetRootFragment() == nullptr) return names;
    SongFragment::List slots;
    song.GetRootFragment()->CollectByLevel(slots, 3, 3);
    for (int32_t i = 0; i < slots.CountItems(); ++i)
    {
        BasicChord chord = slots.ItemAt(i)->chord;
        names.push_back(chord.intervals.Count() > 0 ? chord.GetName(0, slots.ItemAt(i)->GetScale()).String()
                                                    : std::string());
    }
    return names;
}

void WindowTour::OpenSuggestionPopupOnSecondSlot(PPoint* ground)
{
    const std::optional<XwdImage> before = SettledRealPicture();
    ASSERT_TRUE(before.has_value());
    const std::vector<program_on_x::Box> slots = program_on_x::ChordSlots(*before);
    ASSERT_GE(slots.size(), 2u) << "no chord slots";
    const program_on_x::Box second = slots[1];
    Click(second.CentreX(), second.CentreY());
    const std::optional<XwdImage> options = SettledRealPicture();
    ASSERT_TRUE(options.has_value());
    const program_on_x::Box panel =
        program_on_x::FindColour(*options, program_on_x::kPanelCornerColour,
                                 {second.left - 80, 0, second.right + 80, second.top - 1}, 1);
    ASSERT_FALSE(panel.Empty()) << "no chord options";
    Click(panel.left + (panel.right - panel.left) * 3 / 8, panel.top + (panel.bottom - panel.top) * 3 / 4);
    ASSERT_TRUE(WaitForLayer("more", true)) << "no quick suggestions";

    const PRect more = OnHeadless([](UIKitWindow* window) { return TourLayerFrame(window, "more"); });
    ASSERT_TRUE(more.IsValid());
    Click(static_cast<int32_t>((more.left + more.right) / 2),
          static_cast<int32_t>((more.top + more.bottom) / 2));
    ASSERT_TRUE(WaitForLayer("chordsuggestions", true)) << "no chord suggestion popup";
    EXPECT_TRUE(WaitForLayer("more", false)) << "the quick suggestions stayed";
    *ground = PPoint(static_cast<float>(before->width - 60), static_cast<float>(before->height - 30));
    MoveTo(static_cast<int32_t>(ground->x), static_cast<int32_t>(ground->y));
}

// The quick suggestions' "More suggestions..." opens the chord suggestion popup beside them; a pressed
// suggestion writes its chord into the slot, and a click on the empty ground closes the popup, each step
// shown alike in both windows. ("Random!" is tried in the next test: the program in the real window takes its
// random state from its own process, which nothing outside it can fix, so the two would fill different
// chords.)
TEST_F(WindowTour, MoreSuggestionsOpensTheChordSuggestionPopupAndAPickShowsAlike)
{
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            PPoint ground;
            ASSERT_NO_FATAL_FAILURE(OpenSuggestionPopupOnSecondSlot(&ground));
            EXPECT_TRUE(SameWindow("02-chord-suggestion-popup"));

            // The second suggestion of the first column (the first is the slot's own chord), pressed above
            // its weight bar.
            const PRect pick = OnHeadless(
                [](UIKitWindow* window)
                {
                    PRect found;
                    if (!window->LockWindow()) return found;
                    for (int32_t i = window->CountLayers() - 1; i >= 0 && !found.IsValid(); --i)
                        if (UIWindowBase::layer_info* layer = window->LayerAt(i))
                            if (UIElement* column = FindShownInTourLayer(layer->element, "chdgroup#"))
                            {
                                int buttons = 0;
                                for (int c = 0; c < column->CountChildren() && !found.IsValid(); ++c)
                                    if (dynamic_cast<UIChordButton*>(column->ChildAt(c)) != nullptr &&
                                        ++buttons == 2)
                                        found = column->ChildAt(c)->GetFrame();
                            }
                    window->UnlockWindow();
                    return found;
                });
            ASSERT_TRUE(pick.IsValid()) << "no second suggestion";
            Click(static_cast<int32_t>((pick.left + pick.right) / 2), static_cast<int32_t>(pick.top) + 6);
            MoveTo(static_cast<int32_t>(ground.x), static_cast<int32_t>(ground.y));
            EXPECT_TRUE(SameWindow("03-suggestion-picked"));

            Click(static_cast<int32_t>(ground.x), static_cast<int32_t>(ground.y));
            EXPECT_TRUE(WaitForLayer("chordsuggestions", false)) << "the popup stayed";
            EXPECT_TRUE(SameWindow("04-chord-suggestion-popup-closed"));
        });
}

// "Random!" in the real window only: up to the opened popup both windows are compared; the real program's
// randomizer then draws from its own process's random state, which nothing outside it can fix, so its fill
// and what follows are checked through the composition it saves instead. A suggestion picked after the fill
// is in the slot; one Ctrl+Z takes the pick back to the fill, a second takes the fill back to the opened
// composition. The real window's pictures after "Random!" and after the pick are kept (PNG and xwd).
TEST_F(WindowTour, RandomFillsTheOpenedSlotAndAPickAfterItIsSavedOneStepEach)
{
    // No desktop file dialog on the real program's path: it asks in its window's path prompt.
    const std::string noDialogs = scratch / "bin";
    std::filesystem::create_directories(noDialogs);
    RunTour(
        [&]
        {
            const std::filesystem::path realFile =
                std::filesystem::path(scratch / "real-song") / "Chords.vqCOMP";
            const std::filesystem::path drawnFile =
                std::filesystem::path(scratch / "drawn-song") / "Chords.vqCOMP";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("00-start"));
            // The new composition from a file, so that Ctrl+S saves it there without asking.
            ASSERT_NO_FATAL_FAILURE(OpenGeneratorComposition({}, 2048, realFile, drawnFile, "01-opened"));
            const std::vector<std::string> opened = TourSavedSlotChords(realFile);
            ASSERT_GE(opened.size(), 2u) << "the composition has no second chord slot";

            PPoint ground;
            ASSERT_NO_FATAL_FAILURE(OpenSuggestionPopupOnSecondSlot(&ground));
            EXPECT_TRUE(SameWindow("02-chord-suggestion-popup"));
            // The first column follows the chord before the slot, which the fill leaves: it offers the same
            // suggestions after "Random!", in the same places.
            const std::vector<tour_suggestion> column =
                OnHeadless([](UIKitWindow* window) { return TourFirstSuggestionColumn(window, 1); });
            ASSERT_GE(column.size(), 2u) << "the popup offers fewer than two suggestions";
            const PRect random =
                OnHeadless([](UIKitWindow* window) { return TourLayerFrame(window, "random"); });
            ASSERT_TRUE(random.IsValid()) << "no \"Random!\" in the popup";

            // Input and pictures of the real window alone from here.
            const auto realClick = [&](PPoint at)
            {
                xvfb::Capture({"xdotool", "mousemove", "--sync", "--window", WindowId(),
                               std::to_string(static_cast<int32_t>(at.x)),
                               std::to_string(static_cast<int32_t>(at.y))});
                xvfb::Capture({"xdotool", "click", "1"});
                xvfb::Capture({"xdotool", "mousemove", "--sync", "--window", WindowId(),
                               std::to_string(static_cast<int32_t>(ground.x)),
                               std::to_string(static_cast<int32_t>(ground.y))});
            };
            const auto keep = [&](const std::string& step)
            {
                const std::optional<XwdImage> shot = SettledRealPicture();
                ASSERT_TRUE(shot.has_value()) << step << ": no picture of the real window";
                EXPECT_TRUE(program_on_x::KeepPhoto(*shot, ArtifactPath(step + "-real.png")));
                xvfb::Capture(
                    {"xwd", "-silent", "-id", WindowId(), "-out", ArtifactPath(step + "-real.xwd")});
                EXPECT_TRUE(std::filesystem::is_regular_file(ArtifactPath(step + "-real.xwd")));
            };
            // Ctrl+S in the real window and the slots' chords as it saved them.
            const auto save = [&]
            {
                const auto last = std::filesystem::last_write_time(realFile);
                xvfb::Capture({"xdotool", "key", "ctrl+s"});
                EXPECT_TRUE(TourFileWritten(realFile, last, 20)) << "Ctrl+S did not save\n" << Real().Text();
                return TourSavedSlotChords(realFile);
            };

            realClick(PPoint((random.left + random.right) / 2, (random.top + random.bottom) / 2));
            ASSERT_NO_FATAL_FAILURE(keep("03-random"));
            // Above the suggestion's weight bar.
            const tour_suggestion& picked = column[1];
            realClick(PPoint((picked.frame.left + picked.frame.right) / 2, picked.frame.top + 6));
            ASSERT_NO_FATAL_FAILURE(keep("04-random-then-picked"));
            // A click on the ground closes the popup, and the keys go to the window again.
            realClick(ground);
            ASSERT_NO_FATAL_FAILURE(keep("05-popup-closed"));

            const std::vector<std::string> afterPick = save();
            ASSERT_EQ(afterPick.size(), opened.size());
            EXPECT_EQ(afterPick[1], picked.chord) << "the slot does not hold the picked suggestion";
            EXPECT_EQ(afterPick[0], opened[0]) << "the pick changed the slot before it";

            xvfb::Capture({"xdotool", "key", "ctrl+z"});
            const std::vector<std::string> filled = save();
            ASSERT_EQ(filled.size(), opened.size());
            EXPECT_FALSE(filled[1].empty()) << "\"Random!\" left the slot without a chord";
            EXPECT_EQ(filled[0], opened[0]) << "\"Random!\" changed a slot it did not open";
            // Only the opened slot is filled; the pick may have repaired the ones after it.
            for (size_t i = 2; i < opened.size(); ++i)
                EXPECT_EQ(filled[i], opened[i]) << "slot " << i << " after one Ctrl+Z";

            xvfb::Capture({"xdotool", "key", "ctrl+z"});
            const std::vector<std::string> undone = save();
            EXPECT_EQ(undone, opened) << "two Ctrl+Z do not bring back the opened composition";
            // Whether the fill changed the slot is the draw's chance; the undo steps show either way.
            if (filled[1] == opened[1])
                std::printf("\"Random!\" filled the slot with its own chord %s\n", opened[1].c_str());
            else
                EXPECT_NE(filled, undone) << "the fill was not a step of its own";
        },
        {{"PATH", noDialogs}});
}

// The quick suggestions' row of the scale's chords in the twin: each degree's slash button's label (its
// markup taken out), and where the sixth degree's triad and the fifth degree's slash button stand.
struct tour_scale_chords
{
    std::vector<std::string> slashLabels;
    PRect sixthTriad;
    PRect overFifth;
};
tour_scale_chords TourScaleChords(UIKitWindow* window)
{
    tour_scale_chords found;
    if (!window->LockWindow()) return found;
    const auto plain = [](const PString& text)
    {
        std::string out;
        bool inTag = false;
        for (const char c : std::string(text.String()))
            if (c == '[' || c == ']')
                inTag = c == '[';
            else if (!inTag)
                out += c;
        return out;
    };
    for (int32_t i = window->CountLayers() - 1; i >= 0 && found.slashLabels.empty(); --i)
        if (UIWindowBase::layer_info* layer = window->LayerAt(i))
            if (UIElement* columns = FindShownInTourLayer(layer->element, "scalechordcolumns"))
                for (int d = 0; d < columns->CountChildren(); ++d)
                {
                    UIElement* column = columns->ChildAt(d);
                    // Each degree's column ends in its slash button, under its triad (and seventh).
                    auto* slash =
                        column->CountChildren() > 1
                            ? dynamic_cast<UIChordButton*>(column->ChildAt(column->CountChildren() - 1))
                            : nullptr;
                    if (slash == nullptr) continue;
                    found.slashLabels.push_back(plain(slash->InnerButton()->Label()));
                    if (d == 5) found.sixthTriad = column->ChildAt(0)->GetFrame();
                    if (d == 4) found.overFifth = slash->GetFrame();
                }
    window->UnlockWindow();
    return found;
}

// The twin's chord of the chord slot of that index: its name against the slot's scale, whether it is
// written in scale degrees, and its bass (-1: none).
struct tour_slot_chord
{
    std::string name;
    bool degrees = false;
    int32_t bass = -1;
};
tour_slot_chord TourTwinSlotChord(UIKitWindow* window, int32_t index)
{
    tour_slot_chord found;
    if (!window->LockWindow()) return found;
    if (TESKEditor* editor =
            StandaloneApp::Current() != nullptr ? StandaloneApp::Current()->Editor() : nullptr)
        if (Song* song = editor->GetSong(); song != nullptr && song->GetRootFragment() != nullptr)
        {
            SongFragment::List slots;
            song->GetRootFragment()->CollectByLevel(slots, 3, 3);
            if (index < slots.CountItems())
            {
                BasicChord chord = slots.ItemAt(index)->chord;
                found.name =
                    chord.GetDisplayNamePlain(15, slots.ItemAt(index)->GetScale(), true, false).String();
                found.degrees = chord.degreeMode != 0;
                found.bass = chord.bass;
            }
        }
    window->UnlockWindow();
    return found;
}

// The quick suggestions opened ("?") on the new composition's F: the row of the scale's chords ends each
// degree in a slash button named by its note. "VIm" makes the slot's chord a degree chord, and the buttons
// then name the same notes as degrees; the fifth degree's button puts the scale's G under it. Each step is
// shown alike in both windows, and Ctrl+S saves the same chords in both programs.
TEST_F(WindowTour, TheQuickSuggestionsSlashButtonsFollowAPickFromNoteNamesToDegrees)
{
    const std::string noDialogs = scratch / "bin";
    std::filesystem::create_directories(noDialogs);
    RunTour(
        [&]
        {
            const std::filesystem::path realFile =
                std::filesystem::path(scratch / "real-song") / "Slash.vqCOMP";
            const std::filesystem::path drawnFile =
                std::filesystem::path(scratch / "drawn-song") / "Slash.vqCOMP";
            // The new composition from a file, so that Ctrl+S saves it there without asking.
            ASSERT_NO_FATAL_FAILURE(OpenGeneratorComposition({}, 2048, realFile, drawnFile, "01-opened"));
            const auto slot = [this]
            { return OnHeadless([](UIKitWindow* w) { return TourTwinSlotChord(w, 1); }); };
            const auto row = [this] { return OnHeadless(TourScaleChords); };
            ASSERT_EQ(slot().name, "F");
            ASSERT_FALSE(slot().degrees);

            const std::optional<XwdImage> before = SettledRealPicture();
            ASSERT_TRUE(before.has_value());
            const std::vector<program_on_x::Box> slots = program_on_x::ChordSlots(*before);
            ASSERT_GE(slots.size(), 2u) << "no chord slots";
            const PPoint rest(static_cast<float>(before->width - 60),
                              static_cast<float>(before->height - 30));
            Click(slots[1].CentreX(), slots[1].CentreY());
            ASSERT_TRUE(WaitForLayer("sugg", true)) << "no chord options";
            const PPoint quick =
                OnHeadless([](UIKitWindow* window) { return TourLayerButtonCentre(window, "sugg"); });
            ASSERT_GE(quick.x, 0);
            Click(static_cast<int32_t>(quick.x), static_cast<int32_t>(quick.y));
            ASSERT_TRUE(WaitForLayer("scalechordcolumns", true)) << "no chords of the scale";
            MoveTo(static_cast<int32_t>(rest.x), static_cast<int32_t>(rest.y));
            const std::vector<std::string> notes = {"/C", "/D", "/E", "/F", "/G", "/A", "/B"};
            const std::vector<std::string> degrees = {"/I", "/II", "/III", "/IV", "/V", "/VI", "/VII"};
            const tour_scale_chords opened = row();
            EXPECT_EQ(opened.slashLabels, notes);
            ASSERT_TRUE(opened.sixthTriad.IsValid()) << "no sixth degree's triad";
            EXPECT_TRUE(SameWindow("02-quick-suggestions-on-f"));

            const auto press = [&](const PRect& frame)
            {
                Click(static_cast<int32_t>((frame.left + frame.right) / 2),
                      static_cast<int32_t>(frame.top) + 6);
                MoveTo(static_cast<int32_t>(rest.x), static_cast<int32_t>(rest.y));
            };
            press(opened.sixthTriad);
            for (int i = 0; i < 30 && !slot().degrees; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const tour_slot_chord picked = slot();
            EXPECT_EQ(picked.name, "VIm");
            EXPECT_TRUE(picked.degrees) << "the pick left the chord in note names";
            const tour_scale_chords afterPick = row();
            EXPECT_EQ(afterPick.slashLabels, degrees) << "the slash buttons' basses were not converted";
            EXPECT_TRUE(SameWindow("03-sixth-degree-picked"));

            ASSERT_TRUE(afterPick.overFifth.IsValid()) << "no fifth degree's slash button";
            press(afterPick.overFifth);
            for (int i = 0; i < 30 && slot().bass < 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const tour_slot_chord over = slot();
            EXPECT_EQ(over.name, "VIm/V");
            EXPECT_TRUE(over.degrees);
            EXPECT_EQ(over.bass, 4) << "the bass is not the scale's fifth degree";
            EXPECT_TRUE(SameWindow("04-over-the-fifth"));

            // Escape closes the suggestions, and the keys go to the window again.
            Key("Escape", key_code::kEscape);
            EXPECT_TRUE(WaitForLayer("scalechordcolumns", false)) << "the quick suggestions stayed";
            EXPECT_TRUE(SameWindow("05-closed"));
            const auto realOpened = std::filesystem::last_write_time(realFile);
            const auto drawnOpened = std::filesystem::last_write_time(drawnFile);
            ControlKey("s", 'S');
            ASSERT_TRUE(TourFileWritten(realFile, realOpened, 20)) << "Ctrl+S did not save\n"
                                                                   << Real().Text();
            ASSERT_TRUE(TourFileWritten(drawnFile, drawnOpened, 20)) << "the twin did not save";
            const std::vector<std::string> real = TourSavedSlotChords(realFile);
            ASSERT_GE(real.size(), 2u);
            EXPECT_EQ(real, TourSavedSlotChords(drawnFile));
            EXPECT_EQ(real[1], "A Minor/G") << "the real program saved another chord in the slot";
            // Still written in degrees, over the scale's fifth degree.
            Song saved;
            ASSERT_EQ(saved.Load(realFile.c_str()), 0);
            SongFragment::List savedSlots;
            saved.GetRootFragment()->CollectByLevel(savedSlots, 3, 3);
            ASSERT_GE(savedSlots.CountItems(), 2);
            EXPECT_NE(savedSlots.ItemAt(1)->chord.degreeMode, 0);
            EXPECT_EQ(savedSlots.ItemAt(1)->chord.bass, 4);
        },
        {{"PATH", noDialogs}});
}

// What the Idea Tool's Generate reads and may change in the twin: the generation's target, the tracks that
// ask for idea phrases without having any (by name), the history's Undo, and whether a shown layer says the
// text.
struct tour_idea_state
{
    int32_t target = -1;
    std::vector<std::string> lacking;
    bool canUndo = false;
    std::string undoHelp;
    bool said = false;
};
tour_idea_state TourIdeaState(UIKitWindow* window, const std::string& text)
{
    tour_idea_state found;
    if (!window->LockWindow()) return found;
    TESKEditor* editor = StandaloneApp::Current() != nullptr ? StandaloneApp::Current()->Editor() : nullptr;
    if (Song* song = editor != nullptr ? editor->GetSong() : nullptr)
    {
        found.target = song->generatorSettings.target;
        for (int32_t t = 0; t < song->GetTrackCount(); ++t)
            if (Track* track = song->GetTrack(t);
                Song::TakesPartInGeneration(track) && track->LacksIdeaPhrases(nullptr))
                found.lacking.push_back(track->GetDisplayName().String());
        found.canUndo = editor->CanUndo();
        found.undoHelp = editor->UndoHelpText().String();
    }
    std::function<void(UIElement*)> walk = [&](UIElement* element)
    {
        if (element == nullptr || element->HideCount() > 0 || found.said) return;
        if (auto* string = dynamic_cast<UIString*>(element))
            found.said = std::string(string->GetText().String()).find(text) != std::string::npos;
        for (int i = 0; i < element->CountChildren(); ++i)
            walk(element->ChildAt(i));
    };
    for (int32_t i = window->CountLayers() - 1; i >= 0 && !found.said && !text.empty(); --i)
        if (UIWindowBase::layer_info* layer = window->LayerAt(i); layer != nullptr && layer->opacity > 0)
            walk(layer->element);
    window->UnlockWindow();
    return found;
}

// The Idea Tool's Generate in its default mode, "Replace Composition", on a composition whose track asks for
// idea phrases it has none of: the window says which track cannot be generated and why, and nothing changes,
// in both windows alike. The chords and phrases stay (Ctrl+S saves what was opened) and Undo has no new step.
TEST_F(WindowTour, TheIdeaToolsGenerateSaysATrackLacksPhrasesAndChangesNothing)
{
    const std::string noDialogs = scratch / "bin";
    std::filesystem::create_directories(noDialogs);
    RunTour(
        [&]
        {
            const std::filesystem::path realFile =
                std::filesystem::path(scratch / "real-song") / "Ideas.vqCOMP";
            const std::filesystem::path drawnFile =
                std::filesystem::path(scratch / "drawn-song") / "Ideas.vqCOMP";
            ASSERT_NO_FATAL_FAILURE(
                OpenGeneratorComposition({"Chord Generator"}, 1024, realFile, drawnFile, "01-composition"));
            // The real program's own save of what it opened (the phrase with the notes it rendered), by
            // Ctrl+S in both programs.
            const auto saveReal = [&]
            {
                const auto last = std::filesystem::last_write_time(realFile);
                const auto drawnLast = std::filesystem::last_write_time(drawnFile);
                const int32_t shown = CountLayers();
                ControlKey("s", 'S');
                const bool written =
                    TourFileWritten(realFile, last, 20) && TourFileWritten(drawnFile, drawnLast, 20);
                // The save's message has faded before the next click.
                for (int i = 0; i < 100 && CountLayers() != shown; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return written && CountLayers() == shown;
            };
            ASSERT_TRUE(saveReal()) << "Ctrl+S did not save\n" << Real().Text();
            std::string error;
            const std::vector<std::string> phrases = TourSavedComposition(realFile.string(), &error);
            ASSERT_TRUE(error.empty()) << error;
            ASSERT_EQ(phrases.size(), 1u);
            const std::vector<std::string> chords = TourSavedSlotChords(realFile);
            ASSERT_FALSE(chords.empty());

            const tour_idea_state opened =
                OnHeadless([](UIKitWindow* window) { return TourIdeaState(window, std::string()); });
            ASSERT_EQ(opened.target, 0) << "the mode is not \"Replace Composition\"";
            ASSERT_EQ(opened.lacking.size(), 1u)
                << "the composition's track is not the one without idea phrases";
            const std::string refusal =
                "Track '" + opened.lacking[0] + "' cannot be generated due to lack of phrases!";

            ASSERT_NO_FATAL_FAILURE(ChooseMode("['bulb'] Idea tool"));
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-idea-tool"));
            const PPoint generate = ElementCentre("Generate");
            ASSERT_GE(generate.x, 0) << "no Generate button";
            const int32_t layers = CountLayers();
            Click(static_cast<int32_t>(generate.x), static_cast<int32_t>(generate.y));
            MoveTo(kRestX, 8);
            const auto state = [&]
            { return OnHeadless([&](UIKitWindow* w) { return TourIdeaState(w, refusal); }); };
            for (int i = 0; i < 30 && !state().said; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const tour_idea_state refused = state();
            EXPECT_TRUE(refused.said) << "the window does not say \"" << refusal << "\"";
            EXPECT_TRUE(SameWindow("03-lack-of-phrases"));
            EXPECT_EQ(refused.canUndo, opened.canUndo) << "the refusal made a history step";
            EXPECT_EQ(refused.undoHelp, opened.undoHelp) << "the refusal made a history step";

            // The message fades out; the window then shows what it showed before Generate.
            for (int i = 0; i < 100 && (CountLayers() > layers || state().said); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(state().said) << "the message stays";
            EXPECT_TRUE(SameWindow("04-message-gone"));

            // Ctrl+S saves what was opened, and so it does after a Ctrl+Z, which has nothing new to take
            // back.
            const auto savedAsOpened = [&](const char* when)
            {
                ASSERT_TRUE(saveReal()) << "Ctrl+S did not save " << when << "\n" << Real().Text();
                // (Compared as a whole: the phrases' bytes are too long to print.)
                EXPECT_TRUE(TourSavedComposition(realFile.string(), &error) == phrases)
                    << "the phrases changed " << when;
                EXPECT_TRUE(error.empty()) << error;
                EXPECT_EQ(TourSavedSlotChords(realFile), chords) << "the chords changed " << when;
            };
            ASSERT_NO_FATAL_FAILURE(savedAsOpened("after the refusal"));
            ControlKey("z", 'Z');
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("05-ctrl-z"));
            ASSERT_NO_FATAL_FAILURE(savedAsOpened("after Ctrl+Z"));
        },
        {{"PATH", noDialogs}});
}

// Both programs open a composition from a file and add a second track. The file menu opens beside its
// button and its "Save composition" saves each program's composition into its file; the real program opens
// that file again through Ctrl+O and its path prompt (the twin is handed the prompt's answer) and shows what
// the twin shows of its own; a track added then is saved by Ctrl+S. Each saved file loads back with the
// tracks, phrases and chords its program showed, the real program's as the twin's.
TEST_F(WindowTour, TheFileMenuAndCtrlSSaveAFileThatLoadsBackEqual)
{
    const std::string noDialogs = scratch / "bin";
    std::filesystem::create_directories(noDialogs);
    RunTour(
        [&]
        {
            const std::filesystem::path realFile =
                std::filesystem::path(scratch / "real-song") / "Saved.vqCOMP";
            const std::filesystem::path drawnFile =
                std::filesystem::path(scratch / "drawn-song") / "Saved.vqCOMP";
            ASSERT_NO_FATAL_FAILURE(
                OpenGeneratorComposition({"Chord Generator"}, 1024, realFile, drawnFile, "01-composition"));
            std::string error;
            const std::vector<std::string> opened = TourSavedComposition(realFile.string(), &error);
            ASSERT_TRUE(error.empty()) << error;
            const std::vector<std::string> openedChords = TourSavedSlotChords(realFile);
            const auto lane = [this] { return OnHeadless(TourInspectedLane); };
            const auto trackCount = [](const std::filesystem::path& path)
            {
                Song song;
                return song.Load(path.c_str()) == 0 ? song.GetTrackCount() : -1;
            };
            // A track more from the selected track header's shortcut (the keypad's plus).
            const auto addTrack = [&](size_t tracks)
            {
                const tour_inspected_lane before = lane();
                ASSERT_GE(before.header.x, 0);
                Click(static_cast<int32_t>(before.header.x), static_cast<int32_t>(before.header.y));
                Key("KP_Add", '+');
                MoveTo(kRestX, 8);
                for (int i = 0; i < 30 && lane().counts.size() < tracks; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ASSERT_EQ(lane().counts.size(), tracks) << "no track was added";
            };
            std::vector<std::string> firstSaved;
            // Both files written, and each loads back with what the other holds.
            const auto bothSaved = [&](std::filesystem::file_time_type realBefore,
                                       std::filesystem::file_time_type drawnBefore, const char* how)
            {
                ASSERT_TRUE(TourFileWritten(realFile, realBefore, 20)) << how << " did not save\n"
                                                                       << Real().Text();
                ASSERT_TRUE(TourFileWritten(drawnFile, drawnBefore, 20)) << how << ": the twin did not save";
                std::string realError, drawnError;
                const std::vector<std::string> real = TourSavedComposition(realFile.string(), &realError);
                const std::vector<std::string> drawn = TourSavedComposition(drawnFile.string(), &drawnError);
                ASSERT_TRUE(realError.empty()) << how << ": " << realError;
                ASSERT_TRUE(drawnError.empty()) << how << ": " << drawnError;
                EXPECT_TRUE(real == drawn) << how << ": the saved compositions differ";
                // The phrases as the program saved them first (it brings a phrase up to date when it saves),
                // then as the file it opened again held them.
                if (firstSaved.empty())
                    firstSaved = real;
                else
                    EXPECT_TRUE(real == firstSaved) << how << ": the phrases did not load back as saved";
                EXPECT_EQ(real.size(), opened.size()) << how;
                EXPECT_EQ(TourSavedSlotChords(realFile), openedChords) << how << ": the chords changed";
                EXPECT_EQ(trackCount(realFile), trackCount(drawnFile)) << how;
                EXPECT_EQ(trackCount(realFile), static_cast<int32_t>(lane().counts.size())) << how;
            };

            ASSERT_NO_FATAL_FAILURE(addTrack(2));
            EXPECT_TRUE(SameWindow("02-second-track"));

            // The file button opens the file menu; its "Save composition" saves and closes it.
            const PPoint file = ElementCentre("Tracks");
            ASSERT_GE(file.x, 0) << "no file button";
            Click(static_cast<int32_t>(file.x), static_cast<int32_t>(file.y));
            ASSERT_TRUE(WaitForLayer("Save composition", true)) << "no file menu opened";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("03-file-menu"));
            const PPoint save = LayerButton(TourButtonNamed("Save composition"));
            ASSERT_GE(save.x, 0) << "no \"Save composition\" in the file menu";
            const auto realOpened = std::filesystem::last_write_time(realFile);
            const auto drawnOpened = std::filesystem::last_write_time(drawnFile);
            Click(static_cast<int32_t>(save.x), static_cast<int32_t>(save.y));
            MoveTo(kRestX, 8);
            EXPECT_TRUE(WaitForLayer("Save composition", false)) << "the file menu stayed";
            ASSERT_NO_FATAL_FAILURE(bothSaved(realOpened, drawnOpened, "\"Save composition\""));
            EXPECT_EQ(trackCount(realFile), 2);
            EXPECT_TRUE(SameWindow("04-saved-from-the-menu"));

            // The saved file opened again: the real program through its path prompt.
            xvfb::Capture({"xdotool", "key", "ctrl+o"});
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            xvfb::Capture({"xdotool", "key", "ctrl+a"});
            xvfb::Capture({"xdotool", "type", "--delay", "20", realFile.string()});
            xvfb::Capture({"xdotool", "key", "Return"});
            OnHeadless(
                [&drawnFile](UIKitWindow* window)
                {
                    PMessage open(file_command::kOpen);
                    open.AddString("file", drawnFile.c_str());
                    window->PostMessage(&open);
                    return true;
                });
            MoveTo(kRestX, 8);
            bool reopened = false;
            for (int i = 0; i < 20 && !reopened; ++i)
                reopened = SameWindow("05-reopened");
            EXPECT_TRUE(reopened) << "the real program did not show the reopened composition\n"
                                  << Real().Text();
            EXPECT_EQ(lane().counts, (std::vector<int32_t>{1, 0})) << "the reopened file lost a track";

            // A third track, and Ctrl+S saves it into the same file.
            ASSERT_NO_FATAL_FAILURE(addTrack(3));
            EXPECT_TRUE(SameWindow("06-third-track"));
            const auto realSaved = std::filesystem::last_write_time(realFile);
            const auto drawnSaved = std::filesystem::last_write_time(drawnFile);
            ControlKey("s", 'S');
            ASSERT_NO_FATAL_FAILURE(bothSaved(realSaved, drawnSaved, "Ctrl+S"));
            EXPECT_EQ(trackCount(realFile), 3);
        },
        {{"PATH", noDialogs}});
}

// What the tour reads of the first instrument controller shown in the twin's layers: the frame of its
// instrument menu, that menu's entries (their labels, whether each opens a sub-menu or can be chosen at
// all, and its marked one) and the name of the instrument the controller edits.
struct tour_instrument_menu
{
    PRect field;
    std::vector<std::string> labels;
    std::vector<bool> subMenu;
    std::vector<bool> choosable;
    int32_t marked = -1;
    std::string instrument;
    std::string group;
};

tour_instrument_menu TourInstrumentMenu(UIKitWindow* window)
{
    tour_instrument_menu found;
    if (!window->LockWindow()) return found;
    std::function<UIInstrumentController*(UIElement*)> find =
        [&](UIElement* element) -> UIInstrumentController*
    {
        if (element == nullptr || element->HideCount() > 0) return nullptr;
        if (auto* controller = dynamic_cast<UIInstrumentController*>(element)) return controller;
        for (int i = 0; i < element->CountChildren(); ++i)
            if (UIInstrumentController* inner = find(element->ChildAt(i))) return inner;
        return nullptr;
    };
    UIInstrumentController* controller = nullptr;
    for (int32_t i = window->CountLayers() - 1; i >= 0 && controller == nullptr; --i)
        if (UIWindowBase::layer_info* layer = window->LayerAt(i)) controller = find(layer->element);
    if (controller != nullptr && controller->instrumentMenu != nullptr)
    {
        found.field = controller->instrumentMenu->GetFrame();
        if (UIPopUp* menu = controller->instrumentMenu->GetPopUp())
            for (int i = 0; i < menu->CountItems(); ++i)
            {
                UIMenuItem* item = menu->ItemAt(i);
                found.labels.emplace_back(item->Label().String());
                found.subMenu.push_back(item->SubMenu() != nullptr);
                found.choosable.push_back(item->IsEnabled() && item->Label().View() != "-");
                if (item->IsMarked()) found.marked = i;
            }
        if (controller->instrument != nullptr)
        {
            found.instrument = controller->instrument->name.String();
            found.group = UIInstrumentController::GroupName(controller->instrument).String();
        }
    }
    window->UnlockWindow();
    return found;
}

// The Metronome switch's right click opens the metronome options; their instrument menu opens, a window of
// its own, and the keyboard picks an entry that is not the marked one, a sound font's first preset: the
// metronome plays it, and the options show its name in both windows. A click outside closes them, and the
// settings both programs write at their end name the picked instrument.
TEST_F(WindowTour, TheMetronomeOptionsPickTheMetronomesInstrumentFromTheirMenu)
{
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const PPoint metronome = ElementCentre("Metronome");
            ASSERT_GE(metronome.x, 0) << "no Metronome switch";
            Click(static_cast<int32_t>(metronome.x), static_cast<int32_t>(metronome.y), 3);
            ASSERT_TRUE(WaitForLayer("metronome options", true)) << "no metronome options opened";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-metronome-options"));

            const tour_instrument_menu before = OnHeadless(TourInstrumentMenu);
            ASSERT_TRUE(before.field.IsValid()) << "the metronome options show no instrument menu";
            // The sound fonts' sub-menu, the first entry of the menu that can be chosen; the metronome's own
            // click font is marked in it.
            const auto soundFonts = std::find(before.subMenu.begin(), before.subMenu.end(), true);
            ASSERT_TRUE(soundFonts == before.subMenu.begin() + 1 && before.labels[0] == "Soundfonts:")
                << "the instrument menu does not start with its sound fonts";
            EXPECT_EQ(before.instrument, "Click");

            // The field is wider than its button, which starts at its left end.
            Click(static_cast<int32_t>(before.field.left) + 30,
                  static_cast<int32_t>((before.field.top + before.field.bottom) / 2));
            auto shownWindows = []
            {
                const std::string ids =
                    xvfb::Capture({"xdotool", "search", "--onlyvisible", "--class", "Velquor"});
                return std::count(ids.begin(), ids.end(), '\n');
            };
            for (int i = 0; i < 30 && (shownWindows() < 2 || !HeadlessMenuOpen()); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_GE(shownWindows(), 2) << "no instrument menu opened";
            ASSERT_TRUE(HeadlessMenuOpen()) << "the twin opened no instrument menu";
            // Down to the sound fonts, right into their sub-menu (its first entry, "TimGM6mb.sf2"), Enter.
            Key("Down", key_code::kDown);
            Key("Right", key_code::kRight);
            Key("Return", key_code::kReturn);
            for (int i = 0; i < 30 && (shownWindows() > 1 || HeadlessMenuOpen()); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(shownWindows(), 1) << "the instrument menu stayed";
            MoveTo(kRestX, 8);
            tour_instrument_menu picked = OnHeadless(TourInstrumentMenu);
            for (int i = 0; i < 30 && picked.instrument == before.instrument; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                picked = OnHeadless(TourInstrumentMenu);
            }
            EXPECT_NE(picked.instrument, before.instrument) << "the pick left the metronome's instrument";
            EXPECT_EQ(picked.group, "TimGM6mb.sf2") << "the pick is not the sound fonts' first entry";
            EXPECT_TRUE(SameWindow("03-instrument-picked"));

            // A click outside closes the options; opened again they show the picked instrument.
            const PPoint ground(1100, 700);
            Click(static_cast<int32_t>(ground.x), static_cast<int32_t>(ground.y));
            ASSERT_TRUE(WaitForLayer("metronome options", false)) << "the metronome options stayed";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("04-options-closed"));
            Click(static_cast<int32_t>(metronome.x), static_cast<int32_t>(metronome.y), 3);
            ASSERT_TRUE(WaitForLayer("metronome options", true))
                << "the metronome options did not open again";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("05-options-again"));
            const tour_instrument_menu again = OnHeadless(TourInstrumentMenu);
            EXPECT_EQ(again.instrument, picked.instrument) << "the options forgot the picked instrument";
            // Built again from the inspector's settings, the options name the picked font.
            EXPECT_EQ(again.group, "TimGM6mb.sf2") << "the metronome's settings do not name the picked font";
        });
}

// A sample-based (SFZ) instrument of one region, "A Sine Tour", in the instrument library of the program
// whose data folder is under root: its sample (a short 16-bit sine) and its definition file. False when a
// file could not be written.
bool WriteTourSfzInstrument(const std::string& root)
{
    const std::string samples = root + "/tour-samples";
    const std::string instruments = root + "/VelquorV6/Instruments";
    std::error_code failed;
    std::filesystem::create_directories(samples, failed);
    std::filesystem::create_directories(instruments, failed);
    if (failed) return false;
    constexpr int32_t kRate = 48000;
    constexpr int32_t kFrames = kRate / 10;
    std::string wav = "RIFF";
    const auto put = [&wav](uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            wav.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(36 + kFrames * 2, 4);
    wav += "WAVEfmt ";
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(kRate, 4);
    put(kRate * 2, 4);
    put(2, 2);
    put(16, 2);
    wav += "data";
    put(kFrames * 2, 4);
    for (int32_t i = 0; i < kFrames; ++i)
        put(static_cast<uint32_t>(
                static_cast<int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / kRate))) &
                0xFFFF,
            2);
    std::ofstream(samples + "/a440.wav", std::ios::binary) << wav;
    std::ofstream(samples + "/sine.sfz") << "<region> sample=a440.wav pitch_keycenter=69\n";
    {
        std::ofstream definition(instruments + "/sine.sfz.vqINST", std::ios::binary);
        definition << "name=\"A Sine Tour\"; kind=\"SF2\"; file=\"" << samples
                   << "/sine.sfz\"; _program=0; \r\n";
        if (!definition) return false;
    }
    // The sound-font page's list names it beside the system's General MIDI font.
    return window_twins::EditSettingsIn(
        root,
        [&samples](PMessage& settings)
        {
            auto list = std::make_unique<PMessage>();
            for (const std::string& path :
                 {std::string("/usr/share/sounds/sf2/TimGM6mb.sf2"), samples + "/sine.sfz"})
            {
                list->AddString("path", path.c_str());
                list->AddString("name", path.substr(path.find_last_of('/') + 1).c_str());
                list->AddString("info", "");
            }
            settings.RemoveName("soundfonts");
            settings.AddMessage("soundfonts", std::move(list));
        });
}

// What the tour reads of the first track inspector's instrument selector shown in the twin's layers: its
// caption's middle (a place of the selector that is no menu), its drag feedback colour, and the name of the
// first track's instrument.
struct tour_track_selector
{
    PPoint caption{-1, -1};
    uint32_t outline = 0;
    std::string instrument;
};

tour_track_selector TourTrackSelector(UIKitWindow* window)
{
    tour_track_selector found;
    if (!window->LockWindow()) return found;
    for (int32_t i = window->CountLayers() - 1; i >= 0 && found.caption.x < 0; --i)
        if (UIWindowBase::layer_info* layer = window->LayerAt(i);
            layer != nullptr && layer->element != nullptr)
            layer->element->FindIf(
                [&](UIElement* element)
                {
                    auto* controller = dynamic_cast<UIInstrumentController*>(element);
                    if (controller == nullptr || found.caption.x >= 0 || controller->caption == nullptr)
                        return false;
                    for (const UIElement* e = controller; e != nullptr; e = e->Parent())
                        if (e->HideCount() > 0) return false;
                    const PRect frame = controller->caption->GetFrame();
                    found.caption = PPoint(std::floor((frame.left + frame.right) / 2),
                                           std::floor((frame.top + frame.bottom) / 2));
                    found.outline = controller->outlineColour;
                    return true;
                });
    if (SongView* view = TourSongViewOf(window);
        view != nullptr && view->song != nullptr && view->song->GetTrackCount() > 0)
        found.instrument = view->song->GetTrack(0)->instrument.name.String();
    window->UnlockWindow();
    return found;
}

// The instrument browser's row of an SFZ instrument is dragged onto the first track's instrument selector in
// its inspector: while the pointer holds it over the selector both windows show the selector's green drop
// frame; dropped, the instrument loads (its loading bar below the menus comes and goes during the load) and
// the track plays it, both windows alike with nothing of the bar or the frame left.
TEST_F(WindowTour, AnInstrumentDraggedOntoTheTrackSelectorShowsTheDropFrameAndLoads)
{
    ASSERT_TRUE(WriteTourSfzInstrument(scratch / "real"));
    ASSERT_TRUE(WriteTourSfzInstrument(scratch / "drawn"));
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const PPoint browserTab = TabCentre("Ins");
            ASSERT_GE(browserTab.x, 0) << "no instrument browser tab";
            EXPECT_TRUE(ClickAndCompare(browserTab, "02-instrument-browser"));

            // The instrument's row, or with group the open-and-close triangle of its group's row.
            const auto sineRow = [this](bool group)
            {
                return OnHeadless(
                    [group](UIKitWindow* w)
                    {
                        InstrumentDB* library = GetInstrumentDB();
                        const Instrument* sine =
                            library != nullptr ? library->FindInstrument(nullptr, "A Sine Tour") : nullptr;
                        if (sine == nullptr || sine->record == nullptr) return PPoint(-1, -1);
                        if (!group) return TourListRow(w, sine->record);
                        PPoint found(-1, -1);
                        if (!w->LockWindow()) return found;
                        w->GetRootElement()->FindIf(
                            [&](UIElement* element)
                            {
                                auto* list = dynamic_cast<UIList*>(element);
                                if (list == nullptr || found.x >= 0) return false;
                                for (int i = 0; i < list->CountItems(); ++i)
                                    if (UIListItem* row = list->ItemAt(i); row->data == sine->record &&
                                                                           row->parent != nullptr &&
                                                                           row->parent->visible)
                                    {
                                        const UIListItem* head = row->parent;
                                        const float x =
                                            list->GetFrame().left + float(head->level) * list->indent;
                                        const float top =
                                            const_cast<UIListItem*>(head)->RowElement()->GetFrame().top;
                                        found = PPoint(
                                            std::floor(x + (head->expanderBox[0] + head->expanderBox[2]) / 2),
                                            std::floor(top +
                                                       (head->expanderBox[1] + head->expanderBox[3]) / 2));
                                    }
                                return false;
                            });
                        w->UnlockWindow();
                        return found;
                    });
            };
            PPoint row = sineRow(false);
            if (row.x < 0)
            {
                const PPoint triangle = sineRow(true);
                ASSERT_GE(triangle.x, 0) << "the instrument browser shows no group of \"A Sine Tour\"";
                Click(static_cast<int32_t>(triangle.x), static_cast<int32_t>(triangle.y));
                MoveTo(kRestX, 8);
                for (int i = 0; i < 30 && row.x < 0; ++i)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    row = sineRow(false);
                }
                EXPECT_TRUE(SameWindow("03-instrument-group-open"));
            }
            ASSERT_GE(row.x, 0) << "the instrument browser shows no \"A Sine Tour\" row";
            const tour_track_header header = OnHeadless(TourTrackHeader);
            ASSERT_GE(header.free.x, 0) << "no track header";
            EXPECT_TRUE(ClickAndCompare(header.free, "04-track-inspector", 3));
            const tour_track_selector before = OnHeadless(TourTrackSelector);
            ASSERT_GE(before.caption.x, 0) << "the track inspector shows no instrument selector";
            ASSERT_NE(before.instrument, "A Sine Tour");

            DragAndHold(static_cast<int32_t>(row.x), static_cast<int32_t>(row.y),
                        static_cast<int32_t>(before.caption.x), static_cast<int32_t>(before.caption.y), 12);
            tour_track_selector held = OnHeadless(TourTrackSelector);
            for (int i = 0; i < 30 && held.outline == 0; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                held = OnHeadless(TourTrackSelector);
            }
            EXPECT_EQ(held.outline, 0xFF00D000u)
                << "no green drop frame while the instrument is over the selector";
            const program_on_x::Box picture = OnHeadless(
                [&](UIKitWindow* w)
                {
                    InstrumentDB* library = GetInstrumentDB();
                    const Instrument* sine =
                        library != nullptr ? library->FindInstrument(nullptr, "A Sine Tour") : nullptr;
                    return sine != nullptr ? TourRowDragPicture(w, sine->record, row, before.caption)
                                           : program_on_x::Box{};
                });
            EXPECT_FALSE(picture.Empty()) << "the dragged row is not shown";
            EXPECT_TRUE(SameWindow("05-drop-frame", {picture}));

            ReleaseDrag(static_cast<int32_t>(before.caption.x), static_cast<int32_t>(before.caption.y));
            tour_track_selector dropped = OnHeadless(TourTrackSelector);
            for (int i = 0; i < 50 && dropped.instrument != "A Sine Tour"; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                dropped = OnHeadless(TourTrackSelector);
            }
            EXPECT_EQ(dropped.instrument, "A Sine Tour") << "the drop did not reach the track's selector";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("06-instrument-dropped"));
            EXPECT_EQ(OnHeadless(TourTrackSelector).outline, 0u) << "the drop frame stayed";
        });
}

// The quick suggestions with the voicing section switched on show it under the suggestions, and a key of its
// keyboard clicked voices the slot's chord anew, each step alike in both windows.
TEST_F(WindowTour, TheQuickSuggestionsVoicingSectionShowsAndItsKeyboardVoicesTheChord)
{
    for (const char* program : {"real", "drawn"})
        ASSERT_TRUE(EditSettingsIn(scratch / program,
                                   [](PMessage& settings)
                                   {
                                       // The song editor keeps its options in a message of its own.
                                       PMessage songEditor;
                                       settings.FindMessage("songeditor", &songEditor);
                                       songEditor.RemoveName("show_chord_voicing_editor");
                                       songEditor.AddInt32("show_chord_voicing_editor", 1);
                                       settings.RemoveName("songeditor");
                                       settings.AddMessage("songeditor", songEditor);
                                   }));
    RunTour(
        [&]
        {
            const auto waitFor = [&](const char* name)
            {
                for (int i = 0; i < 30 && !LayerShows(name); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return LayerShows(name);
            };
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const std::optional<XwdImage> before = SettledRealPicture();
            ASSERT_TRUE(before.has_value());
            const std::vector<program_on_x::Box> slots = program_on_x::ChordSlots(*before);
            ASSERT_GE(slots.size(), 2u) << "no chord slots";
            Click(slots[1].CentreX(), slots[1].CentreY());
            ASSERT_TRUE(waitFor("sugg")) << "no chord options";
            const PPoint quick =
                OnHeadless([](UIKitWindow* window) { return TourLayerButtonCentre(window, "sugg"); });
            ASSERT_GE(quick.x, 0);
            Click(static_cast<int32_t>(quick.x), static_cast<int32_t>(quick.y));
            ASSERT_TRUE(waitFor("chordvoicingsection")) << "no voicing section";
            MoveTo(before->width - 60, before->height - 30);
            EXPECT_TRUE(SameWindow("02-quick-suggestions-with-voicing"));

            // The section's keyboard: a click on C4, below the chord's F4 A4 C5, voices its fifth an octave
            // lower too.
            struct voicing_state
            {
                PPoint key{-1, -1};
                std::string voicing;
            };
            const auto voicingState = [&]
            {
                return OnHeadless(
                    [](UIKitWindow* window)
                    {
                        voicing_state found;
                        if (!window->LockWindow()) return found;
                        SongView* view = nullptr;
                        window->GetRootElement()->FindIf(
                            [&view](UIElement* element)
                            {
                                view = view != nullptr ? view : dynamic_cast<SongView*>(element);
                                return view != nullptr;
                            });
                        if (view != nullptr && view->song != nullptr)
                        {
                            SongFragment::List chords;
                            view->song->GetRootFragment()->CollectByLevel(chords, 3, 3);
                            if (chords.CountItems() > 1)
                                found.voicing =
                                    BasicChord(chords.ItemAt(1)->chord).VoicingNameText().String();
                        }
                        for (int32_t i = window->CountLayers() - 1; i >= 0 && found.key.x < 0; --i)
                            if (UIWindowBase::layer_info* layer = window->LayerAt(i))
                                if (auto* editor = dynamic_cast<ChordVoicingEditor*>(
                                        FindShownInTourLayer(layer->element, "voicingeditor")))
                                {
                                    const UIKeyboard* keys = editor->Keyboard();
                                    const PRect frame = keys->GetFrame();
                                    // The keyboard hit-tests in its own coordinates; the white keys' lower
                                    // ends.
                                    const float y = static_cast<float>(keys->KeyLength() - 4);
                                    for (float x = 0; x < frame.Width() && found.key.x < 0; x += 1)
                                        if (keys->HitTest(PPoint(x, y)) == 60)
                                            found.key = PPoint(frame.left + x + 3, frame.top + y);
                                }
                        window->UnlockWindow();
                        return found;
                    });
            };
            const voicing_state shown = voicingState();
            ASSERT_GE(shown.key.x, 0) << "no C4 on the section's keyboard";
            Click(static_cast<int32_t>(shown.key.x), static_cast<int32_t>(shown.key.y));
            MoveTo(before->width - 60, before->height - 30);
            EXPECT_TRUE(SameWindow("03-fifth-voiced-below"));
            EXPECT_NE(voicingState().voicing, shown.voicing) << "the click changed no voicing";
        });
}

// The chord options' AI button opens the AI chord replacement options beside the slot, shown alike in both
// windows. No service is asked: the options only open.
TEST_F(WindowTour, TheChordOptionsAIButtonOpensTheAIChordOptions)
{
    for (const char* program : {"real", "drawn"})
        ASSERT_TRUE(EditSettingsIn(scratch / program,
                                   [](PMessage& settings)
                                   {
                                       settings.RemoveName("enable_ai_functions");
                                       settings.AddInt32("enable_ai_functions", 11);
                                       // Were anything asked, it would go to a closed port of this computer.
                                       settings.RemoveName("ai_base_url");
                                       settings.AddString("ai_base_url", "http://127.0.0.1:9/v1/");
                                   }));
    RunTour(
        [&]
        {
            const auto buttonAt = [&](const char* text) {
                return OnHeadless([text](UIKitWindow* window)
                                  { return TourLayerButtonCentre(window, text); });
            };
            const auto waitForButton = [&](const char* text)
            {
                PPoint found = buttonAt(text);
                for (int i = 0; i < 30 && found.x < 0; ++i)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    found = buttonAt(text);
                }
                return found;
            };
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const std::optional<XwdImage> before = SettledRealPicture();
            ASSERT_TRUE(before.has_value());
            const std::vector<program_on_x::Box> slots = program_on_x::ChordSlots(*before);
            ASSERT_GE(slots.size(), 2u) << "no chord slots";
            Click(slots[1].CentreX(), slots[1].CentreY());
            const PPoint ai = waitForButton("ai");
            ASSERT_GE(ai.x, 0) << "no chord options";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-chord-options"));
            Click(static_cast<int32_t>(ai.x), static_cast<int32_t>(ai.y));
            ASSERT_GE(waitForButton("Suggest chords").x, 0) << "no AI chord options";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("03-ai-chord-options"));
        });
}

// Alt and a click on the structure strip split the first song's line in two; the second line's box dragged
// onto the first moves it to the front.
TEST_F(WindowTour, ALineBoxDraggedOnTheStructureStripMovesToTheFront)
{
    struct strip_lines
    {
        PRect strip;                            // the strip's band in window pixels
        std::vector<const SongFragment*> lines; // in song order
        std::vector<float> starts;              // each line's window x
    };
    auto stripLines = [this]
    {
        return OnHeadless(
            [](UIKitWindow* window)
            {
                strip_lines found;
                if (!window->LockWindow()) return found;
                SongView* view = nullptr;
                window->GetRootElement()->FindIf(
                    [&view](UIElement* element)
                    {
                        view = view != nullptr ? view : dynamic_cast<SongView*>(element);
                        return view != nullptr;
                    });
                if (view != nullptr && view->song != nullptr)
                    for (const segmentinfo& band : view->segments)
                        if (band.kind == segment_kind::SEG_STRUCTURE_STRIP)
                        {
                            const PRect frame = view->GetFrame();
                            const float left =
                                frame.left - view->RoundedScroll().x + static_cast<float>(band.x) + 6;
                            found.strip = PRect{left, frame.top + static_cast<float>(band.y),
                                                left + static_cast<float>(band.width),
                                                frame.top + static_cast<float>(band.y + band.height)};
                            SongFragment::List lines;
                            view->song->GetRootFragment()->CollectByLevel(lines, 2, 2);
                            for (SongFragment* line : lines)
                            {
                                found.lines.push_back(line);
                                found.starts.push_back(
                                    left + static_cast<float>(view->TicksToPixels(line->start - band.start)));
                            }
                        }
                window->UnlockWindow();
                return found;
            });
    };
    // Work with the twin's song view under its window's lock.
    auto onSongView = [this](auto work)
    {
        return OnHeadless(
            [work](UIKitWindow* window)
            {
                decltype(work(static_cast<SongView*>(nullptr))) result{};
                if (!window->LockWindow()) return result;
                SongView* view = nullptr;
                window->GetRootElement()->FindIf(
                    [&view](UIElement* element)
                    {
                        view = view != nullptr ? view : dynamic_cast<SongView*>(element);
                        return view != nullptr;
                    });
                if (view != nullptr && view->song != nullptr) result = work(view);
                window->UnlockWindow();
                return result;
            });
    };
    // Why the twin's song view last turned a structure gesture down, if it did.
    auto refusal = [&]
    {
        return onSongView(
            [](SongView* view)
            {
                return view->last_refusal.IsEmpty()
                           ? std::string()
                           : std::string(" (the twin: ") + view->last_refusal.String() + ")";
            });
    };
    auto clearRefusal = [&]
    {
        onSongView(
            [](SongView* view)
            {
                view->last_refusal.SetTo("");
                return 0;
            });
    };
    // Whether the twin's song could be edited now.
    auto songFree = [&]
    {
        return onSongView(
            [](SongView* view)
            {
                if (!view->song->trackLock.TryLock()) return false;
                view->song->trackLock.Unlock();
                return true;
            });
    };
    // The headless program's keyboard state: xdotool holds Alt for the real one.
    auto holdAlt = [this](bool held)
    {
        OnHeadless(
            [held](UIKitWindow* window)
            {
                if (auto* platform = dynamic_cast<HeadlessPlatform*>(window->GetPlatform()))
                    platform->SetModifiers(held ? key_modifier::kAlt | key_modifier::kLeftAlt : 0);
                return 0;
            });
    };
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            strip_lines before = stripLines();
            ASSERT_TRUE(before.strip.IsValid()) << "no structure strip";
            ASSERT_EQ(before.lines.size(), 1u) << "the first song has one line";

            // Alt held while the middle of the line is clicked: two lines of two bars.
            const auto middle = static_cast<int32_t>((before.strip.left + before.strip.right) / 2);
            const auto row = static_cast<int32_t>((before.strip.top + before.strip.bottom) / 2);
            MoveTo(middle, row);
            // A structure gesture is turned down while the song is busy (its phrases rendering), as the
            // user is told: the click waits until the twin's song is free.
            for (int i = 0; i < 200 && !songFree(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            xvfb::Capture({"xdotool", "keydown", "alt"});
            holdAlt(true);
            Click(middle, row);
            // Alt stays held until the twin has split the line: it reads the modifiers as it takes the
            // click, which a loaded machine can make it do seconds later. Should its song have become busy
            // even so, the twin alone is given the click again: the real program may have split already.
            strip_lines split = stripLines();
            for (int i = 0; i < 200 && split.lines.size() < 2; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!refusal().empty() && songFree())
                {
                    clearRefusal();
                    HeadlessClick(middle, row);
                }
                split = stripLines();
            }
            xvfb::Capture({"xdotool", "keyup", "alt"});
            holdAlt(false);
            ASSERT_EQ(split.lines.size(), 2u) << "the line was not split" << refusal();
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-line-split"));

            // The second line's box dragged onto the first one.
            Drag(static_cast<int32_t>(split.starts[1]) + 30, row, static_cast<int32_t>(split.starts[0]) + 10,
                 row);
            strip_lines after = stripLines();
            for (int i = 0; i < 200 && (after.lines.size() != 2 || after.lines[0] != split.lines[1]); ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                after = stripLines();
            }
            ASSERT_EQ(after.lines.size(), 2u);
            EXPECT_EQ(after.lines[0], split.lines[1]) << "the dragged line did not move to the front";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("03-line-dragged-to-the-front"));
        });
}

struct tour_header_slider
{
    PPoint left{-1, -1};
    float width = 0;
    float value = -1;
    float position = -1;
};

// The first slider of a track header follows a drag of the real pointer to three quarters of its width, and
// both windows show the same knob and value text.
TEST_F(WindowTour, ATrackHeadersSliderFollowsADrag)
{
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const auto slider = [this]
            {
                return OnHeadless(
                    [](UIKitWindow* window)
                    {
                        tour_header_slider found;
                        if (!window->LockWindow()) return found;
                        ContextRef context = Context::FindByName("songeditor");
                        auto* songEditor = dynamic_cast<SongEditorContext*>(context.Get());
                        SongView* view = songEditor != nullptr ? songEditor->GetSongView() : nullptr;
                        for (size_t i = 0; view != nullptr && i < view->segments.size() && found.width == 0;
                             ++i)
                        {
                            const segmentinfo& band = view->segments[i];
                            if (band.kind != segment_kind::SEG_TRACK || !band.controls) continue;
                            for (const mini_element_info* control : *band.controls)
                                if (control->id == FourCC("slid") && control->slider &&
                                    control->visible != 0 && control->available != 0 && control->width > 30)
                                {
                                    found.left = PPoint(std::floor(control->x),
                                                        std::floor(control->y + control->height / 2));
                                    found.width = control->width;
                                    found.value = control->slider->value;
                                    found.position = control->slider->PositionOf(control->slider->value);
                                    break;
                                }
                        }
                        window->UnlockWindow();
                        return found;
                    });
            };
            const tour_header_slider before = slider();
            ASSERT_GT(before.width, 0) << "no track header shows a slider";
            const auto from = static_cast<int32_t>(before.left.x + 3);
            const auto y = static_cast<int32_t>(before.left.y);
            Drag(from, y, static_cast<int32_t>(before.left.x + before.width * 0.75f), y);
            // The slider's loop reads where the pointer is until it sees the release: the pointer rests only
            // once both programs have left it.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            MoveTo(kRestX, 8);
            const tour_header_slider after = slider();
            EXPECT_NE(after.value, before.value) << "the slider did not follow the pointer";
            // Let go three quarters along, the knob stays there (the drag began 3 pixels in).
            EXPECT_NEAR(after.position, 0.75f, 0.03f);
            EXPECT_TRUE(SameWindow("02-slider-dragged"));
        });
}

namespace
{
// The new composition with a modulation curve of three points on its first track, shown as a lane.
bool TourWriteControllerComposition(const std::filesystem::path& from, const std::filesystem::path& to)
{
    Song song;
    if (song.Load(from.c_str()) != 0 || song.GetTrackCount() == 0) return false;
    MIDICCCurve* modulation = song.GetTrack(0)->AddCCCurve(1, 0);
    if (modulation == nullptr) return false;
    modulation->SetFlags(static_cast<uint8_t>(modulation->Flags() | MIDICCCurve::kShown));
    for (const int32_t tick : {0, 1024, 2048})
        modulation->AddPoint(tick, 0.25f);
    return song.Save(to.c_str()) == 0;
}

// The twin's first controller lane: where its middle point is drawn and where the same tick at three
// quarters of the lane's height is, and the point's value.
struct tour_lane_point
{
    PPoint at{-1, -1};
    PPoint raised{-1, -1};
    float value = -1;
    int32_t points = 0;
};

tour_lane_point TourControllerLanePoint(UIKitWindow* window)
{
    tour_lane_point found;
    if (!window->LockWindow()) return found;
    SongView* view = TourSongViewOf(window);
    for (size_t i = 0; view != nullptr && i < view->segments.size() && found.points == 0; ++i)
    {
        const segmentinfo& band = view->segments[i];
        auto* lane = band.kind == segment_kind::SEG_CONTROLLER_LANE
                         ? dynamic_cast<UIMIDICCEditor*>(band.cc_editor)
                         : nullptr;
        const MIDICCCurve* curve =
            lane != nullptr && lane->curveEditor != nullptr ? lane->curveEditor->curve : nullptr;
        if (curve == nullptr || lane->pianoRoll == nullptr || curve->CountPoints() < 3) continue;
        const MIDICCPoint& middle = curve->PointAt(1);
        const float x = std::floor(lane->pianoRoll->XForTick(middle.tick));
        found.at = PPoint(x, std::floor(lane->curveEditor->YForValue(middle.value)));
        found.raised = PPoint(x, std::floor(lane->curveEditor->YForValue(0.75f)));
        found.value = middle.value;
        found.points = curve->CountPoints();
    }
    window->UnlockWindow();
    return found;
}

// The middle of the first shown row of the envelope browser that holds a preset, and the first controller
// lane's point at a tick halfway up the lane; (-1, -1) for what is not shown.
struct tour_preset_drop
{
    PPoint row{-1, -1};
    PPoint group{-1, -1}; // the open-and-close triangle of a shown group that holds a preset
    PPoint lane{-1, -1};
};

tour_preset_drop TourPresetDrop(UIKitWindow* window, int32_t tick)
{
    tour_preset_drop found;
    MIDICCCurvePresetDB* presets = GetMIDICCCurvePresetDB();
    if (presets == nullptr || !window->LockWindow()) return found;
    const TList<DatabaseRecord*>& records = presets->Records();
    window->GetRootElement()->FindIf(
        [&](UIElement* element)
        {
            auto* list = dynamic_cast<UIList*>(element);
            if (list == nullptr || found.row.x >= 0) return false;
            for (const UIElement* e = list; e != nullptr; e = e->Parent())
                if (e->HideCount() > 0) return false;
            for (int i = 0; i < list->CountItems() && found.row.x < 0; ++i)
            {
                UIListItem* row = list->ItemAt(i);
                auto* record = static_cast<DatabaseRecord*>(row->data);
                if (record == nullptr || !records.HasItem(record) ||
                    MIDICCCurvePresetDB::PresetOf(record) == nullptr)
                    continue;
                if (!row->visible)
                {
                    const UIListItem* head = row->parent;
                    if (found.group.x >= 0 || head == nullptr || !head->visible) continue;
                    const float x = list->GetFrame().left + float(head->level) * list->indent;
                    const float top = const_cast<UIListItem*>(head)->RowElement()->GetFrame().top;
                    found.group = PPoint(std::floor(x + (head->expanderBox[0] + head->expanderBox[2]) / 2),
                                         std::floor(top + (head->expanderBox[1] + head->expanderBox[3]) / 2));
                    continue;
                }
                const PRect frame = row->RowElement()->GetFrame();
                found.row = PPoint(std::floor((frame.left + frame.right) / 2),
                                   std::floor((frame.top + frame.bottom) / 2));
            }
            return false;
        });
    SongView* view = TourSongViewOf(window);
    for (size_t i = 0; view != nullptr && i < view->segments.size() && found.lane.x < 0; ++i)
    {
        const segmentinfo& band = view->segments[i];
        auto* lane = band.kind == segment_kind::SEG_CONTROLLER_LANE
                         ? dynamic_cast<UIMIDICCEditor*>(band.cc_editor)
                         : nullptr;
        if (lane == nullptr || lane->curveEditor == nullptr || lane->pianoRoll == nullptr) continue;
        found.lane = PPoint(std::floor(lane->pianoRoll->XForTick(tick)),
                            std::floor(lane->curveEditor->YForValue(0.5f)));
    }
    window->UnlockWindow();
    return found;
}
} // namespace

// A composition whose first track shows a modulation lane, opened in both programs: the lane's middle point
// dragged up by the real pointer (xdotool) moves in both alike, and the twin's curve holds the new value.
TEST_F(WindowTour, AControllerLanePointFollowsADrag)
{
    const std::string noDialogs = scratch / "bin";
    std::filesystem::create_directories(noDialogs);
    RunTour(
        [&]
        {
            Resize(1200, 1000);
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("00-resized"));
            const std::filesystem::path realFile =
                std::filesystem::path(scratch / "real-song") / "Controllers.vqCOMP";
            const std::filesystem::path drawnFile =
                std::filesystem::path(scratch / "drawn-song") / "Controllers.vqCOMP";
            std::filesystem::create_directories(realFile.parent_path());
            std::filesystem::create_directories(drawnFile.parent_path());
            const std::filesystem::path fresh = scratch / "new-composition.vqCOMP";
            ASSERT_TRUE(OnHeadless(
                [this, &fresh](UIKitWindow* window)
                {
                    if (!window->LockWindow()) return false;
                    const bool saved = App()->Editor()->GetSong()->Save(fresh.c_str()) == 0;
                    window->UnlockWindow();
                    return saved;
                }))
                << "the twin did not save its new composition";
            ASSERT_TRUE(TourWriteControllerComposition(fresh, realFile));
            std::filesystem::copy_file(realFile, drawnFile,
                                       std::filesystem::copy_options::overwrite_existing);
            xvfb::Capture({"xdotool", "key", "ctrl+o"});
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            xvfb::Capture({"xdotool", "key", "ctrl+a"});
            xvfb::Capture({"xdotool", "type", "--delay", "20", realFile.string()});
            xvfb::Capture({"xdotool", "key", "Return"});
            OnHeadless(
                [&drawnFile](UIKitWindow* window)
                {
                    PMessage open(file_command::kOpen);
                    open.AddString("file", drawnFile.c_str());
                    window->PostMessage(&open);
                    return true;
                });
            tour_lane_point before;
            for (int i = 0; i < 100 && before.points == 0; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                before = OnHeadless(TourControllerLanePoint);
            }
            ASSERT_EQ(before.points, 3) << "the twin shows no modulation lane";
            MoveTo(kRestX, 8);
            bool opened = false;
            for (int i = 0; i < 20 && !opened; ++i)
                opened = SameWindow("01-controller-lane");
            EXPECT_TRUE(opened) << "the real program did not show the opened composition\n" << Real().Text();
            // The lanes' curve editors are placed where the window draws them: asked again after the picture.
            before = OnHeadless(TourControllerLanePoint);
            ASSERT_LT(before.raised.y, before.at.y - 4)
                << "the lane is too low to drag its point up: " << before.at.x << "," << before.at.y << " to "
                << before.raised.y;

            Drag(static_cast<int32_t>(before.at.x), static_cast<int32_t>(before.at.y),
                 static_cast<int32_t>(before.raised.x), static_cast<int32_t>(before.raised.y));
            MoveTo(kRestX, 8);
            const tour_lane_point after = OnHeadless(TourControllerLanePoint);
            EXPECT_EQ(after.points, 3) << "the drag added or removed a point";
            EXPECT_NEAR(after.value, 0.75f, 0.05f) << "the point did not follow the pointer";
            EXPECT_TRUE(SameWindow("02-point-dragged"));

            // An envelope from the browser's "CC" tab, let go on the lane after its last point: its points
            // join the curve there, alike in both windows.
            const PPoint browserTab = TabCentre("CC");
            ASSERT_GE(browserTab.x, 0) << "no envelope browser tab";
            EXPECT_TRUE(ClickAndCompare(browserTab, "03-envelope-browser-tab"));
            const auto presetDrop = [this]
            { return OnHeadless([](UIKitWindow* w) { return TourPresetDrop(w, 2560); }); };
            tour_preset_drop drop = presetDrop();
            if (drop.row.x < 0)
            {
                // The presets sit in closed groups: the first group that holds one is opened.
                ASSERT_GE(drop.group.x, 0) << "the envelope browser shows no group of presets";
                Click(static_cast<int32_t>(drop.group.x), static_cast<int32_t>(drop.group.y));
                MoveTo(kRestX, 8);
                for (int i = 0; i < 30 && drop.row.x < 0; ++i)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    drop = presetDrop();
                }
                EXPECT_TRUE(SameWindow("04-envelope-group-open"));
            }
            ASSERT_GE(drop.row.x, 0) << "the envelope browser shows no preset";
            ASSERT_GE(drop.lane.x, 0) << "no controller lane to drop on";
            Drag(static_cast<int32_t>(drop.row.x), static_cast<int32_t>(drop.row.y),
                 static_cast<int32_t>(drop.lane.x), static_cast<int32_t>(drop.lane.y), 12);
            MoveTo(kRestX, 8);
            tour_lane_point dropped = OnHeadless(TourControllerLanePoint);
            for (int i = 0; i < 30 && dropped.points <= 3; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                dropped = OnHeadless(TourControllerLanePoint);
            }
            EXPECT_GT(dropped.points, 3) << "the envelope did not land on the lane";
            EXPECT_NEAR(dropped.value, 0.75f, 0.05f) << "the dragged point moved with the drop";
            EXPECT_TRUE(SameWindow("05-envelope-dropped"));
        },
        {{"PATH", noDialogs}});
}

namespace
{
// One track of two bars at 480 ticks a quarter: seven notes at velocities of their own under seven
// controllers, a modulation sweep and a pitch bend.
constexpr const char* kTourControllersMidoScript =
    "import mido,sys\n"
    "f=mido.MidiFile(ticks_per_beat=480)\n"
    "t=mido.MidiTrack();f.tracks.append(t)\n"
    "t.append(mido.MetaMessage('track_name',name='Controllers',time=0))\n"
    "for c,v in [(1,20),(7,100),(10,64),(11,90),(64,0),(71,40),(74,80)]:\n"
    "  t.append(mido.Message('control_change',control=c,value=v,time=0))\n"
    "for i,(p,l) in enumerate([(60,480),(64,240),(67,240),(72,960),(71,120),(69,360),(67,480)]):\n"
    "  t.append(mido.Message('note_on',note=p,velocity=60+i*9,time=0))\n"
    "  t.append(mido.Message('control_change',control=1,value=20+i*10,time=l//2))\n"
    "  t.append(mido.Message('pitchwheel',pitch=i*512,time=0))\n"
    "  t.append(mido.Message('note_off',note=p,velocity=0,time=l-l//2))\n"
    "f.save(sys.argv[1])\n";

// The twin's song: the notes it plays (model ticks from the song's start), the start of the first phrase of
// the first track that has one, and whether a lane's import options are open.
struct tour_song_notes
{
    midi_round_trip::Notes notes;
    int32_t firstPhraseStart = -1;
    bool optionsOpen = false;
    int32_t tracks = 0;
};

// Three tracks with notes (the last on channel 10) and an empty one, at 480 ticks a quarter.
constexpr const char* kTourBandMidoScript =
    "import mido,sys\n"
    "f=mido.MidiFile(ticks_per_beat=480)\n"
    "for name,ch,notes in [('Lead',0,[72,74,76]),('Bass',1,[36,43]),('Empty',2,[]),('Drums',9,[36,38,42])]:\n"
    "  t=mido.MidiTrack();f.tracks.append(t)\n"
    "  t.append(mido.MetaMessage('track_name',name=name,time=0))\n"
    "  for p in notes:\n"
    "    t.append(mido.Message('note_on',channel=ch,note=p,velocity=90,time=0))\n"
    "    t.append(mido.Message('note_off',channel=ch,note=p,velocity=0,time=480))\n"
    "f.save(sys.argv[1])\n";

// A point below the song view's last row, right of the header column, in window pixels.
PPoint TourBelowTheTracks(UIKitWindow* window)
{
    PPoint found(-1, -1);
    if (!window->LockWindow()) return found;
    SongView* view = TourSongViewOf(window);
    if (view != nullptr && !view->segments.empty())
    {
        int32_t bottom = 0;
        for (const segmentinfo& band : view->segments)
            if (!SongView::IsPinnedKind(band.kind)) bottom = std::max(bottom, band.y + band.height);
        const PPoint at = view->ToWindowPoint(
            PPoint{static_cast<float>(view->header_width + 120), static_cast<float>(bottom + 24)});
        if (at.y < view->GetFrame().bottom - 4) found = at;
    }
    window->UnlockWindow();
    return found;
}

tour_song_notes TourSongNotes(UIKitWindow* window)
{
    tour_song_notes seen;
    if (!window->LockWindow()) return seen;
    SongView* view = TourSongViewOf(window);
    Song* song = view != nullptr ? view->song : nullptr;
    if (song != nullptr)
    {
        seen.notes = midi_round_trip::SongNotes(*song);
        for (int32_t t = 0; t < song->GetTrackCount() && seen.firstPhraseStart < 0; ++t)
            if (song->GetTrack(t)->GetPhraseCount() > 0)
                seen.firstPhraseStart = static_cast<int32_t>(song->GetTrack(t)->GetPhrase(0)->start);
        for (const segmentinfo& band : view->segments)
            if (band.piano_roll != nullptr && band.piano_roll->importLayer != 0) seen.optionsOpen = true;
        seen.tracks = song->GetTrackCount();
    }
    window->UnlockWindow();
    return seen;
}
} // namespace

// A MIDI file of one track with many controllers, written by python3-mido, dropped on a track lane by another
// program's drag: the lane's import options open in both windows alike; their "Cancel" gives the drop up, and
// after a second drop a click outside them keeps the file ("Click outside to finish importing"): the
// composition then plays every note of the file as mido reads it, from where the file was let go, and one
// Ctrl+Z takes the whole drop back.
TEST_F(WindowTour, AMIDIFileDroppedOnALaneAsksItsImportOptionsAndKeepsEveryNote)
{
    const std::string path = scratch / "Controllers.mid";
    const std::string written = xvfb::Capture({"/usr/bin/python3", "-c", kTourControllersMidoScript, path});
    ASSERT_TRUE(std::ifstream(path).good()) << "mido wrote no file: " << written;
    const std::vector<midi_round_trip::FileNotes> read =
        midi_round_trip::ReadWithMido({path}, scratch.Path());
    ASSERT_TRUE(read[0].read);
    const midi_round_trip::Notes fromFile = midi_round_trip::ExpectedNotes(read[0]);
    ASSERT_EQ(fromFile.size(), 7u);
    RunTour(
        [&]
        {
            const auto song = [this] { return OnHeadless([](UIKitWindow* w) { return TourSongNotes(w); }); };
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            ASSERT_TRUE(song().notes.empty()) << "the new composition holds notes already";
            // A bar into the lane: the file's phrase starts where it is let go, on the lane's snap.
            const PPoint lane = OnHeadless([](UIKitWindow* w) { return TourLaneAt(w, 1024); });
            ASSERT_GE(lane.x, 0) << "no track lane";
            // The pointer is where the file is let go, as with a drag from a file manager; the options open
            // in the twin once it has taken the drop.
            const auto dropAndAsk = [&]
            {
                MoveTo(static_cast<int32_t>(lane.x), static_cast<int32_t>(lane.y));
                if (!DropFile(lane, path)) return false;
                for (int i = 0; i < 100 && !song().optionsOpen; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                MoveTo(kRestX, 8);
                return song().optionsOpen;
            };
            ASSERT_TRUE(dropAndAsk()) << "a file with controllers asks its import options";
            EXPECT_TRUE(SameWindow("02-import-options"));
            // Their "Cancel" gives the drop up: the lane is as it was.
            const PPoint cancel = OnHeadless(
                [](UIKitWindow* w)
                { return TourLayerButton(w, [](UIButton* b) { return b->Label().View() == "Cancel"; }); });
            ASSERT_GE(cancel.x, 0) << "the import options have no Cancel";
            EXPECT_TRUE(ClickAndCompare(cancel, "03-given-up"));
            EXPECT_FALSE(song().optionsOpen);
            EXPECT_TRUE(song().notes.empty()) << "a given-up drop leaves nothing in the song";
            EXPECT_EQ(song().firstPhraseStart, -1);

            ASSERT_TRUE(dropAndAsk()) << "the same file asks again";
            EXPECT_TRUE(SameWindow("04-import-options-again"));
            // Outside the options, on the tab bar's empty end, where a click does nothing else.
            EXPECT_TRUE(ClickAndCompare(PPoint(kRestX, 8), "05-kept"));
            const tour_song_notes kept = song();
            EXPECT_FALSE(kept.optionsOpen);
            ASSERT_GE(kept.firstPhraseStart, 0) << "the lane kept no phrase";
            EXPECT_GT(kept.firstPhraseStart, 0) << "kept where it was let go, not at the start";
            midi_round_trip::Notes want = fromFile;
            for (midi_round_trip::Note& note : want)
                note.start += kept.firstPhraseStart;
            EXPECT_EQ(kept.notes, want) << midi_round_trip::Difference(want, kept.notes);

            // The kept drop is one step of the history: Ctrl+Z takes the whole file back out of the lane.
            ControlKey("z", 'Z');
            for (int i = 0; i < 50 && song().firstPhraseStart >= 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            MoveTo(kRestX, 8);
            const tour_song_notes undone = song();
            EXPECT_EQ(undone.firstPhraseStart, -1) << "Ctrl+Z left the dropped phrase";
            EXPECT_TRUE(undone.notes.empty()) << "one Ctrl+Z takes every note of the file back";
            EXPECT_TRUE(SameWindow("06-undone"));
        });
}

// A MIDI file of several tracks, written by python3-mido, dropped below the tracks by another program's drag:
// its import options open in both windows alike, offering all its tracks first, and a click outside them
// brings each of its tracks with notes onto a track of its own (the empty one brings none), every note as
// mido reads it; one Ctrl+Z takes the whole drop back.
TEST_F(WindowTour, AMIDIFileOfSeveralTracksDroppedBelowTheTracksBecomesATrackEach)
{
    const std::string path = scratch / "Band.mid";
    const std::string written = xvfb::Capture({"/usr/bin/python3", "-c", kTourBandMidoScript, path});
    ASSERT_TRUE(std::ifstream(path).good()) << "mido wrote no file: " << written;
    const std::vector<midi_round_trip::FileNotes> read =
        midi_round_trip::ReadWithMido({path}, scratch.Path());
    ASSERT_TRUE(read[0].read);
    const midi_round_trip::Notes fromFile = midi_round_trip::ExpectedNotes(read[0]);
    ASSERT_EQ(fromFile.size(), 8u);
    RunTour(
        [&]
        {
            const auto song = [this] { return OnHeadless([](UIKitWindow* w) { return TourSongNotes(w); }); };
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const tour_song_notes before = song();
            ASSERT_TRUE(before.notes.empty()) << "the new composition holds notes already";
            const PPoint below = OnHeadless([](UIKitWindow* w) { return TourBelowTheTracks(w); });
            ASSERT_GE(below.x, 0) << "no room below the tracks";
            MoveTo(static_cast<int32_t>(below.x), static_cast<int32_t>(below.y));
            ASSERT_TRUE(DropFile(below, path));
            for (int i = 0; i < 100 && !song().optionsOpen; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            MoveTo(kRestX, 8);
            ASSERT_TRUE(song().optionsOpen) << "a file of several tracks asks its import options";
            EXPECT_TRUE(SameWindow("02-import-options"));
            EXPECT_TRUE(ClickAndCompare(PPoint(kRestX, 8), "03-a-track-each"));
            const tour_song_notes kept = song();
            EXPECT_FALSE(kept.optionsOpen);
            EXPECT_EQ(kept.tracks, before.tracks + 3) << "a track for each of the file's tracks with notes";
            ASSERT_GE(kept.firstPhraseStart, 0);
            midi_round_trip::Notes want = fromFile;
            for (midi_round_trip::Note& note : want)
                note.start += kept.firstPhraseStart;
            EXPECT_EQ(kept.notes, want) << midi_round_trip::Difference(want, kept.notes);

            ControlKey("z", 'Z');
            for (int i = 0; i < 50 && song().tracks != before.tracks; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            MoveTo(kRestX, 8);
            const tour_song_notes undone = song();
            EXPECT_EQ(undone.tracks, before.tracks) << "one Ctrl+Z takes every track of the drop back";
            EXPECT_TRUE(undone.notes.empty());
            EXPECT_TRUE(SameWindow("04-undone"));
        });
}

// Another program's file dropped on a lane while the import options of an earlier drop are open: the window
// hears the file as it is let go, which gives the earlier drop up, and the new file asks its own options in
// both windows alike; kept, the composition plays the new file's notes and nothing of the earlier one.
TEST_F(WindowTour, AFileDroppedWhileAnEarlierDropsOptionsAreOpenGivesThatDropUp)
{
    const std::string band = scratch / "Band.mid";
    const std::string controllers = scratch / "Controllers.mid";
    for (const auto& [path, script] :
         {std::pair{band, kTourBandMidoScript}, std::pair{controllers, kTourControllersMidoScript}})
    {
        const std::string written = xvfb::Capture({"/usr/bin/python3", "-c", script, path});
        ASSERT_TRUE(std::ifstream(path).good()) << "mido wrote no file: " << written;
    }
    const std::vector<midi_round_trip::FileNotes> read =
        midi_round_trip::ReadWithMido({controllers}, scratch.Path());
    ASSERT_TRUE(read[0].read);
    const midi_round_trip::Notes fromFile = midi_round_trip::ExpectedNotes(read[0]);
    RunTour(
        [&]
        {
            const auto song = [this] { return OnHeadless([](UIKitWindow* w) { return TourSongNotes(w); }); };
            MoveTo(kRestX, 8);
            ASSERT_TRUE(song().notes.empty()) << "the new composition holds notes already";
            // The second file is let go further along the lane than the first: it lands where it is let go,
            // not where the earlier file was.
            const PPoint lane = OnHeadless([](UIKitWindow* w) { return TourLaneAt(w, 1024); });
            const PPoint later = OnHeadless([](UIKitWindow* w) { return TourLaneAt(w, 2048); });
            ASSERT_GE(lane.x, 0) << "no track lane";
            ASSERT_GT(later.x, lane.x + 20) << "the lane shows too little room for two drop points";
            const auto dropAndAsk = [&](PPoint at, const std::string& path)
            {
                MoveTo(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
                if (!DropFile(at, path)) return false;
                for (int i = 0; i < 100 && !song().optionsOpen; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                MoveTo(kRestX, 8);
                return song().optionsOpen;
            };
            ASSERT_TRUE(dropAndAsk(lane, band)) << "a file of several tracks asks its import options";
            EXPECT_TRUE(SameWindow("01-band-options"));
            ASSERT_TRUE(dropAndAsk(later, controllers)) << "the second file asks its own options";
            EXPECT_TRUE(SameWindow("02-second-file-options"));
            EXPECT_TRUE(ClickAndCompare(PPoint(kRestX, 8), "03-second-file-kept"));
            const tour_song_notes kept = song();
            EXPECT_FALSE(kept.optionsOpen);
            ASSERT_GE(kept.firstPhraseStart, 0) << "the lane kept no phrase";
            EXPECT_GT(kept.firstPhraseStart, 1536) << "kept where the earlier file was let go";
            midi_round_trip::Notes want = fromFile;
            for (midi_round_trip::Note& note : want)
                note.start += kept.firstPhraseStart;
            EXPECT_EQ(kept.notes, want) << midi_round_trip::Difference(want, kept.notes);
        });
}

namespace
{

// The file browser of the program whose data folder is under root lists the folder (its "root_path"), so
// that both programs list the same files.
bool BrowseFolderIn(const std::string& root, const std::string& folder)
{
    return EditSettingsIn(root,
                          [&](PMessage& settings)
                          {
                              PMessage state;
                              state.AddString("root_path", folder.c_str());
                              settings.RemoveName("UIFileBrowser");
                              settings.AddMessage("UIFileBrowser", state);
                          });
}

} // namespace

// The docked file browser over a folder the test made: its tab shows the folder's files and sub-folders, and
// a click on a sub-folder's triangle opens it, as the program draws them.
TEST_F(WindowTour, TheFileBrowserListsAFolderAndOpensASubFolder)
{
    const std::filesystem::path folder = scratch / "Browsed";
    std::filesystem::create_directories(folder / "Songs");
    for (const char* name : {"Songs/Intro.mid", "Songs/Verse.mid", "notes.txt", "Take.wav"})
        std::ofstream(folder / name) << name;
    ASSERT_TRUE(BrowseFolderIn(scratch / "real", folder.string()));
    ASSERT_TRUE(BrowseFolderIn(scratch / "drawn", folder.string()));
    RunTour(
        [&]
        {
            ClickTab("Fil");
            EXPECT_TRUE(SameWindow("01-file-browser"));
            // Where the shown row of that name has its open-and-close triangle (a folder's row shows it).
            const auto triangle = [this](const std::string& name)
            {
                return FindShownPoint(
                    [name](UIElement* element)
                    {
                        PPoint found(-1, -1);
                        auto* list = dynamic_cast<UIList*>(element);
                        if (list == nullptr || list->GetName() == nullptr ||
                            std::string_view(list->GetName()) != "file_list")
                            return found;
                        for (int i = 0; i < list->CountItems() && found.x < 0; ++i)
                        {
                            UIListItem* row = list->ItemAt(i);
                            const auto* entry = static_cast<const file_browser_entry*>(row->data);
                            if (!row->visible || entry == nullptr || entry->name != name) continue;
                            const float x = list->GetFrame().left + float(row->level) * list->indent;
                            const float top = row->RowElement()->GetFrame().top;
                            found = PPoint(std::floor(x + (row->expanderBox[0] + row->expanderBox[2]) / 2),
                                           std::floor(top + (row->expanderBox[1] + row->expanderBox[3]) / 2));
                        }
                        return found;
                    });
            };
            const PPoint songs = triangle("Songs");
            EXPECT_LT(triangle("Intro.mid").x, 0) << "the sub-folder shows its files before it is opened";
            ASSERT_GE(songs.x, 0) << "the file browser shows no \"Songs\" row";
            Click(static_cast<int32_t>(songs.x), static_cast<int32_t>(songs.y));
            MoveTo(kRestX, 8);
            for (int i = 0; i < 30 && triangle("Intro.mid").x < 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_GE(triangle("Intro.mid").x, 0) << "the click did not open the sub-folder";
            EXPECT_TRUE(SameWindow("02-sub-folder-open"));
        });
}

namespace
{

// A bundle like the program's but without its sound-font folder, whose fonts each program would list from its
// own data folder.
bool BundleWithoutSoundFonts(const std::filesystem::path& bundle)
{
    std::error_code error;
    std::filesystem::create_directories(bundle, error);
    for (const auto& entry : std::filesystem::directory_iterator(VQ_BUNDLED_DATA_DIR, error))
        if (entry.path().filename() != "Soundfonts")
            std::filesystem::copy(entry.path(), bundle / entry.path().filename(),
                                  std::filesystem::copy_options::recursive, error);
    return !error;
}

// The program whose data folder is under root keeps its five folders and its sound fonts in shared, so that
// both programs show the same Locations and Soundfonts/SFZ pages.
bool ShareFoldersIn(const std::string& root, const std::filesystem::path& shared)
{
    return EditSettingsIn(root,
                          [&](PMessage& settings)
                          {
                              for (const auto& [key, folder] :
                                   {std::pair{"compositions_directory", "Compositions"},
                                    {"custphr", "Phrases"},
                                    {"custrhyt", "Rhythms"},
                                    {"custom_tracktemplates_directory", "Templates"},
                                    {"pref_models_folder", "Models"}})
                              {
                                  settings.RemoveName(key);
                                  settings.AddString(key, (shared / folder).c_str());
                              }
                              PMessage fonts;
                              for (const char* file : {"Click.sf2", "Pad.sfz"})
                              {
                                  const std::string path = (shared / "Fonts" / file).string();
                                  fonts.AddString("path", path.c_str());
                                  fonts.AddString("name", file);
                                  fonts.AddString("info", ("1 preset in " + path).c_str());
                              }
                              settings.RemoveName("soundfonts");
                              settings.AddMessage("soundfonts", fonts);
                          });
}

} // namespace

// The two settings pages that show folders and files, once both programs keep the same ones.
TEST_F(WindowTour, TheLocationsAndSoundFontsPagesShowWhatTheProgramDraws)
{
    const std::filesystem::path shared = scratch / "Shared";
    for (const char* folder : {"Compositions", "Phrases", "Rhythms", "Templates", "Models", "Fonts"})
        std::filesystem::create_directories(shared / folder);
    std::filesystem::copy_file(std::string(VQ_BUNDLED_DATA_DIR) + "/Soundfonts/VQClick.sf2",
                               shared / "Fonts/Click.sf2");
    std::ofstream(shared / "Fonts/Pad.sfz") << "<region> sample=*sine\n";
    bundledData = scratch / "Bundle";
    ASSERT_TRUE(BundleWithoutSoundFonts(bundledData));
    ASSERT_TRUE(ShareFoldersIn(scratch / "real", shared));
    ASSERT_TRUE(ShareFoldersIn(scratch / "drawn", shared));
    RunTour(
        [&]
        {
            ClickTab("Settings");
            ClickTab("Locations");
            EXPECT_TRUE(SameWindow("01-locations"));
            ClickTab("Soundfonts/SFZ");
            EXPECT_TRUE(SameWindow("02-sound-fonts"));
        });
}

// The Miscellaneous page filtered by typing into its search field in the real window, and a box of what the
// filter left ticked off there: the program's settings file holds the new value after it quit.
TEST_F(WindowTour, TheMiscellaneousPageFiltersAndAFilteredBoxReachesTheSettingsFile)
{
    RunTour(
        [&]
        {
            ClickTab("Settings");
            ClickTab("Miscellaneous");
            const PPoint field = FindShownPoint(
                [](UIElement* element)
                {
                    auto* filterer = dynamic_cast<UIListFilterer*>(element);
                    if (filterer == nullptr || filterer->Field() == nullptr) return PPoint(-1, -1);
                    const PRect frame = filterer->Field()->GetFrame();
                    return PPoint(std::floor((frame.left + frame.right) / 2),
                                  std::floor((frame.top + frame.bottom) / 2));
                });
            ASSERT_GE(field.x, 0) << "no search field on the page";
            Click(static_cast<int32_t>(field.x), static_cast<int32_t>(field.y));
            Type("guitar");
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-filtered"));
            // "Allow transposition in guitar tracks" is ticked at a first start.
            const PPoint box = ElementCentre("guitxpose");
            ASSERT_GE(box.x, 0) << "the filter hid the row";
            EXPECT_TRUE(ClickAndCompare(box, "02-box-cleared"));
        });
    PApplication reader("", false);
    ASSERT_EQ(reader.LoadSettings((scratch / "real/VelquorV6/Settings/settings").c_str()), 0);
    EXPECT_EQ(reader.Settings().GetInt32("guitxpose", -1), 0);
}

} // namespace window_tour_xvfb_test

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
