// The application messages the shared editor posts in the plug-in: alerts, the quit request and the file
// dialogs, whose answers go back to the looper (and handler) the request names.
#include "plugin/PluginAppMessageHandler.h"

#include "editor/TESKEditor.h"

#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitTextEditor.h"
#include "platform/os/PlatformAlert.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/FakeDesktopPrograms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A message function that hands the first message it receives, with the data it came with, to the test.
class ReplyCatcher
{
public:
    struct Reply
    {
        uint32_t code;
        std::string file;
        void* data;
    };
    std::future<Reply> Next() { return fReply.get_future(); }
    static bool Receive(void* data, PMessage* message)
    {
        auto* catcher = static_cast<ReplyCatcher*>(data);
        Reply reply{message->what, message->GetString("file", ""), data};
        if (!catcher->fDone.exchange(true)) catcher->fReply.set_value(reply);
        return true;
    }

private:
    std::atomic<bool> fDone{false};
    std::promise<Reply> fReply;
};

class AppMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = SetFilePanelRunner(
            [this](const FilePanelRequest& request) -> std::optional<std::string>
            {
                requests.push_back(request);
                return answer;
            });
        looper = new PLooper("replies");
        looper->Run();
    }
    void TearDown() override
    {
        looper->Quit();
        SetFilePanelRunner(previous);
    }

    FilePanelRunner previous;
    std::vector<FilePanelRequest> requests;
    std::optional<std::string> answer;
    PLooper* looper = nullptr;
};

TEST_F(AppMessages, AnOpenRequestsAnswerReachesTheNamedHandlerWithItsData)
{
    answer = "/music/song.vqCOMP";
    ReplyCatcher catcher;
    std::future<ReplyCatcher::Reply> reply = catcher.Next();
    PMessage request(FourCC("open"));
    request.AddInt32("message", static_cast<int32_t>(FourCC("OPNF")));
    request.AddString("path", "/music");
    request.AddString("filters", "Compositions:*.vqCOMP:All Files:*.*");
    request.AddString("title", "Open");
    request.AddPointer("looper", looper);
    request.AddPointer("handler", reinterpret_cast<void*>(&ReplyCatcher::Receive));
    request.AddPointer("handlerdata", &catcher);
    EXPECT_TRUE(plugin_app_message_handler(nullptr, &request));
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const ReplyCatcher::Reply got = reply.get();
    EXPECT_EQ(got.code, FourCC("OPNF"));
    EXPECT_EQ(got.file, "/music/song.vqCOMP");
    EXPECT_EQ(got.data, &catcher);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, file_panel_kind::kOpen);
    EXPECT_EQ(requests[0].folder, "/music");
    EXPECT_EQ(requests[0].filters, "Compositions:*.vqCOMP:All Files:*.*");
}

TEST_F(AppMessages, DialogKindsCancelsAndRequestsWithoutALooper)
{
    // A cancelled save posts nothing; so does a confirmed one without a looper.
    std::atomic<int> posted{0};
    looper->AddHandler(
        FourCC("SAVF"),
        [](void* data, PMessage*)
        {
            static_cast<std::atomic<int>*>(data)->fetch_add(1);
            return true;
        },
        &posted);
    PMessage save(FourCC("save"));
    save.AddInt32("message", static_cast<int32_t>(FourCC("SAVF")));
    save.AddString("fname", "Song.vqCOMP");
    save.AddPointer("looper", looper);
    answer.reset();
    EXPECT_TRUE(plugin_app_message_handler(nullptr, &save));
    answer = "/tmp/x.vqCOMP";
    PMessage noLooper(FourCC("save"));
    EXPECT_TRUE(plugin_app_message_handler(nullptr, &noLooper));
    PMessage folder(FourCC("opnD"));
    EXPECT_TRUE(plugin_app_message_handler(nullptr, &folder));

    std::promise<void> drained;
    looper->PostLambda(
        [&drained](PMessage*, void*)
        {
            drained.set_value();
            return true;
        });
    drained.get_future().wait();
    EXPECT_EQ(posted.load(), 0);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].kind, file_panel_kind::kSave);
    EXPECT_EQ(requests[0].fileName, "Song.vqCOMP");
    EXPECT_EQ(requests[2].kind, file_panel_kind::kChooseFolder);
}

TEST_F(AppMessages, AlertsQuitAndForeignCodes)
{
    vq::os::ScopedAlertCapture alerts;
    PMessage bare(FourCC("Alrt"));
    EXPECT_TRUE(plugin_app_message_handler(nullptr, &bare));
    PMessage told(FourCC("Alrt"));
    told.AddString("msg", "Disk full");
    told.AddString("title", "File Write Error");
    EXPECT_TRUE(plugin_app_message_handler(nullptr, &told));
    const auto shown = alerts.Alerts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "Warning");
    EXPECT_EQ(shown[0].text, "An unspecified error occured.");
    EXPECT_EQ(shown[1].caption, "File Write Error");
    EXPECT_EQ(shown[1].text, "Disk full");

    // Quitting never ends the host's process (without an editor there is nothing to hide).
    PMessage quit(FourCC("QWIT"));
    EXPECT_TRUE(plugin_app_message_handler(nullptr, &quit));
    PMessage other(FourCC("XXXX"));
    EXPECT_FALSE(plugin_app_message_handler(nullptr, &other));
}

// The plug-in's own file dialogs on a desktop without zenity or kdialog: a save request of the editor's
// window asks in a prompt of that window (the host's UI thread runs it; here the test's), and the typed path
// is the answer posted back; Escape answers nothing.
TEST(PluginFilePanels, WithoutADialogProgramTheAskingWindowGetsAPromptAndTheTypedPath)
{
    // The program's own faces, loaded by the plug-in before its editor opens: without any face the prompt's
    // field measures no height, and the press that puts it in edit misses it.
    PFontManager::Get()->LoadEmbeddedFonts();
    FakeDesktopPrograms programs;
    programs.Remove("zenity");
    programs.Remove("kdialog");
    ScratchFolder folder;
    const FilePanelRunner previous = SetFilePanelRunner(nullptr);
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 500, 200), "plugin prompt", "Editor");
    window->SetRootElement(new UIElement(0, "root", 0, 0), nullptr, true, false);
    window->Run();
    ReplyCatcher catcher;
    std::future<ReplyCatcher::Reply> reply = catcher.Next();
    window->AddHandler(FourCC("SAVF"), &ReplyCatcher::Receive, &catcher);

    const auto ask = [&]
    {
        PMessage save(FourCC("save"));
        save.AddInt32("message", static_cast<int32_t>(FourCC("SAVF")));
        save.AddString("path", folder.Path().c_str());
        save.AddString("fname", "Take.vqCOMP");
        save.AddPointer("looper", static_cast<PLooper*>(window));
        return std::thread([save]() mutable { plugin_app_message_handler(nullptr, &save); });
    };
    // Runs this thread's jobs and frames until the prompt's field is in edit; then ends the edit with the
    // key.
    const auto answer = [&](const char* typed, int32_t key)
    {
        // Up to a minute, so that a loaded machine is no failure.
        for (int i = 0; i < 6000 && window->KitEditor() == nullptr; ++i)
        {
            platform.RunMainThreadJobs();
            window->RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::shared_ptr<KitTextEditor> editor = window->KitEditor();
        if (editor == nullptr) return std::string("(no prompt)");
        const std::string shown = editor->Text();
        if (typed != nullptr)
        {
            editor->Select(0, static_cast<int32_t>(shown.size()));
            window->OnTextInput(typed);
        }
        window->OnKeyDown(key, 0, false);
        platform.RunMainThreadJobs();
        window->RunFrame();
        return shown;
    };

    // A prompt that never came leaves its asker waiting for good: it is let go rather than joined.
    std::thread host = ask();
    const std::string escaped = answer(nullptr, key_code::kEscape);
    escaped == "(no prompt)" ? host.detach() : host.join();
    ASSERT_EQ(escaped, folder / "Take.vqCOMP");
    host = ask();
    const std::string typed = answer("Take 2.vqCOMP", key_code::kReturn);
    typed == "(no prompt)" ? host.detach() : host.join();
    ASSERT_EQ(typed, folder / "Take.vqCOMP");
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const ReplyCatcher::Reply got = reply.get();
    EXPECT_EQ(got.code, FourCC("SAVF"));
    EXPECT_EQ(got.file, folder / "Take 2.vqCOMP")
        << "the escaped prompt answered nothing, the typed one its path";
    EXPECT_TRUE(programs.Calls().empty());
    window->Quit();
    SetFilePanelRunner(previous);
}

} // namespace

// An untitled composition the user wants saved before it is replaced is named in the file dialog, asked for
// by the editor's window; a cancelled dialog answers with no path.
TEST(PluginFilePanels, TheCompositionSavePanelAsksTheDialogForAFileName)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    std::vector<FilePanelRequest> asked;
    std::optional<std::string> answer = std::string("/music/Song One.vqCOMP");
    const FilePanelRunner before = SetFilePanelRunner(
        [&](const FilePanelRequest& request)
        {
            asked.push_back(request);
            return answer;
        });
    const auto panel = MakeCompositionSavePanel(editor);
    EXPECT_EQ(
        std::string(panel("Save the composition", "Compositions:*.vqCOMP", "/music", "Untitled").View()),
        "/music/Song One.vqCOMP");
    answer.reset();
    EXPECT_TRUE(panel("Save the composition", "", "", "Untitled").IsEmpty());
    SetFilePanelRunner(before);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, file_panel_kind::kSave);
    EXPECT_EQ(asked[0].title, "Save the composition");
    EXPECT_EQ(asked[0].filters, "Compositions:*.vqCOMP");
    EXPECT_EQ(asked[0].folder, "/music");
    EXPECT_EQ(asked[0].fileName, "Untitled");
    EXPECT_EQ(asked[0].asker, static_cast<PLooper*>(editor.GetWindow()));
}
