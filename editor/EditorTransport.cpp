#include "editor/EditorTransport.h"

#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIOutputLevelMeter.h"

#include "editor/EditorCommandTable.h"
#include "editor/TESKEditor.h"
#include "framework/HeldWindowLocks.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "playback/AudioRenderer.h"
#include "playback/SF2Roster.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <atomic>

namespace
{

std::atomic<uint32_t> gTransportReception{0};

constexpr int32_t kBeatTicks = 256;
// Ticks per (100 µs unit × beats per minute): 256 ticks a beat, 600,000 units a minute.
constexpr double kTicksPerLocateUnitAndBPM = 0.00042666666666666667;

void MoveTransportCursor(TESKEditor& editor, int32_t tick)
{
    editor.GetSongViewPort().SetTimelinePosition(tick);
}

void TransportPlay(TESKEditor& editor)
{
    editor.PlaySong(nullptr);
}

void TransportStop(TESKEditor& editor)
{
    editor.StopPlayback(false, false);
}

// The surface's Cycle button is the transport's Loop button.
void ToggleLoop(TESKEditor& editor)
{
    TransportPort& transport = editor.GetTransportPort();
    transport.SetLoop(!transport.Loop());
}

void TransportLocate(TESKEditor& editor)
{
    Song* song = editor.GetSong();
    const double tempo = song != nullptr ? song->GetTempoAt(0) : 120.0;
    const double ticks = tempo * static_cast<double>(editor.LocateTime()) * kTicksPerLocateUnitAndBPM + 0.5;
    MoveTransportCursor(editor, static_cast<int32_t>(std::clamp(ticks, 0.0, 2147483647.0)));
}

void RunMackieControl(TESKEditor& editor, int32_t code)
{
    switch (code)
    {
    case 0:
        TransportStop(editor);
        break;
    case 2:
        TransportPlay(editor);
        break;
    case 7:
        MoveTransportCursor(editor, std::max(0, editor.GetSongViewPort().Cursor() - kBeatTicks));
        break;
    case 8:
        MoveTransportCursor(editor, editor.GetSongViewPort().Cursor() + kBeatTicks);
        break;
    case 9:
        ToggleLoop(editor);
        break;
    default:
        break;
    }
}

// MIDI machine control, and MIDI start/stop (which has no Locate).
void RunMachineControl(TESKEditor& editor, int32_t code, bool withLocate)
{
    switch (code)
    {
    case 0:
        TransportStop(editor);
        break;
    case 1:
        TransportStop(editor);
        MoveTransportCursor(editor, 0);
        break;
    case 2:
        TransportPlay(editor);
        break;
    case 4:
        editor.GetTransportModel().SetCursorQuietly(0);
        TransportPlay(editor);
        break;
    case 6:
        if (withLocate) TransportLocate(editor);
        break;
    case 7:
        MoveTransportCursor(editor, std::max(0, editor.GetSongViewPort().Cursor() - kBeatTicks));
        break;
    case 8:
        MoveTransportCursor(editor, editor.GetSongViewPort().Cursor() + kBeatTicks);
        break;
    default:
        break;
    }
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
    PostMIDITransportRequest(TESKEditor::Current(), code);
}

void PostMIDITransportRequest(void* target, int32_t code)
{
    auto* editor = static_cast<TESKEditor*>(target);
    if (editor == nullptr) return;
    UIWindowBase* window = editor->GetWindow();
    // With every reception off nothing would act: MIDI clock streams are not worth a message each.
    if (window == nullptr || transport_reception::Get() == 0) return;
    PMessage request(transport_command::kMIDITransport);
    request.AddInt32("code", code);
    window->PostMessage(&request);
}

void RunMIDITransportRequest(TESKEditor& editor, int32_t code)
{
    if (editor.GetWindow() == nullptr) return;
    const uint32_t reception = transport_reception::Get();
    if ((reception & transport_reception::kMackieControl) != 0) RunMackieControl(editor, code);
    if ((reception & transport_reception::kMachineControl) != 0)
        RunMachineControl(editor, code, true);
    else if ((reception & transport_reception::kStartStop) != 0)
        RunMachineControl(editor, code, false);
    if ((reception & transport_reception::kSongPosition) != 0 &&
        (code & transport_command::kKindMask) == transport_command::kSongPositionKind)
        MoveTransportCursor(editor, (code & ~transport_command::kKindMask) * 4);
}

void AddTransportCommands(EditorCommandTable& table)
{
    table.Add(transport_command::kMIDITransport, [](TESKEditor& editor, PMessage& message)
              { RunMIDITransportRequest(editor, message.GetInt32("code")); });
}
