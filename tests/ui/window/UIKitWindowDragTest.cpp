// Dragging messages between our windows on both platforms: the drag runs in the source window's loop on the
// scripted clock, the pointer's moves reach the elements under it with the window's own copy of the message,
// and the release drops it there.
#include "framework/PDrawSurface.h"
#include "platform/kit/KeyCodes.h"
#include "tests/ui/window/MouseSuite.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/window/DragCursorImage.h"
#include "ui/window/MessageDragRegistry.h"

#include <thread>

namespace
{

constexpr uint32_t kDragCode = 0x54655374; // 'TeSt'

// Takes drops of 'TeSt' and '_DRP' and writes down what reaches it: "over x,y <what>" for each move (with
// "none" when nothing is dragged), "drop x,y <name or file> at x,y" for a drop.
class DragTarget : public UIElement
{
public:
    DragTarget(const PRect& frame, std::vector<std::string>* log, const char* name)
        : UIElement(frame, name, UI_REQUIRES_MOUSE_MOVED_EVENTS, frame.Width(), frame.Width(), frame.Height(),
                    frame.Height(), 0, 0),
          fLog(log)
    {
        SetDropType(0, kDragCode);
        SetDropType(1, kit_message::kDrop);
    }
    void MouseMoved(PPoint where, UITransitMode mode, PMessage* dragged) override
    {
        std::string what = "none";
        if (dragged != nullptr) what = Name(dragged);
        if (mode == UI_TRANSIT_EXITED) what += " exit";
        Note("over " + At(where) + " " + what);
        lastSeen = dragged;
        if (onOver) onOver();
    }
    void MessageDropped(PPoint where, PMessage* message) override
    {
        PPoint point;
        message->FindPoint("drop_point", &point);
        Note("drop " + At(where) + " " + Name(message) + " at " + At(point));
        dropped = message;
        if (onDrop) onDrop();
    }

    PMessage* lastSeen = nullptr;
    PMessage* dropped = nullptr;
    std::function<void()> onOver;
    std::function<void()> onDrop;

private:
    static std::string Name(PMessage* message)
    {
        const char* text = nullptr;
        if (message->FindString("name", &text) == 0) return text;
        int files = 0;
        std::string first;
        while (message->FindString("file", &text, files) == 0)
        {
            if (files == 0) first = text;
            ++files;
        }
        return files > 0 ? "file " + first + " x" + std::to_string(files) : "?";
    }
    static std::string At(PPoint where)
    {
        return std::to_string(static_cast<int>(where.x)) + "," + std::to_string(static_cast<int>(where.y));
    }
    void Note(const std::string& line) { fLog->push_back(std::string(GetName()) + " " + line); }
    std::vector<std::string>* fLog;
};

template <typename Kind> struct MessageDrag : MouseSuite<Kind>
{
    Probe* source = nullptr;
    DragTarget* target = nullptr;
    PMessage message{kDragCode};

    void SetUp() override
    {
        MouseSuite<Kind>::SetUp();
        if (this->IsSkipped()) return;
        message.AddString("name", "chord");
        // The source on the left half, the target on the right.
        source = this->AddProbe(PRect(0, 0, 100, 100), UI_REQUIRES_MOUSE_DOWN_EVENTS, "source");
        target = new DragTarget(PRect(100, 0, 200, 100), &this->log, "target");
        this->root->AddChild(target, -1);
        target->SetFrame(PRect(100, 0, 200, 100));
    }
    kit_event MoveTo(float x, float y) { return this->Event(KitEventType::MouseMoved, x, y); }
    kit_event Escape()
    {
        kit_event event = this->Event(KitEventType::KeyDown);
        event.key = key_code::kEscape;
        return event;
    }
    // The lines of the log that begin with the name.
    std::vector<std::string> LinesOf(const std::string& name)
    {
        std::vector<std::string> lines;
        for (const std::string& line : this->log)
            if (line.rfind(name + " ", 0) == 0) lines.push_back(line);
        return lines;
    }
};
TYPED_TEST_SUITE(MessageDrag, MouseKinds, KitKindNames);

TYPED_TEST(MessageDrag, DropsACopyOnTheElementUnderThePointerOfTheSameWindow)
{
    this->source->onDown = [this](PPoint)
    { this->window->RunDrag(&this->message, nullptr, PPoint(), nullptr, nullptr); };
    this->StartScript({{20000, this->MoveTo(150, 40)},
                       {40000, this->MoveTo(160, 45)},
                       {60000, this->Button(false, 160, 45)}});
    this->Feed(this->Button(true, 20, 20));
    EXPECT_EQ(this->LinesOf("target"),
              (std::vector<std::string>{"target over 150,40 chord", "target over 160,45 chord",
                                        "target drop 160,45 chord at 160,45", "target over 160,45 none"}));
    EXPECT_NE(this->target->dropped, &this->message) << "the window drops its own copy";
    EXPECT_EQ(MessageDragRegistry::Count(), 0) << "the drag's token lives only as long as the drag";
    EXPECT_EQ(MessageDragRegistry::Running(), 0u);
}

TYPED_TEST(MessageDrag, EscapeCancelsWithoutADrop)
{
    this->source->onDown = [this](PPoint)
    { this->window->RunDrag(&this->message, nullptr, PPoint(), nullptr, nullptr); };
    this->StartScript({{20000, this->MoveTo(150, 40)},
                       {40000, this->Escape()},
                       {60000, this->MoveTo(160, 40)},
                       {80000, this->Button(false, 160, 40)}});
    this->Feed(this->Button(true, 20, 20));
    // The element under the pointer hears that the drag left.
    EXPECT_EQ(this->LinesOf("target"),
              (std::vector<std::string>{"target over 150,40 chord", "target over -1,-1 none exit"}));
    EXPECT_EQ(MessageDragRegistry::Count(), 0);
}

TYPED_TEST(MessageDrag, ADragWhoseEntryGoesMidwayEndsWithoutADrop)
{
    // The source window goes away during the drag (its entries with it): nothing more is carried.
    this->target->onOver = [this] { MessageDragRegistry::UnregisterSource(this->window); };
    this->source->onDown = [this](PPoint)
    { this->window->RunDrag(&this->message, nullptr, PPoint(), nullptr, nullptr); };
    this->StartScript({{20000, this->MoveTo(150, 40)},
                       {40000, this->MoveTo(160, 40)},
                       {60000, this->Button(false, 160, 40)}});
    this->Feed(this->Button(true, 20, 20));
    const std::vector<std::string> lines = this->LinesOf("target");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "target over 150,40 chord");
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("drop"), std::string::npos) << line;
}

TYPED_TEST(MessageDrag, ADragReachesAnotherOfOurWindows)
{
    // A second window to the right of the first: the pointer's moves still come to the source window (the
    // button holds it), beyond its right edge.
    auto* other = new UIKitWindow(this->platform.get(), PRect(300, 0, 500, 100), "other", "Other");
    auto* otherRoot = new UIElement(0, "root2", 0, 0);
    other->SetRootElement(otherRoot, nullptr, true, false);
    auto* far = new DragTarget(PRect(0, 0, 200, 100), &this->log, "far");
    otherRoot->AddChild(far, -1);
    far->SetFrame(PRect(0, 0, 200, 100));

    this->source->onDown = [this](PPoint)
    { this->window->RunDrag(&this->message, nullptr, PPoint(), nullptr, nullptr); };
    this->StartScript({{20000, this->MoveTo(150, 40)},
                       {40000, this->MoveTo(350, 40)},
                       {60000, this->MoveTo(360, 50)},
                       {80000, this->Button(false, 360, 50)}});
    this->Feed(this->Button(true, 20, 20));
    EXPECT_EQ(this->LinesOf("target"),
              (std::vector<std::string>{"target over 150,40 chord", "target over -1,-1 none exit"}));
    EXPECT_EQ(this->LinesOf("far"),
              (std::vector<std::string>{"far over 50,40 chord", "far over 60,50 chord",
                                        "far drop 60,50 chord at 60,50", "far over 60,50 none"}));
    other->Quit();
}

// A window of drop targets at the frame, "name" writing down what reaches it.
UIKitWindow* TargetWindow(Platform* platform, const PRect& frame, const char* name,
                          std::vector<std::string>* log)
{
    auto* window = new UIKitWindow(platform, frame, name, name);
    auto* root = new UIElement(0, "root", 0, 0);
    window->SetRootElement(root, nullptr, true, false);
    auto* target = new DragTarget(PRect(0, 0, frame.Width(), frame.Height()), log, name);
    root->AddChild(target, -1);
    target->SetFrame(PRect(0, 0, frame.Width(), frame.Height()));
    return window;
}

// Over two of our windows at once, the drag lands on the one the desktop stacks on top; the headless
// platform stacks them as they are made and raised, SDL without a display knows no order and the window made
// last counts as the top one.
TYPED_TEST(MessageDrag, ADragOverOverlappingWindowsLandsOnTheTopOne)
{
    constexpr bool kStacked = std::is_same_v<TypeParam, HeadlessKind>;
    UIKitWindow* older = TargetWindow(this->platform.get(), PRect(300, 0, 500, 100), "older", &this->log);
    UIKitWindow* newer = TargetWindow(this->platform.get(), PRect(400, 0, 600, 100), "newer", &this->log);
    // A third window over the source window's right part, the target's left half under it.
    UIKitWindow* cover = TargetWindow(this->platform.get(), PRect(150, 0, 250, 100), "cover", &this->log);
    this->source->onDown = [this](PPoint)
    { this->window->RunDrag(&this->message, nullptr, PPoint(), nullptr, nullptr); };
    auto dropAt = [this](float x)
    {
        this->log.clear();
        this->StartScript({{20000, this->MoveTo(x, 40)}, {40000, this->Button(false, x, 40)}});
        this->Feed(this->Button(true, 20, 20));
        for (const std::string& line : this->log)
            if (line.find(" drop ") != std::string::npos) return line;
        return std::string("no drop");
    };
    EXPECT_EQ(dropAt(450), "newer drop 50,40 chord at 50,40");
    this->platform->RaiseWindow(older->GetNativeWindow());
    EXPECT_EQ(dropAt(450),
              kStacked ? "older drop 150,40 chord at 150,40" : "newer drop 50,40 chord at 50,40");
    EXPECT_EQ(dropAt(350), "older drop 50,40 chord at 50,40") << "only one window there";
    // Without an order the source window counts as on top of its own part of the screen.
    EXPECT_EQ(dropAt(160),
              kStacked ? "cover drop 10,40 chord at 10,40" : "target drop 160,40 chord at 160,40");
    this->platform->RaiseWindow(this->native);
    EXPECT_EQ(dropAt(160), "target drop 160,40 chord at 160,40");
    older->Quit();
    newer->Quit();
    cover->Quit();
}

TYPED_TEST(MessageDrag, StartMessageDragRunsOnceThePressHasBeenDispatched)
{
    PDrawSurface image;
    ASSERT_TRUE(image.InitFromRect(PRect(0, 0, 40, 20)));
    image.FillRect(PRect(0, 0, 40, 20), pixel_mode::Copy, 0xFF3366CC);
    bool pressReturned = false;
    kit_cursor shown = 0;
    this->source->onDown = [&](PPoint)
    {
        PPoint hot(5, 5);
        this->window->StartMessageDrag(&this->message, &image, &hot, false);
        EXPECT_TRUE(this->window->IsDragOutPending());
        EXPECT_EQ(this->LinesOf("target").size(), 0u) << "nothing is dragged before the press returns";
        pressReturned = true;
    };
    this->target->onDrop = [&]
    {
        EXPECT_TRUE(pressReturned);
        if constexpr (std::is_same_v<TypeParam, HeadlessKind>) shown = this->platform->CursorOf(this->native);
    };
    this->StartScript({{20000, this->MoveTo(150, 40)}, {40000, this->Button(false, 150, 40)}});
    this->Feed(this->Button(true, 20, 20));
    EXPECT_EQ(this->LinesOf("target").at(1), "target drop 150,40 chord at 150,40");
    EXPECT_FALSE(this->window->IsDragOutPending());
    ASSERT_NE(UIKitWindow::DragCursor(), 0u);
    if constexpr (std::is_same_v<TypeParam, HeadlessKind>)
    {
        EXPECT_EQ(shown, UIKitWindow::DragCursor()) << "the drag shows its cursor";
        HeadlessPlatform::cursor_image cursor;
        ASSERT_TRUE(this->platform->GetCursorImage(shown, &cursor));
        EXPECT_TRUE(cursor.translucent);
        EXPECT_EQ(cursor.width, 40);
        EXPECT_EQ(cursor.hotX, 5);
        EXPECT_NE(this->platform->CursorOf(this->native), shown) << "the arrow is back after the drop";
    }
}

TYPED_TEST(MessageDrag, AFileDragCarriesItsFirstFileAndOneWithoutAFileIsIgnored)
{
    PMessage files(kit_message::kDrop);
    files.AddString("file", "/tmp/one.mid");
    files.AddString("file", "/tmp/two.mid");
    PMessage noFile(kit_message::kDrop);
    this->source->onDown = [&](PPoint)
    {
        this->window->StartMessageDrag(&noFile, nullptr, nullptr, false);
        EXPECT_FALSE(this->window->IsDragOutPending());
        this->window->StartMessageDrag(&files, nullptr, nullptr, false);
    };
    this->StartScript({{20000, this->MoveTo(150, 40)}, {40000, this->Button(false, 150, 40)}});
    this->Feed(this->Button(true, 20, 20));
    EXPECT_EQ(this->LinesOf("target").at(1), "target drop 150,40 file /tmp/one.mid x1 at 150,40");
}

// The source learns how its prepared drag ended, once: dropped, cancelled, or replaced before it started.
TYPED_TEST(MessageDrag, APreparedDragTellsItsSourceHowItEnded)
{
    std::vector<std::string> ended;
    auto note = [&ended](const char* name)
    {
        return [&ended, name](bool dropped)
        { ended.push_back(std::string(name) + (dropped ? " dropped" : " not dropped")); };
    };
    this->source->onDown = [&](PPoint)
    {
        this->window->StartMessageDrag(&this->message, nullptr, nullptr, false);
        this->window->SetMessageDragEnded(note("replaced"));
        this->window->StartMessageDrag(&this->message, nullptr, nullptr, false);
        this->window->SetMessageDragEnded(note("drag"));
        EXPECT_EQ(ended, (std::vector<std::string>{"replaced not dropped"}))
            << "the drag has not started yet";
    };
    this->StartScript({{20000, this->MoveTo(150, 40)}, {40000, this->Button(false, 150, 40)}});
    this->Feed(this->Button(true, 20, 20));
    EXPECT_EQ(ended, (std::vector<std::string>{"replaced not dropped", "drag dropped"}));

    ended.clear();
    this->StartScript(
        {{20000, this->MoveTo(150, 40)}, {40000, this->Escape()}, {60000, this->Button(false, 150, 40)}});
    this->Feed(this->Button(true, 20, 20));
    EXPECT_EQ(ended, (std::vector<std::string>{"replaced not dropped", "drag not dropped"}));

    // Nothing prepared: the callback hears at once that nothing was dropped.
    ended.clear();
    this->window->SetMessageDragEnded(note("alone"));
    EXPECT_EQ(ended, (std::vector<std::string>{"alone not dropped"}));
}

TYPED_TEST(MessageDrag, OtherThreadsCannotStartADrag)
{
    std::thread worker([this] { this->window->StartMessageDrag(&this->message, nullptr, nullptr, false); });
    worker.join();
    EXPECT_FALSE(this->window->IsDragOutPending());
}

TYPED_TEST(MessageDrag, AReleaseBeforeTheDragStartsDropsWhereThePointerIs)
{
    if constexpr (!std::is_same_v<TypeParam, HeadlessKind>)
    {
        GTEST_SKIP() << "the pointer is set directly";
    }
    else
    {
        // The button is already up when the loop first looks: the message drops at once.
        this->source->onDown = [this](PPoint)
        {
            this->platform->SetMouseState(this->native, PPoint(120, 30), 0);
            this->window->RunDrag(&this->message, nullptr, PPoint(), nullptr, nullptr);
        };
        this->Feed(this->Button(true, 20, 20));
        EXPECT_EQ(this->LinesOf("target").at(1), "target drop 120,30 chord at 120,30");
    }
}

TYPED_TEST(MessageDrag, FilesFromAnotherProgramShowOverTheTargetBeforeTheDrop)
{
    this->Move(150, 40);
    this->log.clear();
    // A name of the form our drags once had is a file like any other.
    kit_event files = this->Event(KitEventType::FilesDropped, 150, 40);
    files.files = {PString("/tmp/0x55AA.pmessage"), PString("/tmp/b.mid")};
    if constexpr (std::is_same_v<TypeParam, HeadlessKind>)
    {
        // The headless platform tells what a desktop that reports hovering would.
        kit_event entered = files;
        entered.type = KitEventType::FilesEntered;
        this->Feed(entered);
        this->Feed(this->Event(KitEventType::FilesMoved, 160, 45));
        this->Feed(files);
        EXPECT_EQ(this->LinesOf("target"),
                  (std::vector<std::string>{"target over 150,40 file /tmp/0x55AA.pmessage x2",
                                            "target over 160,45 file /tmp/0x55AA.pmessage x2",
                                            "target drop 160,45 file /tmp/0x55AA.pmessage x2 at 160,45",
                                            "target over 160,45 none"}));
    }
    else
    {
        // SDL tells of the files only at the drop: they enter where the pointer is and drop there.
        this->Feed(files);
        EXPECT_EQ(this->LinesOf("target"),
                  (std::vector<std::string>{"target over 150,40 file /tmp/0x55AA.pmessage x2",
                                            "target drop 150,40 file /tmp/0x55AA.pmessage x2 at 150,40",
                                            "target over 150,40 none"}));
    }
}

TYPED_TEST(MessageDrag, FilesThatLeaveWithoutADropLeaveNothingBehind)
{
    if constexpr (!std::is_same_v<TypeParam, HeadlessKind>)
    {
        GTEST_SKIP() << "SDL does not tell of files that are not dropped";
    }
    else
    {
        kit_event entered = this->Event(KitEventType::FilesEntered, 150, 40);
        entered.files = {PString("/tmp/a.mid"), PString(""), PString("bad\x01name")};
        this->Feed(entered);
        this->Feed(this->Event(KitEventType::FilesLeft));
        EXPECT_EQ(this->LinesOf("target"), (std::vector<std::string>{"target over 150,40 file /tmp/a.mid x1",
                                                                     "target over -1,-1 none exit"}));
        EXPECT_EQ(this->window->DropMessage().what, 0u);
    }
}

TEST(DragCursorAcrossPlatforms, ADragOnANewPlatformLeavesTheOldPlatformsCursorAndTheNewOnesAlone)
{
    // The drag cursor of a platform that has gone is forgotten, not freed through the new platform (which
    // may even sit at the old one's address and give out the same cursor ids).
    PDrawSurface image;
    ASSERT_TRUE(image.InitFromRect(PRect(0, 0, 20, 10)));
    PMessage message(kDragCode);
    PPoint hot(2, 2);
    for (int round = 0; round < 2; ++round)
    {
        auto platform = std::make_unique<HeadlessPlatform>();
        const uint32_t pixel = 0xFF00FF00;
        const kit_cursor plain = platform->CreateCursor(&pixel, 1, 1, 0, 0);
        auto* window = new UIKitWindow(platform.get(), PRect(0, 0, 100, 50), "drag cursor", "Drag Cursor");
        window->StartMessageDrag(&message, &image, &hot, false);
        HeadlessPlatform::cursor_image record;
        ASSERT_TRUE(platform->GetCursorImage(plain, &record));
        EXPECT_FALSE(record.destroyed) << "round " << round;
        EXPECT_EQ(UIKitWindow::DragCursorFor(platform.get()), UIKitWindow::DragCursor());
        // A second drag on the same platform frees the first one's cursor.
        const kit_cursor first = UIKitWindow::DragCursor();
        window->StartMessageDrag(&message, &image, &hot, false);
        ASSERT_TRUE(platform->GetCursorImage(first, &record));
        EXPECT_TRUE(record.destroyed);
        window->Quit();
    }
}

// The cursor picture of a 40 x 20 drag image: rounded transparent corners, 7/8 of the image's alpha, the
// arrow at the hot spot.
TEST(DragCursorImage, RoundsFadesAndPutsTheArrowAtTheHotSpot)
{
    PDrawSurface image;
    ASSERT_TRUE(image.InitFromRect(PRect(0, 0, 40, 20)));
    image.FillRect(PRect(0, 0, 40, 20), pixel_mode::Copy, 0xFF3366CC);
    drag_cursor_image cursor;
    ASSERT_TRUE(BuildDragCursorImage(image, 10, 5, &cursor));
    ASSERT_EQ(cursor.width, 40);
    ASSERT_EQ(cursor.height, 20);
    EXPECT_EQ(cursor.hotX, 10);
    EXPECT_EQ(cursor.hotY, 5);
    auto at = [&](int x, int y) { return cursor.pixels[static_cast<size_t>(y) * 40 + x]; };
    const uint32_t faded = FadeDragPixel(0xFF3366CC);
    EXPECT_EQ(faded & 0xFFFFFF, 0x3366CCu) << "the colour stays";
    EXPECT_NEAR(static_cast<int>(faded >> 24), 0xFF * 7 / 8, 2);
    for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 19}, {39, 19}})
        EXPECT_EQ(at(x, y) >> 24, 0u) << "corner " << x << "," << y;
    for (auto [x, y] : {std::pair{2, 2}, {37, 2}, {2, 17}, {37, 17}, {30, 15}, {3, 0}})
        EXPECT_EQ(at(x, y), faded) << x << "," << y;
    // Partly covered edge pixels of a corner keep part of their alpha.
    EXPECT_GT(at(0, 1) >> 24, 0u);
    EXPECT_LT(at(0, 1) >> 24, faded >> 24);
    // Inside the arrow, near its tip: white and opaque; its outline dark.
    EXPECT_EQ(at(10 + 2, 5 + 6), 0xFFFFFFFFu);
    EXPECT_LT(at(10 + 0, 5 + 6) & 0xFF, 0x40u);
}

// The picture a drag's own window shows: sized to the images it holds, the second and third piled behind the
// first, each 8 pixels further right and down, the hot spot the first image's.
TEST(DragCursorImage, ThePicturePilesTheFurtherImagesBehindTheFirst)
{
    auto filled = [](uint32_t colour)
    {
        auto image = std::make_unique<PDrawSurface>();
        image->InitFromRect(PRect(0, 0, 30, 20));
        image->FillRect(PRect(0, 0, 30, 20), pixel_mode::Copy, colour);
        return image;
    };
    const auto first = filled(0xFF102030);
    const auto second = filled(0xFF405060);
    const auto third = filled(0xFF708090);
    PDrawSurface empty;
    struct place
    {
        int32_t x, y;
        uint32_t colour; // 0: nothing there
    };
    struct pile_case
    {
        const char* name;
        const PDrawSurface* first;
        const PDrawSurface* second;
        const PDrawSurface* third;
        int32_t width, height, hotX, hotY;
        std::vector<place> places;
    };
    const pile_case cases[] = {
        {"all three",
         first.get(),
         second.get(),
         third.get(),
         46,
         36,
         5,
         5,
         {{10, 10, 0xFF102030},
          {34, 10, 0xFF405060},
          {20, 24, 0xFF405060},
          {42, 20, 0xFF708090},
          {20, 32, 0xFF708090},
          {4, 30, 0},
          {40, 4, 0}}},
        {"first and second", first.get(), second.get(), nullptr, 38, 28, 5, 5, {{34, 10, 0xFF405060}}},
        // Its place stays where it would be: the hot spot, the first image's, lies outside the picture.
        {"second alone", &empty, second.get(), nullptr, 30, 20, -3, -3, {{10, 10, 0xFF405060}}},
        {"first alone", first.get(), nullptr, &empty, 30, 20, 5, 5, {{29 - 3, 19 - 3, 0xFF102030}}},
    };
    for (const pile_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        drag_cursor_image picture;
        ASSERT_TRUE(BuildDragPicture(c.first, 5, 5, c.second, c.third, &picture));
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.hotX, c.hotX);
        EXPECT_EQ(picture.hotY, c.hotY);
        ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(picture.width) * picture.height);
        for (const place& p : c.places)
        {
            const uint32_t shown = picture.pixels[static_cast<size_t>(p.y) * picture.width + p.x];
            const uint32_t expected = p.colour == 0 ? shown & 0xFFFFFF : FadeDragPixel(p.colour);
            EXPECT_EQ(shown, expected) << p.x << "," << p.y;
        }
        // Every image keeps its rounded corners in the pile: the first's top-left one is see-through.
        if (c.first->HasPixels())
        {
            EXPECT_EQ(picture.pixels[0] >> 24, 0u);
        }
    }
    drag_cursor_image none;
    EXPECT_FALSE(BuildDragPicture(&empty, 0, 0, nullptr, &empty, &none));
    EXPECT_FALSE(BuildDragPicture(nullptr, 0, 0, nullptr, nullptr, &none));
}

TEST(DragCursorImage, LargeImagesAreCutAroundTheHotSpotAndEmptyOnesRefused)
{
    PDrawSurface image;
    ASSERT_TRUE(image.InitFromRect(PRect(0, 0, 600, 30)));
    drag_cursor_image cursor;
    ASSERT_TRUE(BuildDragCursorImage(image, 590, 10, &cursor));
    EXPECT_EQ(cursor.width, kMaxDragCursorSide);
    EXPECT_EQ(cursor.height, 30);
    EXPECT_EQ(cursor.hotX, 590 - (600 - kMaxDragCursorSide));
    // A hot spot at the bottom-right corner: the arrow is cut, nothing is written outside.
    ASSERT_TRUE(BuildDragCursorImage(image, 599, 29, &cursor));
    EXPECT_EQ(cursor.pixels.size(), static_cast<size_t>(kMaxDragCursorSide) * 30);

    PDrawSurface none;
    EXPECT_FALSE(BuildDragCursorImage(none, 0, 0, &cursor));
}

} // namespace
