// The controller lane's removal question asked in the lane's window: only Yes removes the controller's data;
// No and a closed question keep it, and nothing is asked in a desktop box.
#include "editor/TESKEditor.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/PFontManager.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/curves/MIDICCNames.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/QuestionAnswers.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace
{

// Runs the removal question in a real window on a headless platform, once for each way it can end,
// and counts the curves left on the track. The test's thread asks and is held until the question
// is gone, so a second thread plays the user: it waits for the question's layer, notes its title
// and text, and then answers or closes it. Results are read only after that thread has been
// joined.
TEST(LaneEditorQuestion, RemovingAControllerAsksInTheWindowAndOnlyYesRemovesIt)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    ThemeScope theme{"Dark V5"};
    TESKEditor main{nullptr, nullptr, nullptr, nullptr};
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 600, 300), "lanes", "Lanes");
    auto* root = new UIElement(0, "root", 0, 0);
    auto* lane = new UIMIDICCEditor(false);
    lane->SetFrame(PRect(0, 0, 256, 64));
    root->AddChild(lane, -1);
    window->SetRootElement(root, nullptr, true, false);
    Track track{Track::kTypeMIDI, 1, nullptr, nullptr, false};
    lane->SetTrack(&track);

    // Answer 0 is Yes and 1 is No; -1 means that the layer is closed without an answer.
    const struct
    {
        int32_t answer;
        int32_t curvesLeft;
    } rows[] = {{1, 1}, {-1, 1}, {0, 0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.answer);
        // Creates the volume curve in the first round and finds it again in the later ones, so
        // each row starts with exactly one.
        lane->SelectController(midicc::kVolume);
        ASSERT_EQ(track.ccCurves->CountCurves(), 1);
        // The user answers while the window's own thread waits in the question's loop.
        question_answers::asked_question asked;
        // Plain variables are enough for posted and asked, since the join below comes before they
        // are read.
        bool posted = false;
        std::thread user(
            [&]
            {
                if (row.answer >= 0)
                {
                    posted = question_answers::PostAnswer(platform, *window, row.answer, &asked);
                    return;
                }
                // No answer: the question goes with its layer, as when the window closes it.
                for (int i = 0; i < 1000 && window->OpenQuestionLayers().empty(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const std::vector<UIKitWindow::open_question> open = window->OpenQuestionLayers();
                if (open.empty()) return;
                asked = question_answers::asked_question{open.back().title, open.back().text};
                // The id is captured by value because the task may run after this thread's locals
                // are gone.
                window->RunOnWindowThread([window, id = open.back().id]
                                          { window->CloseLayer(id, true, true); });
                platform.WakeNestedLoop();
                posted = true;
            });
        lane->AskToRemoveController(track.ccCurves.get(), nullptr);
        user.join();
        // Checked after the join: a failed assertion leaves the test, and destroying a thread that
        // is still joinable would end the whole program.
        ASSERT_TRUE(posted);
        EXPECT_EQ(asked.title, "Remove MIDI CC data from track?");
        EXPECT_EQ(asked.text, std::string("Are you sure you want to remove all data for '") +
                                  GetMIDICCName(7) + "' for this track? All controller data will be lost.");
        EXPECT_EQ(track.ccCurves->CountCurves(), row.curvesLeft);
        EXPECT_TRUE(window->OpenQuestionLayers().empty());
    }
    EXPECT_TRUE(platform.ShownMessageBoxes().empty());
    window->Quit();
}

} // namespace
