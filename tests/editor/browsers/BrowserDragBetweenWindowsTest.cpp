// A library row dragged out of a browser in one of our windows and released over an element of another, on
// the headless platform with a scripted pointer: the other window's element gets the browser's message for
// the row's own record, the pointer over that window shows the row's picture, and the browser's list hears
// whether its rows were dropped (not when Escape ended the drag).
#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/LibraryBrowser.h"
#include "editor/browsers/UIChordDB.h"
#include "editor/browsers/UICurveDB.h"
#include "editor/browsers/UIProgressionDB.h"
#include "editor/browsers/UIScaleDB.h"
#include "framework/Context.h"
#include "framework/PDrawSurface.h"
#include "framework/PMessage.h"
#include "framework/PString.h"
#include "framework/PTimer.h"
#include "framework/TList.h"
#include "library/DatabaseRecord.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgression.h"
#include "theory/ChordProgressionDB.h"
#include "theory/ScaleDB.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIList.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/DragCursorImage.h"
#include "ui/window/MessageDragRegistry.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Time passes only when the window's loops sleep; each sleep hands the input that has become due to the
// platform.
class CrossWindowDragClock final : public PTimerClock
{
public:
    // In microseconds, starting at an arbitrary nonzero time; script offsets are counted from the
    // value it has when a drag begins.
    int64_t now = 1000000;
    std::function<void(int64_t)> onAdvance;
    int64_t Now() override { return now; }
    // Moves the time first and then reports it, so input due exactly at the end of a sleep is
    // posted before the sleeping loop continues. Nothing really blocks here, which is why Wake has
    // nothing to do.
    void Sleep(int64_t micros) override
    {
        now += micros;
        if (onAdvance) onAdvance(now);
    }
    void Wake() override {}
};

// Takes the four library drags, as the song view's lanes and the chord palette do, and keeps what reaches it.
class LibraryDropTarget : public UIElement
{
public:
    explicit LibraryDropTarget(const PRect& frame)
        : UIElement(frame, "library target", UI_REQUIRES_MOUSE_MOVED_EVENTS, frame.Width(), frame.Width(),
                    frame.Height(), frame.Height(), 0, 0)
    {
        // One slot for each code; these are the four codes that the table of cases in the test
        // expects.
        SetDropType(0, drag_code::kChord);
        SetDropType(1, drag_code::kScale);
        SetDropType(2, drag_code::kProgression);
        SetDropType(3, drag_code::kCurve);
    }
    void MouseMoved(PPoint, UITransitMode, PMessage* dragged) override
    {
        // Keeps the code of the last drag seen. Moves without a drag leave it alone, so it can
        // still be read after the drag, but it has to be reset before the next one.
        if (dragged != nullptr) overWith = dragged->what;
    }
    void MessageDropped(PPoint where, PMessage* message) override
    {
        // Copies the message, because the test examines it after the drag has finished. The
        // callback comes last, when the drop is already recorded, and runs while the drop is still
        // being handled.
        dropped = *message;
        dropAt = where;
        ++drops;
        if (onDrop) onDrop();
    }

    uint32_t overWith = 0;
    PMessage dropped;
    PPoint dropAt{-1, -1};
    int drops = 0;
    std::function<void()> onDrop;
};

// What a drag needs to know of a row: the library's record, to compare with the one that arrives,
// and the point to press in the browsers' window.
struct dragged_row
{
    DatabaseRecord* record = nullptr;
    PPoint press;
};

// Two windows side by side on one headless platform, the first showing a library browser and the
// second filled by the drop target. SetUp fills four small libraries, Show puts a browser on one
// of them into the first window, DragOut plays a scripted drag, and Drop takes the browser away so
// that the next can be shown.
class BrowserDragBetweenWindows : public ::testing::Test
{
protected:
    // The browsers' window starts at 0 and is 320 wide, so a gap of 80 lies between the two.
    // Adding this to an x inside the other window gives the x to use in an event for the browsers'
    // window.
    static constexpr float kOtherLeft = 400;

    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        // Four steps up from this source file: browsers, editor, tests, then the root that holds
        // data. The source tree must therefore be present where the test runs.
        const std::filesystem::path source =
            std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
        ASSERT_EQ(
            chords.LoadListFile(nullptr, (source / "data" / "Chords" / "DefaultChords.vqCHRD").c_str(), 0),
            0);
        const std::string scaleFile = (std::filesystem::path(scratch.Path()) / "Drag.vqSCAL").string();
        // The stream is a temporary that closes at the end of this statement, so the text is fully
        // written before LoadListFile opens the file.
        std::ofstream(scaleFile) << "#Scale Database\n"
                                    "name=\"Major\"; notes=0,2,4,5,7,9,11; \n"
                                    "name=\"Dorian\"; notes=0,2,3,5,7,9,10; \n";
        ASSERT_EQ(scales.LoadListFile(nullptr, scaleFile.c_str(), 0), 0);
        const std::filesystem::path progressionFolder =
            std::filesystem::path(scratch.Path()) / "progressions";
        std::filesystem::create_directories(progressionFolder);
        progressions = std::make_unique<ChordProgressionDB>(progressionFolder.c_str());
        auto* progression = new ChordProgression(PString("C Am F G"));
        progression->SetName("C Am F G");
        ASSERT_NE(progressions->AddProgression(progression, "Mine"), nullptr);
        const std::filesystem::path curveFolder =
            std::filesystem::path(scratch.Path()) / MIDICCCurvePreset::kFolderName;
        std::filesystem::create_directories(curveFolder);
        curves = std::make_unique<MIDICCCurvePresetDB>(curveFolder.c_str());
        auto* swell = new MIDICCCurvePreset;
        swell->curve.SetController(11);
        swell->curve.AddPoint(0, 0.0f);
        swell->curve.AddPoint(512, 0.8f);
        swell->curve.AddPoint(1000, 0.3f);
        curves->AddPreset(swell, "Volume", "Swell");

        browsers = new UIKitWindow(&platform, PRect(0, 0, 320, 480), "browsers", "Browsers");
        other = new UIKitWindow(&platform, PRect(kOtherLeft, 0, kOtherLeft + 300, 300), "other", "Other");
        auto* otherRoot = new UIElement(0, "other root", 0, 0);
        other->SetRootElement(otherRoot, nullptr, true, false);
        // Covers the whole other window from its corner, so a point in that window has the same
        // coordinates in the target.
        target = new LibraryDropTarget(PRect(0, 0, 300, 300));
        otherRoot->AddChild(target, -1);
        target->SetFrame(PRect(0, 0, 300, 300));
        // The browsers' window gets the scripted clock, as its loop is the one that runs while its
        // row is dragged.
        browsers->SetLoopClock(&clock);
        clock.onAdvance = [this](int64_t now)
        {
            // Posts everything that has come due, since one sleep may pass several steps. With a
            // start of 1000000, the step at 20000 goes out once the clock reaches 1020000. The
            // index moves on before Post is called, so a step can't be posted twice.
            while (scriptNext < script.size() && script[scriptNext].first <= now - scriptStart)
                platform.Post(script[scriptNext++].second);
        };
    }
    void TearDown() override
    {
        // Has to come before the libraries are reset, because Drop still calls into the library
        // last shown.
        Drop();
        other->Quit();
        browsers->Quit();
        progressions.reset();
        curves.reset();
    }

    void Show(LibraryBrowser* made, Database2* library)
    {
        browser = made;
        shownLibrary = library;
        browsers->SetRootElement(browser->Panel(), nullptr, true, false);
        browsers->RecalculateLayout2(true);
        // Rows in a collapsed group are hidden, and FirstRecordRow passes over hidden rows, so the
        // groups are opened before the layout that gives the rows their frames.
        browser->ListModel()->ExpandAll();
        // The window sizes its root only; the panel lays out its header and list as the dock does.
        browser->Panel()->RecalculateLayout(320, 480);
        browsers->RunFrame();
    }
    // The window lets go of the panel before the browser is released, and the library then forgets
    // the browser's model. Clearing the pointer makes a second call harmless: the test calls this
    // after each case and TearDown calls it again.
    void Drop()
    {
        if (browser == nullptr) return;
        browsers->SetRootElement(nullptr, nullptr, true, false);
        browser->Release();
        browser = nullptr;
        shownLibrary->SetBrowserModel(nullptr);
    }

    // The first row with a record that lies wholly inside the window, and the middle of it.
    std::optional<dragged_row> FirstRecordRow() const
    {
        UIList* list = browser->ListModel()->List();
        for (UIListItem* row : list->items)
        {
            auto* record = static_cast<DatabaseRecord*>(row->data);
            // Rows that carry no record can't be dragged as one, so they are skipped.
            if (record == nullptr || row->IsHidden()) continue;
            const PRect frame = row->RowElement()->GetFrame();
            // The limits are the size of the browsers' window. A row with the frame 0, 40, 320, 60
            // passes and is pressed at (160, 50).
            if (frame.top < 0 || frame.bottom > 480 || frame.left < 0 || frame.right > 320) continue;
            return dragged_row{record,
                               PPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2)};
        }
        return std::nullopt;
    }
    // The cursor the list's drag of that row shows: its builder's picture made into a drag cursor.
    std::optional<drag_cursor_image> ExpectedCursor(DatabaseRecord* record) const
    {
        UIList* list = browser->ListModel()->List();
        UIListItem* row = nullptr;
        for (UIListItem* each : list->items)
            if (each->data == record) row = each;
        if (row == nullptr || !list->dragImageBuilder) return std::nullopt;
        TList<UIListItem*> rows;
        rows.AddItem(row);
        PMessage message;
        PDrawSurface image;
        bool owns = false;
        PPoint hot(0, 0);
        // Calls the list's own builder with this single row, so the expected picture and hot spot
        // follow any change in how rows are drawn. The message it fills is not used here.
        list->dragImageBuilder(list, &rows, &message, &image, &owns, &hot, PPoint(0, 0));
        drag_cursor_image cursor;
        // A builder that draws nothing and a picture that can't become a cursor both end as no
        // value, which the test treats as a failure.
        if (!image.HasPixels() ||
            !BuildDragCursorImage(image, static_cast<int32_t>(hot.x), static_cast<int32_t>(hot.y), &cursor))
            return std::nullopt;
        return cursor;
    }

    kit_event Event(KitEventType type, float x, float y)
    {
        kit_event event;
        event.type = type;
        // Addressed to the browsers' window whatever the position, so x may lie past its right
        // edge, as it does for a pointer whose button is still held.
        event.window = browsers->GetNativeWindow();
        event.where = PPoint(x, y);
        return event;
    }
    kit_event Button(bool down, float x, float y)
    {
        kit_event event = Event(down ? KitEventType::MouseDown : KitEventType::MouseUp, x, y);
        event.button = 1;
        event.clicks = 1;
        return event;
    }
    kit_event Escape()
    {
        kit_event event = Event(KitEventType::KeyDown, 0, 0);
        event.key = key_code::kEscape;
        return event;
    }
    // The row pressed, the pointer carried past the window's right edge onto the other window (the moves
    // keep coming to the window holding the button) and the further steps; whatever is left is delivered.
    void DragOut(PPoint press, std::vector<std::pair<int64_t, kit_event>> then)
    {
        // Times are microseconds from the press. The pointer first moves 20 to the side, then to x
        // 300, still inside the browsers' window, then to 440 and 450, which are 40 and 50 inside
        // the other window.
        script = {{20000, Event(KitEventType::MouseMoved, press.x + 20, press.y)},
                  {40000, Event(KitEventType::MouseMoved, 300, 60)},
                  {60000, Event(KitEventType::MouseMoved, kOtherLeft + 40, 60)},
                  {80000, Event(KitEventType::MouseMoved, kOtherLeft + 50, 70)}};
        for (auto& step : then)
            script.push_back(std::move(step));
        // Set before the press goes in, because the clock's callback reads both as soon as a loop
        // sleeps. An index left over from an earlier drag would make the new script look partly or
        // wholly played.
        scriptStart = clock.now;
        scriptNext = 0;
        platform.Inject(Button(true, press.x, press.y));
        // Steps that no sleep reached are posted now regardless of their time. After an Escape
        // this still delivers the button's release, so the next drag doesn't begin with the button
        // held.
        while (scriptNext < script.size())
            platform.Post(script[scriptNext++].second);
        platform.DeliverPostedEvents();
    }

    // Members are destroyed in reverse order, so the theme, the settings, the scratch folder and
    // the platform outlast the editor and the libraries declared below them.
    ThemeScope theme{"Dark V5"};
    TheorySettingsForTest settings;
    ScratchFolder scratch;
    HeadlessPlatform platform;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    ChordDB chords;
    ScaleDB scales;
    std::unique_ptr<ChordProgressionDB> progressions;
    std::unique_ptr<MIDICCCurvePresetDB> curves;
    Context parent{nullptr, "dragged browsers parent"};
    UIKitWindow* browsers = nullptr;
    UIKitWindow* other = nullptr;
    LibraryDropTarget* target = nullptr;
    LibraryBrowser* browser = nullptr;
    Database2* shownLibrary = nullptr;
    CrossWindowDragClock clock;
    // Pairs of an offset from scriptStart and the event due then. Offsets must ascend, since the
    // clock's callback stops at the first step that isn't due yet.
    std::vector<std::pair<int64_t, kit_event>> script;
    int64_t scriptStart = 0;
    size_t scriptNext = 0;
};

} // namespace

TEST_F(BrowserDragBetweenWindows, ARowDroppedInAnotherWindowCarriesItsRecordAndPicture)
{
    struct browser_case
    {
        const char* name;
        // A function rather than a browser, so that each one is created when its turn comes and
        // the window shows one at a time.
        std::function<LibraryBrowser*()> make;
        Database2* library;
        uint32_t code;
        const char* payloadField; // null: the record alone
        std::function<void*(DatabaseRecord*)> payload;
    };
    const browser_case cases[] = {
        {"chords", [this] { return new UIChordDB(&parent, &chords, &editor); }, &chords, drag_code::kChord,
         "chord", [](DatabaseRecord* record) -> void* { return GetChordOfRecord(record); }},
        {"scales", [this] { return new UIScaleDB(&parent, &scales, &editor); }, &scales, drag_code::kScale,
         "scale", [](DatabaseRecord* record) -> void* { return GetScaleOfRecord(record); }},
        {"progressions", [this] { return new UIProgressionDB(&parent, progressions.get(), &editor); },
         progressions.get(), drag_code::kProgression, "chordprogression",
         [](DatabaseRecord* record) -> void* { return ChordProgressionDB::GetProgression(record); }},
        {"curves", [this] { return new UICurveDB(&parent, curves.get(), &editor); }, curves.get(),
         drag_code::kCurve, nullptr, nullptr},
    };
    for (const browser_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Show(c.make(), c.library);
        const std::optional<dragged_row> row = FirstRecordRow();
        ASSERT_TRUE(row.has_value());
        // Worked out before the drag, while the list is at rest, and compared with what the
        // platform shows at the drop.
        const std::optional<drag_cursor_image> expected = ExpectedCursor(row->record);
        ASSERT_TRUE(expected.has_value()) << "each of these rows drags with a picture";

        std::vector<bool> ended;
        // Refers to a local of this loop body; Drop at the end of the body takes the browser down
        // before that local goes.
        browser->ListModel()->List()->onDragEnded = [&ended](UIList*, bool dropped)
        { ended.push_back(dropped); };
        HeadlessPlatform::cursor_image shown;
        bool cursorRead = false;
        target->drops = 0;
        target->overWith = 0;
        // Reads the other window's cursor from inside the drop, so the picture checked is the one
        // shown at the moment of release and not whatever the pointer shows once the drag has
        // ended.
        target->onDrop = [&]
        { cursorRead = platform.GetCursorImage(platform.CursorOf(other->GetNativeWindow()), &shown); };

        DragOut(row->press, {{100000, Button(false, kOtherLeft + 50, 70)}});

        EXPECT_EQ(target->overWith, c.code) << "the other window sees the drag pass over it";
        ASSERT_EQ(target->drops, 1);
        EXPECT_EQ(target->dropped.what, c.code);
        // Compares addresses: the target must receive the library's own record, not an equal one.
        EXPECT_EQ(target->dropped.GetPointer("record"), static_cast<void*>(row->record));
        // Curves have neither a field nor a payload function, and calling an empty std::function
        // would throw.
        if (c.payloadField != nullptr)
        {
            EXPECT_NE(c.payload(row->record), nullptr);
            EXPECT_EQ(target->dropped.GetPointer(c.payloadField), c.payload(row->record));
        }
        // The release was at x 450 for the browsers' window; less the other window's left edge of
        // 400 that is 50. The y stays 70 because both windows start at the same height.
        EXPECT_EQ(target->dropAt.x, 50);
        EXPECT_EQ(target->dropAt.y, 70);
        ASSERT_TRUE(cursorRead);
        EXPECT_EQ(shown.width, expected->width);
        EXPECT_EQ(shown.height, expected->height);
        EXPECT_EQ(shown.hotX, expected->hotX);
        EXPECT_EQ(shown.hotY, expected->hotY);
        EXPECT_TRUE(shown.pixels == expected->pixels) << "the pointer shows the row's own picture";
        // Comparing the whole list also checks the count: one call for one drag, with true for a
        // drop.
        EXPECT_EQ(ended, std::vector<bool>{true}) << "the browser's list hears that its row was dropped";
        EXPECT_EQ(MessageDragRegistry::Count(), 0) << "the drag's entry goes with the drag";

        // Escape over the other window: nothing arrives, and the list hears so.
        ended.clear();
        target->drops = 0;
        // The release still comes, 20 milliseconds after Escape and over the same spot, and must
        // not count as a drop, because the drag is already over.
        DragOut(row->press, {{100000, Escape()}, {120000, Button(false, kOtherLeft + 50, 70)}});
        EXPECT_EQ(target->drops, 0);
        EXPECT_EQ(ended, std::vector<bool>{false});
        EXPECT_EQ(MessageDragRegistry::Count(), 0);

        // The callback refers to locals of this loop body, while the target lives on into the next
        // case, so it is cleared before they go.
        target->onDrop = nullptr;
        Drop();
    }
}
