// The composition menu's "Import MIDI file..." in the program's real window on a virtual screen: the MIDI
// Import tab comes to the front and asks for the file at once (in the window's path prompt: no desktop file
// dialog is on PATH), and Cancel leaves the tab shown. Each step's real window equals the headless twin's
// fresh render; the pictures are kept.
#include "editor/TESKEditor.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UITabGroup.h"

#include "tests/standalone/WindowTwins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace
{
using namespace window_twins;

class MidiImportTabOnX : public WindowTwins
{
protected:
    void SetUp() override
    {
        WindowTwins::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Both programs look for a dialog program on PATH when the page asks for its file; the folder holds
        // only the X tools the test itself runs.
        const std::filesystem::path bin = scratch / "bin";
        std::filesystem::create_directories(bin);
        for (const char* tool : {"xdotool", "xwd"})
        {
            const std::filesystem::path found = FindOnPath(tool);
            ASSERT_FALSE(found.empty()) << tool << " is not installed";
            std::filesystem::create_symlink(found, bin / tool);
        }
        keptPath = CurrentPath();
        setenv("PATH", bin.c_str(), 1);
    }
    void TearDown() override
    {
        if (!keptPath.empty()) setenv("PATH", keptPath.c_str(), 1);
        WindowTwins::TearDown();
    }

    static std::string CurrentPath()
    {
        const char* value = std::getenv("PATH");
        return value != nullptr ? value : "";
    }
    static std::filesystem::path FindOnPath(const char* tool)
    {
        const std::string path = CurrentPath();
        size_t start = 0;
        while (start <= path.size())
        {
            const size_t end = std::min(path.find(':', start), path.size());
            const std::filesystem::path candidate =
                std::filesystem::path(path.substr(start, end - start)) / tool;
            std::error_code error;
            if (end > start && std::filesystem::is_regular_file(candidate, error)) return candidate;
            start = end + 1;
        }
        return {};
    }

    // Whether the twin's main tabs show the MIDI Import page.
    bool ImportTabShown()
    {
        return OnHeadless(
            [this](UIKitWindow* window)
            {
                if (!window->LockWindow()) return false;
                UITabGroup* tabs =
                    App() != nullptr && App()->Editor() != nullptr ? App()->Editor()->MainTabs() : nullptr;
                const bool shown = tabs != nullptr && tabs->FindTab("MIDI Import") >= 0 &&
                                   tabs->GetSelectedTab() == tabs->FindTab("MIDI Import");
                window->UnlockWindow();
                return shown;
            });
    }
    // The middle of the shown button of that caption or name in the twin's layers, the topmost first; (-1,
    // -1) when none shows one.
    PPoint LayerButtonCentre(const char* caption)
    {
        return OnHeadless(
            [caption](UIKitWindow* window)
            {
                PPoint centre(-1, -1);
                if (!window->LockWindow()) return centre;
                for (int32_t i = window->CountLayers() - 1; i >= 0 && centre.x < 0; --i)
                {
                    UIWindowBase::layer_info* layer = window->LayerAt(i);
                    UIElement* found = layer != nullptr && layer->element != nullptr
                                           ? layer->element->FindIf(
                                                 [caption](UIElement* e)
                                                 {
                                                     auto* button = dynamic_cast<UIButton*>(e);
                                                     if (button == nullptr || button->HideCount() > 0)
                                                         return false;
                                                     return button->Label().View() == caption ||
                                                            (button->GetName() != nullptr &&
                                                             std::string(button->GetName()) == caption);
                                                 })
                                           : nullptr;
                    if (found == nullptr) continue;
                    const PRect frame = found->GetFrame();
                    centre = PPoint(std::floor((frame.left + frame.right) / 2),
                                    std::floor((frame.top + frame.bottom) / 2));
                }
                window->UnlockWindow();
                return centre;
            });
    }
    template <typename Condition> bool WaitFor(Condition condition, int tenths = 50)
    {
        for (int i = 0; i < tenths; ++i)
        {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return condition();
    }

    static constexpr int32_t kImportRestX = 815;
    std::string keptPath;
};

} // namespace

TEST_F(MidiImportTabOnX, TheMenuCommandShowsTheImportTabAndAsksForTheFile)
{
    RunTour(
        [&]
        {
            ASSERT_FALSE(ImportTabShown());
            const PPoint file = ElementCentre("Tracks");
            ASSERT_GE(file.x, 0) << "no file button";
            Click(static_cast<int32_t>(file.x), static_cast<int32_t>(file.y));
            ASSERT_TRUE(WaitFor([this] { return LayerShows("Import MIDI file..."); }))
                << "no file menu opened";
            const PPoint import = LayerButtonCentre("Import MIDI file...");
            ASSERT_GE(import.x, 0) << "the file menu has no import entry";
            Click(static_cast<int32_t>(import.x), static_cast<int32_t>(import.y));
            ASSERT_TRUE(WaitFor([this] { return ImportTabShown(); })) << "the MIDI Import tab did not show";
            ASSERT_TRUE(WaitFor([this] { return LayerButtonCentre("Cancel").x >= 0; }))
                << "the page did not ask for its file";
            MoveTo(kImportRestX, 8);
            // The real program may take longer to ask.
            bool asked = false;
            for (int i = 0; i < 10 && !asked; ++i)
                asked = SameWindow("01-import-asks");
            EXPECT_TRUE(asked) << "the real window does not show the import tab asking for its file";

            const PPoint cancel = LayerButtonCentre("Cancel");
            ASSERT_GE(cancel.x, 0);
            Click(static_cast<int32_t>(cancel.x), static_cast<int32_t>(cancel.y));
            ASSERT_TRUE(WaitFor([this] { return LayerButtonCentre("Cancel").x < 0; })) << "the prompt stayed";
            MoveTo(kImportRestX, 8);
            EXPECT_TRUE(ImportTabShown()) << "Cancel left the page";
            EXPECT_TRUE(SameWindow("02-import-tab"));
        });
}
