#include "plugin/VelquorPlugin.h"

#include "editor/HostPlaybackSync.h"
#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "platform/vst/PlugHostIdentifier.h"
#include "playback/AudioRenderer.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "plugin/EditorFollowerSong.h"
#include "plugin/HostTimeRecord.h"
#include "plugin/HostTransportState.h"
#include "plugin/VelquorPluginUnit.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <atomic>
#include <cmath>

void VelquorPlugin::ProcessMidiMsg(const IMidiMsg& message)
{
    if (IsInert()) return;
    if (fEventCount >= kMaxIncoming) return;
    MIDIOutputEvent& event = fEvents[static_cast<size_t>(fEventCount++)];
    event = MIDIOutputEvent{};
    event.deltaFrames = message.offset;
    event.status = message.status;
    event.data1 = message.data1;
    event.data2 = message.data2;
    event.port = 0;
}

void VelquorPlugin::OnReset()
{
    if (IsInert()) return;
    const auto rate = static_cast<int32_t>(GetSampleRate());
    if (rate > 0)
    {
        // Kept in the unit whatever the editor's state: an editor still starting takes it when it is done.
        fUnit->SetPendingSampleRate(rate);
        TESKEditor* editor = fUnit->Editor();
        if (fUnit->ApplyPendingSampleRate() && editor != nullptr)
            if (UIWindowBase* window = editor->GetWindow())
            {
                PMessage message(FourCC("host"));
                message.AddInt32("srate", rate);
                window->PostMessage(message);
            }
    }
    fUnit->SetTempo(static_cast<float>(GetTimeInfo().tempo));
}

void VelquorPlugin::OnActivate(bool active)
{
    // A host about to process may never open a view (a session played back, a render): the song it gave,
    // and the live input of its MIDI, need the editor's engine running from here.
    if (active && !IsInert()) fUnit->StartEditor();
}

void VelquorPlugin::SyncStoppedPosition(bool running)
{
    if (running || GetSyncPlaybackToHost() == 0) return;
    HostTransportState& state = GetHostTransport();
    if (GetHost() == plug_host::kSfVstiSynth) SetSamplePos(0);
    const auto position = static_cast<int64_t>(GetTimeInfo().samplePos);
    if (position == state.lastStoppedSamplePosition) return;
    TESKEditor* editor = fUnit->Editor();
    RTSongRendererHandler* hub = fUnit->Hub();
    // Read within the hub's pass: a window thread's RemoveAllRenderers deletes the renderer only after it.
    bool mainPlaying = false;
    const bool hasMain = hub != nullptr && hub->ReadFirstRenderer(&mainPlaying);
    UIWindowBase* window = editor != nullptr ? editor->GetWindow() : nullptr;
    // Kept only once told: a locate while the editor still sets up its renderer or window is told by a
    // later block, not lost. Until the start-up job has handed over the host's song, a locate would be
    // undone by that song's own cursor, so it waits too.
    if (!hasMain || mainPlaying || window == nullptr || !fUnit->StartupHandedOver()) return;
    state.lastStoppedSamplePosition = position;
    PMessage message(FourCC("XUPd"));
    message.AddInt64("samplepos", position);
    message.AddInt32("locate", static_cast<int32_t>(editor->NoteHostLocate()));
    window->PostMessage(message);
}

void VelquorPlugin::ProcessBlock(float** inputs, float** outputs, int32_t nFrames)
{
    (void)inputs;
    if (IsInert() || nFrames < 1 || outputs == nullptr) return;
    const int32_t channels = NOutChansConnected();
    TESKEditor* editor = fUnit->Editor();
    if (editor == nullptr || !editor->IsReady())
    {
        // Host MIDI waits for the editor in the event array.
        for (int32_t c = 0; c < channels; ++c)
            if (outputs[c] != nullptr) std::fill(outputs[c], outputs[c] + nFrames, 0.0f);
        return;
    }
    for (int32_t c = 0; c < channels; ++c)
        if (outputs[c] != nullptr) std::fill(outputs[c], outputs[c] + nFrames, 0.0f);
    // The block works for this instance's editor: the host's MIDI input of the block reaches that editor
    // alone, not the other instances' of the process.
    const Context::BusScope onEditorsBus(editor->GetBusContext() != nullptr ? editor->GetBusContext()->Bus()
                                                                            : 0);

    HostTransportState& state = GetHostTransport();
    host_time_record record = MakeHostTimeRecord(GetTimeInfo(), GetHost());
    // A tempo that is not a number compares as unchanged and is ignored.
    if (!std::isnan(record.tempo) && record.tempo != state.tempo.load())
        fUnit->SetTempo(static_cast<float>(record.tempo));

    // The editor's option pages write these on the window thread: a block reads the copies it hands on.
    const bool relative = editor->Live().RelativeHostSync();
    const bool keepStart = editor->Live().RelativeSyncKeepsStart();
    state.relativeSync.store(relative ? 1 : 0);

    const bool running = (record.flags & host_time_flag::kPlaying) != 0;
    if (running != fLastRunning)
    {
        fUnit->SetRunning(running);
        editor->HostPlayStateChanged(running);
        record.flags |= host_time_flag::kRunningChanged;
        fLastRunning = running;
        // Relative sync starts from the editor's cursor as it is at the host's next start, unless the user
        // wants every start from the same position.
        if (!running && !keepStart) state.cachedStartTick.store(-1);
    }
    // A cursor the user moved is where relative sync starts next, whatever the setting above keeps.
    if (const uint32_t moves = editor->CursorMovesByUser(); moves != fLastCursorMoves)
    {
        fLastCursorMoves = moves;
        state.cachedStartTick.store(-1);
    }
    SyncStoppedPosition(running);
    record.samplePosition = GetTimeInfo().samplePos;

    float* out0 = channels >= 1 ? outputs[0] : nullptr;
    float* out1 = channels >= 2 && outputs[1] != nullptr ? outputs[1] : out0;
    RTSongRendererHandler* hub = fUnit->Hub();
    int32_t outCount = 0;
    if (hub != nullptr)
    {
        // A host's export or bounce waits for every synthesiser's helper however long it takes: a block
        // that went on without a late one would leave its channels out of the file.
        if (SF2Roster* synth = hub->Synth()) synth->SetRenderingOffline(IsRenderingOffline());
        RTMidiEventHandler& input = RTMidiEventHandler::Get();
        fInputClock.BeginBlock(input, GetSampleRate());
        // The song the followers read, kept from deletion by a swap on the window's thread until the block
        // is done with it.
        const TESKEditor::BlockSongHold songHold(*editor);
        EditorFollowerSong song(*editor, songHold.Get(), *hub, state, &fInputClock);
        // The MIDI follower first: the synthesiser's events of the block are queued before its sound is
        // rendered.
        host_time_record midiRecord = record;
        HostTransportFollower::Block midiBlock;
        midiBlock.hostFrames = nFrames;
        midiBlock.events = fEvents.get();
        midiBlock.incoming = fEventCount;
        midiBlock.capacity = kEventRecords;
        midiBlock.outCount = &outCount;
        fMidiFollower.Run(song, state, midiRecord, midiBlock);
        HostTransportFollower::Block audioBlock;
        audioBlock.hostFrames = nFrames;
        audioBlock.out0 = out0;
        audioBlock.out1 = out1;
        fAudioFollower.Run(song, state, record, audioBlock);
        // The song view's cursor reads the host's signature; a denominator the host got wrong reads as 4.
        const int32_t den = state.denominator;
        const bool plainDenominator = den == 2 || den == 4 || den == 8 || den == 16;
        fUnit->SongViewHost().SetHostTimeSignature(TimeSignature(
            static_cast<int8_t>(state.numerator), static_cast<uint8_t>(plainDenominator ? den : 4)));
        fInputClock.EndBlock(input, nFrames);
    }
    fEventCount = 0;
    for (int32_t i = 0; i < outCount; ++i)
    {
        const MIDIOutputEvent& event = fEvents[static_cast<size_t>(i)];
        if (event.status == 0) continue;
        IMidiMsg message;
        message.offset = event.deltaFrames;
        message.status = event.status;
        message.data1 = event.data1;
        message.data2 = event.data2;
        message.port = event.port;
        SendMidiMsg(message);
    }
}
