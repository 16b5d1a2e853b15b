// The library browsers in a window of their own in the started editor: with "open browsers in a separate
// window" on, the Browsers button shows them in a second window and hides it again, its close button hides it
// and the button follows, "on top" keeps it above the others, the option switched off brings them back into
// the page, and a phrase dragged from that window lands on the composition's track. The editor ends cleanly
// with the window open (each test's tear-down). Its place and height are kept for the next start, which
// opens it there (inside the screen) without taking the keyboard; the editor's shortcuts work in it while
// its search field keeps what is typed into it.
#include "StartedEditorFixture.h"

#include "editor/DragSources.h"
#include "editor/EditorPreferences.h"
#include "editor/browsers/LibraryBrowser.h"
#include "editor/browsers/UIPhraseDB.h"
#include "editor/songview/DockedBrowsersArea.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PLooper.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "platform/kit/KitTextEditor.h"
#include "tests/support/CutLabels.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/DatabaseUI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
class BrowsersWindowStarted : public StartedEditor
{
protected:
    void SetUp() override
    {
        StartedEditor::SetUp();
        if (HasFatalFailure()) return;
        UITabGroup* mainTabs = editor->MainTabs();
        ASSERT_NE(mainTabs, nullptr);
        ASSERT_NE(mainTabs->cornerElement, nullptr);
        button = dynamic_cast<UIButton*>(mainTabs->cornerElement->FindChild("Browsers"));
        ASSERT_NE(button, nullptr);
        if (editor->Preferences().open_browsers_in_separate_window == 0)
        {
            ASSERT_FALSE(songEditor->BrowsersArea()->IsHidden()) << "docked and shown at the start";
        }
    }

    // The live window named "browsers", or null.
    static UIKitWindow* BrowsersWindow()
    {
        for (UIKitWindow* each : UIKitWindow::LiveWindows())
            if (std::string(each->Name()) == "browsers") return each;
        return nullptr;
    }
    // The browsers' tabs are in that window's tree.
    bool TabsIn(UIWindowBase* where)
    {
        bool in = false;
        OnWindow([&] { in = songEditor->BrowserTabs()->Window() == static_cast<UIElementWindow*>(where); });
        return in;
    }
    void Click()
    {
        OnWindow([&] { button->Invoke(1); });
        Drain();
    }
    void SetOption(int32_t separate, int32_t onTop)
    {
        OnWindow(
            [&]
            {
                editor->Preferences().open_browsers_in_separate_window = separate;
                editor->Preferences().open_browsers_window_on_top = onTop;
            });
    }
    template <typename Condition> bool WaitFor(Condition condition)
    {
        for (int i = 0; i < 200 && !condition(); ++i)
        {
            Frames();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    }

    // Work on the thread of another window of the editor (the browsers' own).
    template <typename Work> void OnThreadOf(UIWindowBase* of, Work work)
    {
        PEvent done;
        of->PostLambda(
            [&](PMessage*, void*)
            {
                work();
                done.Signal();
                return true;
            });
        ASSERT_TRUE(done.WaitFor(10'000'000));
    }

    // Delivers an input event to a window as the platform's pump does.
    void Input(UIKitWindow* to, KitEventType type, PPoint where = PPoint(), int32_t key = 0,
               const char* text = "")
    {
        kit_event made;
        made.type = type;
        made.window = to->GetNativeWindow();
        made.where = where;
        made.key = key;
        made.text = PString(text);
        if (type == KitEventType::MouseDown || type == KitEventType::MouseUp)
        {
            made.button = 1;
            made.clicks = 1;
        }
        platform.Inject(made);
    }
    // A key pressed and let go in the window, with the text it types.
    void Press(UIKitWindow* to, int32_t key, const char* text)
    {
        Input(to, KitEventType::KeyDown, PPoint(), key);
        if (*text != 0) Input(to, KitEventType::TextInput, PPoint(), 0, text);
        Input(to, KitEventType::KeyUp, PPoint(), key);
    }

    UIButton* button = nullptr;
};

// Counts the Play commands that reach the editor's window; the command goes on to the editor.
bool CountPlay(void* data, PMessage*)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
    return false;
}
} // namespace

// Off, the button hides and shows the docked area and no window is made; on, the next click moves the shown
// browsers into their own window (not hiding them), the next hides that window and the one after shows the
// same window again at the size it had.
TEST_F(BrowsersWindowStarted, TheButtonOpensTheBrowsersWhereTheOptionSays)
{
    for (const bool shown : {false, true})
    {
        Click();
        EXPECT_EQ(songEditor->BrowsersArea()->IsHidden(), !shown);
        EXPECT_EQ(button->GetState(), shown ? 1 : 0);
        EXPECT_EQ(BrowsersWindow(), nullptr);
    }

    SetOption(1, 0);
    Click();
    UIKitWindow* own = BrowsersWindow();
    ASSERT_NE(own, nullptr) << "the click moved the shown browsers into a window";
    EXPECT_FALSE(own->IsHidden());
    EXPECT_EQ(own->GetTitle(), "Browsers");
    EXPECT_TRUE(TabsIn(own));
    EXPECT_TRUE(songEditor->BrowsersArea()->IsHidden()) << "nothing of them is left in the page";
    EXPECT_EQ(button->GetState(), 1);
    const PRect first = own->GetBounds();
    EXPECT_GT(first.Width(), 50);
    EXPECT_GT(first.Height(), 50);

    Click();
    EXPECT_TRUE(own->IsHidden());
    EXPECT_EQ(BrowsersWindow(), own) << "hidden, not gone";
    EXPECT_EQ(button->GetState(), 0);
    EXPECT_TRUE(songEditor->BrowsersArea()->IsHidden());

    Click();
    EXPECT_EQ(BrowsersWindow(), own);
    EXPECT_FALSE(own->IsHidden());
    EXPECT_EQ(own->GetBounds().Width(), first.Width());
    EXPECT_EQ(own->GetBounds().Height(), first.Height());
    EXPECT_EQ(button->GetState(), 1);

    // Switched off while the window shows: the next click brings them back into the page, still shown.
    SetOption(0, 0);
    Click();
    EXPECT_TRUE(TabsIn(window));
    EXPECT_FALSE(songEditor->BrowsersArea()->IsHidden());
    EXPECT_EQ(button->GetState(), 1);
    EXPECT_TRUE(WaitFor([] { return BrowsersWindow() == nullptr; })) << "the window goes";
}

// The window's close button hides it (the quit is refused) and the Browsers button shows them hidden; a
// browser tab chosen from elsewhere (as the idea tool does) opens the window again.
TEST_F(BrowsersWindowStarted, ClosingTheWindowHidesTheBrowsers)
{
    SetOption(1, 0);
    Click();
    UIKitWindow* own = BrowsersWindow();
    ASSERT_NE(own, nullptr);
    own->PostMessage(looper_code::kQuitRequest);
    ASSERT_TRUE(WaitFor([&] { return own->IsHidden(); }));
    Drain();
    EXPECT_EQ(BrowsersWindow(), own);
    EXPECT_EQ(songEditor->browsers_config & 1, 0);
    EXPECT_EQ(button->GetState(), 0);
    EXPECT_TRUE(songEditor->BrowsersArea()->IsHidden());

    OnWindow([&] { songEditor->ShowBrowserTab(1); });
    EXPECT_FALSE(own->IsHidden());
    EXPECT_EQ(button->GetState(), 1);
    EXPECT_EQ(songEditor->BrowserTabs()->GetSelectedTab(), 1);
}

// "On top" gives the window the platform's above hint at every showing; off, it has none.
TEST_F(BrowsersWindowStarted, OnTopKeepsTheWindowAboveTheOthers)
{
    SetOption(1, 1);
    Click();
    UIKitWindow* own = BrowsersWindow();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->IsAlwaysOnTop());
    EXPECT_TRUE(platform.IsWindowAlwaysOnTop(own->GetNativeWindow()));
    EXPECT_FALSE(platform.IsWindowAlwaysOnTop(window->GetNativeWindow()));

    Click();
    SetOption(1, 0);
    Click();
    EXPECT_FALSE(own->IsAlwaysOnTop());
    EXPECT_FALSE(platform.IsWindowAlwaysOnTop(own->GetNativeWindow()));
}

// A phrase row of the phrase browser shown in the browsers' window, pressed there and carried with the
// pointer out of that window onto the main window's track lane, becomes a phrase of that track where it was
// released.
TEST_F(BrowsersWindowStarted, APhraseDraggedFromTheWindowLandsOnTheTrack)
{
    SetOption(1, 0);
    Click();
    UIKitWindow* own = BrowsersWindow();
    ASSERT_NE(own, nullptr);
    auto* phrases = dynamic_cast<UIPhraseDB*>(editor->GetBusContext()->FindChild("UIPhraseDB"));
    ASSERT_NE(phrases, nullptr);
    OnThreadOf(own, [&] { songEditor->BrowserTabs()->SelectTab(0, true); });
    ASSERT_EQ(phrases->ListModel()->List()->Window(), static_cast<UIElementWindow*>(own));
    DatabaseRecord* record = GetPhraseDB()->FindRecord("Root Quarters");
    ASSERT_NE(record, nullptr);
    // Both windows laid out again: the page without the docked browsers, the list in its own window.
    Frames();
    Drain();

    // The row's middle in the browsers' window.
    PPoint press(-1, -1);
    ASSERT_TRUE(WaitFor(
        [&]
        {
            bool found = false;
            OnThreadOf(own,
                       [&]
                       {
                           phrases->ListModel()->ExpandAll();
                           phrases->ListModel()->SelectRecord(record, true);
                           UIListItem* row = phrases->ListModel()->RowOfRecord(record);
                           if (row == nullptr || row->IsHidden() || row->RowElement() == nullptr) return;
                           const PRect frame = row->RowElement()->GetFrame();
                           const PRect bounds = own->GetBounds();
                           if (frame.top < 0 || frame.bottom > bounds.Height() || frame.Width() <= 0) return;
                           press = PPoint(std::floor((frame.left + frame.right) / 2),
                                          std::floor((frame.top + frame.bottom) / 2));
                           found = true;
                       });
            return found;
        }))
        << "the phrase's row is not shown in the browsers' window";

    SongView* view = songEditor->GetSongView();
    ASSERT_NE(view, nullptr);
    Track* track = editor->GetSong()->GetTrack(0);
    ASSERT_NE(track, nullptr);
    const int before = track->phrases.CountItems();
    // The lane's point at beat 2 on the main window, and the same point as the browsers' window counts it
    // (the moves keep coming to the window that holds the button).
    PPoint lane(-1, -1);
    OnWindow(
        [&]
        {
            for (const segmentinfo& band : view->segments)
                if (band.kind == segment_kind::SEG_TRACK && band.track == track)
                {
                    const float x =
                        static_cast<float>(band.x + 6 + view->TicksToPixels(1024 + 40 - band.start)) + 1;
                    const float y = static_cast<float>(band.y) + static_cast<float>(band.height) / 2;
                    lane = view->ToWindowPoint(PPoint{x, y});
                }
        });
    ASSERT_GT(lane.x, 0);
    PRect mainFrame;
    PRect ownFrame;
    ASSERT_TRUE(platform.GetWindowFrame(window->GetNativeWindow(), &mainFrame));
    ASSERT_TRUE(platform.GetWindowFrame(own->GetNativeWindow(), &ownFrame));
    const PPoint release(lane.x + mainFrame.left - ownFrame.left, lane.y + mainFrame.top - ownFrame.top);
    ASSERT_LT(release.x, 0) << "the lane lies left of the browsers' window";

    const auto event = [&](KitEventType type, PPoint where)
    {
        kit_event made;
        made.type = type;
        made.window = own->GetNativeWindow();
        made.where = where;
        if (type == KitEventType::MouseDown || type == KitEventType::MouseUp)
        {
            made.button = 1;
            made.clicks = 1;
        }
        return made;
    };
    // The pointer's way comes while the press holds the main thread, as a user's hand does.
    std::atomic<bool> handDone{false};
    std::thread hand(
        [&]
        {
            const PPoint steps[] = {PPoint(press.x - 20, press.y), PPoint(press.x - 60, press.y),
                                    PPoint(-10, release.y), PPoint(release.x + 10, release.y), release};
            for (const PPoint& step : steps)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
                platform.Post(event(KitEventType::MouseMoved, step));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            platform.Post(event(KitEventType::MouseUp, release));
            handDone = true;
        });
    platform.Inject(event(KitEventType::MouseDown, press));
    // The main thread meanwhile hands the platform's input on as it comes.
    while (!handDone.load())
    {
        platform.DeliverPostedEvents();
        platform.RunMainThreadJobs();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    hand.join();
    platform.DeliverPostedEvents();
    Drain();
    Frames();
    ASSERT_TRUE(WaitFor([&] { return track->phrases.CountItems() == before + 1; }))
        << "no phrase landed on the track";
    const PhraseInstance* dropped = track->phrases.ItemAt(track->phrases.CountItems() - 1);
    EXPECT_EQ(std::string(dropped->definition.name.String()), "Root Quarters");
    EXPECT_EQ(dropped->start, 1024) << "where it was released, snapped to the beat";
}

namespace
{
// The option on from the settings file: the editor starts with it.
class BrowsersWindowAtStart : public BrowsersWindowStarted
{
protected:
    void RegisterPanels(TESKEditor&) override
    {
        application.Settings().SetInt32("open_browsers_in_separate_window", 1);
    }
};
} // namespace

// Browsers left shown open in their own window once the window build is done, not in the page, leaving the
// keyboard where it is (a notice of the start may be waiting for it); shown again by the Browsers button, the
// window is shown as any other.
TEST_F(BrowsersWindowAtStart, ShownBrowsersOpenInTheirOwnWindowAtTheStart)
{
    ASSERT_TRUE(WaitFor([] { return BrowsersWindow() != nullptr && !BrowsersWindow()->IsHidden(); }));
    UIKitWindow* own = BrowsersWindow();
    EXPECT_TRUE(TabsIn(own));
    EXPECT_TRUE(songEditor->BrowsersArea()->IsHidden());
    EXPECT_EQ(button->GetState(), 1);
    EXPECT_TRUE(platform.ShownWithoutKeys(own->GetNativeWindow()));

    Click();
    ASSERT_TRUE(own->IsHidden());
    Click();
    EXPECT_FALSE(own->IsHidden());
    EXPECT_FALSE(platform.ShownWithoutKeys(own->GetNativeWindow()));
}

// The phrase browser's search field in the browsers' window takes every key typed into it, Space too, and the
// editor hears none of them; with the field left, Space there is the editor's Start/stop playback.
TEST_F(BrowsersWindowStarted, TheEditorsShortcutsWorkInTheBrowsersWindowButNotInItsField)
{
    std::atomic<int> plays{0};
    window->AddHandler(FourCC("PLAY"), &CountPlay, &plays);
    SetOption(1, 0);
    Click();
    UIKitWindow* own = BrowsersWindow();
    ASSERT_NE(own, nullptr);
    auto* phrases = dynamic_cast<UIPhraseDB*>(editor->GetBusContext()->FindChild("UIPhraseDB"));
    ASSERT_NE(phrases, nullptr);
    // The search row shown, as its header button shows it.
    OnThreadOf(own,
               [&]
               {
                   songEditor->BrowserTabs()->SelectTab(0, true);
                   phrases->SetShowSearch(true);
               });
    Frames();
    Drain();

    PPoint field(-1, -1);
    ASSERT_TRUE(WaitFor(
        [&]
        {
            OnThreadOf(own,
                       [&]
                       {
                           UITextControl* search = phrases->SearchField();
                           if (search == nullptr || search->Window() != static_cast<UIElementWindow*>(own) ||
                               search->Parent()->IsHidden())
                               return;
                           const PRect frame = search->GetFrame();
                           if (frame.Width() <= 0 || frame.left < 0) return;
                           field = PPoint(std::floor((frame.left + frame.right) / 2),
                                          std::floor((frame.top + frame.bottom) / 2));
                       });
            return field.x >= 0;
        }))
        << "no search field shown in the browsers' window";
    Input(own, KitEventType::MouseDown, field);
    Input(own, KitEventType::MouseUp, field);
    ASSERT_TRUE(WaitFor(
        [&]
        {
            platform.RunMainThreadJobs();
            std::shared_ptr<KitTextEditor> typing = own->KitEditor();
            return typing != nullptr && typing->HasFocus();
        }))
        << "the press did not open the field's editor";
    for (const char* typed : {"r", "o", " ", "q"})
        Press(own, typed[0] == ' ' ? key_code::kSpace : typed[0], typed);
    Drain();
    OnThreadOf(own, [] {});
    EXPECT_EQ(std::string(own->GetEditedText().String()), "ro q");
    Drain();
    EXPECT_EQ(plays.load(), 0) << "a key typed into the field reached the editor";

    // Escape ends the edit (the field's too); the next Space is the editor's.
    Press(own, key_code::kEscape, "");
    ASSERT_TRUE(WaitFor([&] { return own->KitEditor() == nullptr; }));
    EXPECT_EQ(plays.load(), 0);
    Press(own, key_code::kSpace, " ");
    EXPECT_TRUE(WaitFor(
        [&]
        {
            Drain();
            return plays.load() == 1;
        }))
        << "Space in the browsers' window did not reach the editor";
}

namespace
{
// The editor ended once the browsers' window was moved and made lower, with the window still shown or
// closed by its close button first.
class BrowsersWindowEnd : public BrowsersWindowStarted, public ::testing::WithParamInterface<bool>
{
};
} // namespace

// The settings keep where the window was and how high, and its width as the browsers' width.
TEST_P(BrowsersWindowEnd, TheWindowsPlaceAndHeightAreKept)
{
    const bool closedFirst = GetParam();
    SetOption(1, 0);
    Click();
    UIKitWindow* own = BrowsersWindow();
    ASSERT_NE(own, nullptr);
    own->MoveTo(PPoint(140, 90));
    own->ResizeTo(260, 350, true);
    if (closedFirst)
    {
        own->PostMessage(looper_code::kQuitRequest);
        ASSERT_TRUE(WaitFor([&] { return own->IsHidden(); }));
        Drain();
    }
    ShutDownEditor(editor);
    editor = nullptr;

    PMessage page;
    ASSERT_EQ(application.Settings().FindMessage("songeditor", &page), 0);
    PPoint place;
    ASSERT_EQ(page.FindPoint("browsers_window_place", &place), 0);
    EXPECT_EQ(place.x, 140);
    EXPECT_EQ(place.y, 90);
    float height = 0;
    float width = 0;
    ASSERT_EQ(page.FindFloat("browsers_window_height", &height), 0);
    ASSERT_EQ(page.FindFloat("browsers_width", &width), 0);
    EXPECT_EQ(height, 350);
    EXPECT_EQ(width, 260);
}

INSTANTIATE_TEST_SUITE_P(ShownOrClosed, BrowsersWindowEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? std::string("ClosedFirst") : std::string("Shown"); });

namespace
{
struct kept_place
{
    const char* name;
    PPoint stored;
    float storedHeight;
    // Where the window opens and how high: as stored, or moved and cut inside the 1600 x 1000 work area.
    PPoint opened;
    float openedHeight;
};

void PrintTo(const kept_place& place, std::ostream* out)
{
    *out << place.name;
}

const kept_place kKeptPlaces[] = {
    {"OnTheScreen", PPoint(300, 200), 380, PPoint(300, 200), 380},
    {"PastTheRightAndBottom", PPoint(5000, 4000), 380, PPoint(1600 - 240, 1000 - 380), 380},
    {"PastTheBottomOnly", PPoint(700, 990), 380, PPoint(700, 1000 - 380), 380},
    {"HigherThanTheScreen", PPoint(300, 200), 2400, PPoint(300, 0), 1000},
};

// A place and height kept by the last run (the width is the browsers' width), on a screen of 1600 x 1000.
class BrowsersWindowKeptPlace : public BrowsersWindowStarted, public ::testing::WithParamInterface<kept_place>
{
protected:
    void RegisterPanels(TESKEditor&) override
    {
        platform.SetMaximumWindowSize(PPoint(1600, 1000));
        application.Settings().SetInt32("open_browsers_in_separate_window", 1);
        PMessage page;
        page.AddPoint("browsers_window_place", GetParam().stored);
        page.AddFloat("browsers_window_height", GetParam().storedHeight);
        page.AddFloat("browsers_width", 240);
        application.Settings().Edit(
            [&](PMessage& settings)
            {
                settings.RemoveName("songeditor");
                settings.AddMessage("songeditor", page);
            });
    }
};
} // namespace

// The next start opens the window at that place and height, moved as little as it must (and cut, when higher)
// to lie inside the screen's work area, and leaves the keyboard where it is.
TEST_P(BrowsersWindowKeptPlace, TheWindowOpensWhereItWasLastInsideTheScreen)
{
    ASSERT_TRUE(WaitFor([] { return BrowsersWindow() != nullptr && !BrowsersWindow()->IsHidden(); }));
    UIKitWindow* own = BrowsersWindow();
    PRect frame;
    ASSERT_TRUE(platform.GetWindowFrame(own->GetNativeWindow(), &frame));
    EXPECT_EQ(frame.left, GetParam().opened.x);
    EXPECT_EQ(frame.top, GetParam().opened.y);
    EXPECT_EQ(frame.Width(), 240);
    EXPECT_EQ(frame.Height(), GetParam().openedHeight);
    EXPECT_TRUE(platform.ShownWithoutKeys(own->GetNativeWindow()));
}

INSTANTIATE_TEST_SUITE_P(Places, BrowsersWindowKeptPlace, ::testing::ValuesIn(kKeptPlaces),
                         [](const ::testing::TestParamInfo<kept_place>& info)
                         { return std::string(info.param.name); });

namespace
{
// Started at the largest UI font size the settings offer (48 pt), as a user who chose it starts it, with the
// option on and the browsers kept at the width of the settings: the default 200 pixels unless a case says.
class BrowsersWindowAtTheLargestFont : public BrowsersWindowStarted
{
protected:
    void ChooseSettings(SettingsStore& settings) override
    {
        // Measured at the size chosen, not at the one an earlier case of this process measured.
        fontsBefore = PFontManager::Get()->Sizes();
        PFontManager::Get()->ResetSizes();
        settings.SetInt32("auto_set_font_size", 0);
        settings.SetInt32("font_size_delta", kLargestFontSizeDelta);
    }
    void TearDown() override
    {
        BrowsersWindowStarted::TearDown();
        PFontManager::Get()->RestoreSizes(fontsBefore);
    }

    // The browsers' window opened by the Browsers button with the browsers kept at that width.
    UIKitWindow* OpenAt(float keptWidth)
    {
        OnWindow([&] { songEditor->browsers_width = keptWidth; });
        SetOption(1, 0);
        Click();
        return BrowsersWindow();
    }

    // The offset from the base size of the settings' "48 pt".
    static constexpr int32_t kLargestFontSizeDelta = 36;
    PFontManager::SizeState fontsBefore;
};
} // namespace

// Kept at 200 pixels, too narrow for the browsers' rows at 48 pt, the window opens as wide as they need
// there, and each browser shows its labels, rows and header buttons whole in it. Closed without being
// resized, it leaves the kept width as it was: at a smaller font the browsers take it again.
TEST_F(BrowsersWindowAtTheLargestFont, ItOpensAsWideAsTheBrowsersNeedAtTheFont)
{
    ASSERT_EQ(PFontManager::Get()->BaseSize(), 48);
    const float least = std::floor(DockedBrowsersArea::LeastWidth());
    ASSERT_GT(least, 200);
    UIKitWindow* own = OpenAt(200);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetBounds().Width(), least);

    UITabGroup* tabs = songEditor->BrowserTabs();
    for (int k = 0; k < tabs->CountTabs(); ++k)
    {
        OnThreadOf(own, [&] { tabs->SelectTab(k, true); });
        std::string cut;
        // The header's lines are counted at the layout after the first.
        const bool whole = WaitFor(
            [&]
            {
                cut.clear();
                OnThreadOf(own,
                           [&]
                           {
                               std::vector<cut_label> cuts;
                               FindCutLabels(own->GetRootElement(), &cuts);
                               FindCutIconButtons(own->GetRootElement(), &cuts);
                               for (const cut_label& each : cuts)
                                   cut += "\"" + each.text + "\" " + std::to_string(int(each.width)) +
                                          " px in " + std::to_string(int(each.room)) + "\n";
                           });
                return cut.empty();
            });
        EXPECT_TRUE(whole) << tabs->TabAt(k)->name.String() << ":\n" << cut;
    }

    own->PostMessage(looper_code::kQuitRequest);
    ASSERT_TRUE(WaitFor([&] { return own->IsHidden(); }));
    Drain();
    OnWindow([&] { EXPECT_EQ(songEditor->browsers_width, 200); });
}

// A kept width wider than the browsers need at 48 pt is the one the window opens at.
TEST_F(BrowsersWindowAtTheLargestFont, AWiderKeptWidthStays)
{
    const float wider = std::floor(DockedBrowsersArea::LeastWidth()) + 150;
    UIKitWindow* own = OpenAt(wider);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetBounds().Width(), wider);
    OnWindow([&] { EXPECT_EQ(songEditor->browsers_width, wider); });
}
