// A value controller's owner applies each reported value as the editor records edits, under one starred
// label: a whole drag, however many values it reports, is one undo step.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/timeline/UITempoController2.h"
#include "tests/ui/toolkit/TestWindow.h"

#include <vector>

namespace
{
class ValueControllerUndoTest : public EditorFilesTest
{
protected:
    int CountStates() { return static_cast<int>(CompositionHistory::Get().Entries().size()) - 1; }

    TestWindow widgets;
};

TEST_F(ValueControllerUndoTest, ADragIsOneUndoStep)
{
    Edit("Opened", 120);
    auto* tempo = new UITempoController2(nullptr);
    widgets.Adopt(tempo);
    tempo->CalculateLimits();
    tempo->SetFrame(PRect(10, 10, 10 + tempo->PreferredWidth(), 10 + tempo->PreferredHeight()));
    tempo->SetTempo(Current()->rootFragment->tempo);
    std::vector<float> applied;
    tempo->onChange = [&](UITempoController2* changed)
    {
        applied.push_back(changed->Tempo());
        OnWindow(
            [&]
            {
                Current()->rootFragment->tempo = changed->Tempo();
                editor->Do("%s", "*Tempo changed");
            });
    };
    const PPoint press(12, 12);
    for (float up : {4.0f, 8.0f, 12.0f, 40.0f})
        widgets.trackPoints.push_back(PPoint(press.x, press.y - up));
    tempo->MouseDown(press, 1, 1, 0);
    EXPECT_EQ(applied, (std::vector<float>{121, 122, 123, 130}));
    EXPECT_EQ(CountStates(), 2);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 130);

    Post(file_command::kUndo);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 120);
    delete tempo;
}
} // namespace
