// The docked browsers with the mouse and keyboard in the real window: a search typed into the chord browser
// narrows its list, a double click on a progression opens it in the Chord Selector, and a chord dragged from
// the searched list onto the master track's second slot gives that slot the dragged chord on its root. The
// headless twin takes the same input and the real window must show what it draws after every step.
#include "tests/standalone/WindowTwins.h"

#include "editor/browsers/UIChordDB.h"
#include "editor/browsers/UIProgressionDB.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "ui/widgets/DatabaseUI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace browser_chord_drag_xvfb_test
{

namespace
{

using namespace window_twins;

// Where the pointer rests between steps: the empty end of the tab bar, where nothing shows help.
constexpr int32_t kRestX = 815;
constexpr int32_t kRestY = 8;

class BrowserChordDrag : public WindowTwins
{
protected:
    void ClickTab(const char* name)
    {
        const PPoint centre = TabCentre(name);
        ASSERT_GE(centre.x, 0) << "no tab \"" << name << "\"";
        Click(static_cast<int32_t>(centre.x), static_cast<int32_t>(centre.y));
        MoveTo(kRestX, kRestY);
    }

    // The names of the records the browser of that context name lists, in the twin.
    std::vector<std::string> ListedNames(const char* context)
    {
        return OnHeadless(
            [this, context](UIKitWindow* window)
            {
                std::vector<std::string> names;
                auto* browser =
                    dynamic_cast<LibraryBrowser*>(App()->Editor()->GetBusContext()->FindChild(context));
                if (browser == nullptr || !window->LockWindow()) return names;
                for (DatabaseRecord* record : browser->ListModel()->Records().VisibleRecords())
                    names.emplace_back(record->name.String());
                window->UnlockWindow();
                return names;
            });
    }

    // The chord of the twin's second chord slot: its root and intervals, as the song holds them.
    std::vector<int> SecondSlotChord()
    {
        return OnHeadless(
            [this](UIKitWindow*)
            {
                std::vector<int> chord;
                Song* song = App()->Editor()->GetSong();
                if (song == nullptr || song->GetRootFragment() == nullptr) return chord;
                SongFragment::List found;
                song->GetRootFragment()->CollectByLevel(found, 3, 3);
                if (found.CountItems() < 2) return chord;
                const BasicChord& slot = found.ItemAt(1)->chord;
                chord.push_back(slot.root);
                for (int i = 0; i < slot.intervals.Count(); ++i)
                    chord.push_back(slot.intervals[i]);
                return chord;
            });
    }

    // Waits up to three seconds for the value to change from before; the last value read.
    template <typename Read> auto WaitForChange(Read read, const decltype(read())& before)
    {
        auto now = read();
        for (int i = 0; i < 30 && now == before; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            now = read();
        }
        return now;
    }
};

TEST_F(BrowserChordDrag, ASearchedChordDraggedOntoAMasterTrackSlotGivesItThatChord)
{
    RunTour(
        [&]
        {
            MoveTo(kRestX, kRestY);
            ClickTab("Chd");
            const std::vector<std::string> all = ListedNames("UIChordDB");
            ASSERT_FALSE(all.empty()) << "the chord browser lists no chords";

            // A plain word searched: the list keeps the chords whose texts hold it.
            // The search row opens from the header's search button, as the user opens it.
            const PPoint search = ElementCentre("enable_search");
            ASSERT_GE(search.x, 0) << "the chord browser shows no search button";
            Click(static_cast<int32_t>(search.x), static_cast<int32_t>(search.y));
            PPoint field = ElementCentre("search_field");
            for (int i = 0; i < 30 && field.x < 0; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                field = ElementCentre("search_field");
            }
            ASSERT_GE(field.x, 0) << "the search button opened no search field";
            Click(static_cast<int32_t>(field.x), static_cast<int32_t>(field.y));
            Type("minor");
            Key("Return", key_code::kReturn);
            const std::vector<std::string> found =
                WaitForChange([&] { return ListedNames("UIChordDB"); }, all);
            ASSERT_LT(found.size(), all.size()) << "the search did not narrow the list";
            EXPECT_NE(std::find(found.begin(), found.end(), "Minor"), found.end());
            EXPECT_EQ(std::find(found.begin(), found.end(), "Major"), found.end());
            for (const std::string& name : found)
            {
                std::string lower = name;
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                EXPECT_NE(lower.find("min"), std::string::npos) << name;
            }
            MoveTo(kRestX, kRestY);
            EXPECT_TRUE(SameWindow("01-chords-searched"));

            // A double click on the progression browser's first row opens that progression in the Chord
            // Selector, a window of its own.
            ClickTab("Prg");
            const DatabaseRecord* progression = OnHeadless(
                [this](UIKitWindow*) -> const DatabaseRecord*
                {
                    auto* browser = dynamic_cast<UIProgressionDB*>(
                        App()->Editor()->GetBusContext()->FindChild("UIProgressionDB"));
                    if (browser == nullptr) return nullptr;
                    const auto& visible = browser->ListModel()->Records().VisibleRecords();
                    return visible.CountItems() > 0 ? visible.ItemAt(0) : nullptr;
                });
            ASSERT_NE(progression, nullptr) << "the progression browser lists no progressions";
            // Its groups open from the header's expand button.
            const PPoint expand = ElementCentre("expand_all_button_");
            ASSERT_GE(expand.x, 0) << "the progression browser shows no expand button";
            Click(static_cast<int32_t>(expand.x), static_cast<int32_t>(expand.y));
            PPoint row = RowCentre(progression);
            for (int i = 0; i < 30 && row.x < 0; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                row = RowCentre(progression);
            }
            ASSERT_GE(row.x, 0) << "the first progression's row is not shown";
            DoubleClick(static_cast<int32_t>(row.x), static_cast<int32_t>(row.y));
            UIKitWindow* selector = nullptr;
            for (int i = 0; i < 50 && selector == nullptr; ++i)
            {
                selector = OnHeadless(
                    [](UIKitWindow*) -> UIKitWindow*
                    {
                        ChordPaletteContext* palette = ChordPaletteContext::Current();
                        return palette != nullptr && palette->IsWindowVisible() &&
                                       palette->Target() == kTargetProgression
                                   ? palette->Window()
                                   : nullptr;
                    });
                if (selector == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ASSERT_NE(selector, nullptr) << "the double click opened no Chord Selector on the progression";
            ASSERT_TRUE(SwitchToWindow(selector, "^Chord Selector$"))
                << "the real Chord Selector did not show";
            const int32_t restX = OnHeadless(
                [](UIKitWindow* window) { return static_cast<int32_t>(window->GetBounds().Width()) - 8; });
            MoveTo(restX, 6);
            EXPECT_TRUE(SameWindow("02-progression-in-chord-selector"));

            // Closed by its close button, as the user would, back in the main window: the searched chord list
            // again, and its "Minor" row dragged onto the second chord slot.
            const PPoint close = ElementCentre("close");
            ASSERT_GE(close.x, 0) << "the Chord Selector shows no close button";
            Click(static_cast<int32_t>(close.x), static_cast<int32_t>(close.y));
            MainWindowAgain();
            for (int i = 0; i < 50 && !program_on_x::VisibleWindows("^Chord Selector$").empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_TRUE(program_on_x::VisibleWindows("^Chord Selector$").empty())
                << "the Chord Selector stays";
            MoveTo(kRestX, kRestY);
            ClickTab("Chd");
            EXPECT_EQ(ListedNames("UIChordDB"), found) << "the search stays";
            const DatabaseRecord* minor = OnHeadless([](UIKitWindow*) -> const DatabaseRecord*
                                                     { return GetChordDB()->FindRecord("Minor"); });
            ASSERT_NE(minor, nullptr);
            PPoint chordRow = RowCentre(minor);
            if (chordRow.x < 0)
            {
                const PPoint open = ElementCentre("expand_all_button_");
                ASSERT_GE(open.x, 0) << "the chord browser shows no expand button";
                Click(static_cast<int32_t>(open.x), static_cast<int32_t>(open.y));
                MoveTo(kRestX, kRestY);
            }
            for (int i = 0; i < 30 && chordRow.x < 0; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                chordRow = RowCentre(minor);
            }
            ASSERT_GE(chordRow.x, 0) << "the \"Minor\" row is not shown";
            const std::optional<XwdImage> before = SettledRealPicture();
            ASSERT_TRUE(before.has_value());
            const std::vector<program_on_x::Box> slots = program_on_x::ChordSlots(*before);
            ASSERT_GE(slots.size(), 2u) << "no chord slots in the real window";
            const std::vector<int> opened = SecondSlotChord();
            ASSERT_FALSE(opened.empty());
            Drag(static_cast<int32_t>(chordRow.x), static_cast<int32_t>(chordRow.y), slots[1].CentreX(),
                 slots[1].CentreY(), 12);
            const std::vector<int> dropped = WaitForChange([&] { return SecondSlotChord(); }, opened);
            ASSERT_NE(dropped, opened)
                << "the drop from (" << chordRow.x << "," << chordRow.y << ") to (" << slots[1].CentreX()
                << "," << slots[1].CentreY() << ") did not reach the slot";
            EXPECT_EQ(std::vector<int>(dropped.begin() + 1, dropped.end()), (std::vector<int>{0, 3, 7}))
                << "the slot holds a minor triad";
            EXPECT_EQ(dropped.front(), opened.front()) << "on the slot's root";
            MoveTo(kRestX, kRestY);
            EXPECT_TRUE(SameWindow("03-chord-dropped"));
            // The real window's slot is drawn anew (its name now "Fm").
            const std::optional<XwdImage> after = SettledRealPicture();
            ASSERT_TRUE(after.has_value());
            EXPECT_GT(program_on_x::CountDifferences(*before, *after, slots[1]), 0);
        });
}

} // namespace
} // namespace browser_chord_drag_xvfb_test
