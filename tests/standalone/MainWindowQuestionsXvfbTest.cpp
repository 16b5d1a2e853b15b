// The program's questions are asked inside its main window: on a virtual X server, the first start's
// "Scan VST3 plug-ins?" question (the plug-in commands' own OK/Cancel question, 'V31s') and the template
// overwrite question show in the real window as the headless twin draws them, and Return (OK), Escape
// (Cancel) and a click on OK or on Cancel each answer them there. The pictures of the open questions are
// kept.
#include "editor/EditorFileCommands.h"
#include "editor/TESKEditor.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongTemplateDB.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UIButton.h"

#include "tests/standalone/WindowTwins.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    kClickOK,
    kClickCancel,
};

struct question_answer_row
{
    const char* name;
    question_answer_way way;
    bool ok; // OK was chosen (the scan runs, the template is written)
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

class QuestionTwins : public WindowTwins, public ::testing::WithParamInterface<question_answer_row>
{
protected:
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

    // Waits for the twin's question (about 30 s at most): its title, or empty when none was asked.
    std::string WaitForQuestion()
    {
        for (int i = 0; i < 600; ++i)
        {
            if (HeadlessQuestionOpen())
                return OnHeadless([](UIKitWindow* window)
                                  { return window->OpenQuestionLayers().back().title; });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    // The user answers the open question the row's way, in both windows; false when it stayed open.
    bool Answer(question_answer_way way)
    {
        switch (way)
        {
        case question_answer_way::kReturn:
            Key("Return", key_code::kReturn);
            break;
        case question_answer_way::kEscape:
            Key("Escape", key_code::kEscape);
            break;
        case question_answer_way::kClickOK:
        case question_answer_way::kClickCancel:
        {
            // OK is the question's first button, Cancel its second.
            const bool ok = way == question_answer_way::kClickOK;
            const PPoint button = QuestionButtonCentre(ok ? 0 : 1);
            EXPECT_GE(button.x, 0) << "the question has no " << (ok ? "OK" : "Cancel") << " button";
            if (button.x < 0) return false;
            Click(static_cast<int32_t>(button.x), static_cast<int32_t>(button.y));
            break;
        }
        }
        for (int i = 0; i < 200; ++i)
        {
            if (!HeadlessQuestionOpen()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
};

class MainWindowQuestionsOnX : public QuestionTwins
{
protected:
    void SetUp() override
    {
        WindowTwins::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(UnofferScan(scratch / "real"));
        ASSERT_TRUE(UnofferScan(scratch / "drawn"));
    }
};

TEST_P(MainWindowQuestionsOnX, TheScanQuestionIsAnsweredInTheWindowByReturnEscapeOrAClick)
{
    const question_answer_row row = GetParam();
    RunTour(
        [&]
        {
            const std::string title = WaitForQuestion();
            ASSERT_FALSE(title.empty()) << "the headless program asked nothing";
            EXPECT_EQ(title, "Scan VST3 plug-ins?");
            // The real window shows the same question, over the same window.
            EXPECT_TRUE(SameWindow("01-question"));
            EXPECT_TRUE(Answer(row.way)) << "the answer did not close the question";

            const std::string realLog = scratch / "real/VelquorV6/VST3ScanLog.txt";
            if (row.ok)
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

INSTANTIATE_TEST_SUITE_P(
    Answers, MainWindowQuestionsOnX,
    ::testing::Values(question_answer_row{"Return", question_answer_way::kReturn, true},
                      question_answer_row{"Escape", question_answer_way::kEscape, false},
                      question_answer_row{"ClickOK", question_answer_way::kClickOK, true},
                      question_answer_row{"ClickCancel", question_answer_way::kClickCancel, false}),
    [](const ::testing::TestParamInfo<question_answer_row>& info) { return std::string(info.param.name); });

// The template overwrite question, asked when the composition is added as a template under a name the
// templates folder already holds.
class TemplateQuestionOnX : public QuestionTwins
{
protected:
    static constexpr int32_t kRestX = 815;
    static constexpr const char* kTitle = "Tour Template";
    static constexpr const char* kKeptTemplate = "a template the user made earlier\n";

    static std::string FileText(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Both programs open a composition titled kTitle: the real one through Ctrl+O and its window's path
    // prompt (no desktop file dialog is on its PATH), the twin is handed the prompt's answer.
    void OpenTitledComposition()
    {
        const std::filesystem::path fresh = scratch / "new-composition.vqCOMP";
        ASSERT_TRUE(OnHeadless(
            [this, &fresh](UIKitWindow* window)
            {
                if (!window->LockWindow()) return false;
                const bool saved = App()->Editor()->GetSong()->Save(fresh.c_str()) == 0;
                window->UnlockWindow();
                return saved;
            }));
        const std::filesystem::path realFile = std::filesystem::path(scratch / "real-song") / "Titled.vqCOMP";
        const std::filesystem::path drawnFile =
            std::filesystem::path(scratch / "drawn-song") / "Titled.vqCOMP";
        std::filesystem::create_directories(realFile.parent_path());
        std::filesystem::create_directories(drawnFile.parent_path());
        {
            Song song;
            ASSERT_EQ(song.Load(fresh.c_str()), 0);
            song.SetName(kTitle);
            ASSERT_EQ(song.Save(realFile.c_str()), 0);
        }
        std::filesystem::copy_file(realFile, drawnFile, std::filesystem::copy_options::overwrite_existing);
        xvfb::Capture({"xdotool", "key", "ctrl+o"});
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        xvfb::Capture({"xdotool", "key", "ctrl+a"});
        xvfb::Capture({"xdotool", "type", "--delay", "20", realFile.string()});
        xvfb::Capture({"xdotool", "key", "Return"});
        OnHeadless(
            [&drawnFile](UIKitWindow* window)
            {
                PMessage open(file_command::kOpen);
                open.AddString("file", drawnFile.c_str());
                window->PostMessage(&open);
                return true;
            });
        bool named = false;
        for (int i = 0; i < 100 && !named; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            named = OnHeadless(
                [this](UIKitWindow* window)
                {
                    if (!window->LockWindow()) return false;
                    Song* song = App()->Editor()->GetSong();
                    const bool same = song != nullptr && song->GetName() == kTitle;
                    window->UnlockWindow();
                    return same;
                });
        }
        ASSERT_TRUE(named) << "the twin did not open the composition";
        // The real program may take longer to open it.
        MoveTo(kRestX, 8);
        bool opened = false;
        for (int i = 0; i < 20 && !opened; ++i)
            opened = SameWindow("01-composition");
        EXPECT_TRUE(opened) << "the real program did not show the opened composition\n" << Real().Text();
    }

    // The middle of the shown button of that caption in the twin's layers, the topmost first; (-1, -1) when
    // none shows one.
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
                                                     return button != nullptr && button->HideCount() == 0 &&
                                                            button->Label().View() == caption;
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

    // Clicks the layer button of that caption once the twin shows it; false when it never showed.
    bool ClickLayerButton(const char* caption)
    {
        PPoint at(-1, -1);
        for (int i = 0; i < 50 && at.x < 0; ++i)
        {
            at = LayerButtonCentre(caption);
            if (at.x < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (at.x < 0) return false;
        Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
        return true;
    }
};

// A composition whose title names a template that exists: "Add Current Composition As Template" asks in the
// window whether to overwrite it. OK (Return) writes the composition over the template; Cancel (Escape, a
// click) keeps the template as it was. Both programs' template files end alike.
TEST_P(TemplateQuestionOnX, TheTemplateOverwriteIsAskedInTheWindowAndOnlyOKOverwrites)
{
    const question_answer_row row = GetParam();
    const std::string noDialogs = scratch / "bin";
    std::filesystem::create_directories(noDialogs);
    RunTour(
        [&]
        {
            const std::string drawnRoot = OnHeadless(
                [](UIKitWindow*)
                {
                    SongTemplateDB* templates = GetSongTemplateDB();
                    return templates != nullptr ? std::string(templates->Root().String()) : std::string();
                });
            const std::string drawnData = scratch / "drawn";
            ASSERT_EQ(drawnRoot.rfind(drawnData, 0), 0u)
                << "templates outside the data folder: " << drawnRoot;
            const std::filesystem::path realRoot =
                std::string(scratch / "real") + drawnRoot.substr(drawnData.size());
            const std::string name = std::string(kTitle) + "." + SongTemplateDB::kExtension;
            const std::vector<std::filesystem::path> kept{realRoot / name,
                                                          std::filesystem::path(drawnRoot) / name};
            for (const std::filesystem::path& path : kept)
            {
                std::filesystem::create_directories(path.parent_path());
                std::ofstream(path, std::ios::binary) << kKeptTemplate;
            }
            ASSERT_NO_FATAL_FAILURE(OpenTitledComposition());

            const PPoint file = ElementCentre("Tracks");
            ASSERT_GE(file.x, 0) << "no file button";
            Click(static_cast<int32_t>(file.x), static_cast<int32_t>(file.y));
            ASSERT_TRUE(ClickLayerButton("Open composition template...")) << "no file menu opened";
            ASSERT_TRUE(ClickLayerButton("Add Current Composition As Template"))
                << "no templates panel opened";
            const std::string title = WaitForQuestion();
            ASSERT_FALSE(title.empty()) << "nothing was asked";
            EXPECT_EQ(title, "Filename or Title already exists");
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-question"));

            EXPECT_TRUE(Answer(row.way)) << "the answer did not close the question";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("03-answered"));
            for (const std::filesystem::path& path : kept)
            {
                SCOPED_TRACE(path.string());
                // The real program writes as it answers; a moment for its file to be there.
                std::string text = FileText(path);
                for (int i = 0; i < 50 && row.ok && text == kKeptTemplate; ++i)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    text = FileText(path);
                }
                if (!row.ok)
                {
                    EXPECT_EQ(text, kKeptTemplate);
                    continue;
                }
                Song written;
                ASSERT_EQ(written.Load(path.c_str()), 0) << "OK left no composition in the template";
                EXPECT_STREQ(written.GetName().String(), kTitle);
            }
        },
        {{"PATH", noDialogs}});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TemplateQuestionOnX,
    ::testing::Values(question_answer_row{"Return", question_answer_way::kReturn, true},
                      question_answer_row{"Escape", question_answer_way::kEscape, false},
                      question_answer_row{"ClickOK", question_answer_way::kClickOK, true},
                      question_answer_row{"ClickCancel", question_answer_way::kClickCancel, false}),
    [](const ::testing::TestParamInfo<question_answer_row>& info) { return std::string(info.param.name); });

} // namespace
