#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Alerts the user about something the program cannot settle itself ("File Write Error", "Startup Error").
// The process has one handler: the UI installs a dialog, a headless run writes to stderr (the default), tests
// capture. The handler may be called from any thread; it runs outside the module's lock, so it may itself
// install another handler.
namespace vq::os
{

enum class AlertKind
{
    Information,
    Warning,
    Error,
};

using AlertHandler = std::function<void(AlertKind kind, std::string_view caption, std::string_view text)>;

void PlatformAlert(AlertKind kind, std::string_view caption, std::string_view text);

// Installs handler (an empty one restores the stderr default) and returns the one it replaces.
AlertHandler SetAlertHandler(AlertHandler handler);

// The default handler: one block on stderr.
void WriteAlertToStderr(AlertKind kind, std::string_view caption, std::string_view text);

// Records every alert while it lives and puts the previous handler back when it ends.
class ScopedAlertCapture
{
public:
    struct Alert
    {
        AlertKind kind;
        std::string caption;
        std::string text;
    };

    ScopedAlertCapture();
    ~ScopedAlertCapture();
    ScopedAlertCapture(const ScopedAlertCapture&) = delete;
    ScopedAlertCapture& operator=(const ScopedAlertCapture&) = delete;

    std::vector<Alert> Alerts() const;

private:
    struct Record
    {
        std::mutex lock;
        std::vector<Alert> alerts;
    };
    // Shared with the installed handler, which may still be running on another thread as the capture ends.
    std::shared_ptr<Record> fRecord;
    AlertHandler fPrevious;
};

} // namespace vq::os
