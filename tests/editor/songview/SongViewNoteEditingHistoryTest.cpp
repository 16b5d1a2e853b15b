// The edits made while notes are edited in the lanes are taken back by one undo once note editing ends.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/songview/SongView.h"

namespace
{
TEST_F(EditorFilesTest, NoteEditingIsTakenBackByOneUndo)
{
    Edit("Opened", 100);
    Edit("Tempo 110", 110);
    // The view in a window of its own: a mode switch takes the view's window's lock.
    auto* view = new SongView(editor.get(), nullptr);
    auto* page = new UIKitWindow(&platform, PRect(0, 0, 900, 500), "notehistorypage", "Test");
    page->SetRootElement(view, nullptr, true, false);
    view->SetFrame(PRect{0, 0, 900, 500});
    OnWindow(
        [&]
        {
            view->SetSong(Current());
            view->SetEditingMode(1);
        });
    ASSERT_EQ(view->editing_mode.load(), 1);
    Edit("Notes changed", 120);
    Edit("Notes deleted", 130);
    Edit("Notes pasted", 140);
    EXPECT_EQ(CompositionHistory::Get().Entries().size(), 6u);
    OnWindow([&] { view->SetEditingMode(0); });
    page->Quit();

    // The three note edits are one state now, after the state note editing started from.
    EXPECT_EQ(CompositionHistory::Get().Entries().size(), 4u);
    EXPECT_STREQ(CompositionHistory::Get().Entries().back().label, "Notes pasted");
    Post(file_command::kUndo);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 110);
    Post(file_command::kRedo);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 140);
    Post(file_command::kUndo);
    Post(file_command::kUndo);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 100);

    // Edits after note editing are steps of their own again.
    Edit("Tempo 90", 90);
    Edit("Tempo 80", 80);
    Post(file_command::kUndo);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 90);
}
} // namespace
