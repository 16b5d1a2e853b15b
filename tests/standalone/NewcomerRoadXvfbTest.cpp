// A newcomer's first song in the real program, in a real window on a virtual X server with a JACK server on
// its dummy backend as the sound card, driven from outside by xdotool as a user would: the second chord slot
// clicked, a quick suggestion picked, Space (play), Enter (stop), Ctrl+Z (undo) and Ctrl+Y (redo), each seen
// in the window's pictures. The screenshots (the suggestions, the window after Play) are kept as PNG files
// under the build folder.
#include "tests/standalone/ProgramOnX.h"
#include "tests/standalone/ProgramRun.h"
#include "tests/standalone/ScanOfferAnswered.h"
#include "tests/support/JackServer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using program_run::ProgramRun;
using namespace program_on_x;

const std::string kLastStartupLine = "startup: Setting up user interface...|";

// The position read-out, right of the transport buttons (whose Play button lights while playing).
const Box kTimecode{240, 10, 400, 60};
const Box kTransportButtons{0, 10, kTimecode.left - 1, kTimecode.bottom};

std::string ArtifactPath(const std::string& name)
{
    std::filesystem::create_directories(VQ_TEST_ARTIFACTS_DIR);
    return std::string(VQ_TEST_ARTIFACTS_DIR) + "/" + name;
}

// The most frequent colour of an area: what fills it, whatever is written on it.
uint32_t FillOf(const XwdImage& photo, Box area)
{
    std::vector<uint32_t> colours;
    for (int32_t y = area.top; y <= area.bottom; ++y)
        for (int32_t x = area.left; x <= area.right; ++x)
            colours.push_back(photo.At(x, y) & 0xFFFFFFu);
    std::sort(colours.begin(), colours.end());
    uint32_t best = 0;
    size_t bestCount = 0;
    for (size_t i = 0; i < colours.size();)
    {
        size_t j = i;
        while (j < colours.size() && colours[j] == colours[i])
            ++j;
        if (j - i > bestCount)
        {
            best = colours[i];
            bestCount = j - i;
        }
        i = j;
    }
    return best;
}

// The quick suggestions' chord buttons in their layer: the first row of the layer with four or more runs of
// one colour (other than the layer's own) at least 30 pixels long; their centres, left to right.
std::vector<Box> SuggestionButtons(const XwdImage& photo, Box layer)
{
    const uint32_t ground = [&]
    {
        std::vector<uint32_t> colours;
        for (int32_t y = layer.top; y <= layer.bottom; y += 2)
            for (int32_t x = layer.left; x <= layer.right; x += 2)
                colours.push_back(photo.At(x, y) & 0xFFFFFFu);
        std::sort(colours.begin(), colours.end());
        uint32_t best = 0;
        size_t count = 0;
        for (size_t i = 0; i < colours.size();)
        {
            size_t j = i;
            while (j < colours.size() && colours[j] == colours[i])
                ++j;
            if (j - i > count) best = colours[i], count = j - i;
            i = j;
        }
        return best;
    }();
    for (int32_t y = layer.top; y <= layer.bottom; ++y)
    {
        std::vector<Box> runs;
        int32_t start = layer.left;
        for (int32_t x = layer.left + 1; x <= layer.right + 1; ++x)
        {
            const bool same = x <= layer.right && photo.At(x, y) == photo.At(start, y);
            if (same) continue;
            if (x - start >= 30 && (photo.At(start, y) & 0xFFFFFFu) != ground)
                runs.push_back(Box{start, y, x - 1, y + 6});
            start = x;
        }
        if (runs.size() >= 4) return runs;
    }
    return {};
}

// The buttons of a question in the window (Yes, No, Cancel), left to right: the runs of their colour on the
// row just below their top edge.
constexpr uint32_t kQuestionButtonColour = 0x5E5E5E;
std::vector<Box> QuestionButtons(const XwdImage& photo)
{
    const Box all = FindColour(photo, kQuestionButtonColour);
    std::vector<Box> buttons;
    if (all.Empty()) return buttons;
    // Near the top edge, above the labels, which would cut a run in pieces.
    const int32_t y = all.top + 2;
    int32_t start = -1;
    for (int32_t x = all.left; x <= all.right + 1; ++x)
    {
        const bool match = x <= all.right && (photo.At(x, y) & 0xFFFFFFu) == kQuestionButtonColour;
        if (match && start < 0) start = x;
        if (match || start < 0) continue;
        if (x - start >= 12) buttons.push_back(Box{start, all.top, x - 1, all.bottom});
        start = -1;
    }
    return buttons;
}

class NewcomerRoadOnX : public xvfb::XvfbFixture
{
};

TEST_F(NewcomerRoadOnX, ChordSuggestionPlayStopUndoAndRedo)
{
    if (!xvfb::OnPath("xwd")) GTEST_SKIP() << "xwd is not installed";
    jack_test::JackServer server;
    if (!server.Start()) GTEST_SKIP() << server.Why();
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ASSERT_TRUE(scan_offer::MarkAnswered(scratch / "root"));

    // A first start: the running server is the sound card.
    ProgramRun run({{"VELQUOR_DATA_ROOT", scratch / "root"}});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForLine(kLastStartupLine, 120)) << run.Text();
    const std::string id = WaitForWindow("^Velquor v6\\.2\\.0 \\(x64\\)$", 30);
    ASSERT_FALSE(id.empty()) << "the main window did not show";
    std::optional<XwdImage> opened = PhotoUntil(id, 10, [](const XwdImage& p) { return p.width == 800; });
    ASSERT_TRUE(opened.has_value());
    ASSERT_EQ(opened->width, 800);
    const std::vector<Box> slots = ChordSlots(*opened);
    ASSERT_EQ(slots.size(), 4u) << "the default composition's four chord slots";
    const Box second = slots[1];
    // Right of the chord's name, which is written at the slot's left.
    const Box secondFill{second.CentreX(), second.top + 2, second.right - 4, second.bottom - 2};
    const uint32_t openedChord = FillOf(*opened, secondFill);

    // The second chord slot opens its chord options above it: four columns of two buttons, the quick
    // suggestions' in the second column's lower row.
    Click(id, second.CentreX(), second.CentreY());
    const Box above{0, 0, opened->width - 1, second.top - 12};
    std::optional<XwdImage> options =
        PhotoUntil(id, 10, [&](const XwdImage& p) { return CountDifferences(*opened, p, above) > 200; });
    ASSERT_TRUE(options.has_value());
    // The panel shows the window's ground between dark corner marks.
    const Box panel = FindColour(*options, kPanelCornerColour,
                                 Box{second.left - 80, 0, second.right + 80, second.top - 1}, 1);
    KeepPhoto(*options, ArtifactPath("newcomer-road-chord-options.png"));
    ASSERT_FALSE(panel.Empty()) << "no chord options";
    Click(id, panel.left + (panel.right - panel.left) * 3 / 8,
          panel.top + (panel.bottom - panel.top) * 3 / 4);
    const Box below{0, second.bottom + 2, opened->width - 1, opened->height - 1};
    std::optional<XwdImage> suggestions =
        PhotoUntil(id, 10, [&](const XwdImage& p) { return CountDifferences(*options, p, below) > 2000; });
    ASSERT_TRUE(suggestions.has_value());
    KeepPhoto(*suggestions, ArtifactPath("newcomer-road-suggestions.png"));
    const Box layer = DifferenceBox(*options, *suggestions, below);
    ASSERT_FALSE(layer.Empty()) << "no quick suggestions";
    const std::vector<Box> buttons = SuggestionButtons(*suggestions, layer);
    // After C in a major key: IIm, IIIm, IV, V and VIm.
    ASSERT_EQ(buttons.size(), 5u);

    Click(id, buttons.back().CentreX(), buttons.back().CentreY());
    std::optional<XwdImage> picked =
        PhotoUntil(id, 10, [&](const XwdImage& p) { return FillOf(p, secondFill) != openedChord; });
    ASSERT_TRUE(picked.has_value());
    const uint32_t pickedChord = FillOf(*picked, secondFill);
    ASSERT_NE(pickedChord, openedChord) << "the slot kept its chord";

    // Play for a good bar; the keys go to the window under the pointer.
    xvfb::Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(opened->width - 60),
                   std::to_string(opened->height - 30)});
    Key("Escape");
    std::optional<XwdImage> beforePlay = Photo(id);
    ASSERT_TRUE(beforePlay.has_value());
    Key("space");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    std::optional<XwdImage> playing = Photo(id);
    ASSERT_TRUE(playing.has_value());
    EXPECT_TRUE(KeepPhoto(*playing, ArtifactPath("newcomer-road-after-play.png")));
    // The Play button lights, and the position read-out has left 1.1.00.
    EXPECT_GT(CountDifferences(*beforePlay, *playing, kTransportButtons), 20) << "Play did not start";
    EXPECT_GT(CountDifferences(*beforePlay, *playing, kTimecode), 20) << "the position stayed at the start";
    Key("Return");
    const std::optional<XwdImage> stopped = PhotoUntil(
        id, 5, [&](const XwdImage& p) { return CountDifferences(*beforePlay, p, kTransportButtons) == 0; });
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(CountDifferences(*beforePlay, *stopped, kTransportButtons), 0) << "Enter did not stop";
    // The cursor rests where the song's renderer stopped, a beat or more on: not back at the start.
    EXPECT_GT(CountDifferences(*beforePlay, *stopped, kTimecode), 20) << "the song did not move on";

    // Undo takes the suggestion back, redo brings it again.
    Key("ctrl+z");
    ASSERT_TRUE(PhotoUntil(id, 10, [&](const XwdImage& p) { return FillOf(p, secondFill) == openedChord; }))
        << "Ctrl+Z did not undo the chord";
    Key("ctrl+y");
    ASSERT_TRUE(PhotoUntil(id, 10, [&](const XwdImage& p) { return FillOf(p, secondFill) == pickedChord; }))
        << "Ctrl+Y did not redo the chord";

    // Quitting with the changed composition asks in the window: Escape cancels and the program stays, the
    // second time No quits without saving.
    const std::optional<XwdImage> changed = Photo(id);
    ASSERT_TRUE(changed.has_value());
    ASSERT_TRUE(FindColour(*changed, kQuestionButtonColour).Empty());
    const auto questionShown = [](const XwdImage& p) { return QuestionButtons(p).size() == 3; };
    run.Signal(SIGTERM);
    std::optional<XwdImage> asked = PhotoUntil(id, 20, questionShown);
    ASSERT_TRUE(asked.has_value() && questionShown(*asked)) << "no question at quit\n" << run.Text();
    KeepPhoto(*asked, ArtifactPath("newcomer-road-quit-question.png"));
    Key("Escape");
    ASSERT_TRUE(PhotoUntil(id, 10, [](const XwdImage& p) { return QuestionButtons(p).empty(); }))
        << "Escape did not answer the question";
    EXPECT_EQ(WaitForWindow("^Velquor v6\\.2\\.0 \\(x64\\)$", 2), id) << "Cancel keeps the program open";
    run.Signal(SIGTERM);
    asked = PhotoUntil(id, 20, questionShown);
    ASSERT_TRUE(asked.has_value() && questionShown(*asked)) << "no question at the second quit";
    const std::vector<Box> answers = QuestionButtons(*asked);
    Click(id, answers[1].CentreX(), answers[1].CentreY());
    EXPECT_EQ(run.WaitForExit(60), 0) << run.Text();
}

} // namespace
