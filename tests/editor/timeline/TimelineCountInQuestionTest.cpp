// The editor's yes/no questions in its window: changing the count-in asks whether the content keeps its bar
// positions, and only Yes moves it; No, Escape and a closed question keep it at its ticks. Nothing is asked
// in a desktop box.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/timeline/UITimelineInspector.h"
#include "model/song/SongFragment.h"

#include <string>

namespace
{

// The name of the first slot of the first line: "Count In" once a count-in moved the content by bars.
std::string FirstSlotName(Song* song)
{
    SongFragment* part = song != nullptr ? song->rootFragment->ChildAt(0) : nullptr;
    SongFragment* line = part != nullptr ? part->ChildAt(0) : nullptr;
    SongFragment* first = line != nullptr ? line->ChildAt(0) : nullptr;
    return first != nullptr ? std::string(first->name.String()) : std::string();
}

TEST_F(EditorFilesTest, TheCountInQuestionIsAskedInTheWindowAndOnlyYesKeepsTheBars)
{
    const struct
    {
        int32_t answer;
        bool keepsBars;
    } rows[] = {{0, true}, {1, false}, {-1, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.answer);
        Song* song = editor->CreateDefaultComposition();
        editor->ReplaceSong(song, false, nullptr);
        Drain();
        UITimelineInspector* inspector = nullptr;
        OnWindow([&] { inspector = new UITimelineInspector(editor->GetBusContext(), editor.get()); });
        ASSERT_NE(inspector, nullptr);
        const std::vector<asked_question> asked =
            OnWindowAnswering({row.answer}, [&] { inspector->OnCountInChanged(1); });
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "Count In");
        EXPECT_EQ(asked[0].text,
                  "You have modified the bar offset. Do you want to keep the project content at its "
                  "bar positions?");
        EXPECT_GT(editor->GetSong()->countIn, 0);
        EXPECT_EQ(FirstSlotName(editor->GetSong()) == "Count In", row.keepsBars);
        OnWindow([&] { inspector->Release(); });
    }
    EXPECT_TRUE(platform.ShownMessageBoxes().empty()) << "asked in the window";
}

} // namespace
