#include "platform/os/PlatformAlert.h"

#include <cstdio>
#include <memory>
#include <utility>

namespace vq::os
{

namespace
{

// The handler, shared so that a caller keeps it alive while it runs, even if another thread replaces it.
// Never destroyed: a plug-in's module may install or alert from its host's exit-time destructors, after this
// library's statics are gone.
struct HandlerSlot
{
    std::mutex lock;
    std::shared_ptr<const AlertHandler> handler;
};

HandlerSlot& Slot()
{
    static HandlerSlot* slot = new HandlerSlot;
    return *slot;
}

const char* KindName(AlertKind kind)
{
    switch (kind)
    {
    case AlertKind::Information:
        return "Information";
    case AlertKind::Warning:
        return "Warning";
    case AlertKind::Error:
        return "Error";
    }
    return "Alert";
}

} // namespace

void WriteAlertToStderr(AlertKind kind, std::string_view caption, std::string_view text)
{
    std::fprintf(stderr, "[%s] %.*s: %.*s\n", KindName(kind), static_cast<int>(caption.size()),
                 caption.data(), static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

void PlatformAlert(AlertKind kind, std::string_view caption, std::string_view text)
{
    std::shared_ptr<const AlertHandler> handler;
    {
        std::lock_guard<std::mutex> guard(Slot().lock);
        handler = Slot().handler;
    }
    if (handler)
        (*handler)(kind, caption, text);
    else
        WriteAlertToStderr(kind, caption, text);
}

AlertHandler SetAlertHandler(AlertHandler handler)
{
    std::shared_ptr<const AlertHandler> next;
    if (handler) next = std::make_shared<const AlertHandler>(std::move(handler));
    std::lock_guard<std::mutex> guard(Slot().lock);
    std::shared_ptr<const AlertHandler> previous = std::exchange(Slot().handler, std::move(next));
    return previous ? *previous : AlertHandler();
}

ScopedAlertCapture::ScopedAlertCapture() : fRecord(std::make_shared<Record>())
{
    fPrevious = SetAlertHandler(
        [record = fRecord](AlertKind kind, std::string_view caption, std::string_view text)
        {
            std::lock_guard<std::mutex> guard(record->lock);
            record->alerts.push_back(Alert{kind, std::string(caption), std::string(text)});
        });
}

ScopedAlertCapture::~ScopedAlertCapture()
{
    SetAlertHandler(std::move(fPrevious));
}

std::vector<ScopedAlertCapture::Alert> ScopedAlertCapture::Alerts() const
{
    std::lock_guard<std::mutex> guard(fRecord->lock);
    return fRecord->alerts;
}

} // namespace vq::os
