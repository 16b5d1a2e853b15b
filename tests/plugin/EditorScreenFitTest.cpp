// The editor's saved size against the screen's work area: what fits stays, what does not is cut to the work
// area, and the configuration's range holds either way.
#include "plugin/EditorScreenFit.h"

#include <gtest/gtest.h>

namespace editor_screen_fit_test
{
namespace
{
struct fit_case
{
    const char* name;
    EditorSize saved;
    PRect area;
    EditorSize shown;
};

TEST(EditorScreenFit, TheSavedSizeIsCutToTheWorkAreaWithinTheConfigurationsRange)
{
    PlugConfig config;
    config.minWidth = 630;
    config.maxWidth = 10000;
    config.minHeight = 300;
    config.maxHeight = 10000;
    const fit_case cases[] = {
        {"fits", {1000, 600}, PRect(0, 0, 1280, 800), {1000, 600}},
        {"as large as the area", {1280, 776}, PRect(0, 24, 1280, 800), {1280, 776}},
        {"wider", {1300, 700}, PRect(0, 0, 1280, 800), {1280, 700}},
        {"taller than the area without the panel", {1000, 790}, PRect(0, 24, 1280, 800), {1000, 776}},
        {"both, on a second screen's area", {3000, 2000}, PRect(1920, 0, 3840, 1080), {1920, 1080}},
        {"a fraction of a pixel is not room", {1300, 700}, PRect(0, 0, 1279.5f, 800), {1279, 700}},
        {"a screen smaller than the smallest editor", {1300, 700}, PRect(0, 0, 600, 280), {630, 300}},
        {"no screen known", {1300, 700}, PRect(), {1300, 700}},
        {"a saved size beyond the range", {20000, 100}, PRect(), {10000, 300}},
    };
    for (const fit_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const EditorSize shown = FitEditorToWorkArea(c.saved, c.area, config);
        EXPECT_EQ(shown.width, c.shown.width);
        EXPECT_EQ(shown.height, c.shown.height);
    }
}
} // namespace
} // namespace editor_screen_fit_test
