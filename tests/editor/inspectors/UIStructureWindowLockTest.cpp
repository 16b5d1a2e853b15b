// The structure inspector's edits made while another of the window's threads (the level meters' one, a
// painting) holds the window's lock for a moment: each waits for the lock and is made.
#include "editor/inspectors/UIStructureInspector.h"

#include "editor/TESKEditor.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/WindowLockHolder.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// One part of two lines, each of four one-bar chord slots, in an editor with a window.
class StructureWindowLockTest : public ::testing::Test
{
protected:
    // Each line is four slots of 1024 ticks, so the second line starts at tick 4096 until an edit
    // moves it.
    void SetUp() override
    {
        SongFragment* root = song->rootFragment;
        root->signature = TimeSignature::FourFour();
        auto* part = new SongFragment;
        root->AddChild(part);
        for (int l = 0; l < 2; ++l)
        {
            auto* line = new SongFragment;
            part->AddChild(line);
            for (int s = 0; s < 4; ++s)
            {
                auto* slot = new SongFragment;
                slot->length = 1024;
                line->AddChild(slot);
            }
        }
        song->InvalidateAll();
        song->UpdateStructure();
        window = new UIKitWindow(&platform, PRect(0, 0, 800, 600), "structurelock", "Velquor");
        window->SetRootElement(new UIElement(VERTICAL, "root", 0, 0), nullptr, true, false);
        editor = std::make_unique<TESKEditor>(nullptr, nullptr, nullptr, window);
        editor->SetSong(song.get());
        inspector = new UIStructureInspector(editor->GetBusContext(), editor.get());
        // Counts the undo steps: an edit that waited and was made leaves exactly one label.
        inspector->recordUndo = [this](const char* text) { labels.emplace_back(text); };
    }
    // The inspector goes first, as it uses the editor's bus context; the window goes after the
    // editor that was given it.
    void TearDown() override
    {
        inspector->Release();
        editor->SetSong(nullptr);
        editor.reset();
        window->Quit();
    }
    SongFragment* Line(int index) { return song->rootFragment->ChildAt(0)->ChildAt(index); }

    std::unique_ptr<Song> song = std::make_unique<Song>();
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    std::unique_ptr<TESKEditor> editor;
    UIStructureInspector* inspector = nullptr;
    std::vector<std::string> labels;
};

TEST_F(StructureWindowLockTest, AnEditWaitsForAnotherThreadHoldingTheWindowsLock)
{
    // Each row pairs an edit with a check that it reached the song. The first line goes from 4096
    // to 3072 ticks, and the second must then start at 3072 instead of 4096. Starts are derived,
    // so the check updates the structure before reading them.
    const struct
    {
        const char* what;
        std::function<void()> edit;
        std::function<bool()> made;
    } edits[] = {
        {"a line shortened", [&] { inspector->SetFragmentLength(Line(0), 3 * 1024); },
         [&]
         {
             song->UpdateStructure();
             return Line(0)->length == 3 * 1024 && Line(1)->start == 3 * 1024;
         }},
    };
    for (const auto& e : edits)
    {
        SCOPED_TRACE(e.what);
        // Only the labels start afresh: a row added to the table finds the song as the row before
        // left it.
        labels.clear();
        const window_lock_hold hold = GestureWhileAnotherThreadHoldsTheWindowLock(*window, e.edit);
        // Without the lock really held by the other thread the rest would prove nothing, so the
        // test stops here.
        ASSERT_TRUE(hold.held) << "the other thread could not take the window's lock";
        // Waiting and taking effect are checked apart: an edit could wait and still be dropped, or
        // be made without regard to the lock.
        EXPECT_TRUE(hold.waited) << "the edit did not wait for the window's lock";
        EXPECT_TRUE(e.made()) << "the edit was dropped";
        EXPECT_EQ(labels.size(), 1u);
    }
}
} // namespace
