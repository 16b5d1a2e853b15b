#include "standalone/ProgramEntry.h"

#include "framework/DragFiles.h"
#include "framework/PApplication.h"
#include "platform/kit/SdlMessageBoxProcess.h"
#include "platform/kit/SdlPlatform.h"
#include "platform/net/HttpHelperProcess.h"
#include "platform/os/OsThread.h"
#include "platform/os/PlatformAlert.h"
#include "standalone/AlertBox.h"
#include "standalone/QuitSignalWatcher.h"
#include "standalone/StandaloneApp.h"
#include "standalone/hosting/PluginDescribeProcess.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "ui/toolkit/UIToolkitMarkupServices.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace
{

// The standalone's own diagnostics (the start-up steps, the shutdown's progress) go to stderr, where a
// terminal or a test reads them.
void EchoStartupLine(const char* text, const char* status)
{
    std::fprintf(stderr, "startup: %s|%s\n", text, status);
}

// The moment the user sees the editor: what a start is timed to (bench/startup-time.py).
void EchoFirstFrame()
{
    std::fprintf(stderr, "startup: Window shown|\n");
}

void EchoLogLine(const char* text, int32_t level)
{
    std::fprintf(stderr, "log %d: %s\n", static_cast<int>(level), text);
}

// The folder of the running executable, where a data folder beside the program is looked for.
PString ExecutableFolder(const PString& fallback)
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return fallback;
    const std::string folder = program.parent_path().string();
    return PString(folder.c_str(), static_cast<int>(folder.size()));
}

MessageBoxIcon IconOf(vq::os::AlertKind kind)
{
    switch (kind)
    {
    case vq::os::AlertKind::Information:
        return MessageBoxIcon::Information;
    case vq::os::AlertKind::Warning:
        return MessageBoxIcon::Warning;
    case vq::os::AlertKind::Error:
        break;
    }
    return MessageBoxIcon::Error;
}

} // namespace

ProgramArguments ReadProgramArguments(std::span<const char* const> argv)
{
    ProgramArguments arguments;
    if (argv.empty() || argv[0] == nullptr) return arguments;
    arguments.programPath.SetTo(argv[0]);
    const std::string_view path = arguments.programPath.View();
    const size_t slash = path.rfind('/');
    arguments.programFolder = slash == std::string_view::npos ? arguments.programPath
                                                              : PString(path.data(), static_cast<int>(slash));
    for (size_t index = 1; index < argv.size(); ++index)
    {
        if (argv[index] == nullptr) break;
        if (index > 1) arguments.argumentText += " ";
        arguments.argumentText += argv[index];
    }
    return arguments;
}

std::unique_ptr<PMessage> BuildArgumentMessage(std::span<const char* const> argv)
{
    if (argv.size() < 2) return nullptr;
    auto message = std::make_unique<PMessage>(app_message::kArguments);
    int32_t count = 0;
    for (const char* argument : argv)
    {
        if (argument == nullptr) break;
        message->AddString("argv", argument);
        ++count;
    }
    message->AddInt32("argc", count);
    return message;
}

void InstallAlertBoxes(PApplication& application, Platform& platform, std::function<UIElementWindow*()> owner)
{
    vq::os::SetAlertHandler(
        [&application, &platform, owner = std::move(owner)](vq::os::AlertKind kind, std::string_view caption,
                                                            std::string_view text)
        {
            vq::os::WriteAlertToStderr(kind, caption, text);
            const std::string captionText(caption);
            const std::string bodyText(text);
            const uint32_t thread = vq::os::OsThread::CurrentThreadId();
            const bool mayWait = application.IsMainThread() || application.ThreadId() == thread ||
                                 !application.IsRunning() || application.IsQuitting();
            if (mayWait)
            {
                ShowAlertBox(platform, owner ? owner() : nullptr, IconOf(kind), captionText.c_str(),
                             bodyText.c_str());
                return;
            }
            PMessage alert(app_message::kAlert);
            alert.AddString("title", captionText.c_str());
            alert.AddString("msg", bodyText.c_str());
            application.PostMessage(&alert);
        });
}

int VelquorMain(int argc, char** argv)
{
    // Before any thread starts, so that every later thread inherits the blocked quit signals.
    QuitSignalWatcher::BlockQuitSignals();

    const std::span<const char* const> arguments(argv, static_cast<size_t>(argc > 0 ? argc : 0));
    SdlPlatform platform;
    Platform::SetCurrent(&platform);
    // Drag files an earlier run left behind (one that crashed); ours go when this run ends.
    drag_files::RemoveLeftovers();
    // Once, before any window: texts with elements in them are drawn by the toolkit's services.
    UIToolkitMarkupServices::Install();
    auto application = std::make_unique<PApplication>(StandaloneApp::kInitialSignature, true);
    InstallAlertBoxes(*application, platform,
                      []() -> UIElementWindow*
                      {
                          StandaloneApp* app = StandaloneApp::Current();
                          return app != nullptr ? app->AlertOwner() : nullptr;
                      });
    const ProgramArguments read = ReadProgramArguments(arguments);
    // A "VelquorV6" folder beside the program wins over the user's data folder.
    const PString programFolder = ExecutableFolder(read.programFolder);
    application->SetAlternativeDataRoot(programFolder.String());
    // The update check asks through the network helper beside the program when it is there, so that the
    // program itself never loads libcurl for it.
    const std::string helper = std::string(programFolder.View()) + "/" + vq::net::kHttpHelperName;
    if (access(helper.c_str(), X_OK) == 0) vq::net::SetHttpHelperProgram(helper);
    // The plug-in scans describe each module in the scan helper beside the program.
    const std::string scanHelper = std::string(programFolder.View()) + "/" + plugin_describe::kHelperName;
    if (access(scanHelper.c_str(), X_OK) == 0) plugin_describe::SetHelperProgram(scanHelper);
    const std::string boxHelper = std::string(programFolder.View()) + "/" + sdl_message_box::kHelperName;
    if (access(boxHelper.c_str(), X_OK) == 0) sdl_message_box::SetHelperProgram(boxHelper);
    if (std::unique_ptr<PMessage> message = BuildArgumentMessage(arguments))
        application->PostMessage(message.get());
    application->PostMessage(app_message::kReadyToRun);

    int32_t result = 0;
    {
        StandaloneApp::Options options;
        options.startupObserver = EchoStartupLine;
        options.log = EchoLogLine;
        options.firstFrameObserver = EchoFirstFrame;
        options.alertsInMainWindow = true;
        StandaloneApp app(*application, platform, std::move(options));
        // A signal becomes the quit request on the main thread, as the window's close button does, but one
        // that asks nothing. A second one while that quit runs ends the program at once: every file is
        // written whole or not at all, so nothing is left half-written.
        QuitSignalWatcher watcher(
            [&platform, &app]
            {
                if (app.NoteQuitSignal()) std::_Exit(0);
                platform.RunOnMainThread([&app] { app.RequestQuit(); });
            });
        result = app.Run();
        if (app.StartupExitCode() != 0) result = app.StartupExitCode();
    }
    // However the run ended (a quit, a quit during the start, a signal), the MIDI system's threads end
    // here, before the process's exit destroys what they reach (the libraries' own objects among them).
    MIDIDeviceManager::CloseProcessWide();
    application.reset();
    vq::os::SetAlertHandler(nullptr);
    Platform::SetCurrent(nullptr);
    return result;
}
