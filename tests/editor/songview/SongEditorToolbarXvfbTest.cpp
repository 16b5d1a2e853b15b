// A user's clicks on the Composition page's Undo and Redo buttons in a real X window (Xvfb, driven by
// xdotool), on an editor whose edits fill the history store: Undo lights up after an edit, a click undoes,
// Redo redoes, and a right click on Undo opens the menu of past states, whose pick returns the composition
// to that state. The window with the open menu is kept as an xwd picture.
#include "tests/support/ScratchFolder.h"
#include "tests/support/SongPageXvfb.h"

#include "editor/EditorCommandTable.h"
#include "editor/EditorFileCommands.h"
#include "editor/TESKEditor.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/PApplication.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/toolkit/UIButton.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace
{
using namespace song_page_xvfb;

// Inside the virtual screen (800 pixels wide), so that the row's right end, where Undo and Redo sit, shows.
constexpr int32_t kToolbarWindowWidth = 760;
constexpr int32_t kToolbarWindowHeight = 420;

// An application with a scratch data folder and a clean history store; the window and the editor are made
// by the test, once the X server runs.
class ToolbarEditorBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        application = std::make_unique<PApplication>("", false);
        application->SetDataFolder(scratch.Path().c_str());
        application->Run();
        CompositionHistory& history = CompositionHistory::Get();
        history.settingsFolder.SetTo((scratch / "Settings").c_str());
        history.Open(nullptr, true);
        AddFileCommands(table);
    }
    void TearDown() override
    {
        CompositionHistory::Get().Open(nullptr, true);
        if (application) application->Quit();
    }

    // The window's commands run as the program's do, under the window's lock: this thread pumps its events.
    static bool RunToolbarCommand(void* data, PMessage* message)
    {
        auto* self = static_cast<ToolbarEditorBase*>(data);
        if (self->window == nullptr || !self->window->LockWindow()) return false;
        const bool handled = self->table.Dispatch(*self->editor, *message);
        self->window->UnlockWindow();
        return handled;
    }

    ScratchFolder scratch;
    std::unique_ptr<PApplication> application;
    EditorCommandTable table;
    RTSongRendererHandler hub;
    UIKitWindow* window = nullptr;
    std::unique_ptr<TESKEditor> editor;
};

class SongEditorToolbarXvfb : public WithXvfb<ToolbarEditorBase>
{
protected:
    void TearDown() override
    {
        CloseWindow();
        WithXvfb<ToolbarEditorBase>::TearDown();
    }
    // The page and its context go before the editor, the editor before its window.
    void CloseWindow()
    {
        if (window == nullptr) return;
        window->LockWindow();
        window->SetRootElement(nullptr, nullptr, true, false);
        window->UnlockWindow();
        root = ContextRef();
        hub.RemoveAllRenderers();
        editor.reset();
        window->Quit();
        window = nullptr;
    }
};

// How many entries the history store holds, read under its lock: the window's thread adds them.
size_t StoredStates()
{
    CompositionHistory& history = CompositionHistory::Get();
    auto lock = history.LockTable();
    return history.Entries().size();
}

PPoint ToolbarButtonCentre(const UIElement* button)
{
    const PRect frame = button->GetFrame();
    return PPoint(std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2));
}

TEST_F(SongEditorToolbarXvfb, ClickingUndoRedoAndPickingAPastStateFromUndosMenu)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    window = new UIKitWindow(&platform, PRect(10, 10, 10 + kToolbarWindowWidth, 10 + kToolbarWindowHeight),
                             "Velquor Toolbar", "Velquor Toolbar");
    // The buttons' steps; the window's own messages (its input, its drawing) keep their handlers.
    for (const uint32_t code : {file_command::kUndo, file_command::kRedo})
        window->AddHandler(code, RunToolbarCommand, this);
    editor = std::make_unique<TESKEditor>(nullptr, nullptr, nullptr, window);
    editor->AttachWindowAndHub(window, &hub);
    editor->ReplaceSong(editor->CreateDefaultComposition(), false, nullptr);
    auto* context = new SongEditorContext(editor.get(), root.Get(), nullptr);
    context->SetSong(editor->GetSong());
    ShowPageInWindow(window, context->CreatePanel(), kToolbarWindowWidth, kToolbarWindowHeight);
    window->Run();
    const std::string id = VisibleWindowId(platform, "Velquor Toolbar");
    ASSERT_FALSE(id.empty()) << "the window never became visible";
    auto photograph = [&]
    {
        window->RedrawAll();
        platform.PumpEvents(200);
        return ReadXwd(xvfb::Capture({"xwd", "-silent", "-id", id}));
    };
    auto tempo = [&]
    {
        window->LockWindow();
        const float now = editor->GetSong()->rootFragment->tempo;
        window->UnlockWindow();
        return now;
    };
    // An edit as the program records it; the snapshot is taken on the window's thread, before the next edit.
    auto edit = [&](const char* label, float to)
    {
        const size_t stored = StoredStates();
        window->LockWindow();
        editor->GetSong()->rootFragment->tempo = to;
        editor->Do("%s", label);
        window->UnlockWindow();
        ASSERT_TRUE(xvfb::PumpUntil(platform, [&] { return StoredStates() > stored; }))
            << "no snapshot of " << label;
    };
    UIButton* undo = context->UndoButton();
    UIButton* redo = context->RedoButton();
    const PPoint undoAt = ToolbarButtonCentre(undo);
    const PPoint redoAt = ToolbarButtonCentre(redo);
    ASSERT_GT(undoAt.x, 0);
    ASSERT_LT(undoAt.x, kToolbarWindowWidth) << "Undo lies outside the window";
    std::optional<XwdImage> greyed = photograph();
    ASSERT_TRUE(greyed.has_value()) << "xwd gave no image of the window";

    edit("Opened", 100);
    edit("Tempo 110", 110);
    edit("Tempo 120", 120);
    ASSERT_TRUE(xvfb::PumpUntil(platform,
                                [&]
                                {
                                    window->LockWindow();
                                    const bool can = editor->CanUndo();
                                    window->UnlockWindow();
                                    return can;
                                }))
        << "the edits left no history";
    std::optional<XwdImage> lit = photograph();
    ASSERT_TRUE(lit.has_value());
    EXPECT_GT(ChangedAround(*greyed, *lit, undoAt, 6), 0) << "Undo does not show that it can undo";

    ClickInWindow(id, undoAt);
    EXPECT_TRUE(xvfb::PumpUntil(platform, [&] { return tempo() == 110; })) << "the Undo click did not undo";
    platform.PumpEvents(600); // never a double click
    ClickInWindow(id, redoAt);
    EXPECT_TRUE(xvfb::PumpUntil(platform, [&] { return tempo() == 120; })) << "the Redo click did not redo";
    platform.PumpEvents(600);

    // The right click opens the past states: the undo target first, then the older one.
    const int32_t layers = window->CountLayers();
    ClickInWindow(id, undoAt, 3);
    ASSERT_TRUE(xvfb::PumpUntil(platform, [&] { return window->CountLayers() > layers; }))
        << "the right click opened no menu";
    PPoint openedAt(-1, -1);
    window->LockWindow();
    if (UIElement* menu = window->LayerAt(window->CountLayers() - 1)->element)
        if (UIElement* opened = menu->FindChild("Opened")) openedAt = ToolbarButtonCentre(opened);
    window->UnlockWindow();
    ASSERT_GE(openedAt.x, 0) << "the menu lists no \"Opened\"";
    EXPECT_FLOAT_EQ(tempo(), 120) << "opening the menu changed the composition";
    std::optional<XwdImage> shot = photograph();
    ASSERT_TRUE(shot.has_value());
    const std::filesystem::path folder = std::filesystem::path(VQ_TEST_ARTIFACTS_DIR) / "songview-toolbar";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "undo-menu.xwd", std::ios::binary) << xvfb::Capture({"xwd", "-silent", "-id", id});

    ClickInWindow(id, openedAt);
    EXPECT_TRUE(xvfb::PumpUntil(platform, [&] { return tempo() == 100; })) << "the pick did not return there";
    EXPECT_TRUE(xvfb::PumpUntil(platform, [&] { return window->CountLayers() == layers; }))
        << "the menu stays open after the pick";
    CloseWindow();
}
} // namespace
