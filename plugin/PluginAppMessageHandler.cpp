/*
 * Serves the editor's application messages inside a host: alerts, hiding on quit, and file
 * dialogs. A file message becomes a FilePanelRequest, RunFilePanel passes it to the installed
 * runner or the desktop panel, and the chosen path is posted back to the looper that asked. The
 * save panel made for the editor takes the same route through RunFilePanel but returns its path
 * directly. The runner is the one piece of state kept here, and a mutex guards it.
 */
#include "plugin/PluginAppMessageHandler.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "platform/os/PlatformAlert.h"
#include "plugin/VelquorPluginUnit.h"
#include "ui/toolkit/UIFilePanel.h"
#include "ui/window/UIWindowBase.h"

#include <mutex>

namespace
{
std::mutex gRunnerMutex;
FilePanelRunner gRunner; // guarded by gRunnerMutex

std::string MessageText(const PMessage& message, const char* name)
{
    const char* text = nullptr;
    // A missing field and a null string both come back as an empty string, so callers test only
    // for empty.
    return message.FindString(name, &text) == 0 && text != nullptr ? std::string(text) : std::string();
}

UIWindowBase* EditorWindow(void* data)
{
    // The cast is unchecked: data must be null or point to a VelquorPluginUnit.
    auto* unit = static_cast<VelquorPluginUnit*>(data);
    TESKEditor* editor = unit != nullptr ? unit->Editor() : nullptr;
    return editor != nullptr ? editor->GetWindow() : nullptr;
}

// The editor's window while it is shown: the one a request from elsewhere asks in.
UIWindowBase* ShownEditorWindow(void* data)
{
    // A hidden window counts as none, so no prompt is placed where the user cannot see it.
    UIWindowBase* window = EditorWindow(data);
    return window != nullptr && !window->IsHidden() ? window : nullptr;
}

void ServeFileRequest(const PMessage& message, int32_t kind, void* data)
{
    FilePanelRequest request;
    request.kind = kind;
    request.folder = MessageText(message, "path");
    request.title = MessageText(message, "title");
    request.filters = MessageText(message, "filters");
    if (kind == file_panel_kind::kSave) request.fileName = MessageText(message, "fname");
    void* looperPointer = nullptr;
    if (message.FindPointer("looper", &looperPointer) != 0) looperPointer = nullptr;
    // The message must carry a PLooper pointer as such, since a void pointer keeps no type to
    // check. A null asker also fails the window test below and gets the editor's window if that is
    // shown.
    request.asker = static_cast<PLooper*>(looperPointer);
    // A looper that is no window has nowhere to show the program's own prompt: the editor's window shows it.
    if (dynamic_cast<UIWindowBase*>(request.asker) == nullptr)
        if (UIWindowBase* window = ShownEditorWindow(data)) request.asker = window;
    const std::optional<std::string> chosen = RunFilePanel(request);
    // Cancelling sends no reply at all. The test is on looperPointer, not request.asker, because
    // the asker may have been replaced by the editor's window, which did not ask.
    if (!chosen || looperPointer == nullptr) return;
    int32_t code = 0;
    message.FindInt32("message", &code);
    PMessage reply(static_cast<uint32_t>(code));
    reply.AddString("file", chosen->c_str());
    // A save reply carries only its code and the file; open and folder replies may also name a
    // function to call.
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
    // The reply is queued on the asking looper instead of being handled here.
    static_cast<PLooper*>(looperPointer)->PostMessage(reply);
}
} // namespace

std::optional<std::string> RunFilePanel(const FilePanelRequest& request)
{
    FilePanelRunner runner;
    {
        std::lock_guard guard(gRunnerMutex);
        // The runner is copied under the lock and called after it is released. A dialog can stay
        // open for long, and a runner that itself calls SetFilePanelRunner would otherwise block
        // on the mutex.
        runner = gRunner;
    }
    return runner ? runner(request) : RunDesktopFilePanel(request);
}

std::function<PString(const char* title, const char* filters, const char* folder, const char* proposedName)>
MakeCompositionSavePanel(TESKEditor& editor)
{
    // The editor is captured by reference, so it must outlive the returned function. Its window is
    // looked up at each call, not when the function is made.
    return [&editor](const char* title, const char* filters, const char* folder, const char* proposedName)
    {
        FilePanelRequest request;
        request.kind = file_panel_kind::kSave;
        // Building a std::string from a null pointer is undefined, so each null argument becomes
        // empty text first.
        request.title = title != nullptr ? title : "";
        request.filters = filters != nullptr ? filters : "";
        request.folder = folder != nullptr ? folder : "";
        request.fileName = proposedName != nullptr ? proposedName : "";
        request.asker = editor.GetWindow();
        const std::optional<std::string> chosen = RunFilePanel(request);
        // Cancelling gives an empty PString.
        return chosen ? PString(chosen->c_str(), -1) : PString();
    };
}

FilePanelRunner SetFilePanelRunner(FilePanelRunner runner)
{
    std::lock_guard guard(gRunnerMutex);
    // Both moves happen under one lock, so RunFilePanel never copies a half-replaced runner.
    // Passing the returned runner back in restores the earlier one.
    FilePanelRunner previous = std::move(gRunner);
    gRunner = std::move(runner);
    return previous;
}

std::optional<std::string> RunDesktopFilePanel(const FilePanelRequest& request)
{
    // The kinds are the panel's modes.
    UIFilePanel panel(request.kind, request.folder.c_str(), request.fileName.c_str(), request.title.c_str(),
                      nullptr);
    panel.SetFilter(request.filters.c_str());
    if (panel.Go(request.asker) != 0) return std::nullopt;
    // With two files, "/a\n/b\n" becomes "/a\n/b": the inner line feed stays as the separator. A
    // result of line feeds alone ends up empty and counts as no choice.
    std::string chosen = panel.GetPath().String();
    // Several files come one a line; the last line feed ends the list.
    while (!chosen.empty() && chosen.back() == '\n')
        chosen.pop_back();
    if (chosen.empty()) return std::nullopt;
    return chosen;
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
        // Empty text or an empty title gets the default, just as a missing one does.
        vq::os::PlatformAlert(vq::os::AlertKind::Error, title.empty() ? kDefaultAlertTitle : title,
                              text.empty() ? kDefaultAlertText : text);
        return true;
    }
    case FourCC("QWIT"):
        // The host owns the process: quitting only hides the editor.
        if (UIWindowBase* window = EditorWindow(data)) window->Hide();
        // The code counts as served even when there is no window to hide.
        return true;
    case FourCC("open"):
        ServeFileRequest(*message, file_panel_kind::kOpen, data);
        return true;
    case FourCC("opnD"):
        ServeFileRequest(*message, file_panel_kind::kChooseFolder, data);
        return true;
    case FourCC("save"):
        ServeFileRequest(*message, file_panel_kind::kSave, data);
        return true;
    case FourCC("panl"):
    {
        void* panel = nullptr;
        // Without a prepared panel in the message nothing runs, yet the code still counts as
        // served.
        if (message->FindPointer("filepanel", &panel) == 0)
            UIFilePanel::RunPrepared(panel, ShownEditorWindow(data));
        return true;
    }
    default:
        return false;
    }
}
