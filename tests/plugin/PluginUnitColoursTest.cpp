// The plug-in units' colour manager has one lifetime, from the first live unit to the last: a host that
// ends an instance and opens another in the same process shows the new one's editor in the colours a fresh
// process gives it, whatever theme the instance before had. And whatever drew in the process before, a scroll
// group's bars and arrows are drawn in the theme in force.
#include "tests/plugin/HeadlessEditorTwin.h"

#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "framework/SettingsStore.h"
#include "model/song/Song.h"
#include "platform/vst/PlugByteChunk.h"
#include "plugin/PluginStateChunk.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIScrollbar.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace plugin_unit_colours_test
{
namespace
{
using headless_editor_twin::EditorTwin;

constexpr const char* kChildFolder = "VQ_UNIT_COLOURS_CHILD";
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 700;

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Four bars of one note a beat on a MIDI track, in the editor's size.
std::vector<uint8_t> FourBarChunk()
{
    auto song = hub_test::MakeSong(4);
    std::vector<hub_test::NoteSpec> notes;
    for (int32_t beat = 0; beat < 16; ++beat)
        notes.push_back({beat * 256, 128, 60 + beat});
    hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 0, notes);
    PBuffer body;
    EXPECT_EQ(song->FlattenBinary(&body), 0);
    IByteChunk chunk;
    AppendStateChunk(chunk, StateGeometry{kWidth, kHeight, 10, 20},
                     std::span<const uint8_t>(body.Data(), static_cast<size_t>(body.Length())));
    return std::vector<uint8_t>(chunk.Bytes().begin(), chunk.Bytes().end());
}

// The editor of a plug-in object made with its data under root, drawn afresh once it has settled; colours,
// when given, gets the colour data of the manager its editor drew with.
XwdImage EditorPicture(const std::string& root, const std::vector<uint8_t>& state,
                       std::vector<uint8_t>* colours = nullptr)
{
    EditorTwin twin;
    if (!twin.Start(root, state, kWidth, kHeight)) return {};
    // Where the pointer rests shows.
    twin.MoveTo(kWidth / 2, kHeight - 100);
    twin.Settle(twin.TrackMeterBoxes());
    if (colours != nullptr) *colours = UIColorManager::Get()->ColorData();
    return twin.FreshPicture();
}

// The settings of a data root whose stored theme is the colour data given.
void StoreTheme(const std::string& root, const std::vector<uint8_t>& colours)
{
    PApplication writer("", false);
    writer.SetDataFolder((root + "/VelquorV6").c_str());
    writer.LoadSettings((root + "/VelquorV6/Settings/settings").c_str());
    writer.Settings().Edit(
        [&](PMessage& settings)
        {
            auto theme = std::make_unique<PMessage>();
            theme->AddData("colormgr", FourCC("DATA"), static_cast<uint32_t>(colours.size()), colours.data());
            settings.RemoveName("theme");
            settings.AddMessage("theme", std::move(theme));
        });
    ASSERT_EQ(writer.SaveSettings(true), 0);
}

// Every colour entry of a colour data block in one colour (the numbers, sizes and switches, kept): a theme
// of the user's that reaches every entry, the editor's own as well as the toolkit's.
std::vector<uint8_t> AllInOneColour(std::vector<uint8_t> block, uint32_t colour)
{
    for (size_t at = 4; at + 8 <= block.size(); at += 8)
    {
        const uint32_t id = uint32_t(block[at]) | uint32_t(block[at + 1]) << 8 |
                            uint32_t(block[at + 2]) << 16 | uint32_t(block[at + 3]) << 24;
        if ((id & 0xFFFF) != 0) continue;
        for (int i = 0; i < 4; ++i)
            block[at + 4 + size_t(i)] = uint8_t(colour >> (8 * i));
    }
    return block;
}

std::string FirstDifference(const XwdImage& a, const XwdImage& b)
{
    if (a.width != b.width || a.height != b.height) return "sizes differ";
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
            if ((a.At(x, y) | 0xFF000000u) != (b.At(x, y) | 0xFF000000u))
            {
                char text[96];
                std::snprintf(text, sizeof text, "first at %d, %d: %06X against %06X", x, y,
                              a.At(x, y) & 0xFFFFFF, b.At(x, y) & 0xFFFFFF);
                return text;
            }
    return "none";
}

// The scroll bars of the toolkit's golden picture, drawn as its test draws them (the golden was drawn in a
// process of its own, in "Dark V5").
PDrawSurface ScrollBarsPicture()
{
    UIColorManager* manager = UIColorManager::Acquire(nullptr);
    PDrawSurface canvas;
    canvas.InitFromRect(PRect{0, 0, 150, 150});
    canvas.FillRect(canvas.Bounds(), pixel_mode::Copy, manager->GetColor(0xF00000));
    std::vector<std::unique_ptr<UIElement>> targets;
    std::vector<std::unique_ptr<UIScrollbar>> bars;
    auto draw = [&](UIElement* element)
    {
        const PRect saved = canvas.Clip();
        canvas.SetClip(element->GetFrame() & saved);
        element->Draw(&canvas);
        canvas.SetClip(saved);
    };
    auto make = [&](int orientation, PRect frame, float scroll, int32_t flags)
    {
        auto* target = new UIElement(PRect(0, 0, 100, 100), "t", 0, 1, 64000, 1, 64000, 0, 0);
        target->SetDataRect({0, 0, 400, 400}, false);
        target->UpdateMousePosition({scroll, scroll}, true);
        targets.emplace_back(target);
        auto* bar =
            new UIScrollbar(frame, orientation == 1 ? "vscrollbar" : "hscrollbar", orientation, target);
        bar->SetBehaviourFlags(flags);
        bars.emplace_back(bar);
        // Twice: the first draw finds the arrow boxes the thumb sits between.
        draw(bar);
        draw(bar);
    };
    const float scrolls[] = {0, 150, 300};
    for (int i = 0; i < 3; ++i)
    {
        make(1, {2 + 18.0f * float(i), 2, 16 + 18.0f * float(i), 130}, scrolls[i], UISB_JUMP_ON_DOUBLE_CLICK);
        make(0, {60, 2 + 18.0f * float(i), 146, 16 + 18.0f * float(i)}, scrolls[i],
             UISB_JUMP_ON_DOUBLE_CLICK);
    }
    make(1, {60, 60, 74, 146}, 150, UISB_ZOOM_HANDLES);
    make(0, {80, 60, 146, 74}, 150, UISB_ZOOM_HANDLES);
    bars.clear();
    targets.clear();
    UIColorManager::Release(nullptr);
    return canvas;
}

// The child's case: does nothing unless the case below started this process to run it. It draws the editor
// as the first plug-in object of its process, with no theme stored.
TEST(PluginUnitColoursChild, DrawsTheEditorInAFreshProcess)
{
    const char* folder = std::getenv(kChildFolder);
    if (folder == nullptr) GTEST_SKIP() << "runs only in the process PluginUnitColours starts";
    const std::string base = folder;
    std::vector<uint8_t> colours;
    const XwdImage picture = EditorPicture(base + "/fresh", ReadBytes(base + "/state"), &colours);
    ASSERT_GT(picture.width, 0) << "the editor did not come up";
    WriteBytes(base + "/picture", picture.pixels.data(), picture.pixels.size() * sizeof(uint32_t));
    WriteBytes(base + "/colours", colours.data(), colours.size());
}

TEST(PluginUnitColours, AnEditorMadeAfterAnInstanceWithItsOwnThemeEndedDrawsAsInAFreshProcess)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ScopedEnv bundle{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    // One state for both processes: the song's tracks take the variations the editors registered in this
    // process, which a fresh one has not.
    const std::vector<uint8_t> state = FourBarChunk();
    WriteBytes(scratch / "state", state.data(), state.size());
    {
        ScopedEnv child{kChildFolder, std::string(scratch.Path())};
        ASSERT_EQ(
            test_support::RunProgram(
                {"/proc/self/exe", "--gtest_filter=PluginUnitColoursChild.DrawsTheEditorInAFreshProcess"}),
            0);
    }
    XwdImage fresh;
    fresh.width = kWidth;
    fresh.height = kHeight;
    const std::vector<uint8_t> pixels = ReadBytes(scratch / "picture");
    ASSERT_EQ(pixels.size(), size_t(kWidth) * size_t(kHeight) * sizeof(uint32_t)) << "the child drew nothing";
    fresh.pixels.resize(size_t(kWidth) * size_t(kHeight));
    std::memcpy(fresh.pixels.data(), pixels.data(), pixels.size());

    // An instance whose settings hold a theme of every colour of the editor in magenta, ended...
    const std::vector<uint8_t> magenta = AllInOneColour(ReadBytes(scratch / "colours"), 0xFFFF00FF);
    ASSERT_GT(magenta.size(), 4u);
    ASSERT_NO_FATAL_FAILURE(StoreTheme(scratch / "first", magenta));
    const XwdImage first = EditorPicture(scratch / "first", state);
    ASSERT_GT(first.width, 0) << "the first editor did not come up";
    ASSERT_GT(EditorTwin::Differing(first, fresh, {}), 100000)
        << "the theme stored for the first did not show";
    EXPECT_EQ(UIColorManager::Current(), nullptr) << "the colours outlived the last unit";

    // ... then one with no theme stored: it draws as the first object of a fresh process does.
    const XwdImage next = EditorPicture(scratch / "next", state);
    ASSERT_GT(next.width, 0) << "the next editor did not come up";
    EXPECT_EQ(EditorTwin::Differing(next, fresh, {}), 0) << FirstDifference(next, fresh);

    // Scroll bars drawn after both, in "Dark V5": as the toolkit's own process drew them.
    EXPECT_TRUE(MatchesGolden(ScrollBarsPicture(), "scroll_bars"));
}

} // namespace
} // namespace plugin_unit_colours_test
