// The other render driver ("use_other_render_driver" 3) shows the program's windows through OpenGL: on a
// virtual X server (Mesa's software GL), the real main window is shown through an OpenGL texture, and what
// it shows equals the headless twin's fresh render, at the start and after a click that repaints part of it.
// The pictures are kept.
#include "tests/standalone/WindowTwins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace open_gl_present_xvfb_test
{
namespace
{
using namespace window_twins;

class OpenGLPresentOnX : public WindowTwins
{
protected:
    void SetUp() override
    {
        WindowTwins::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(EditSettingsIn(scratch / "real", [](PMessage& settings)
                                   { settings.SetInt8("use_other_render_driver", 3); }));
    }
    // Whether the real program said so on stderr (SDL's log lines carry a level in front).
    bool RealSaid(const std::string& text)
    {
        const std::vector<std::string> lines = Real().Lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&text](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

TEST_F(OpenGLPresentOnX, TheMainWindowShowsThroughOpenGLAsTheTwinDrawsIt)
{
    RunTour(
        [&]
        {
            const std::string shown = "The window is shown through OpenGL";
            for (int i = 0; i < 20 && !RealSaid(shown); ++i)
                Real().WaitForLine(shown, 1);
            ASSERT_TRUE(RealSaid(shown)) << Real().Text();
            MoveTo(815, 8);
            EXPECT_TRUE(SameWindow("01-start"));
            const PPoint tab = TabCentre("Phrase Editor");
            ASSERT_GE(tab.x, 0) << "no Phrase Editor tab";
            Click(static_cast<int32_t>(tab.x), static_cast<int32_t>(tab.y));
            MoveTo(815, 8);
            EXPECT_TRUE(SameWindow("02-phrase-editor"));
        });
}

} // namespace
} // namespace open_gl_present_xvfb_test
