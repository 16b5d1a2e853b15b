// Recording the page's phrase from the MIDI input: the hub stores the take and watches for the pause on its
// own threads; its notes and its end are posted to the window thread, where the notes show up in the piano
// roll as they are played and the finished take replaces the phrase in one undo step.
#include "editor/phraseeditor/page/PhraseEditorPage.h"
#include "editor/phraseeditor/page/PhraseRecordingTake.h"

#include "editor/PhraseEditHistory.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/UIMetronomeInspector.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace
{
constexpr uint32_t kRecordedNoteCode = FourCC("PErn");
constexpr uint32_t kRecordingEndedCode = FourCC("PErs");
constexpr int32_t kPauseSeconds = 3;
constexpr int32_t kGiveUpSeconds = 10;
constexpr int32_t kProvisionalLength = kRecordedProvisionalLength;
constexpr int32_t kRecordBeat = 256;
// The clicks of a take run this long (the take ends long before on any pause).
constexpr int32_t kRecordingMetronomeBars = 512;
// A note whose key is still down: it grows with the take until its release comes.
constexpr uint32_t kOpenNoteMark = 0x8000000;
constexpr const char* kRecordingHint =
    "Recording from MIDI input starts at the first key press\nand stops automatically after 3 seconds of "
    "inactivity";

int64_t NowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

void PhraseEditorPage::HubRecorded(void* user, int32_t time, uint32_t message)
{
    // The hub's thread: only notes are shown while they are played, and the page only posts them.
    const uint32_t status = message & 0xF0;
    if (status != 0x80 && status != 0x90) return;
    PMessage note(kRecordedNoteCode);
    note.AddInt32("time", time);
    note.AddInt32("message", static_cast<int32_t>(message));
    static_cast<PhraseEditorPage*>(user)->PostFromHub(note);
}

void PhraseEditorPage::PostFromHub(const PMessage& message)
{
    if (postFromHub)
        postFromHub(message);
    else if (UIWindowBase* window = fEditor.GetWindow())
        window->PostMessage(&message);
}

void PhraseEditorPage::DetachFromHub()
{
    if (fRecordingHub == nullptr) return;
    fRecordingHub->SetRecordingListener(nullptr, nullptr);
    // Waits for a time-out callback that is running.
    fRecordingHub->SetTimeoutCallback({});
    fRecordingHub->StopRecording();
}

void PhraseEditorPage::SetRecording(bool on)
{
    if (on == fRecordingArmed)
    {
        if (fRecordButton != nullptr) fRecordButton->SetState(on ? 1 : 0);
        return;
    }
    RTMidiEventHandler& hub = fEditor.InputHub();
    if (!on)
    {
        // The user ends the take: what was played so far is committed.
        RecordingEnded();
        return;
    }
    if (GetStateInt32("recmsgshown", 0) == 0)
    {
        Feedback(kRecordingHint, false, fRecordButton);
        SetStateInt32("recmsgshown", 1);
    }
    StopPreview();
    fEditor.StopPlayback(false, true);
    recordStartTick = fTimelineView != nullptr ? std::max(0, fTimelineView->GetPosition()) : 0;
    fOpenNotes.fill(-1);
    fTimelineStarted = false;
    fRecordingArmed = true;
    fRecordingHub = &hub;
    // The caller recorder of the window commands and the song's recording hear nothing of this take.
    fEditor.ForgetRecorderCaller();
    hub.SetRecordingMode(1);
    hub.SetRecordingListener(&PhraseEditorPage::HubRecorded, this);
    hub.SetTimeoutCallback(
        [this, &hub]
        {
            // The hub's watch thread, once per poll until the take is stopped.
            if (!hub.IsRecording()) return;
            hub.StopRecording();
            PostFromHub(PMessage(kRecordingEndedCode));
        });
    hub.StartRecording(nullptr, true, kPauseSeconds, kGiveUpSeconds);
    if (fRecordButton != nullptr) fRecordButton->SetState(1);
    StartRecordingMetronome();
}

void PhraseEditorPage::StartRecordingMetronome()
{
    UIMetronomeInspectorPE* metronome = Metronome();
    RTSongRendererHandler* playback = PreviewHub();
    if (metronome == nullptr || !metronome->enabled || playback == nullptr) return;
    const float clickTempo = tempo >= 2.0f ? tempo : 120.0f;
    metronome->tempo = clickTempo;
    const int32_t bar = std::max(1, signature.TicksPerBar());
    auto song = std::make_unique<Song>();
    song->SetName("metronome");
    SongFragment* root = song->GetRootFragment();
    if (root == nullptr) return;
    root->signature = signature;
    root->tempo = clickTempo;
    root->start = 0;
    root->length = kRecordingMetronomeBars * bar;
    AddMetronomeClicks(*song, *metronome);
    if (song->GetTrackCount() == 0) return;
    for (int i = 0; i < song->GetTrackCount(); ++i)
        song->GetTrack(i)->MarkAllDirty(true);
    auto* renderer = new RTSongRenderer(song.release(), true, true);
    if (playback->AddRenderer(renderer, metronome->RecordingKey()) == nullptr ||
        !playback->HasRenderer(renderer))
    {
        delete renderer;
        return;
    }
    renderer->Prepare(0, 0, -1, false);
}

void PhraseEditorPage::StopRecordingMetronome()
{
    UIMetronomeInspectorPE* metronome = Metronome();
    RTSongRendererHandler* playback = PreviewHub();
    if (metronome == nullptr || playback == nullptr) return;
    playback->StopRenderer(metronome->RecordingKey());
}

void PhraseEditorPage::RecordedNoteEvent(int32_t time, uint32_t message)
{
    if (!fRecordingArmed || !fWork) return;
    const float pageTempo = tempo >= 2.0f ? tempo : 120.0f;
    if (!fTimelineStarted)
    {
        fTimelineStarted = true;
        fFollowingPreview = false;
        // The ruler runs like a tape from the start tick at the page tempo.
        if (fTimelineView != nullptr)
        {
            const int32_t start = recordStartTick;
            // Asked by the ruler's tracking thread; its first call starts the clock.
            auto clockStart = std::make_shared<std::atomic<int64_t>>(-1);
            fTimelineView->SetPositionProvider(
                [start, clockStart, pageTempo]
                {
                    const int64_t now = NowMicros();
                    int64_t began = -1;
                    if (clockStart->compare_exchange_strong(began, now)) return start;
                    return start + RecordedTicks((now - began) / 1000, pageTempo);
                });
            fTimelineView->SetTracking(true, start, -1);
        }
    }
    const uint32_t status = message & 0xF0;
    const int pitch = static_cast<int>((message >> 8) & 0x7F);
    const int velocity = static_cast<int>((message >> 16) & 0x7F);
    const int32_t tick = recordStartTick + RecordedTicks(std::max(time, 0), pageTempo);
    PhraseNoteList& notes = fWork->edit_notes;
    int32_t end = 0;
    if (status == 0x90 && velocity > 0)
    {
        PhraseNoteEvent note(tick, kProvisionalLength, pitch, velocity);
        note.flags = PhraseNoteEvent::kAbsoluteNote | kOpenNoteMark;
        fOpenNotes[static_cast<size_t>(pitch)] = notes.AddEvent(note);
        end = tick + kProvisionalLength;
    }
    else
    {
        const int32_t index = fOpenNotes[static_cast<size_t>(pitch)];
        fOpenNotes[static_cast<size_t>(pitch)] = -1;
        if (index < 0 || index >= notes.CountEvents()) return;
        PhraseNoteEvent& note = *notes.events.ItemAt(index);
        note.length = std::max(1, tick - note.start);
        note.flags &= ~kOpenNoteMark;
        end = note.start + note.length;
    }
    const int32_t needed = (end + kRecordBeat - 1) / kRecordBeat * kRecordBeat;
    if (needed > fWork->length)
    {
        fWork->length = needed;
        notes.length = needed;
        if (fPianoRoll != nullptr) fPianoRoll->SetTickRange(0, needed);
    }
    if (fPianoRoll != nullptr) fPianoRoll->Invalidate();
}

void PhraseEditorPage::RecordingEnded()
{
    if (!fRecordingArmed) return;
    fRecordingArmed = false;
    RTMidiEventHandler* hub = fRecordingHub;
    DetachFromHub();
    fRecordingHub = nullptr;
    if (fTimelineView != nullptr)
    {
        fTimelineView->SetTracking(false, 0, 0);
        fTimelineView->SetPositionProvider({});
    }
    fTimelineStarted = false;
    fOpenNotes.fill(-1);
    StopRecordingMetronome();
    CommitRecording(hub != nullptr ? hub->TakeRecording() : std::vector<RecordedMIDIEvent>());
}

void PhraseEditorPage::CommitRecording(const std::vector<RecordedMIDIEvent>& events)
{
    if (fRecordButton != nullptr)
    {
        fRecordButton->SetState(0);
        fRecordButton->Invalidate();
    }
    if (!fWork) return;
    if (events.empty())
    {
        // The notes shown while the take ran go with it.
        fWork->edit_notes = fWork->definition.notes;
        fWork->length = fWork->definition.length;
        if (fPianoRoll != nullptr) fPianoRoll->Invalidate();
        Feedback("No notes were recorded.", false, fRecordButton);
        return;
    }
    PhraseDef take = PhraseFromRecordedEvents(events, tempo, recordStartTick);
    {
        std::lock_guard lock(History().PhraseLock());
        fWork->definition.CopyFrom(take, false);
    }
    CommitPhraseEditorInstance();
}

void PhraseEditorPage::CommitPhraseEditorInstance()
{
    if (!fWork) return;
    fWork->edit_notes = fWork->definition.notes;
    fWork->length = fWork->definition.length;
    fWork->edit_notes.length = fWork->length;
    const bool curves = fWork->definition.curves != nullptr;
    StorePhraseEditorStep();
    ReloadPhraseEditor();
    if (curves) ShowPhraseEditorCCLane(true);
}
