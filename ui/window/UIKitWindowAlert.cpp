#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>

// Given once: by the layer going, or, when the last holder lets go of it without that (a job the main
// thread's queue dropped, a window gone before the job ran), then.
struct UIKitWindow::alert_reply
{
    explicit alert_reply(std::function<void()> function) : answered(std::move(function)) {}
    ~alert_reply() { Give(); }
    alert_reply(const alert_reply&) = delete;
    alert_reply& operator=(const alert_reply&) = delete;
    void Give()
    {
        if (given.exchange(true)) return;
        if (answered) answered();
        answered = nullptr;
    }
    std::atomic<bool> given{false};
    std::function<void()> answered;
};

bool UIKitWindow::ShowAlert(const char* title, const char* text, std::function<void()> answered)
{
    // A caller on the window's thread would wait for a layer that its own thread must run.
    if (!IsValid() || GetNativeWindow() == 0 || IsOnMainThread()) return false;
    auto reply = std::make_shared<alert_reply>(std::move(answered));
    RunOnWindowThread(
        [this, title = std::string(title != nullptr ? title : ""),
         text = std::string(text != nullptr ? text : ""), reply]
        {
            if (!IsWindowAlive(this) || !IsValid()) return;
            OpenAlertLayer(title.c_str(), text.c_str(), reply);
        });
    return true;
}

layer_id UIKitWindow::OpenAlertLayer(const char* title, const char* text, std::shared_ptr<alert_reply> reply)
{
    auto* content = new UIElement(VERTICAL, "alert", 1, 1);
    // One label a line: the texts of device errors end in a line break, which shows as nothing.
    std::string_view rest(text);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r'))
        rest.remove_suffix(1);
    for (;;)
    {
        const size_t end = rest.find('\n');
        const std::string line(rest.substr(0, end));
        content->AddChild(new UIString(line.empty() ? " " : line.c_str(), true), -1);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    const layer_id id = OpenCentredModalLayer(
        content, title[0] != '\0' ? title : nullptr, modal_buttons::kOK, 0, [] { return true; }, false,
        false);
    if (id == 0) return 0; // the reply answers when its last holder goes
    {
        std::lock_guard lock(fAlertMutex);
        fAlertLayers.push_back(id);
    }
    SetHandlerById(id,
                   [this, reply](layer_id closed)
                   {
                       {
                           std::lock_guard lock(fAlertMutex);
                           fAlertLayers.erase(std::remove(fAlertLayers.begin(), fAlertLayers.end(), closed),
                                              fAlertLayers.end());
                       }
                       reply->Give();
                   });
    return id;
}

std::vector<layer_id> UIKitWindow::OpenAlertLayers()
{
    std::lock_guard lock(fAlertMutex);
    return fAlertLayers;
}

bool UIKitWindow::AlertTakesKey(int32_t key, bool modifierKey)
{
    layer_id newest = 0;
    {
        std::lock_guard lock(fAlertMutex);
        if (fAlertLayers.empty()) return false;
        newest = fAlertLayers.back();
    }
    if (!modifierKey && (key == key_code::kReturn || key == key_code::kEscape))
        CloseLayer(newest, true, true);
    return true;
}
