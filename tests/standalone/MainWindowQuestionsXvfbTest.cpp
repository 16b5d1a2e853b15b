// The program's questions are asked inside its main window: on a virtual X server, the first start's
// "Scan VST3 plug-ins?" question shows in the real window as the headless twin draws it, and Return (OK),
// Escape (Cancel) and a click on Cancel each answer it there. The pictures of the open question are kept.
#include "framework/PApplication.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UIButton.h"

#include "tests/standalone/WindowTwins.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace window_twins;

enum class question_answer_way
{
    kReturn,
    kEscape,
    kClickCancel,
};

struct question_answer_row
{
    const char* name;
    question_answer_way way;
    bool scans; // OK was chosen
};

// A data root whose earlier start showed the welcome notice but never offered the scan.
bool UnofferScan(const std::string& root)
{
    PApplication writer("", false);
    writer.SetDataFolder((root + "/VelquorV6").c_str());
    writer.LoadSettings(writer.DefaultSettingsPath().String());
    writer.Settings().RemoveName("vst3_plugin_scanning_offered");
    return writer.SaveSettings(true) == 0;
}

class MainWindowQuestionsOnX : public WindowTwins, public ::testing::WithParamInterface<question_answer_row>
{
protected:
    void SetUp() override
    {
        WindowTwins::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(UnofferScan(scratch / "real"));
        ASSERT_TRUE(UnofferScan(scratch / "drawn"));
    }

    bool HeadlessQuestionOpen()
    {
        return OnHeadless([](UIKitWindow* window) { return !window->OpenQuestionLayers().empty(); });
    }

    // The centre of the open question's button (0 the first), in window units; negative when there is none.
    PPoint QuestionButtonCentre(int32_t index)
    {
        return OnHeadless(
            [index](UIKitWindow* window)
            {
                PPoint centre(-1, -1);
                const std::vector<UIKitWindow::open_question> open = window->OpenQuestionLayers();
                if (open.empty()) return centre;
                UIElement* layer = window->GetLayerElement(open.back().id, nullptr, nullptr);
                int32_t seen = 0;
                if (layer != nullptr)
                    layer->FindIf(
                        [&](UIElement* element)
                        {
                            auto* button = dynamic_cast<UIButton*>(element);
                            if (button == nullptr || seen++ != index) return false;
                            const PRect frame = button->GetFrame();
                            centre = PPoint(std::floor((frame.left + frame.right) / 2),
                                            std::floor((frame.top + frame.bottom) / 2));
                            return true;
                        });
                return centre;
            });
    }
};

TEST_P(MainWindowQuestionsOnX, TheScanQuestionIsAnsweredInTheWindowByReturnEscapeOrAClick)
{
    const question_answer_row row = GetParam();
    RunTour(
        [&]
        {
            bool asked = false;
            for (int i = 0; i < 600 && !asked; ++i)
            {
                asked = HeadlessQuestionOpen();
                if (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            ASSERT_TRUE(asked) << "the headless program asked nothing";
            std::string title;
            OnHeadless(
                [&title](UIKitWindow* window)
                {
                    title = window->OpenQuestionLayers().back().title;
                    return 0;
                });
            EXPECT_EQ(title, "Scan VST3 plug-ins?");
            // The real window shows the same question, over the same window.
            EXPECT_TRUE(SameWindow("01-question"));

            switch (row.way)
            {
            case question_answer_way::kReturn:
                Key("Return", key_code::kReturn);
                break;
            case question_answer_way::kEscape:
                Key("Escape", key_code::kEscape);
                break;
            case question_answer_way::kClickCancel:
            {
                const PPoint cancel = QuestionButtonCentre(1);
                ASSERT_GE(cancel.x, 0) << "the question has no Cancel button";
                Click(static_cast<int32_t>(cancel.x), static_cast<int32_t>(cancel.y));
                break;
            }
            }
            bool closed = false;
            for (int i = 0; i < 200 && !closed; ++i)
            {
                closed = !HeadlessQuestionOpen();
                if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            EXPECT_TRUE(closed) << "the answer did not close the question";

            const std::string realLog = scratch / "real/VelquorV6/VST3ScanLog.txt";
            if (row.scans)
            {
                // OK goes on to the scan, which starts its log at once.
                bool logged = false;
                for (int i = 0; i < 600 && !logged; ++i)
                {
                    logged = std::filesystem::exists(realLog);
                    if (!logged) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                EXPECT_TRUE(logged) << "OK did not scan: " << Real().Text();
                return;
            }
            // Cancel: the question is gone from the real window too, and nothing was scanned.
            EXPECT_TRUE(SameWindow("02-answered"));
            EXPECT_FALSE(std::filesystem::exists(realLog));
        });
}

INSTANTIATE_TEST_SUITE_P(Answers, MainWindowQuestionsOnX,
                         ::testing::Values(question_answer_row{"Return", question_answer_way::kReturn, true},
                                           question_answer_row{"Escape", question_answer_way::kEscape, false},
                                           question_answer_row{"ClickCancel",
                                                               question_answer_way::kClickCancel, false}),
                         [](const ::testing::TestParamInfo<question_answer_row>& info)
                         { return std::string(info.param.name); });

} // namespace
