#include "editor/EditorTransport.h"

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
    {
        if (AudioRenderer* renderer = editor->GetAudioRenderer()) renderer->ResetPeaks();
    }
    return 0;
}
