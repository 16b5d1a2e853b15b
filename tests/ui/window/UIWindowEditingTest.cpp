/*
 * Drives in-place text editing in a window from its start to its end and checks what the caller
 * gets told. StartEditing records the edit, an open step puts a kit editor over the tree, and
 * typed text and keys then go to that editor until something ends the edit. The typed fixture
 * collects the endings and changes that the two callbacks report, and pumps the platform so that
 * pending steps run before a test looks at the editor. The untyped tests call from other threads
 * and use RunMainThreadJobs to decide when the open and close steps run.
 */
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/window/DualPlatformWindow.h"

#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitTextEditor.h"
#include "platform/os/OsThread.h"
#include "tests/support/ThreadState.h"
#include "ui/toolkit/UIFlyingTextControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ui_window_editing_test
{

namespace
{
using namespace dual_platform;

struct Ending
{
    std::string text;
    // True after Return, a new edit, a press outside the editor or a closed layer; false after
    // Escape or Quit.
    bool accepted;
};

// The callbacks append rather than overwrite, so a test can check how often and in which order
// they ran, not just the last call.
template <typename Kind> struct Editing : WindowOn<Kind>
{
    // Pixel checks and the golden image depend on theme colours, so the theme is fixed for the
    // whole test.
    ThemeScope theme{"Dark V5"};
    std::vector<Ending> endings;
    std::vector<std::string> changes;

    // Style 1 gives an editor that commits on Return, style 0 a multi-line one. The pump at the
    // end lets a pending open step run, so Editor() can be used right after Start.
    void Start(const char* text, int32_t style = 1, PRect rect = PRect(10, 10, 150, 32))
    {
        this->window->StartEditing(
            rect, text, "hint",
            [this](const PString& t, bool accepted) {
                endings.push_back({t.String(), accepted});
            },
            [this](const PString& t, char key)
            {
                EXPECT_EQ(key, 0);
                changes.push_back(t.String());
            },
            false, nullptr, false, style);
        this->Pump();
    }
    void Pump() { Kind::Pump(*this->platform); }
    // Text and keys enter through the window's own handlers, not through the editor, so the tests
    // also cover where the window sends its input.
    void Type(const char* text) { this->window->OnTextInput(text); }
    void Press(int32_t key, uint32_t modifiers = 0) { this->window->OnKeyDown(key, modifiers, false); }
    std::shared_ptr<KitTextEditor> Editor() { return this->window->KitEditor(); }
};
TYPED_TEST_SUITE(Editing, Kinds, KindNames);

TYPED_TEST(Editing, EnterCommitsWhatWasTypedAndEveryChangeIsReported)
{
    EXPECT_EQ(this->window->GetEditedText(), "");
    this->Start("12");
    ASSERT_NE(this->Editor(), nullptr);
    EXPECT_EQ(this->window->EditState(), 1);
    EXPECT_TRUE(this->window->fInPlaceEditing.load());
    // Backspace makes 12 into 1, then the typed digits give 10 and 105: three inputs, three
    // reported changes.
    this->Press(key_code::kBackspace);
    this->Type("0");
    this->Type("5");
    EXPECT_EQ(this->window->GetEditedText(), "105");
    // Keys go to the editor, not to the window's looper.
    EXPECT_EQ(this->window->CountQueued(), 0);
    // The ending is reported before OnKeyDown returns, while the editor is looked for only after
    // the pump, when a pending close step has run.
    this->Press(key_code::kReturn);
    ASSERT_EQ(this->endings.size(), 1u);
    EXPECT_EQ(this->endings[0].text, "105");
    EXPECT_TRUE(this->endings[0].accepted);
    EXPECT_EQ(this->changes, (std::vector<std::string>{"1", "10", "105"}));
    this->Pump();
    EXPECT_EQ(this->Editor(), nullptr);
    EXPECT_EQ(this->window->EditState(), 0);
    EXPECT_FALSE(this->window->fInPlaceEditing.load());
    EXPECT_EQ(this->window->GetEditedText(), "");
    // Keys reach the window again.
    this->Press('A');
    EXPECT_EQ(this->window->CountQueued(), 1);
}

TYPED_TEST(Editing, EscapeReportsTheCurrentTextNotAccepted)
{
    this->Start("old");
    // End puts the caret behind the last character, so that er is appended to old whatever caret
    // the editor opens with.
    this->Press(key_code::kEnd);
    this->Type("er");
    this->Press(key_code::kEscape);
    ASSERT_EQ(this->endings.size(), 1u);
    EXPECT_EQ(this->endings[0].text, "older");
    EXPECT_FALSE(this->endings[0].accepted);
}

TYPED_TEST(Editing, MultiLineEnterBreaksTheLineAndCommitsOnlyByOtherPaths)
{
    this->Start("a", 0);
    EXPECT_TRUE(this->Editor()->IsMultiLine());
    // Here Return is text: it puts a line break between a and b and leaves the edit open, so
    // EndEditing has to commit it.
    this->Press(key_code::kReturn);
    this->Type("b");
    EXPECT_TRUE(this->endings.empty());
    this->window->EndEditing(true);
    ASSERT_EQ(this->endings.size(), 1u);
    EXPECT_EQ(this->endings[0].text, "a\nb");
}

TYPED_TEST(Editing, EditsEndByANewEditAPressARemovedLayerAndQuit)
{
    // A second edit commits the first before it opens.
    this->Start("first");
    this->Start("second");
    ASSERT_EQ(this->endings.size(), 1u);
    EXPECT_EQ(this->endings[0].text, "first");
    EXPECT_TRUE(this->endings[0].accepted);
    EXPECT_EQ(this->window->GetEditedText(), "second");

    // A press inside the editor places the caret; one in the tree commits.
    this->window->OnMouseDown(PPoint(12, 20), 1, 1, 0);
    EXPECT_EQ(this->endings.size(), 1u);
    // The press at x 12 is only 2 units inside the editor's left edge at 10, so the caret lands
    // before the first character.
    EXPECT_EQ(this->Editor()->Caret(), 0);
    // This point lies outside the editor, which ends at 150, 32, so the press belongs to the tree.
    this->window->OnMouseDown(PPoint(180, 80), 1, 1, 0);
    ASSERT_EQ(this->endings.size(), 2u);
    EXPECT_EQ(this->endings[1].text, "second");
    EXPECT_TRUE(this->endings[1].accepted);

    // Removing any layer commits.
    this->Start("third");
    PPoint where(0, 0);
    const layer_id id = this->window->AddLayer(new Fill(0xFF0000FF, 20, 20), where, 1, 0, 0, false);
    this->window->CloseLayer(id, true, true);
    ASSERT_EQ(this->endings.size(), 3u);
    EXPECT_EQ(this->endings[2].text, "third");
    EXPECT_TRUE(this->endings[2].accepted);

    // Quitting does not accept.
    this->Start("fourth");
    this->Type("!");
    this->window->Quit();
    // The window must not be used after Quit, so the pointer is cleared; the pump needs only the
    // platform, and the endings live in the fixture.
    this->window = nullptr;
    this->Pump();
    ASSERT_EQ(this->endings.size(), 4u);
    EXPECT_EQ(this->endings[3].text, "fourth!");
    EXPECT_FALSE(this->endings[3].accepted);
}

TYPED_TEST(Editing, ChangesStopOnceTheEditIsClosing)
{
    this->Start("x");
    // The shared pointer keeps the control alive after the window has dropped it, so its callbacks
    // can still be called late, as a slow editor might do.
    std::shared_ptr<UIFlyingTextControl> control = this->window->CurrentEditor();
    ASSERT_NE(control, nullptr);
    this->window->EndEditing(true);
    // A change the editor reports after the edit began to close reaches nobody.
    const size_t before = this->changes.size();
    // The close may clear this callback or leave it set; both are accepted as long as no change
    // reaches the caller.
    if (control->changeCallback != nullptr) control->changeCallback(control.get(), 0, control->user);
    EXPECT_EQ(this->changes.size(), before);
    // Enter on an editor that is no longer the window's ends nothing.
    this->Start("y");
    // The old control reports Enter while y is being edited: y must stay open, and the one ending
    // counted is still that of x.
    control->enterCallback(control.get(), control->user);
    EXPECT_EQ(this->window->EditState(), 1);
    EXPECT_EQ(this->endings.size(), 1u);
}

TYPED_TEST(Editing, EditorTakesItsFontAndTruncatedRectangleAndIsDrawnOnTop)
{
    struct row
    {
        float size;
        PRect rect;
        float expectedSize;
        PRect expectedBounds;
    };
    const float base = static_cast<float>(PFontManager::Get()->BaseSize());
    // Edges are cut towards zero, not rounded or floored: 10.7 becomes 10, 150.9 becomes 150, and
    // -3.7 becomes -3 rather than -4.
    for (const row& r : {row{0, PRect(10.7f, 10.2f, 150.9f, 32.5f), base, PRect(10, 10, 150, 32)},
                         row{-20, PRect(-3.7f, 5, 100, 30), 20, PRect(-3, 5, 100, 30)}})
    {
        // A size of 0 stands for no font given, so the control reports 0; a negative size must
        // reach the control with its sign.
        PFont* font = r.size != 0 ? PFontManager::Get()->GetFont("system", 0, r.size, 0) : nullptr;
        this->window->StartEditing(
            r.rect, "T", nullptr, [](const PString&, bool) {}, nullptr, false, font, false, 1);
        // The test drops its reference right after the call, so the edit cannot rely on the caller
        // to keep the font alive.
        if (font != nullptr) font->Release();
        this->Pump();
        std::shared_ptr<UIFlyingTextControl> control = this->window->CurrentEditor();
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->fontSize, r.size);
        std::shared_ptr<KitTextEditor> editor = this->Editor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->Bounds(), r.expectedBounds);
        EXPECT_EQ(KitTextEditor::Defaults().selection, 0xFF0094FFu);
        EXPECT_EQ(KitTextEditor::Defaults().rounding, 0);
        EXPECT_EQ(KitTextEditor::Defaults().border, ThemeColor(0xED0000));
        this->Frame();
        // The editor covers the black root with its border and ground.
        EXPECT_EQ(this->Pixel(static_cast<int>(r.expectedBounds.right) - 1, 20), ThemeColor(0xED0000));
        // For a right edge of 150 the border is read at x 149 and the ground at 147, past the
        // border and well away from the single letter at the left.
        EXPECT_EQ(this->Pixel(static_cast<int>(r.expectedBounds.right) - 3, 20),
                  KitTextEditor::Defaults().background);
        this->window->EndEditing(true);
        this->Pump();
        this->Frame();
        // Black here shows that closing the editor also had its area drawn again; without that its
        // last picture would stay on the surface.
        EXPECT_EQ(this->Pixel(static_cast<int>(r.expectedBounds.right) - 3, 20), 0xFF000000u);
    }
}

TYPED_TEST(Editing, OpenEditorWithASelectionDrawsAsTheGoldenImage)
{
    this->Start("Velquor edits", 1, PRect(20, 30, 180, 56));
    this->Editor()->Select(3, 7);
    PRect area = this->Editor()->Bounds();
    // The selection was set on the editor directly, past the window, so the test marks the area
    // for drawing itself.
    this->window->Invalidate(area, false);
    this->Frame();
    EXPECT_TRUE(MatchesGolden(*this->platform->GetWindowSurface(this->Native()), "window_inplace_editor"));
}

TEST(UIWindowEditingThreads, AnEditStartedOffTheUIThreadOpensThereAndEndsFromAnywhere)
{
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 200, 100), "threads", "Threads");
    window->SetRootElement(new Fill(0xFF000000, 200, 100), nullptr, true, false);
    std::vector<Ending> endings;
    // The threads in this test are joined at once, so nothing overlaps and endings needs no lock:
    // what is tested is which thread calls, not a race.
    std::thread(
        [&]
        {
            window->StartEditing(
                PRect(0, 0, 100, 20), "far", nullptr,
                [&](const PString& t, bool accepted) {
                    endings.push_back({t.String(), accepted});
                },
                nullptr, false, nullptr, false, 1);
        })
        .join();
    // The open step waits for the UI thread.
    EXPECT_EQ(window->KitEditor(), nullptr);
    // The text can be read as soon as the edit is recorded, before any editor exists.
    EXPECT_EQ(window->GetEditedText(), "far");
    platform.RunMainThreadJobs();
    ASSERT_NE(window->KitEditor(), nullptr);
    EXPECT_TRUE(platform.IsTextInputOn(window->GetNativeWindow()));
    std::thread([&] { window->EndEditing(true); }).join();
    // The ending was reported by the time the other thread was joined, without a job on the UI
    // thread; removing the editor and turning text input off wait for the next RunMainThreadJobs.
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_EQ(endings[0].text, "far");
    platform.RunMainThreadJobs();
    EXPECT_EQ(window->KitEditor(), nullptr);
    EXPECT_FALSE(platform.IsTextInputOn(window->GetNativeWindow()));

    // Closed before its open step ran: the open step does nothing.
    std::thread(
        [&]
        {
            window->StartEditing(PRect(0, 0, 100, 20), "never", nullptr, nullptr, nullptr, false, nullptr,
                                 false, 1);
            window->EndEditing(false);
        })
        .join();
    platform.RunMainThreadJobs();
    EXPECT_EQ(window->KitEditor(), nullptr);

    // A quit off the UI thread leaves the queued close step nothing to reach.
    std::thread(
        [&] {
            window->StartEditing(PRect(0, 0, 100, 20), "q", nullptr, nullptr, nullptr, false, nullptr, false,
                                 1);
        })
        .join();
    platform.RunMainThreadJobs();
    std::thread([&] { window->Quit(); }).join();
    // Nothing is checked afterwards: the point is that a leftover job can run although the window
    // has quit.
    platform.RunMainThreadJobs();
}

} // namespace

namespace
{
// A thread holding the window lock closes an edit whose open step is running and waits for that lock while
// it holds the record's: the close must not wait for the open step, and the editor must not outlive it.
TEST(UIWindowEditingThreads, ACloseUnderTheWindowLockDuringTheOpenStepNeitherWaitsNorLeavesAnEditor)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 200, 100), "close race", "Close Race");
    window->SetRootElement(new Fill(0xFF000000, 200, 100), nullptr, true, false);
    // Started off the UI thread, so that the open step waits in the queue until this thread runs it.
    std::thread(
        [&] {
            window->StartEditing(PRect(0, 0, 100, 20), "x", nullptr, nullptr, nullptr, false, nullptr, false,
                                 1);
        })
        .join();
    std::shared_ptr<UIFlyingTextControl> control = window->CurrentEditor();
    ASSERT_NE(control, nullptr);

    // The test's own thread acts as the UI thread, since it is the one that calls
    // RunMainThreadJobs.
    const uint32_t uiThread = vq::os::OsThread::CurrentThreadId();
    std::atomic<bool> locked{false};
    std::atomic<bool> opened{false};
    std::thread closer(
        [&]
        {
            ASSERT_TRUE(window->LockWindow());
            locked = true;
            // The open step now waits for the window lock, holding the record's.
            WaitUntilAsleep(uiThread, [&] { return opened.load(); });
            // The window lock is still held here. If the close waited for the open step, which
            // itself waits for this lock, neither thread could ever go on.
            control->ForceClose(true);
            window->UnlockWindow();
        });
    // The jobs must not start before the other thread has the lock, or the open step could finish
    // without ever having to wait.
    while (!locked)
        std::this_thread::yield();
    platform.RunMainThreadJobs();
    // Read by the closer's wait, so that an open step which never had to sleep does not leave it
    // watching for a sleep that will not come.
    opened = true;
    closer.join();
    // The close may have left a step for the UI thread; it has to run before the editor can be
    // expected gone.
    platform.RunMainThreadJobs();
    EXPECT_EQ(window->KitEditor(), nullptr);
    EXPECT_FALSE(window->fInPlaceEditing.load());
    window->EndEditing(false);
    window->Quit();
}
} // namespace
} // namespace ui_window_editing_test
