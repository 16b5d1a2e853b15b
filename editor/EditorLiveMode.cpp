#include "editor/EditorLiveMode.h"
#include "editor/EditorCommandTable.h"
#include "editor/EditorLiveCommands.h"
#include "editor/EditorWindowLock.h"
#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "model/phrase/GridQuantisation.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace
{

constexpr uint32_t kLiveKeyMessage = FourCC("LVky");
constexpr uint32_t kLiveEndedMessage = FourCC("LVnd");
constexpr uint32_t kShowInputMessage = FourCC("MIcb");
constexpr uint32_t kMIDIShortcutMessage = FourCC("MIsc");
constexpr uint32_t kKeyboardNoteMessage = FourCC("VKin");
// A composition's saved editor state opens or closes the virtual keyboard ("open"), on the window's thread.
constexpr uint32_t kKeyboardShownMessage = FourCC("VKop");
constexpr int32_t kRightHandTrack = -101;

// Live settings as the song keeps them.
constexpr uint8_t kPlayFullBar = 0;
constexpr uint8_t kPlayWhileHeld = 1;
constexpr uint8_t kLatchPlayback = 2;
constexpr int32_t kEndOfPattern = -1;
constexpr int32_t kFirstBarQuantisation = 1024;

uint8_t LiveStatus(uint32_t message)
{
    return static_cast<uint8_t>(message & 0xFF);
}
uint8_t LiveNote(uint32_t message)
{
    return static_cast<uint8_t>((message >> 8) & 0x7F);
}
bool IsLiveNoteMessage(uint32_t message)
{
    return LiveStatus(message) >= 0x80 && LiveStatus(message) <= 0x9F;
}
bool IsLiveNoteOn(uint32_t message)
{
    return (LiveStatus(message) & 0xF0) == 0x90;
}
uint32_t WithLiveNote(uint32_t message, int32_t note)
{
    return (message & ~0xFF00u) | (static_cast<uint32_t>(std::clamp(note, 0, 127)) << 8);
}

int32_t CompositionEndOf(const Song& song)
{
    return song.rootFragment != nullptr ? song.rootFragment->length : 0;
}

// Round up to a multiple of step (a tick on a multiple stays).
int32_t CeilToStep(int32_t value, int32_t step)
{
    if (step <= 0) return value;
    return QuantizeTicksUp(value, step);
}

} // namespace

bool TESKEditor::MIDIInputCallback(void* editor, uint32_t& message, int32_t heldCount,
                                   const signed char* held)
{
    // The input layer offers each editor the input it listens to, on its bus, until the editor's end.
    auto* self = static_cast<TESKEditor*>(editor);
    return self != nullptr && self->Live().OnMIDIInput(message, heldCount, held);
}

bool EditorLiveMode::OnMIDIInput(uint32_t& message, int32_t, const signed char* held)
{
    // The virtual keyboard shows what arrives, before live mode maps or takes it; the key is drawn on the
    // window's thread.
    if (IsLiveNoteMessage(message) && fVirtualKeyboardShown.load() && fPublishedKeyboardInput.load() &&
        fEditor.GetWindow() != nullptr)
    {
        PMessage shown(kKeyboardNoteMessage);
        shown.AddInt32("note", LiveNote(message));
        shown.AddInt32("velocity", IsLiveNoteOn(message) ? static_cast<int32_t>((message >> 16) & 0x7F) : 0);
        fEditor.GetWindow()->PostMessage(&shown);
    }
    Song* song = fEditor.GetSong();
    if (song != nullptr && fEditor.GetSongViewPort().IsLiveMode() && IsLiveNoteMessage(message))
    {
        const int32_t split = song->triggerKeyLimit;
        const bool phraseMode = fPublishedPlayMode.load() == kPlayModePhrase;
        if (LiveNote(message) < split || phraseMode)
        {
            // The left hand starts and queues sections, and in the phrase mode the right hand picks phrases:
            // the window's thread does it, not the input thread, which in the plug-in is the host's audio
            // thread.
            if (fEditor.GetWindow() == nullptr) return true;
            PMessage key(kLiveKeyMessage);
            key.AddInt32("message", static_cast<int32_t>(message));
            uint8_t keys[128] = {};
            if (held != nullptr)
                for (int i = 0; i < 128; ++i)
                    keys[i] = held[i] != 0 ? 1 : 0;
            key.AddData("keys", message_type::Raw, keys, 128);
            fEditor.GetWindow()->PostMessage(&key);
            return true;
        }
        if (MapRightHandNote(message, *song)) return true;
    }
    // A note-on bound to a shortcut runs it on the window's thread; the notes of the phrase editors' input
    // (recording, step input) are never shortcuts.
    if (IsLiveNoteOn(message) && fEditor.GetWindow() != nullptr && fMIDINoteShortcuts.load() &&
        ((message >> 16) & 0x7F) != 0)
    {
        const uint32_t key = message & 0xFFFF;
        if (fBoundMIDINotes[key >> 8 & 0x7F].load() & (1u << (key & 0xF)))
        {
            PMessage shortcut(kMIDIShortcutMessage);
            shortcut.AddInt32("message", static_cast<int32_t>(key));
            fEditor.GetWindow()->PostMessage(&shortcut);
            return true;
        }
    }
    if (song != nullptr && song->liveChordSwitch != 0 && fEditor.GetWindow() != nullptr)
    {
        fEditor.GetWindow()->PostMessage(kShowInputMessage);
        return true;
    }
    return false;
}

bool EditorLiveMode::MapRightHandNote(uint32_t& message, Song& song)
{
    const int8_t mode = fPublishedPlayMode.load();
    const int32_t transpose = static_cast<int8_t>(song.liveOctaveShift);
    const uint8_t incoming = LiveNote(message);
    if (mode == kPlayModeNormal)
    {
        message = WithLiveNote(message, incoming + 12 * transpose);
        return false;
    }
    if (mode != kPlayModeScale && mode != kPlayModeScaleFromChord) return false;
    // The release of a mapped note sounds the note its press was mapped to, whatever the harmony is now.
    if (LiveStatus(message) == 0x80)
    {
        message = WithLiveNote(message, fMappedNotes[incoming]);
        return false;
    }
    // The harmony lookups below go through the song's structure: only while no one else holds it (this may be
    // the audio thread, which never waits); a busy song passes the note on as it came.
    if (!song.trackLock.TryLock()) return false;
    struct unlock_song
    {
        Song& song;
        ~unlock_song() { song.trackLock.Unlock(); }
    } unlock{song};
    const int32_t cursor = fEditor.GetSongViewPort().Cursor();
    int32_t note = -1;
    if (mode == kPlayModeScale)
    {
        const Scale* scale = song.GetScaleAt(cursor);
        const int32_t wanted = incoming + 12 * transpose;
        if (scale == nullptr || scale->ContainsNote(wanted))
            note = wanted;
        else if (fLiveScaleMode.load() == 0)
            return true;
        else
        {
            note = wanted;
            for (int32_t step = 1; step <= 5; ++step)
            {
                if (scale->ContainsNote(wanted + step))
                {
                    note = wanted + step;
                    break;
                }
                if (scale->ContainsNote(wanted - step))
                {
                    note = wanted - step;
                    break;
                }
            }
        }
    }
    else
    {
        const BasicChord* chord = song.GetChordAt(cursor);
        if (chord == nullptr) return false;
        Scale scale;
        scale.SetFromChord(chord);
        // The white key's index within its octave: C and C sharp 0, D and D sharp 1, ... B 6.
        static constexpr int8_t kWhiteIndex[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
        const int32_t index = kWhiteIndex[incoming % 12];
        if (index >= scale.intervals.Count()) return true;
        const int32_t split = song.triggerKeyLimit;
        const int32_t octave = (static_cast<int32_t>(incoming) - split) / 12;
        note = (octave + transpose) * 12 + split + scale.intervals[index] + scale.root;
    }
    fMappedNotes[incoming] = static_cast<int16_t>(std::clamp(note, 0, 127));
    message = WithLiveNote(message, note);
    return false;
}

EditorLiveMode::live_section EditorLiveMode::CurrentLiveSection()
{
    std::lock_guard lock(fSectionQueueLock);
    return fCurrentSection;
}

std::vector<EditorLiveMode::live_section> EditorLiveMode::QueuedLiveSections()
{
    std::lock_guard lock(fSectionQueueLock);
    return fSectionQueue;
}

void EditorLiveMode::SetCurrentLiveSection(const live_section& section)
{
    std::lock_guard lock(fSectionQueueLock);
    fCurrentSection = section;
    // The renderers read the song's live section while they collect events, under the song's lock.
    if (Song* song = fEditor.GetSong(); song != nullptr && song->trackLock.Lock())
    {
        song->liveSectionStart = section.start;
        song->liveSectionLength = section.length;
        song->liveKey = section.note;
        song->liveKeyVelocity = section.velocity;
        song->trackLock.Unlock();
    }
}

void EditorLiveMode::TellLiveState(signed char state)
{
    if (fKeyboardLiveListener) fKeyboardLiveListener(state);
    if (fEditor.fLiveStateListener) fEditor.fLiveStateListener(state);
}

namespace
{
// The live renderer knows the bus of the editor it plays for: its end, told on the audio thread (which works
// for no editor), reaches that editor, not the one made last (plug-in instances in one host).
class LiveSongRenderer final : public RTSongRenderer
{
public:
    LiveSongRenderer(Song* song, uint64_t bus) : RTSongRenderer(song, false, false), fBus(bus) {}
    uint64_t EditorBus() const { return fBus; }

private:
    const uint64_t fBus;
};
} // namespace

void EditorLiveMode::LiveRendererStopped(void* renderer)
{
    // The renderer calls this from wherever it ends (the audio thread at the section's end): the next section
    // starts on the window's thread. The renderer, not the editor's pointer to it, comes with the call: the
    // window's thread may be replacing that pointer meanwhile.
    auto* ended = static_cast<RTSongRenderer*>(renderer);
    const auto* live = dynamic_cast<const LiveSongRenderer*>(ended);
    const Context::BusScope scope(live != nullptr ? live->EditorBus() : 0);
    TESKEditor* self = TESKEditor::Current();
    if (self == nullptr || ended == nullptr || self->fWindow == nullptr) return;
    int32_t stoppedAt = -1;
    if (Song* song = ended->GetSong()) stoppedAt = song->TimeToTicks(ended->CurrentPosition());
    PMessage message(kLiveEndedMessage);
    message.AddInt32("position", stoppedAt);
    // Still playing: it turned into the next section rather than ending.
    message.AddBool("turned", ended->IsPlaying());
    message.AddPointer("renderer", ended);
    self->fWindow->PostMessage(&message);
}

bool EditorLiveMode::EnsureLiveRenderer(Song& song)
{
    RTSongRendererHandler* hub = fEditor.fPlaybackLinks.hub;
    if (hub == nullptr) return false;
    if (fEditor.fLiveRenderer != nullptr && hub->HasRenderer(fEditor.fLiveRenderer) &&
        fEditor.fLiveRenderer->GetSong() == &song)
        return true;
    RTSongRenderer* renderer =
        new LiveSongRenderer(&song, fEditor.GetBusContext() != nullptr ? fEditor.GetBusContext()->Bus() : 0);
    renderer->SetCallbacks(nullptr, &EditorLiveMode::LiveRendererStopped, renderer);
    if (hub->AddRenderer(renderer, &fLiveRendererKey) == nullptr || !hub->HasRenderer(renderer))
    {
        delete renderer;
        return false;
    }
    fEditor.fLiveRenderer = renderer;
    return true;
}

int32_t EditorLiveMode::LiveSwitchEnd(const live_section& current, int32_t quantize, Song& song)
{
    const int32_t currentEnd = current.start + current.length;
    const int32_t cursor = fEditor.GetSongViewPort().Cursor();
    if (quantize == kEndOfPattern) return currentEnd;
    if (quantize < kFirstBarQuantisation) return std::min(currentEnd, CeilToStep(cursor, quantize));
    const TimeSignature signature = song.GetTimeSignatureAt(cursor);
    const int32_t bar = signature.IsValid() ? signature.numerator * signature.TicksPerBeat() : 256;
    const int32_t step = quantize / kFirstBarQuantisation * bar;
    return current.start + std::min(current.length, CeilToStep(std::max(0, cursor - current.start), step));
}

bool EditorLiveMode::ProcessLiveMIDIInput(uint32_t message, const uint8_t* keys)
{
    if (!IsLiveNoteMessage(message)) return false;
    Song* song = fEditor.GetSong();
    if (song == nullptr) return false;
    const uint8_t note = LiveNote(message);
    if (note >= song->triggerKeyLimit)
    {
        if (fEditor.Preferences().virtual_keyboard_play_mode != kPlayModePhrase) return false;
        RightHandPhraseInput(message, keys);
        return true;
    }
    return ProcessLiveSectionKey(message, keys);
}

EditorLiveMode::live_section EditorLiveMode::PadSection(const Song& song, uint32_t message)
{
    const uint8_t note = LiveNote(message);
    const int32_t index =
        static_cast<int32_t>(note) - 12 * (static_cast<int8_t>(song.liveTriggerOctave) + 1); // "C-1" is -1
    if (index < 0 || index >= song.liveKeyMap.CountItems()) return {};
    const LiveTrigger* pad = song.liveKeyMap.ItemAt(index);
    if (pad->start < 0 || pad->length <= 0) return {};
    return {pad->start, pad->length, note, static_cast<uint8_t>((message >> 16) & 0x7F)};
}

bool EditorLiveMode::IsHubHeld() const
{
    const RTSongRendererHandler* hub = fEditor.fPlaybackLinks.hub;
    return hub != nullptr && hub->IsHeldForOfflineRender();
}

void EditorLiveMode::ShowHubHeld()
{
    UIWindowBase::ShowErrorFeedback(fEditor.GetWindow(), RTSongRendererHandler::kHeldText);
}

bool EditorLiveMode::ProcessLiveSectionKey(uint32_t message, const uint8_t* keys)
{
    Song* song = fEditor.GetSong();
    if (song == nullptr) return false;
    const uint8_t note = LiveNote(message);
    if (keys != nullptr)
        for (size_t i = 0; i < fEditor.fLiveKeys.size(); ++i)
            fEditor.fLiveKeys[i] = keys[i];
    if (IsHubHeld())
    {
        // A section started or queued now would sound in the render's file: its key is refused as the song's
        // start is. A release still reaches a section that plays (none does once the render has stopped
        // what played).
        if (IsLiveNoteOn(message))
        {
            if (PadSection(*song, message).IsValid()) ShowHubHeld();
            return true;
        }
        if (fEditor.fLiveRenderer == nullptr || !fEditor.fLiveRenderer->IsPlaying()) return true;
    }
    if (fEditor.fPlaybackLinks.output == nullptr || !EnsureLiveRenderer(*song)) return true;
    if (fEditor.Preferences().virtual_keyboard_play_mode == kPlayModePhrase) EnsureRightHandTrack(*song);
    RTSongRenderer& renderer = *fEditor.fLiveRenderer;

    if (IsLiveNoteOn(message))
    {
        // A key without a pad (or with an empty one) starts nothing but is still the left hand's.
        const live_section section = PadSection(*song, message);
        if (!section.IsValid()) return true;

        if (!renderer.IsPlaying())
        {
            SetCurrentLiveSection(section);
            StartLivePlayback(section.start, section.length);
            return true;
        }
        std::lock_guard lock(fSectionQueueLock);
        const uint8_t mode = song->liveTriggerMode;
        if (mode == kPlayWhileHeld || mode == kLatchPlayback)
        {
            const int32_t quantize = song->liveQuantisationA;
            if (quantize == 0)
            {
                SetCurrentLiveSection(section);
                renderer.SetRange(section.start, section.start + section.length);
                renderer.MoveTo(section.start);
                if (fSectionQueue.empty())
                {
                    renderer.ClearNextRange();
                    ArmLiveRepeat(*song);
                }
            }
            else
            {
                QueueLiveSection(section);
                renderer.SetEnd(LiveSwitchEnd(fCurrentSection, quantize, *song), false);
            }
        }
        else if (mode == kPlayFullBar)
            QueueLiveSection(section);
        return true;
    }

    // A release: only the key of the section playing, and only while it plays as long as it is held.
    std::lock_guard lock(fSectionQueueLock);
    // The next section's key let go before its turn: it does not start (the section's end drops it).
    if (song->liveTriggerMode == kPlayWhileHeld && !fSectionQueue.empty() &&
        fSectionQueue.front().note == note)
        renderer.ClearNextRange();
    if (song->liveTriggerMode != kPlayWhileHeld || note != fCurrentSection.note || !renderer.IsPlaying())
        return true;
    // Let go: the section does not repeat.
    if (fSectionQueue.empty()) renderer.ClearNextRange();
    const int32_t release = song->liveQuantisationB;
    if (release > 0)
        renderer.SetEnd(CeilToStep(fEditor.GetSongViewPort().Cursor(), release), false);
    else
    {
        renderer.Finish(false);
        fEditor.GetSongViewPort().SetPlayFollow(false);
    }
    return true;
}

void EditorLiveMode::ClickLiveTrigger(uint8_t note)
{
    Song* song = fEditor.GetSong();
    if (song == nullptr || note >= 128) return;
    // The click holds its key until the next click on it: the key states it leaves are the held keys.
    bool held = false;
    if (fEditor.fLiveRenderer != nullptr && fEditor.fLiveRenderer->IsPlaying())
    {
        std::lock_guard lock(fSectionQueueLock);
        if (fEditor.fLiveKeys[note] != 0)
        {
            fEditor.fLiveKeys[note] = 0;
            held = true;
        }
        else
            held = fCurrentSection.note == note;
    }
    std::array<uint8_t, 128> keys{};
    constexpr uint32_t kVelocity = 100u << 16;
    // A box is always the left hand's, wherever the keyboard's split lies.
    if (held)
    {
        ProcessLiveSectionKey(0x80u | static_cast<uint32_t>(note) << 8 | kVelocity, keys.data());
        if (song->liveTriggerMode == kLatchPlayback) StopLivePlayback();
        return;
    }
    keys[note] = 1;
    ProcessLiveSectionKey(0x90u | static_cast<uint32_t>(note) << 8 | kVelocity, keys.data());
}

void EditorLiveMode::StartLivePlayback(int32_t start, int32_t length)
{
    Song* song = fEditor.GetSong();
    if (song == nullptr) return;
    if (start >= CompositionEndOf(*song))
    {
        UIWindowBase::ShowErrorFeedback(fEditor.GetWindow(),
                                        "Composition is shorter than the required playback position!");
        return;
    }
    if (IsHubHeld())
    {
        ShowHubHeld();
        return;
    }
    if (!EnsureLiveRenderer(*song) || !fEditor.TakeRendererLock()) return;
    fEditor.InstallPassCallback(*fEditor.fLiveRenderer);
    for (Track* track : song->tracks)
        track->ResendCurves();
    if (song->IsMIDIOnly())
        fEditor.fLiveRenderer->Play(start, start, start + length, false, true);
    else
        fEditor.fLiveRenderer->Prepare(start, start, start + length, false);
    fEditor.ReleaseRendererLock();
    {
        std::lock_guard lock(fSectionQueueLock);
        ArmLiveRepeat(*song);
    }
    fEditor.GetTransportModel().SetPlayFollow(true);
    TellLiveState(0);
}

void EditorLiveMode::StopLivePlayback()
{
    {
        std::lock_guard lock(fSectionQueueLock);
        fSectionQueue.clear();
        SetCurrentLiveSection(live_section{});
    }
    if (fEditor.fLiveRenderer != nullptr && fEditor.fLiveRenderer->IsPlaying())
        fEditor.fLiveRenderer->Finish(false);
    fEditor.GetSongViewPort().SetPlayFollow(false);
}

void EditorLiveMode::QueueLiveSection(const live_section& section)
{
    // The first section waiting is the one the renderer turns into at its end, on the audio thread (or the
    // MIDI devices' sequencer); the others follow it one by one as each turn is reported.
    fSectionQueue.push_back(section);
    if (fSectionQueue.size() == 1 && fEditor.fLiveRenderer != nullptr)
        fEditor.fLiveRenderer->SetNextRange(section.start, section.start + section.length);
}

void EditorLiveMode::ArmLiveRepeat(Song& song)
{
    if (fEditor.fLiveRenderer == nullptr || !fSectionQueue.empty() || song.liveByteA == 0 ||
        !fCurrentSection.IsValid())
        return;
    const uint8_t mode = song.liveTriggerMode;
    const bool held = fCurrentSection.note < 128 && fEditor.fLiveKeys[fCurrentSection.note] != 0;
    if (mode == kLatchPlayback || (mode == kPlayWhileHeld && held))
        fEditor.fLiveRenderer->SetNextRange(fCurrentSection.start,
                                            fCurrentSection.start + fCurrentSection.length);
}

void EditorLiveMode::LiveSectionEnded(int32_t stoppedAt, bool turned)
{
    Song* song = fEditor.GetSong();
    if (song == nullptr || fEditor.fLiveRenderer == nullptr)
    {
        fEditor.GetSongViewPort().SetPlayFollow(false);
        return;
    }
    if (turned)
    {
        // The renderer went on into the first queued section at its end: that is the section now.
        std::lock_guard lock(fSectionQueueLock);
        if (!fSectionQueue.empty())
        {
            SetCurrentLiveSection(fSectionQueue.front());
            fSectionQueue.erase(fSectionQueue.begin());
        }
        if (!fSectionQueue.empty())
        {
            const live_section& next = fSectionQueue.front();
            fEditor.fLiveRenderer->SetNextRange(next.start, next.start + next.length);
        }
        else
            ArmLiveRepeat(*song);
        return;
    }
    fEditor.GetSongViewPort().SetPlayFollow(false);
    live_section next;
    bool repeat = false;
    // What follows the queue's lock: the cursor's move and the listeners take the window's lock, which the
    // window's frame holds while it reads the current section under the queue's lock.
    enum class After
    {
        kNext,
        kNothingQueued,
        kKeyReleased
    } after = After::kNext;
    {
        std::lock_guard lock(fSectionQueueLock);
        const uint8_t mode = song->liveTriggerMode;
        const bool held = fCurrentSection.note < 128 && fEditor.fLiveKeys[fCurrentSection.note] != 0;
        if (fSectionQueue.empty() && song->liveByteA != 0 && fCurrentSection.IsValid() &&
            (mode == kLatchPlayback || (mode == kPlayWhileHeld && held)))
        {
            fSectionQueue.push_back(fCurrentSection);
            repeat = true;
        }
        if (fSectionQueue.empty())
            after = After::kNothingQueued;
        else
        {
            next = fSectionQueue.front();
            fSectionQueue.erase(fSectionQueue.begin());
            if (mode == kPlayWhileHeld && (next.note >= 128 || fEditor.fLiveKeys[next.note] == 0))
            {
                fSectionQueue.clear();
                after = After::kKeyReleased;
            }
            else
                SetCurrentLiveSection(next);
        }
    }
    if (after == After::kNothingQueued)
    {
        const int32_t rounded = (std::max(0, stoppedAt) + 32) / 64 * 64;
        fEditor.GetSongViewPort().SetTimelinePosition(rounded);
        TellLiveState(1);
        return;
    }
    if (after == After::kKeyReleased)
    {
        if (fEditor.fLiveStateListener) fEditor.fLiveStateListener(1);
        return;
    }
    if (!next.IsValid())
    {
        TellLiveState(1);
        return;
    }
    if (IsHubHeld())
    {
        // An offline render stopped what played, or holds the hub since: the next section would sound in its
        // file. Live playback ends; a section the user queued is refused as a start is, a repeat just ends.
        {
            std::lock_guard lock(fSectionQueueLock);
            fSectionQueue.clear();
            SetCurrentLiveSection(live_section{});
        }
        if (!repeat) ShowHubHeld();
        fEditor.GetSongViewPort().SetTimelinePosition((std::max(0, stoppedAt) + 32) / 64 * 64);
        TellLiveState(1);
        return;
    }
    if (!fEditor.TakeRendererLock()) return;
    fEditor.fLiveRenderer->Prepare(next.start, next.start, next.start + next.length, false);
    fEditor.ReleaseRendererLock();
    {
        std::lock_guard lock(fSectionQueueLock);
        if (!fSectionQueue.empty())
            fEditor.fLiveRenderer->SetNextRange(fSectionQueue.front().start,
                                                fSectionQueue.front().start + fSectionQueue.front().length);
        else
            ArmLiveRepeat(*song);
    }
    fEditor.GetSongViewPort().SetPlayFollow(true);
}

void EditorLiveMode::LeaveLiveMode()
{
    {
        std::lock_guard lock(fSectionQueueLock);
        fSectionQueue.clear();
        SetCurrentLiveSection(live_section{});
    }
    RTSongRendererHandler* hub = fEditor.fPlaybackLinks.hub;
    if (fEditor.fLiveRenderer != nullptr && hub != nullptr && hub->HasRenderer(fEditor.fLiveRenderer) &&
        fEditor.fLiveRenderer->IsPlaying())
        fEditor.fLiveRenderer->Finish(false);
    fEditor.GetSongViewPort().SetPlayFollow(false);
    if (fEditor.fLiveRenderer != nullptr)
    {
        // Let the stop's note releases go out before the renderer leaves the hub.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        fEditor.fLiveRenderer->EnableCallbacks(false);
        // Under the hub's lock: no start or stop of it can be under way.
        if (hub != nullptr && fEditor.TakeRendererLock())
        {
            hub->RemoveRenderer(fEditor.fLiveRenderer);
            fEditor.ReleaseRendererLock();
        }
        fEditor.fLiveRenderer = nullptr;
    }
    if (Song* song = fEditor.GetSong())
    {
        // The main renderer may still be rendering the tracks: the copy goes under their lock.
        PAutoLock guard(song->trackLock);
        song->beforeRenderHook = nullptr;
        song->DeleteTrack(kRightHandTrack);
    }
    {
        std::lock_guard lock(fRightHandLock);
        fRightHand = right_hand_state{};
    }
    fMappedNotes.fill(0);
    fEditor.fLiveKeys.fill(0);
}

void EditorLiveMode::PublishMIDINoteShortcuts()
{
    // The input thread cannot read the shortcut table: it gets which note-ons (note, channel) are bound.
    std::array<uint32_t, 128> bound{};
    bool any = false;
    for (int32_t i = 0; i < fEditor.GetFocusHandler()->CountShortcuts(); ++i)
    {
        const KeyboardFocusHandler::action_info* action = fEditor.GetFocusHandler()->ShortcutAt(i);
        if (action == nullptr || action->midiNote == 0 || (action->midiNote & 0xF0) != 0x90) continue;
        bound[static_cast<size_t>(action->midiNote >> 8 & 0x7F)] |= 1u << (action->midiNote & 0xF);
        any = true;
    }
    for (size_t i = 0; i < bound.size(); ++i)
        fBoundMIDINotes[i].store(bound[i]);
    fMIDINoteShortcuts.store(any);
}

void EditorLiveMode::ShowHeldLiveChord()
{
    Song* song = fEditor.GetSong();
    if (song == nullptr) return;
    BasicChord chord;
    song->GetHeldLiveChord(&chord);
    const Scale* scale = song->rootFragment != nullptr ? song->rootFragment->GetScale() : nullptr;
    fLiveChordText = chord.intervals.IsEmpty() ? PString() : chord.GetDisplayNamePlain(0, scale, true, false);
    // Tracks that follow the live chord play it from now on.
    if (song->trackLock.Lock())
    {
        song->InvalidateTracks(0, Song::kWholeSongEnd, false);
        song->trackLock.Unlock();
    }
    if (fLiveChordShown) fLiveChordShown(fLiveChordText);
}

void EditorLiveMode::PublishRealTimePreferences()
{
    fPublishedPlayMode.store(fEditor.Preferences().virtual_keyboard_play_mode);
    fPublishedKeyboardInput.store(fEditor.Preferences().enable_midi_in_for_keyboard != 0);
    fPublishedTwoNoteChords.store(fEditor.Preferences().allow_displaying_two_note_chords != 0);
    fPublishedSectionChangeMelody.store(fEditor.Preferences().right_hand_left_section_change_melody_option);
    fPublishedRelativeSync.store(fEditor.Preferences().vst_use_relative_sync_to_host != 0);
    fPublishedRelativeSyncKeepsStart.store(
        fEditor.Preferences().vst_reset_playback_position_when_relative_sync != 0);
    fPublishedSMPTEFormat.store(fEditor.Preferences().midi_smpte_format);
    fPublishedSongStartTimecode.store(fEditor.Preferences().song_start_timecode);
}

void EditorLiveMode::SetVirtualKeyboardNoteHook(KeyboardNoteHook hook)
{
    fKeyboardNoteHook = std::move(hook);
    fVirtualKeyboardShown.store(static_cast<bool>(fKeyboardNoteHook));
}

void EditorLiveMode::ShowIncomingNoteOnKeyboard(int32_t note, int32_t velocity)
{
    // A note that arrives after the panel closed, or after the display was switched off, shows nothing.
    if (!fKeyboardNoteHook || fEditor.Preferences().enable_midi_in_for_keyboard == 0) return;
    if (note < 0 || note > 127) return;
    fKeyboardNoteHook(note, std::clamp(velocity, 0, 127));
}

void AddLiveCommands(EditorCommandTable& table)
{
    table.Add(kLiveKeyMessage,
              [](TESKEditor& editor, PMessage& message)
              {
                  const void* keys = nullptr;
                  uint32_t size = 0;
                  if (message.FindData("keys", &keys, &size) != 0 || size < 128) keys = nullptr;
                  editor.Live().ProcessLiveMIDIInput(static_cast<uint32_t>(message.GetInt32("message")),
                                                     static_cast<const uint8_t*>(keys));
              });
    table.Add(kLiveEndedMessage,
              [](TESKEditor& editor, PMessage& message)
              {
                  // Under the window's lock: a mode chosen on the main thread leaves live mode under it.
                  const EditorWindowLock windowLock(&editor);
                  if (!windowLock.Held()) return;
                  // The end of a renderer that live mode has let go of since is old news.
                  void* renderer = nullptr;
                  if (message.FindPointer("renderer", &renderer) == 0 && renderer != editor.GetLiveRenderer())
                      return;
                  int32_t position = message.GetInt32("position");
                  if (position < 0) position = editor.GetSongViewPort().Cursor();
                  editor.Live().LiveSectionEnded(position, message.GetBool("turned"));
              });
    table.Add(kShowInputMessage, [](TESKEditor& editor, PMessage&) { editor.Live().ShowHeldLiveChord(); });
    table.Add(kKeyboardShownMessage,
              [](TESKEditor& editor, PMessage& message)
              {
                  if (message.GetInt32("open") != 0)
                      editor.Keyboard().OpenVirtualKeyboard();
                  else
                      editor.Keyboard().CloseVirtualKeyboard();
              });
    table.Add(kKeyboardNoteMessage,
              [](TESKEditor& editor, PMessage& message) {
                  editor.Live().ShowIncomingNoteOnKeyboard(message.GetInt32("note"),
                                                           message.GetInt32("velocity"));
              });
    table.Add(kMIDIShortcutMessage,
              [](TESKEditor& editor, PMessage& message)
              {
                  if (KeyboardFocusHandler* shortcuts = editor.GetFocusHandler())
                      shortcuts->HandleMIDINote(static_cast<uint32_t>(message.GetInt32("message")));
              });
}
