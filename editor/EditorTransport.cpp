#include "editor/EditorTransport.h"

#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIOutputLevelMeter.h"

#include "editor/TESKEditor.h"
#include "playback/AudioRenderer.h"

#include <atomic>

namespace
{

std::atomic<uint32_t> gTransportReception{0};

enum class TransportAction
{
    None,
    Stop,
    Play,
};

// What a code does under one reception kind; the cursor parts of 1 and 4 wait for the song view.
TransportAction ActionFor(int32_t code, uint32_t kind)
{
    switch (code)
    {
    case 0:
        return TransportAction::Stop;
    case 1:
        return kind == transport_reception::kMackieControl ? TransportAction::None : TransportAction::Stop;
    case 2:
        return TransportAction::Play;
    case 4:
        return kind == transport_reception::kMackieControl ? TransportAction::None : TransportAction::Play;
    default:
        return TransportAction::None;
    }
}

void RunTransportAction(TESKEditor& editor, TransportAction action)
{
    if (action == TransportAction::Stop)
        editor.StopPlayback(false, false);
    else if (action == TransportAction::Play)
        editor.PlaySong({});
}

} // namespace

namespace transport_reception
{

uint32_t Get()
{
    return gTransportReception.load(std::memory_order_acquire);
}

void Set(uint32_t bits)
{
    gTransportReception.store(bits, std::memory_order_release);
}

} // namespace transport_reception

void editor_transport_callback(int32_t code)
{
    TESKEditor* editor = TESKEditor::Current();
    if (editor == nullptr || editor->GetWindow() == nullptr) return;
    const uint32_t reception = transport_reception::Get();
    if ((reception & transport_reception::kMackieControl) != 0)
        RunTransportAction(*editor, ActionFor(code, transport_reception::kMackieControl));
    if ((reception & transport_reception::kMachineControl) != 0)
        RunTransportAction(*editor, ActionFor(code, transport_reception::kMachineControl));
    else if ((reception & transport_reception::kStartStop) != 0)
        RunTransportAction(*editor, ActionFor(code, transport_reception::kStartStop));
}

uint32_t meter_renderer_thread(TESKEditor* editor)
{
    if (editor == nullptr || editor->MeterStopRequested()) return 0;
    while (editor->WaitForMeterTick())
        editor->MeterTick();
    return 0;
}

void TESKEditor::SetOutputLevelMeter(UIOutputLevelMeter* meter)
{
    std::lock_guard lock(fOutputMeterMutex);
    fOutputMeter = meter;
}

void TESKEditor::ReleaseOutputLevelMeter(UIOutputLevelMeter* meter)
{
    std::lock_guard lock(fOutputMeterMutex);
    if (fOutputMeter == meter) fOutputMeter = nullptr;
}

void TESKEditor::SetMeterTickHook(std::function<void()> hook)
{
    std::lock_guard lock(fOutputMeterMutex);
    fMeterTickHook = std::move(hook);
}

void TESKEditor::MeterTick()
{
    AudioRenderer* renderer = GetAudioRenderer();
    UIOutputLevelMeter* meter = nullptr;
    UIElementWindow* window = nullptr;
    bool shown = false;
    std::function<void()> hook;
    {
        std::lock_guard lock(fOutputMeterMutex);
        meter = fOutputMeter;
        if (meter != nullptr)
        {
            if (renderer != nullptr) meter->Update(renderer->Peak(0), renderer->Peak(1));
            window = meter->Window();
            shown = !meter->IsHiddenInParent();
        }
        hook = fMeterTickHook;
    }
    // A peak that lands between the read and this reset is lost: one tick of the display is shorter.
    if (renderer != nullptr) renderer->ResetPeaks();
    // The meter is taken out of its window under the window's lock before it is deleted: once the window is
    // locked and still holds it, the meter is alive.
    if (window != nullptr && shown && window->LockWindow())
    {
        if (window->ContainsElement(meter))
        {
            PRect frame = meter->GetFrame();
            if (frame.left <= frame.right && frame.top <= frame.bottom) window->Invalidate(frame, false);
        }
        window->UnlockWindow();
    }
    if (hook) hook();
}
