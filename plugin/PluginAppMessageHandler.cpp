#include "plugin/PluginAppMessageHandler.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "platform/os/PlatformAlert.h"
#include "plugin/VelquorPluginUnit.h"
#include "ui/toolkit/UIFilePanel.h"
#include "ui/window/UIWindowBase.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <vector>

extern char** environ;

namespace
{
std::mutex gRunnerMutex;
FilePanelRunner gRunner; // guarded by gRunnerMutex

std::optional<std::string> RunFilePanel(const FilePanelRequest& request)
{
    FilePanelRunner runner;
    {
        std::lock_guard guard(gRunnerMutex);
        runner = gRunner;
    }
    return runner ? runner(request) : RunZenityFilePanel(request);
}

std::string MessageText(const PMessage& message, const char* name)
{
    const char* text = nullptr;
    return message.FindString(name, &text) == 0 && text != nullptr ? std::string(text) : std::string();
}

UIWindowBase* EditorWindow(void* data)
{
    auto* unit = static_cast<VelquorPluginUnit*>(data);
    TESKEditor* editor = unit != nullptr ? unit->Editor() : nullptr;
    return editor != nullptr ? editor->GetWindow() : nullptr;
}

void ServeFileRequest(const PMessage& message, int32_t kind)
{
    FilePanelRequest request;
    request.kind = kind;
    request.folder = MessageText(message, "path");
    request.title = MessageText(message, "title");
    request.filters = MessageText(message, "filters");
    if (kind == file_panel_kind::kSave) request.fileName = MessageText(message, "fname");
    const std::optional<std::string> chosen = RunFilePanel(request);
    if (!chosen) return;
    void* looperPointer = nullptr;
    if (message.FindPointer("looper", &looperPointer) != 0 || looperPointer == nullptr) return;
    int32_t code = 0;
    message.FindInt32("message", &code);
    PMessage reply(static_cast<uint32_t>(code));
    reply.AddString("file", chosen->c_str());
    if (kind != file_panel_kind::kSave)
    {
        // The handler is the asker's message function with its data, as the standalone answers it.
        void* handler = nullptr;
        if (message.FindPointer("handler", &handler) == 0 && handler != nullptr)
        {
            reply.callback = reinterpret_cast<PLooperHandler>(handler);
            void* handlerData = nullptr;
            message.FindPointer("handlerdata", &handlerData);
            reply.callback_data = handlerData;
        }
    }
    static_cast<PLooper*>(looperPointer)->PostMessage(reply);
}
} // namespace

FilePanelRunner SetFilePanelRunner(FilePanelRunner runner)
{
    std::lock_guard guard(gRunnerMutex);
    FilePanelRunner previous = std::move(gRunner);
    gRunner = std::move(runner);
    return previous;
}

std::optional<std::string> RunZenityFilePanel(const FilePanelRequest& request)
{
    std::vector<std::string> args = {"zenity", "--file-selection"};
    if (!request.title.empty()) args.push_back("--title=" + request.title);
    if ((request.kind & 6) == file_panel_kind::kChooseFolder)
        args.emplace_back("--directory");
    else if ((request.kind & file_panel_kind::kSave) != 0)
        args.emplace_back("--save");
    else if ((request.kind & file_panel_kind::kOpenSeveral) != 0)
        args.emplace_back("--multiple");
    std::string start = request.folder;
    if (!request.fileName.empty())
        start += (start.empty() || start.back() == '/' ? "" : "/") + request.fileName;
    if (!start.empty()) args.push_back("--filename=" + start);
    // "Description:pattern" pairs become zenity's "Description | pattern" filters.
    size_t at = 0;
    while (at < request.filters.size())
    {
        const size_t colon = request.filters.find(':', at);
        if (colon == std::string::npos) break;
        size_t end = request.filters.find(':', colon + 1);
        if (end == std::string::npos) end = request.filters.size();
        args.push_back("--file-filter=" + request.filters.substr(at, colon - at) + " | " +
                       request.filters.substr(colon + 1, end - colon - 1));
        at = end + 1;
    }

    int pipeFds[2];
    if (pipe(pipeFds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string output;
    if (spawned == 0)
    {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0 && output.size() < 65536)
            output.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    if (output.empty()) return std::nullopt;
    return output;
}

bool plugin_app_message_handler(void* data, PMessage* message)
{
    if (message == nullptr) return false;
    switch (message->what)
    {
    case FourCC("Alrt"):
    {
        std::string text = MessageText(*message, "msg");
        std::string title = MessageText(*message, "title");
        vq::os::PlatformAlert(vq::os::AlertKind::Error, title.empty() ? kDefaultAlertTitle : title,
                              text.empty() ? kDefaultAlertText : text);
        return true;
    }
    case FourCC("QWIT"):
        // The host owns the process: quitting only hides the editor.
        if (UIWindowBase* window = EditorWindow(data)) window->Hide();
        return true;
    case FourCC("open"):
        ServeFileRequest(*message, file_panel_kind::kOpen);
        return true;
    case FourCC("opnD"):
        ServeFileRequest(*message, file_panel_kind::kChooseFolder);
        return true;
    case FourCC("save"):
        ServeFileRequest(*message, file_panel_kind::kSave);
        return true;
    case FourCC("panl"):
    {
        void* panel = nullptr;
        if (message->FindPointer("filepanel", &panel) == 0)
            UIFilePanel::RunPrepared(panel, EditorWindow(data));
        return true;
    }
    default:
        return false;
    }
}
