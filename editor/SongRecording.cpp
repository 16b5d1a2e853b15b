#include "editor/SongRecording.h"
#include "editor/EditorCommandTable.h"
#include "editor/EditorLiveCommands.h"
#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "generate/variations/VariationDB.h"
#include "loader/LibraryLoader.h"
#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/os/SystemTime.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace
{

constexpr int32_t kOpenNoteLength = 2048;
constexpr int32_t kRecordBeat = 256;
// The curves of the messages that are not controllers.
constexpr uint8_t kPitchBendCurve = 128;
constexpr uint8_t kChannelPressureCurve = 131;
constexpr uint8_t kKeyPressureCurve = 132;
constexpr uint8_t kCurveShownFlags = 2;

// "Track 9" gives "Track 10", "Piano" gives "Piano 2".
PString NextTakeTrackName(const PString& name)
{
    const std::string text = name.String() != nullptr ? name.String() : "";
    size_t digits = text.size();
    while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9')
        --digits;
    // PString borrows a plain text: the result copies its characters.
    PString next;
    if (digits == text.size())
    {
        next.SetTo((text + " 2").c_str());
        return next;
    }
    // Long digit runs are kept as text arithmetic: no overflow, "99" becomes "100".
    std::string number = text.substr(digits);
    int i = static_cast<int>(number.size()) - 1;
    for (; i >= 0; --i)
    {
        if (number[static_cast<size_t>(i)] != '9')
        {
            ++number[static_cast<size_t>(i)];
            break;
        }
        number[static_cast<size_t>(i)] = '0';
    }
    if (i < 0) number.insert(number.begin(), '1');
    next.SetTo((text.substr(0, digits) + number).c_str());
    return next;
}

} // namespace

void SongRecording::StartRecording()
{
    // The hub's recording is the editor's own, whichever thread starts or stops it (a host's transport).
    const Context::BusScope onEditorsBus(fEditor.GetBusContext() != nullptr ? fEditor.GetBusContext()->Bus()
                                                                            : 0);
    RTMidiEventHandler& hub = fEditor.InputHub();
    if (hub.IsRecording()) hub.StopRecording();
    SetRecordingDisplay(false);
    hub.SetRecordingListener(nullptr, nullptr);
    hub.SetTimeoutCallback({});
    hub.SetRecordingMode(fEditor.Options().recordControllers == 1 ? 1 : 0);
    // The pause that ends the recording is reported to the window (RecorderFinished).
    hub.StartRecording(fEditor.GetWindow(), false, kRecordPauseSeconds, 0);
    fRecordClockMicros =
        vq::os::MonotonicMicros() -
        int64_t{static_cast<uint32_t>(hub.ClockMillis() - hub.RecordingStartMillis())} * 1000;
    fOutputGaps.clear();

    fRecording = true;
    Song* song = fEditor.GetSong();
    const int32_t cursor = fEditor.GetSongViewPort().Cursor();
    const int32_t end = song != nullptr && song->rootFragment != nullptr ? song->rootFragment->length : 0;
    fRecordStart = cursor < end ? cursor : 0;
    fRecordTrack = nullptr;
    if (song != nullptr)
        for (Track* track : song->tracks)
            if (track != nullptr && track->GetSelected() != 0)
            {
                fRecordTrack = track;
                break;
            }
    fEditor.GetTransportModel().SetRecordState(1);
    // The hub's clock starts with the playback: the record start sounds at its millisecond 0.
    fRecordAnchor = 0;
    fNextTakeEvents.clear();
    fEndedTakes.clear();
    fRecordPassesHandled = fRecordPasses->count.load(std::memory_order_acquire);
    fRecordPasses->window.store(fEditor.GetWindow(), std::memory_order_release);
    fRecordPasses->armed.store(true, std::memory_order_release);
    fEditor.PlaySong({});
    // The playback may start elsewhere than the cursor (at the timeline selection).
    if (fEditor.IsSongPlaying()) fRecordStart = fEditor.GetPlaybackStartPosition();
}

namespace
{
// The take's input up to the millisecond a loop pass ended it; the rest stays for the next take.
std::vector<RecordedMIDIEvent> SplitTakeAt(std::vector<RecordedMIDIEvent>& events, int64_t endMicros)
{
    const auto later =
        std::find_if(events.begin(), events.end(),
                     [endMicros](const RecordedMIDIEvent& e) { return int64_t{e.time} * 1000 >= endMicros; });
    std::vector<RecordedMIDIEvent> take(events.begin(), later);
    events.erase(events.begin(), later);
    return take;
}

uint8_t TakeEventKind(const RecordedMIDIEvent& event)
{
    return static_cast<uint8_t>(event.message & 0xF0);
}

uint8_t TakeEventKey(const RecordedMIDIEvent& event)
{
    return static_cast<uint8_t>((event.message >> 8) & 0x7F);
}

// The keys pressed in the take and not released in it.
std::array<bool, 128> KeysHeldAtTakeEnd(const std::vector<RecordedMIDIEvent>& take)
{
    std::array<bool, 128> held{};
    for (const RecordedMIDIEvent& event : take)
    {
        const uint8_t kind = TakeEventKind(event);
        if (kind == 0x90) held[TakeEventKey(event)] = true;
        if (kind == 0x80) held[TakeEventKey(event)] = false;
    }
    return held;
}
} // namespace

void SongRecording::ImportEndedTakes(bool atStop)
{
    while (!fEndedTakes.empty())
    {
        ended_take& take = fEndedTakes.front();
        std::array<bool, 128> held = KeysHeldAtTakeEnd(take.events);
        // The input after the take, in order: the takes waiting behind it, then the next take's.
        std::vector<std::vector<RecordedMIDIEvent>*> later;
        for (size_t i = 1; i < fEndedTakes.size(); ++i)
            later.push_back(&fEndedTakes[i].events);
        later.push_back(&fNextTakeEvents);
        bool waiting = false;
        for (int32_t key = 0; key < 128; ++key)
        {
            if (!held[static_cast<size_t>(key)]) continue;
            bool found = false;
            for (std::vector<RecordedMIDIEvent>* events : later)
            {
                const auto next =
                    std::find_if(events->begin(), events->end(),
                                 [key](const RecordedMIDIEvent& e)
                                 {
                                     const uint8_t kind = TakeEventKind(e);
                                     return (kind == 0x80 || kind == 0x90) && TakeEventKey(e) == key;
                                 });
                if (next == events->end()) continue;
                found = true;
                // Pressed again without a release heard: the press ends the held note, as within a take.
                RecordedMIDIEvent release = *next;
                release.message = (release.message & ~0xF0u & ~0xFF0000u) | 0x80u;
                if (TakeEventKind(*next) == 0x80) events->erase(next);
                take.events.push_back(release);
                break;
            }
            if (!found) waiting = true;
        }
        if (waiting && !atStop) return;
        fTakeStart = take.start;
        fTakeAnchor = take.anchor;
        fCapturedEvents = std::move(take.events);
        fEndedTakes.erase(fEndedTakes.begin());
        ImportRecordedStream();
    }
}

void SongRecording::RecordingLoopPassed()
{
    RTMidiEventHandler& hub = fEditor.InputHub();
    const int32_t passes = fRecordPasses->count.load(std::memory_order_acquire);
    RTSongRenderer* main = fEditor.GetMainRenderer();
    Song* song = fEditor.GetSong();
    if (!fRecording || !hub.IsRecording() || main == nullptr || song == nullptr)
    {
        fRecordPassesHandled = passes;
        return;
    }
    std::vector<RecordedMIDIEvent> pending = std::move(fNextTakeEvents);
    fNextTakeEvents.clear();
    // The recording goes on: a key held across the pass still has its release recorded.
    std::vector<RecordedMIDIEvent> taken = hub.TakeRecordedSoFar();
    ToSongTime(taken);
    pending.insert(pending.end(), taken.begin(), taken.end());
    int64_t rate = song->outputSampleRate;
    if (rate <= 0 && fEditor.GetAudioRenderer() != nullptr) rate = fEditor.GetAudioRenderer()->SampleRate();
    if (rate <= 0) rate = 48000;
    const int32_t loopStart = main->LoopStartTick();
    int32_t loopEnd = main->EndTick();
    if (loopEnd < 0 && song->rootFragment != nullptr) loopEnd = song->rootFragment->length;
    // Each pass ends the take where the loop ended: the record start's sounding moment plus what the song
    // plays from there to the loop's end.
    for (; fRecordPassesHandled < passes; ++fRecordPassesHandled)
    {
        const int64_t played = song->TicksToTime(loopEnd) - song->TicksToTime(fRecordStart);
        const int64_t endMicros = fRecordAnchor + played * 1'000'000 / rate;
        std::vector<RecordedMIDIEvent> take = SplitTakeAt(pending, endMicros);
        if (!take.empty()) fEndedTakes.push_back({fRecordStart, fRecordAnchor, std::move(take)});
        fRecordStart = loopStart;
        fRecordAnchor = endMicros;
    }
    fNextTakeEvents = std::move(pending);
    ImportEndedTakes(false);
}

void SongRecording::StopRecording()
{
    const Context::BusScope onEditorsBus(fEditor.GetBusContext() != nullptr ? fEditor.GetBusContext()->Bus()
                                                                            : 0);
    RTMidiEventHandler& hub = fEditor.InputHub();
    // Passes that came before the stop end their takes first.
    if (fRecording && fRecordPasses->count.load(std::memory_order_acquire) != fRecordPassesHandled)
        RecordingLoopPassed();
    fRecordPasses->armed.store(false, std::memory_order_release);
    fRecordPasses->window.store(nullptr, std::memory_order_release);
    hub.StopRecording();
    std::vector<RecordedMIDIEvent> last = hub.TakeRecording();
    ToSongTime(last);
    fNextTakeEvents.insert(fNextTakeEvents.end(), last.begin(), last.end());
    // The takes that passes ended are loop takes still (a new track each with record-to-new-track); their
    // held keys find their releases in what was played up to the stop.
    if (fRecording) ImportEndedTakes(true);
    fEndedTakes.clear();
    fRecording = false;
    SetRecordingDisplay(true);
    std::vector<RecordedMIDIEvent> taken = std::move(fNextTakeEvents);
    fNextTakeEvents.clear();
    if (!taken.empty())
    {
        fTakeStart = fRecordStart;
        fTakeAnchor = fRecordAnchor;
        fCapturedEvents = std::move(taken);
        ImportRecordedStream();
    }
}

void SongRecording::RecorderFinished(const PMessage& message)
{
    if (fEditor.HasRecorderCaller())
    {
        fEditor.DeliverCallerRecording();
        return;
    }
    RTMidiEventHandler& hub = fEditor.InputHub();
    // A report of another hub, or one that input overtook (a key pressed since), is old news.
    if (!fRecording || message.GetPointer("handler") != &hub || !hub.TimedOut()) return;
    StopRecording();
    if (fEditor.GetTransportModel().RecordState() != 0) fEditor.GetTransportModel().SetRecordState(0);
}

void SongRecording::RecordingRestarted(int32_t newStart)
{
    RTMidiEventHandler& hub = fEditor.InputHub();
    if (!fRecording || !hub.IsRecording()) return;
    fTakeStart = fRecordStart;
    fTakeAnchor = fRecordAnchor;
    std::vector<RecordedMIDIEvent> taken = hub.TakeRecordedSoFar();
    ToSongTime(taken);
    if (!taken.empty())
    {
        fCapturedEvents = std::move(taken);
        if (fEditor.GetWindow() != nullptr) fEditor.GetWindow()->PostMessage(FourCC("MIDl"));
    }
    fRecordStart = newStart;
    // The next take starts now, in the song's time.
    GatherOutputGaps();
    fRecordAnchor =
        SongMicrosOf(int64_t{static_cast<uint32_t>(hub.ClockMillis() - hub.RecordingStartMillis())} * 1000);
}

void SongRecording::GatherOutputGaps()
{
    if (const RTSongRendererHandler* hub = fEditor.PlaybackHub())
        hub->OutputGapsEndingAfter(fOutputGaps.empty() ? fRecordClockMicros : fOutputGaps.back().EndMicros(),
                                   fOutputGaps);
}

int64_t SongRecording::SongMicrosOf(int64_t recordingMicros) const
{
    return PlayedMicrosBetween(fRecordClockMicros, fRecordClockMicros + recordingMicros, fOutputGaps);
}

void SongRecording::ToSongTime(std::vector<RecordedMIDIEvent>& events)
{
    GatherOutputGaps();
    if (fOutputGaps.empty()) return;
    for (RecordedMIDIEvent& event : events)
    {
        const int64_t micros = SongMicrosOf(int64_t{event.time} * 1000);
        event.time = static_cast<int32_t>((std::max<int64_t>(micros, 0) + 500) / 1000);
    }
}

void SongRecording::SetRecordingDisplay(bool on)
{
    Song* song = fEditor.GetSong();
    const bool shown = !fEditor.InputHub().IsRecording() && fEditor.GetSongViewPort().EditingMode() <= 0 &&
                       on && fShowIncomingNotes;
    if (!shown) fShowIncomingNotes = false;
    if (song == nullptr) return;
    const uint8_t flag = shown ? 1 : 0;
    if (song->liveChordSwitch == flag) return;
    song->liveChordSwitch = flag;
    if (fEditor.GetBusContext() != nullptr)
        fEditor.GetBusContext()->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
}

void SongRecording::ImportRecordedStream()
{
    std::vector<RecordedMIDIEvent> events = std::move(fCapturedEvents);
    fCapturedEvents.clear();
    Song* song = fEditor.GetSong();
    Track* track = fRecordTrack;
    if (events.empty() || song == nullptr || track == nullptr) return;
    // The record track may have gone since the take started.
    if (std::find(song->tracks.begin(), song->tracks.end(), track) == song->tracks.end()) return;

    int64_t rate = song->outputSampleRate;
    if (rate <= 0 && fEditor.GetAudioRenderer() != nullptr) rate = fEditor.GetAudioRenderer()->SampleRate();
    if (rate <= 0) rate = 48000;
    const int64_t takeTime = song->TicksToTime(fTakeStart);
    const int64_t anchor = fTakeAnchor;
    const auto tickOf = [&](int32_t millis)
    { return song->TimeToTicks(takeTime + (int64_t{millis} * 1000 - anchor) * rate / 1'000'000); };

    auto phrase = std::make_unique<PhraseInstance>();
    PhraseNoteList& notes = phrase->definition.notes;
    notes.Clear(0);
    // The open note of each key: its start and level until its release comes.
    struct open_note
    {
        bool open = false;
        int32_t start = 0;
        int32_t level = 0;
    };
    std::array<open_note, 128> open{};
    int32_t phraseEnd = 0;
    const auto addNote = [&](int32_t pitch, int32_t start, int32_t length, int32_t level)
    {
        PhraseNoteEvent note(start, length, pitch, level);
        note.flags = PhraseNoteEvent::kAbsoluteNote;
        notes.InsertEventSorted(note, false);
        phraseEnd = std::max(phraseEnd, start + length);
    };

    const bool withCurves = fEditor.Options().recordControllers == 1;
    std::map<uint8_t, MIDICCCurve*> usedCurves;
    std::map<uint8_t, int32_t> curvePoints;
    std::set<int32_t> unexpectedStatuses;
    bool curvesChanged = false;
    int32_t noteCount = 0;

    for (const RecordedMIDIEvent& event : events)
    {
        const uint8_t status = static_cast<uint8_t>(event.message & 0xF0);
        const uint8_t d1 = static_cast<uint8_t>((event.message >> 8) & 0x7F);
        const uint8_t d2 = static_cast<uint8_t>((event.message >> 16) & 0x7F);
        const int32_t tick = tickOf(event.time);
        const int32_t relative = tick - fTakeStart;
        const bool noteOff = status == 0x80 || (status == 0x90 && d2 == 0);
        if (noteOff)
        {
            open_note& held = open[d1];
            if (!held.open) continue;
            addNote(d1, held.start, relative - held.start, held.level);
            held.open = false;
            continue;
        }
        if (status == 0x90)
        {
            // A key pressed again before its release: the first press ends where the second begins.
            if (open[d1].open) addNote(d1, open[d1].start, relative - open[d1].start, open[d1].level);
            open[d1] = {true, relative, d2};
            ++noteCount;
            continue;
        }
        if (!withCurves) continue;
        uint8_t controller = 0;
        switch (status)
        {
        case 0xB0:
            controller = d1;
            break;
        case 0xD0:
            controller = kChannelPressureCurve;
            break;
        case 0xE0:
            controller = kPitchBendCurve;
            break;
        case 0xA0:
            controller = kKeyPressureCurve;
            break;
        default:
            unexpectedStatuses.insert(status);
            continue;
        }
        MIDICCCurve*& curve = usedCurves[controller];
        if (curve == nullptr)
        {
            if (track->ccCurves != nullptr) curve = track->ccCurves->FindCurve(controller, -1);
            if (curve != nullptr && curve->Flags() == 1)
            {
                curve->SetFlags(kCurveShownFlags);
                curvesChanged = true;
            }
            if (curve == nullptr)
            {
                curve = track->AddCCCurve(controller, 0);
                if (curve == nullptr) continue;
                curve->SetFlags(kCurveShownFlags);
                curvesChanged = true;
            }
        }
        // A controller streaming for a long take would grow the curve without end.
        if (++curvePoints[controller] > kMaxCurvePointsPerTake) continue;
        // Channel pressure carries its value in its only data byte.
        float value = static_cast<float>(d2) / 127.0f;
        if (status == 0xE0)
            value = static_cast<float>(d2 * 128 + d1) / 16383.0f;
        else if (status == 0xD0)
            value = static_cast<float>(d1) / 127.0f;
        curve->AddPoint(tick, value);
    }
    // Keys still held when the take ended keep the length of an open note.
    for (int32_t pitch = 0; pitch < 128; ++pitch)
        if (open[static_cast<size_t>(pitch)].open)
            addNote(pitch, open[static_cast<size_t>(pitch)].start, kOpenNoteLength,
                    open[static_cast<size_t>(pitch)].level);

    if (curvesChanged && fEditor.GetBusContext() != nullptr)
    {
        fEditor.GetBusContext()->Broadcast("TrackSelectionChanged", nullptr, nullptr, 0, nullptr, true);
        fEditor.GetBusContext()->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
    }
    if (withCurves && !unexpectedStatuses.empty())
    {
        std::string text = "The recorded stream contains control change messages\nnot found in the track "
                           "controller set:\n";
        bool first = true;
        for (int32_t status : unexpectedStatuses)
        {
            char item[24];
            std::snprintf(item, sizeof(item), "Status %Xh", status);
            text += (first ? "" : ", ") + std::string(item);
            first = false;
        }
        text += "\n";
        if (PApplication* application = PApplication::Current())
        {
            PMessage alert(FourCC("Alrt"));
            alert.AddString("s:msg", text.c_str());
            alert.AddString("s:title", "Errors And Warnings");
            application->PostMessage(&alert);
        }
    }
    // A take without notes makes no phrase: its curves are all it leaves.
    if (noteCount == 0)
    {
        if (curvesChanged) fEditor.Do("MIDI phrases recorded");
        return;
    }

    const int32_t length = (std::max(phraseEnd, 1) + kRecordBeat - 1) / kRecordBeat * kRecordBeat;
    phrase->definition.name = "MIDI";
    notes.length = length;
    if (fEditor.Options().midiReplace != 0)
        track->DeletePhrasesInRange(fTakeStart, fTakeStart + phraseEnd, true);
    const int32_t shift = TrimToContent(notes);
    phrase->definition.length = notes.length;
    phrase->length = notes.length;
    Track* takeTrack = track;
    PhraseInstance* placed = takeTrack->AddNewPhrase(std::move(phrase), fTakeStart + shift);
    if (placed == nullptr) return;
    if (fEditor.Options().recordConvertBPM != 0) placed->RescaleAndTrim();
    if (fEditor.Options().recordAdjustOffset != 0) placed->AlignToBeat();
    if (fEditor.Options().recordConvertToParts != 0) FitTakeToChords(*takeTrack, *placed);
    if (fEditor.Options().recordAddQuantization > 0)
    {
        VariationDB* variations = GetVariationDB();
        std::unique_ptr<PhraseController> quantize =
            variations != nullptr ? variations->FindVariation("Quantize") : nullptr;
        if (quantize != nullptr)
        {
            quantize->SetParamValue(0, static_cast<float>(fEditor.Options().recordAddQuantization - 1));
            placed->AddVariation(*quantize, -1);
        }
    }

    if (fRecording && fRecordToNewTrack)
    {
        Track* next = song->DuplicateTrack(takeTrack, true);
        if (next != nullptr &&
            std::find(song->tracks.begin(), song->tracks.end(), next) != song->tracks.end())
        {
            next->DeletePhrasesInRange(INT32_MIN / 2, INT32_MAX / 2, true);
            next->SetName(NextTakeTrackName(takeTrack->GetName()).String());
            next->displayName = "";
            takeTrack->SetMute(true);
            fRecordTrack = next;
        }
        else
            delete next;
    }
    if (fEditor.GetBusContext() != nullptr)
        fEditor.GetBusContext()->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
    fEditor.Do("MIDI phrases recorded");
}

void SongRecording::FitTakeToChords(Track& track, PhraseInstance& take)
{
    // The window's drawing lock keeps a frame from showing the notes half fitted; a refused lock still fits.
    const bool windowLocked = fEditor.GetWindow() != nullptr && fEditor.GetWindow()->LockWindow();
    Song* song = fEditor.LockSong();
    if (song != nullptr)
    {
        if (fEditor.Options().recordReplaceMatching != 0)
            track.ApplyPhraseChords(fEditor.Options().recordAlgorithm, &take, fEditor.Options().lowestBass);
        else
            track.FitPhraseToChords(fEditor.Options().recordAlgorithm, &take);
        if (fEditor.Preferences().set_notes_to_nearest_scale_chord_notes != 0)
            take.definition.notes.ClearSemitoneOffsets();
        fEditor.UnlockSong(song);
    }
    if (windowLocked) fEditor.GetWindow()->UnlockWindow();
}

void AddRecordingCommands(EditorCommandTable& table)
{
    table.Add(FourCC("MIDl"),
              [](TESKEditor& editor, PMessage&) { editor.Recording().ImportRecordedStream(); });
    table.Add(FourCC("RPas"),
              [](TESKEditor& editor, PMessage&) { editor.Recording().RecordingLoopPassed(); });
    table.Add(FourCC("REC!"),
              [](TESKEditor& editor, PMessage&)
              {
                  if (editor.Recording().IsRecording())
                      editor.StopPlayback(false, false);
                  else
                      editor.Recording().StartRecording();
              });
}
