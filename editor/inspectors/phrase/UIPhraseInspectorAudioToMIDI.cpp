// Audio phrases into MIDI phrases: the page "Convert audio phrases to MIDI" ('CauM') chooses the method and
// the track the results go to, and its confirmation transcribes every selected audio phrase (polyphonic
// notes, or monophonic with pitch bends and expression) into a phrase at the same place, as one undo step.
#include "editor/EditorViewCallbacks.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"
#include "framework/Context.h"

#include "editor/EditorInstrumentTargetField.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/UILayerDisplayer.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "fileio/AudioFile.h"
#include "framework/BackgroundWorker.h"
#include "framework/FourCC.h"
#include "framework/Object.h"
#include "framework/PBuffer.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/AudioSampleSource.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/PreviewSongs.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "playback/MonophonicAudioToMIDI.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/VocalProcessorSettings.h"
#include "playback/transcription/PolyphonicAudioToMIDI.h"
#include "playback/transcription/PolyphonicTranscriber.h"
#include "ui/controls/DescriptorEntryPoints.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kCreateNewTrack = -1;
constexpr const char* kNewTrackName = "Audio to MIDI";
constexpr uint8_t kTranscribedCurveFlags = 2;

// The bend and expression curves a transcribed phrase plays through.
void AddTranscriptionCurves(Track& track)
{
    if (!track.ccCurves) track.ccCurves = std::make_unique<MIDICCCurveList>();
    for (const int controller : {128, 11})
        if (track.ccCurves->FindCurve(controller, -1) == nullptr)
            if (MIDICCCurve* curve = track.ccCurves->AddCurve(controller, 128))
                curve->SetFlags(kTranscribedCurveFlags);
}

// The tracks that can take a result: MIDI, percussion and guitar tracks of their own.
bool TakesTranscription(const Track& track)
{
    return track.id > 0 && track.GetSourceTrack() == nullptr &&
           (track.type == Track::kTypeMIDI || track.type == Track::kTypePercussion ||
            track.type == Track::kTypeGuitarTab);
}

// The window's lock while a result is placed; headless there is none to take.
class AudioToMIDIWindowLock
{
public:
    explicit AudioToMIDIWindowLock(UIWindowBase* window) : fWindow(window)
    {
        fLocked = fWindow != nullptr && fWindow->LockWindow();
    }
    ~AudioToMIDIWindowLock()
    {
        if (fLocked) fWindow->UnlockWindow();
    }
    AudioToMIDIWindowLock(const AudioToMIDIWindowLock&) = delete;
    AudioToMIDIWindowLock& operator=(const AudioToMIDIWindowLock&) = delete;

private:
    UIWindowBase* fWindow = nullptr;
    bool fLocked = false;
};
} // namespace

VocalProcessorSettings& UIPhraseInspector::AudioToMIDISettings()
{
    if (!fAudioToMIDI) fAudioToMIDI = std::make_unique<VocalProcessorSettings>();
    return *fAudioToMIDI;
}

namespace
{
constexpr const char* kAudioToMIDIStateKey = "audio_to_midi_settings";
constexpr uint32_t kAudioToMIDIPreviewCode = FourCC("PrAM");
constexpr uint32_t kAudioToMIDIPreviewEnded = FourCC("AmSt");
constexpr const char* kUpdatingText = "Updating...";
} // namespace

void UIPhraseInspector::LoadAudioToMIDISettings()
{
    VocalProcessorSettings& settings = AudioToMIDISettings();
    const PMessage* state = EffectiveState();
    const message_entry* entry =
        state != nullptr ? state->FindEntry(kAudioToMIDIStateKey, bound_type::Buffer) : nullptr;
    if (entry == nullptr) return;
    const auto* bytes = static_cast<const uint8_t*>(entry->Data());
    const std::vector<uint8_t> copy(bytes, bytes + entry->size);
    PBuffer in = PBuffer::Borrow(copy.data(), static_cast<int32_t>(std::min<size_t>(copy.size(), INT32_MAX)));
    // A foreign tag or version is refused before any field is read: the page keeps its defaults.
    settings.Unflatten(&in);
}

void UIPhraseInspector::StoreAudioToMIDISettings()
{
    PMessage* state = EffectiveState();
    if (state == nullptr) return;
    PBuffer out(256);
    AudioToMIDISettings().Flatten(&out);
    state->RemoveName(kAudioToMIDIStateKey);
    state->AddData(kAudioToMIDIStateKey, bound_type::Buffer, static_cast<uint32_t>(out.Length()), out.Data());
}

// One batch: the audio of every selected phrase, copied on the window thread, and what the worker made of it.
// The worker holds this and nothing of the inspector; its reports go to the window thread, which finds the
// inspector again by name (it may have gone since).
struct UIPhraseInspector::audio_to_midi_item
{
    int32_t audioTrackId = 0;
    int32_t start = 0;
    PString name;
    float tempo = 120.0f;
    // The pool's clip, shared rather than copied: it is held for playback anyway, and the pool never changes
    // a clip it has handed out (a rate change swaps in a new one), so that the worker reads it unlocked.
    // frames may stop short of the clip's end (a preview's first seconds).
    AudioClip audio;
    const void* clip = nullptr; // the pool's samples: which audio a preview shows
    std::unique_ptr<PhraseDef> result;
    PString error; // why the phrase gave no result, shown on the window's thread
};

// What the polyphonic preview's model made of its audio, and of which audio: a change of thresholds only
// extracts the notes again. Made when the page opens and let go when it closes; a run still on the worker
// keeps it until it is done.
struct UIPhraseInspector::audio_to_midi_analysis
{
    struct source
    {
        const void* clip = nullptr;
        size_t frames = 0;
        int32_t channels = 0;
        int32_t rate = 0;
        int32_t channel = 0;
        bool operator==(const source&) const = default;
    };
    // Worker only.
    std::unique_ptr<PolyphonicTranscriber> transcriber;
    source analysed;
    // Read on the window's thread: whether the next threshold change can do without "Updating...".
    std::atomic<bool> ready{false};
    std::atomic<int32_t> analyses{0};
    // Set when the page or the inspector lets the analysis go: a model run on it stops at its next piece. A
    // newer preview does not stop it, since its output serves the newer one's thresholds too.
    std::atomic<bool> released{false};
};

struct UIPhraseInspector::audio_to_midi_run
{
    using item = audio_to_midi_item;
    std::vector<item> items;
    int32_t total = 0; // the selected phrases, the count the progress shows
    VocalProcessorSettings settings;
    std::atomic<bool> cancel{false};
    Song* song = nullptr;
    UIWindowBase* window = nullptr;
    layer_id feedback = 0;     // the progress layer; window thread only
    UIString* count = nullptr; // its "n/total" line, while the layer is open; window thread only
    bool preview = false;      // the page's preview: one item, no progress, shown instead of placed
    bool restart = false;      // the preview's model output is made afresh
    std::shared_ptr<UIPhraseInspector::audio_to_midi_analysis> analysis; // the preview's, polyphonic
};

struct UIPhraseInspector::audio_to_midi_queue
{
    std::mutex lock;
    std::deque<std::shared_ptr<audio_to_midi_run>> runs;
    // The worker's stop waits on these, with no time-out: a run told to stop ends at its next piece, and
    // none may go on past the inspector, with a transcriber's sessions, on a thread nobody waits for.
    std::condition_variable idle;
    bool busy = false;    // a run is on the worker
    bool stopped = false; // no run starts any more
};

namespace
{
UIPhraseInspector* LiveAudioToMIDIInspector()
{
    TESKEditor* editor = TESKEditor::Current();
    Context* bus = editor != nullptr ? editor->GetBusContext() : nullptr;
    return bus != nullptr ? dynamic_cast<UIPhraseInspector*>(bus->FindChild("Phrase")) : nullptr;
}

// The worker's reports go to the window the editor has when they are made, and find the inspector there by
// name: a report posted just before the inspector's stop runs after it has gone.
void PostToAudioToMIDIWindow(std::function<void(UIPhraseInspector*)> work)
{
    TESKEditor* editor = TESKEditor::Current();
    UIWindowBase* window = editor != nullptr ? editor->GetWindow() : nullptr;
    if (window == nullptr) return;
    window->PostLambda(
        [work = std::move(work)](PMessage*, void*)
        {
            if (UIPhraseInspector* inspector = LiveAudioToMIDIInspector()) work(inspector);
            return true;
        });
}

// Runs its function when the worker's job leaves, by any return.
class AudioToMIDIJobEnd
{
public:
    explicit AudioToMIDIJobEnd(std::function<void()> end) : fEnd(std::move(end)) {}
    ~AudioToMIDIJobEnd() { fEnd(); }
    AudioToMIDIJobEnd(const AudioToMIDIJobEnd&) = delete;
    AudioToMIDIJobEnd& operator=(const AudioToMIDIJobEnd&) = delete;

private:
    std::function<void()> fEnd;
};

void CopySettings(const VocalProcessorSettings& from, VocalProcessorSettings* to)
{
    PBuffer out(256);
    from.Flatten(&out);
    PBuffer in = out.ReadingView();
    to->Unflatten(&in);
}

} // namespace

int32_t UIPhraseInspector::ConvertAudioPhrasesToMIDI()
{
    Song* song = CurrentSong();
    if (song == nullptr) return 0;
    auto run = std::make_shared<audio_to_midi_run>();
    run->song = song;
    run->window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    CopySettings(AudioToMIDISettings(), &run->settings);
    const std::vector<PhraseInstance*> selection = EditorSelection();
    run->total = static_cast<int32_t>(selection.size());
    for (PhraseInstance* audio : selection)
    {
        audio_to_midi_run::item item;
        if (ShareAudioForTranscription(*song, audio, 0, &item)) run->items.push_back(std::move(item));
    }
    if (run->window != nullptr) OpenAudioToMIDIProgress(run);
    const int32_t queued = static_cast<int32_t>(run->items.size());
    fAudioToMIDIRuns.push_back(run);
    if (run->window == nullptr)
    {
        // Headless nothing waits on this thread: the batch is transcribed and placed at once.
        for (size_t i = 0; i < run->items.size(); ++i)
            TranscribeAudioToMIDIItem(*run, i);
        FinishAudioToMIDI(run);
        return queued;
    }
    StartAudioToMIDIRun(run);
    return queued;
}

bool UIPhraseInspector::StartAudioToMIDIRun(const std::shared_ptr<audio_to_midi_run>& run)
{
    std::lock_guard lock(fWorkerLock);
    if (!fAudioToMIDIWorker)
    {
        auto queue = std::make_shared<audio_to_midi_queue>();
        fAudioToMIDIQueue = queue;
        fAudioToMIDIWorker = std::make_unique<BackgroundWorker>(
            "audio-to-midi",
            [queue](int32_t)
            {
                std::shared_ptr<audio_to_midi_run> next;
                {
                    std::lock_guard taken(queue->lock);
                    if (queue->stopped || queue->runs.empty()) return true;
                    next = queue->runs.front();
                    queue->runs.pop_front();
                    queue->busy = true;
                }
                // The run is let go before the stop hears of its end: whatever it holds goes on this thread.
                const auto ended = [&queue, &next]
                {
                    next.reset();
                    {
                        std::lock_guard taken(queue->lock);
                        queue->busy = false;
                    }
                    queue->idle.notify_all();
                };
                const AudioToMIDIJobEnd end(ended);
                for (size_t i = 0; i < next->items.size(); ++i)
                {
                    if (next->cancel.load(std::memory_order_acquire)) break;
                    const auto number = static_cast<int32_t>(i + 1);
                    if (!next->preview)
                        PostToAudioToMIDIWindow([next, number](UIPhraseInspector* inspector)
                                                { inspector->ShowAudioToMIDIProgress(next, number); });
                    TranscribeAudioToMIDIItem(*next, i);
                }
                // A stopped run (its inspector went, or a newer preview replaced it) reports nothing.
                if (next->cancel.load(std::memory_order_acquire)) return true;
                PostToAudioToMIDIWindow(
                    [next](UIPhraseInspector* inspector)
                    {
                        if (next->preview)
                            inspector->FinishAudioToMIDIPreview(next);
                        else
                            inspector->FinishAudioToMIDI(next);
                    });
                return true;
            });
    }
    {
        std::lock_guard queued_lock(fAudioToMIDIQueue->lock);
        fAudioToMIDIQueue->runs.push_back(run);
    }
    return fAudioToMIDIWorker->Post(1);
}

bool UIPhraseInspector::ShareAudioForTranscription(Song& song, PhraseInstance* audio, float seconds,
                                                   audio_to_midi_item* item)
{
    if (audio == nullptr || !audio->definition.IsAudio()) return false;
    AudioClip clip;
    if (!audio->definition.FindAudioClip(&clip) || clip.samples == nullptr || clip.frames == 0 ||
        clip.channels <= 0 || clip.sampleRate <= 0)
        return false;
    size_t frames = clip.frames;
    if (seconds > 0)
        frames = std::min(frames, static_cast<size_t>(static_cast<double>(seconds) * clip.sampleRate));
    if (frames == 0) return false;
    item->audioTrackId = audio->track != nullptr ? audio->track->id : 0;
    item->start = audio->start;
    item->name = audio->definition.name;
    item->tempo = song.GetTempoAt(audio->start);
    item->clip = clip.samples.get();
    item->audio = std::move(clip);
    item->audio.frames = frames;
    return true;
}

void UIPhraseInspector::TranscribeAudioToMIDIItem(audio_to_midi_run& run, size_t index)
{
    audio_to_midi_run::item& item = run.items[index];
    const VocalProcessorSettings& settings = run.settings;
    auto result = std::make_unique<PhraseDef>();
    std::string error;
    if (item.audio.samples == nullptr) return;
    bool done = false;
    // A stopped batch (cancelled, or its inspector going) ends its transcription at its next piece or window.
    const std::function<bool()> stop = [&run] { return run.cancel.load(std::memory_order_acquire); };
    if (settings.polyphonic != 0 && run.preview && run.analysis != nullptr)
    {
        // The model runs again only for other audio (another phrase, length or channel) or a restart.
        audio_to_midi_analysis& analysis = *run.analysis;
        const audio_to_midi_analysis::source source{item.clip, item.audio.frames, item.audio.channels,
                                                    item.audio.sampleRate,
                                                    settings.rightChannel != 0 ? 1 : 0};
        if (run.restart || analysis.transcriber == nullptr || !(analysis.analysed == source))
        {
            analysis.ready.store(false, std::memory_order_release);
            analysis.transcriber = std::make_unique<PolyphonicTranscriber>();
            analysis.transcriber->SetStopCheck([&analysis]
                                               { return analysis.released.load(std::memory_order_acquire); });
            analysis.analyses.fetch_add(1, std::memory_order_acq_rel);
            done = AnalysePolyphonicAudio(item.audio, settings, analysis.transcriber.get(), &error);
            if (done)
            {
                analysis.analysed = source;
                analysis.ready.store(true, std::memory_order_release);
            }
            else
                analysis.transcriber.reset();
        }
        else
        {
            ApplyPolyphonicNoteSettings(settings, analysis.transcriber.get());
            done = true;
        }
        if (done) PolyphonicNotesToPhrase(*analysis.transcriber, item.tempo, result.get());
    }
    else if (settings.polyphonic != 0)
    {
        PolyphonicTranscriber transcriber;
        transcriber.SetStopCheck(stop);
        done = AnalysePolyphonicAudio(item.audio, settings, &transcriber, &error);
        if (done) PolyphonicNotesToPhrase(transcriber, item.tempo, result.get());
    }
    else
        done = TranscribeMonophonicAudio(item.audio, settings, item.tempo, result.get(), &error, stop);
    if (!done)
    {
        item.error = error.c_str();
        item.audio = AudioClip();
        return;
    }
    result->name = item.name;
    item.result = std::move(result);
    // The clip is let go: a long batch does not keep a clip the song has dropped meanwhile.
    item.audio = AudioClip();
}

void UIPhraseInspector::OpenAudioToMIDIProgress(const std::shared_ptr<audio_to_midi_run>& run)
{
    auto* count =
        new UIString(("0/" + std::to_string(run->total)).c_str(), nullptr, UIString::kTextColor, false);
    count->SetName("audio_to_midi_count");
    run->feedback = run->window->OpenStandardModalLayer2(count, "Converting audio to MIDI...",
                                                         modal_buttons::kCancel, 0, {});
    if (run->feedback == 0) return;
    run->count = count;
    // Cancel and Escape both come here; the layer is closed with the batch. The inspector closes the layer
    // before it goes, so the handler never outlives it.
    std::weak_ptr<audio_to_midi_run> weak = run;
    const auto cancel = [this, weak](layer_id)
    {
        // The batch's own ends clear the layer first; any other removal ends the batch with it.
        std::shared_ptr<audio_to_midi_run> cancelled = weak.lock();
        if (cancelled == nullptr || cancelled->feedback == 0) return;
        CancelAudioToMIDI(cancelled);
    };
    run->window->SetCancelHandlerById(run->feedback, cancel);
    run->window->SetHandlerById(run->feedback, cancel);
}

void UIPhraseInspector::CancelAudioToMIDI(const std::shared_ptr<audio_to_midi_run>& run)
{
    auto found = std::find(fAudioToMIDIRuns.begin(), fAudioToMIDIRuns.end(), run);
    if (found == fAudioToMIDIRuns.end()) return;
    fAudioToMIDIRuns.erase(found);
    // The worker stops after the phrase it is on and reports nothing.
    run->cancel.store(true, std::memory_order_release);
    const layer_id layer = run->feedback;
    run->feedback = 0;
    run->count = nullptr;
    if (run->window != nullptr && layer != 0) run->window->CloseLayer(layer, true, true);
}

void UIPhraseInspector::ShowAudioToMIDIProgress(const std::shared_ptr<audio_to_midi_run>& run, int32_t number)
{
    if (std::find(fAudioToMIDIRuns.begin(), fAudioToMIDIRuns.end(), run) == fAudioToMIDIRuns.end()) return;
    if (run->count == nullptr) return;
    run->count->SetText((std::to_string(number) + "/" + std::to_string(run->total)).c_str());
    run->count->Invalidate();
}

void UIPhraseInspector::FinishAudioToMIDI(const std::shared_ptr<audio_to_midi_run>& run)
{
    // A batch this inspector did not start (or stopped) places nothing.
    auto found = std::find(fAudioToMIDIRuns.begin(), fAudioToMIDIRuns.end(), run);
    if (found == fAudioToMIDIRuns.end()) return;
    fAudioToMIDIRuns.erase(found);
    UIWindowBase* window = run->window;
    const layer_id progress = run->feedback;
    run->feedback = 0;
    run->count = nullptr;
    if (window != nullptr && progress != 0) window->CloseLayer(progress, true, true);
    // A composition replaced meanwhile is not the one the audio came from.
    Song* song = CurrentSong();
    if (run->cancel.load(std::memory_order_acquire) || song == nullptr || song != run->song) return;
    VocalProcessorSettings& settings = AudioToMIDISettings();
    Track* target = nullptr;
    int32_t placed = 0;
    {
        AudioToMIDIWindowLock lock(window);
        // The render worker reads the tracks under the song's lock: the results go in under it, as one step.
        const bool songLocked = song->trackLock.Lock();
        if (!songLocked) return;
        for (audio_to_midi_run::item& item : run->items)
        {
            if (item.result == nullptr) continue;
            if (target == nullptr)
            {
                Track* chosen =
                    settings.targetTrack >= 0 ? song->GetTrackByID(settings.targetTrack) : nullptr;
                if (chosen != nullptr && TakesTranscription(*chosen))
                {
                    target = chosen;
                    if (settings.clearTargetTrack != 0) target->DeletePhrasesInRange(0, 0x7fffff, true);
                    AddTranscriptionCurves(*target);
                }
                else
                {
                    // A new track right after the audio phrase's; later phrases and batches go there too.
                    Track* after = item.audioTrackId > 0 ? song->GetTrackByID(item.audioTrackId) : nullptr;
                    target = song->AddInstrumentTrackAfter(
                        fEditor != nullptr ? fEditor->NewTrackPreset() : nullptr, after);
                    if (target == nullptr) break;
                    if (fEditor != nullptr) fEditor->ApplyNewTrackDefaults(target);
                    target->SetName(kNewTrackName);
                    target->SetPitchBendRange(12);
                    AddTranscriptionCurves(*target);
                    settings.targetTrack = target->id;
                    StoreAudioToMIDISettings();
                }
            }
            auto phrase = std::make_unique<PhraseInstance>(item.result.get());
            phrase->length = item.result->length;
            if (target->AddNewPhrase(std::move(phrase), item.start) != nullptr) ++placed;
            target->MarkDirty(0, 0x7fffff, true);
        }
        song->trackLock.Unlock();
    }
    fLastAudioToMIDIPlaced = placed;
    // A phrase the method refused (a file of more than two channels) is skipped and said so.
    for (const audio_to_midi_run::item& item : run->items)
        if (item.result == nullptr && !item.error.IsEmpty())
        {
            ErrorFeedback(item.error.String());
            break;
        }
    Broadcast("SongStructureChanged", false);
    Do(run->settings.polyphonic != 0 ? "Audio phrases converted to MIDI (polyphonic)"
                                     : "Audio phrases converted to MIDI (monophonic)");
}

void UIPhraseInspector::StopAudioToMIDI()
{
    // A stopped batch reports nothing more: its counting message goes now.
    UIWindowBase* live = fEditor != nullptr ? UILayerDisplayer::LiveWindowOf(fEditor->GetWindow()) : nullptr;
    for (const std::shared_ptr<audio_to_midi_run>& run : fAudioToMIDIRuns)
    {
        run->cancel.store(true, std::memory_order_release);
        const layer_id progress = run->feedback;
        run->feedback = 0;
        run->count = nullptr;
        if (live != nullptr && progress != 0) live->CloseLayer(progress, true, true);
    }
    fAudioToMIDIRuns.clear();
    if (fAudioToMIDIPreviewRun != nullptr)
        fAudioToMIDIPreviewRun->cancel.store(true, std::memory_order_release);
    fAudioToMIDIPreviewRun = nullptr;
    ReleaseAudioToMIDIAnalysis();
    // The player keys on the preview phrase, which goes with this inspector.
    RTSongRendererHandler* hub = fEditor != nullptr ? fEditor->PlaybackHub() : nullptr;
    if (hub != nullptr && fAudioToMIDIPreviewPhrase != nullptr &&
        hub->FindRenderer(fAudioToMIDIPreviewPhrase.get()) != nullptr)
        hub->StopRenderer(fAudioToMIDIPreviewPhrase.get());
    fAudioToMIDIPreviewPlaying = false;
    // The page's piano roll shows the preview phrase, which goes with this inspector.
    if (AudioToMIDIPageOpen()) fEditor->GetWindow()->CloseLayer(fAudioToMIDILayer, true, true);
    fAudioToMIDILayer = 0;
    fAudioToMIDIPreviewElement = nullptr;
    std::unique_ptr<BackgroundWorker> worker;
    std::shared_ptr<audio_to_midi_queue> queue;
    {
        std::lock_guard lock(fWorkerLock);
        worker = std::move(fAudioToMIDIWorker);
        queue = std::move(fAudioToMIDIQueue);
    }
    // Not under the worker lock: the run on the worker was told to stop above and ends at its next piece;
    // the worker's own stop then finds it idle, well within its time-out.
    if (queue != nullptr)
    {
        std::unique_lock lock(queue->lock);
        queue->stopped = true;
        queue->runs.clear();
        queue->idle.wait(lock, [&queue] { return !queue->busy; });
    }
    worker.reset();
}

bool UIPhraseInspector::AudioToMIDIPageOpen() const
{
    // Only a live window is asked: at the end the inspector may outlast it.
    UIWindowBase* window =
        fEditor != nullptr ? UILayerDisplayer::LiveWindowOf(fEditor->GetWindow()) : nullptr;
    if (window == nullptr || fAudioToMIDILayer == 0) return false;
    for (int32_t i = 0; i < window->CountLayers(); ++i)
        if (window->LayerAt(i)->id == fAudioToMIDILayer) return true;
    return false;
}

int32_t UIPhraseInspector::AudioToMIDIPreviewAnalyses() const
{
    return fAudioToMIDIAnalysis != nullptr ? fAudioToMIDIAnalysis->analyses.load(std::memory_order_acquire)
                                           : 0;
}

void UIPhraseInspector::ReleaseAudioToMIDIAnalysis()
{
    if (fAudioToMIDIAnalysis != nullptr)
        fAudioToMIDIAnalysis->released.store(true, std::memory_order_release);
    fAudioToMIDIAnalysis.reset();
}

void UIPhraseInspector::UpdateAudioToMIDIPhrasePreview(bool restart)
{
    Song* song = CurrentSong();
    if (song == nullptr || !AudioToMIDIPageOpen()) return;
    auto run = std::make_shared<audio_to_midi_run>();
    run->preview = true;
    run->restart = restart;
    run->song = song;
    run->window = fEditor->GetWindow();
    CopySettings(AudioToMIDISettings(), &run->settings);
    if (!fAudioToMIDIAnalysis) fAudioToMIDIAnalysis = std::make_shared<audio_to_midi_analysis>();
    run->analysis = fAudioToMIDIAnalysis;
    // The first selected phrase that is an audio phrase with its audio.
    for (PhraseInstance* audio : EditorSelection())
    {
        audio_to_midi_run::item item;
        if (!ShareAudioForTranscription(*song, audio, audio_to_midi_preview_seconds, &item)) continue;
        run->items.push_back(std::move(item));
        break;
    }
    if (run->items.empty()) return;
    // Only the newest request is shown: an older one still running ends unseen.
    if (fAudioToMIDIPreviewRun != nullptr)
        fAudioToMIDIPreviewRun->cancel.store(true, std::memory_order_release);
    fAudioToMIDIPreviewRun = run;
    if (!StartAudioToMIDIRun(run))
    {
        fAudioToMIDIPreviewRun = nullptr;
        return;
    }
    // A run that works the audio out afresh says so until the newest one is shown; new thresholds over the
    // kept model output are quick.
    const bool quick =
        !restart && run->settings.polyphonic != 0 && run->analysis->ready.load(std::memory_order_acquire);
    if (!quick && fAudioToMIDIPreviewElement != nullptr)
        fAudioToMIDIPreviewElement->SetOverlayText(kUpdatingText);
}

void UIPhraseInspector::FinishAudioToMIDIPreview(const std::shared_ptr<audio_to_midi_run>& run)
{
    if (run == nullptr || run != fAudioToMIDIPreviewRun) return;
    fAudioToMIDIPreviewRun = nullptr;
    AudioToMIDIWindowLock lock(run->window);
    // The newest run is over, shown or not: the roll keeps what it had and stops saying it is updating.
    if (AudioToMIDIPageOpen() && fAudioToMIDIPreviewElement != nullptr)
        fAudioToMIDIPreviewElement->SetOverlayText(nullptr);
    if (run->cancel.load(std::memory_order_acquire) || run->items.empty() || run->items[0].result == nullptr)
        return;
    if (!fAudioToMIDIPreviewPhrase) fAudioToMIDIPreviewPhrase = std::make_unique<PhraseInstance>();
    PhraseInstance& shown = *fAudioToMIDIPreviewPhrase;
    const PhraseDef& result = *run->items[0].result;
    shown.definition.notes = result.notes;
    shown.definition.length = result.length;
    shown.definition.name = result.name;
    shown.length = result.length;
    shown.rendered_notes = result.notes;
    shown.edit_notes = result.notes;
    // The page closed meanwhile: the phrase waits for the next one.
    if (!AudioToMIDIPageOpen() || fAudioToMIDIPreviewElement == nullptr) return;
    PhraseEditorElement2* roll = fAudioToMIDIPreviewElement;
    const int32_t length = std::max(256, (shown.GetLength() + 255) / 256 * 256);
    roll->SetTickRange(0, length);
    roll->ComputeNoteRange();
    roll->Invalidate();
}

UIElement* UIPhraseInspector::PrepareAudioToMIDIPage()
{
    // Each opening analyses its audio afresh.
    ReleaseAudioToMIDIAnalysis();
    VocalProcessorSettings& settings = AudioToMIDISettings();
    auto* page = new UIElement(VERTICAL, "audio to midi", 0, 0);
    page->SetMargins(fUnit, fUnit, fUnit, fUnit);
    // The method is the tab shown: each tab holds its own method's settings.
    auto* methods = new UITabGroup(tab_style::kRelayoutOnSelect);
    methods->SetName("audio_to_midi_method");
    methods->SetHelpText("[b]Polyphonic[/b]: use for polyphonic audio (basic-pitch is used here).\n"
                         "[b]Monophonic[/b]: our in-house developed algorithm which makes \n"
                         "           continuous 'pitch bend' and 'expression' events.\n");
    auto* polyphonic = new UIElement(VERTICAL, "Polyphonic", 0, 0);
    AddPolyphonicAudioToMIDIControls(polyphonic, settings);
    auto* monophonic = new UIElement(VERTICAL, "Monophonic", 0, 0);
    AddMonophonicAudioToMIDIControls(monophonic, settings);
    monophonic->AddChild(
        new UILabelGroup(PString("Make sure you set pitch bend sensitivity to 12 semitones to "
                                 "get correct pitches!"),
                         0xFFFFA0A0),
        -1);
    methods->AddTab("Polyphonic", polyphonic, nullptr);
    methods->AddTab("Monophonic", monophonic, nullptr);
    methods->SelectTab(settings.polyphonic != 0 ? 0 : 1, true);
    methods->tabChangeFunction = [this](UITabGroup* group)
    {
        AudioToMIDISettings().polyphonic = group->GetSelectedTab() == 0 ? 1 : 0;
        StoreAudioToMIDISettings();
        UpdateAudioToMIDIPhrasePreview(true);
    };
    page->AddChild(methods, -1);
    page->AddChild(CreateUIElementFromText("<--->"), -1);
    // The tracks are listed as the page opens.
    auto* menu = new UIPopUp();
    Song* song = CurrentSong();
    std::string marked = "Create new track";
    for (int32_t i = 0; song != nullptr && i < song->GetTrackCount(); ++i)
    {
        Track* track = song->GetTrack(i);
        if (track == nullptr || !TakesTranscription(*track)) continue;
        PMessage message(FourCC("A2Mt"));
        message.AddInt32("value", track->id);
        menu->AddItem(new UIMenuItem(track->GetDisplayName().String(), &message, 0, 0))
            ->SetMarked(track->id == settings.targetTrack);
        if (track->id == settings.targetTrack) marked = track->GetDisplayName().String();
    }
    menu->AddSeparator();
    PMessage create(FourCC("A2Mt"));
    create.AddInt32("value", kCreateNewTrack);
    const bool creating = song == nullptr || settings.targetTrack < 0 ||
                          song->GetTrackByID(settings.targetTrack) == nullptr ||
                          !TakesTranscription(*song->GetTrackByID(settings.targetTrack));
    menu->AddItem(new UIMenuItem("Create new track", &create, 0, 0))->SetMarked(creating);
    if (creating) marked = "Create new track";
    auto* target = new UIMenuField("", marked.c_str(), 0, menu, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                                   [this](UIMenuField*, UIMenuItem* item)
                                   {
                                       if (item == nullptr || item->Message() == nullptr) return;
                                       AudioToMIDISettings().targetTrack =
                                           item->Message()->GetInt32("value", kCreateNewTrack);
                                       StoreAudioToMIDISettings();
                                   });
    target->SetName("Target track:");
    target->SetHelpText("Select a track to create the MIDI phrase in");
    page->AddChild(new UILabelGroup("Target track:", -1, target), -1);
    auto* clear = new UICheckBox("Clear target track", static_cast<uint32_t>(0), nullptr, false);
    clear->SetName("Clear target track");
    clear->SetState(settings.clearTargetTrack != 0 ? 1 : 0);
    clear->SetHelpText("Optionally you can delete all phrases in the target track");
    clear->SetClickHandler(
        [this](UIButton* box)
        {
            AudioToMIDISettings().clearTargetTrack = box->GetState() != 0 ? 1 : 0;
            StoreAudioToMIDISettings();
        });
    page->AddChild(clear, -1);
    auto* length = new UIUniversalController2T<float>();
    length->AddValue("5 sec", 5.0f)
        ->AddValue("10 sec", 10.0f)
        ->AddValue("15 sec", 15.0f)
        ->AddValue("20 sec", 20.0f);
    length->fBoundVariable = &audio_to_midi_preview_seconds;
    length->SetValue(audio_to_midi_preview_seconds);
    length->SetName("Preview:");
    length->fOnChange = [this](UIUniversalController2T<float>*) { UpdateAudioToMIDIPhrasePreview(true); };
    page->AddChild(new UILabelGroup("Preview:", -1, length), -1);
    if (!fAudioToMIDIPreviewPhrase) fAudioToMIDIPreviewPhrase = std::make_unique<PhraseInstance>();
    auto* roll = new PhraseEditorElement2(nullptr, 0, EM_DISPLAY);
    roll->SetName("phrase_preview");
    roll->SetHelpText("Phrase Preview");
    roll->AddPhraseInstance(fAudioToMIDIPreviewPhrase.get());
    roll->SetSizeLimits(64, 64000, std::floor(16 * fUnit), -1, 0, -1);
    roll->SetTickRange(0, std::max(256, (fAudioToMIDIPreviewPhrase->GetLength() + 255) / 256 * 256));
    roll->ZoomToFitWidth(40 * fUnit);
    fAudioToMIDIPreviewElement = roll;
    page->AddChild(roll, -1);
    auto* play = new UIButton("Preview", kAudioToMIDIPreviewCode, nullptr);
    play->SetName("audio_to_midi_preview");
    play->SetupAsIconButton(FourCC("PLAY"), FourCC("PLAY"), true,
                            "Preview phrase using the selected instrument.", 0, 0.8f, 0xA00000, 0xA10000);
    play->SetRounded(0xA30000, static_cast<int>(PFontManager::Get()->GetLineHeight() / 2), false);
    if (play->Message() != nullptr) play->Message()->target = this;
    auto* row = new UIElement(HORIZONTAL, "audio_to_midi_preview_row", 0, 0);
    row->AddChild(play, -1);
    if (fEditor != nullptr)
        row->AddChild(MakeInstrumentTargetField(fEditor, "Use:", "Specify preview instrument.",
                                                &fAudioToMIDIInstrument),
                      -1);
    page->AddChild(row, -1);
    return page;
}

void UIPhraseInspector::AddPolyphonicAudioToMIDIControls(UIElement* page, VocalProcessorSettings& settings)
{
    // Every control here is a note-extraction option: the model output of the audio is kept.
    const auto changed = [this](UIElement*)
    {
        StoreAudioToMIDISettings();
        UpdateAudioToMIDIPhrasePreview(false);
    };
    const auto add = [page](UIElement* control)
    {
        if (control != nullptr) page->AddChild(control, -1);
    };
    add(CreateUIElementFor(
        settings.noteSegmentation,
        "Note segmentation:<AUTO>[Split  %0F %%   Merge]{0.05f, 0.95f}(14.0)('How easily a "
        "note should be split into two')",
        changed));
    add(CreateUIElementFor(
        settings.noteConfidence,
        "Note confidence:<AUTO>[More  %0F %%   Fewer]{0.05f, 0.95f}(14.0)('The model confidence "
        "required to create a note.')",
        changed));
    add(CreateUIElementFor(
        settings.polyphonicMinimumNoteDuration,
        "Minimum note duration:<AUTO>[1  %.0f msec   1000]{1.0f, 1000.0f}(14.0)('Minimum note "
        "duration in milliseconds')",
        changed));
    if ((GetModifiers() & key_modifier::kShift) == 0) return;
    add(CreateUIElementFor(settings.melodyTrick,
                           "Melody trick:<AUTO>[{No=0}][{Yes=1}] ('Internal parameter')", changed));
    add(CreateUIElementFor(settings.inferOnsets,
                           "Infer onsets:<AUTO>[{No=0}][{Yes=1}] ('Internal parameter')", changed));
}

void UIPhraseInspector::AddMonophonicAudioToMIDIControls(UIElement* page, VocalProcessorSettings& settings)
{
    // Each change is kept for the next start and heard in the preview; the controls write the inspector's
    // own settings, which outlive the page.
    const auto changed = [this](UIElement*)
    {
        StoreAudioToMIDISettings();
        UpdateAudioToMIDIPhrasePreview(true);
    };
    const auto add = [page](UIElement* control)
    {
        if (control != nullptr) page->AddChild(control, -1);
    };
    add(CreateUIElementFor(
        settings.noteOnThreshold,
        "'Note On' threshold:<AUTO>[-60 dB  %.0f dB   -10 dB]{-60.0f, -10.0f}(14.0)('Threshold "
        "for starting a note.\nIf the signal level is above this setting, a new note is "
        "started.\nThis should be bigger than the \\'note off\\' threshold.')",
        changed));
    add(CreateUIElementFor(settings.noteOffThreshold,
                           "'Note Off' threshold:<AUTO>[-60 dB  %.0f dB   -10 dB]{-60.0f, -10.0f}(14.0)",
                           changed));
    add(CreateUIElementFor(
        settings.restartThreshold,
        "Note restart threshold:<AUTO>[1 dB  %.0f dB   40 dB]{1.0f, 40.0f}(14.0)('Threshold for "
        "starting a new note during an active note.\nIf the signal level rises above this "
        "setting while a note is sounding, a new note is started.\n')",
        changed));
    add(CreateUIElementFor(
        settings.newNoteForFrequencyChange,
        "New note for frequency change:<AUTO>[{No=0}][{Yes=1}] ('When the detected frequency "
        "changes, a new note will be created')",
        changed));
    add(CreateUIElementFor(
        settings.minimumNoteDuration,
        "Minimum note duration:<AUTO>[1  %.0f msec   1000]{1.0f, 1000.0f}(14.0)('Minimum note "
        "duration in milliseconds')",
        changed));
    add(CreateUIElementFor(settings.lowestPitch, settings.highestPitch,
                           "MIDI pitch range:<AUTO>[%s]{0, 127, 12, 1}(MODERN,MIDINOTERANGE)('The lowest and "
                           "highest MIDI pitch to detect')",
                           changed));
    // The finer settings only for who asks for them with Shift.
    if ((GetModifiers() & key_modifier::kShift) == 0) return;
    add(CreateUIElementFor(
        settings.normalizeLevel,
        "Normalize audio to:<AUTO>[-10 dB  %.0f dB   0 dB]{-10.0f, -0.0f}(14.0)('Normalize audio "
        "to dB')",
        changed));
    add(CreateUIElementFor(
        settings.prefilter,
        "Apply prefiltering:<AUTO>[{No=0}][{Yes=1}] ('Apply prefiltering to the audio signal')", changed));
    add(CreateUIElementFor(
        settings.volumeAnalyserLength,
        "Volume analyser length:<AUTO>[1  %.0f msec   50]{1.0f, 50.0f}(14.0)('The length of the "
        "volume analyser window in milliseconds')",
        changed));
}

namespace
{
// The playback side reports the preview's end; the window's thread clears the flag.
void AudioToMIDIPreviewStopped(void* data)
{
    // Told on the playback side: the report goes to the window of the editor that started the preview.
    const Context::BusScope scope(PreviewStopBus(data));
    PostToAudioToMIDIWindow(
        [](UIPhraseInspector* inspector)
        {
            PMessage ended(kAudioToMIDIPreviewEnded);
            inspector->MessageReceived(&ended);
        });
}
} // namespace

bool UIPhraseInspector::PlayAudioToMIDIPreview()
{
    RTSongRendererHandler* hub = fEditor != nullptr ? fEditor->PlaybackHub() : nullptr;
    PhraseInstance* key = fAudioToMIDIPreviewPhrase.get();
    if (hub == nullptr || key == nullptr) return true;
    // A second press stops it.
    if (RTSongRenderer* running = hub->FindRenderer(key); running != nullptr && running->IsPlaying())
    {
        hub->StopRenderer(key);
        fAudioToMIDIPreviewPlaying = false;
        return true;
    }
    if (key->definition.notes.CountEvents() == 0) return true;
    const Instrument* instrument = fEditor->GetInstrumentTarget(fAudioToMIDIInstrument);
    Song* song = CurrentSong();
    const float tempo = song != nullptr ? song->GetRootFragment()->tempo : 120.0f;
    PhraseNoteList notes = key->definition.notes;
    notes.length = std::max(notes.length, key->GetLength());
    std::unique_ptr<Song> preview = preview_songs::CreatePreviewSong(notes, tempo, instrument);
    if (preview == nullptr) return true;
    auto* renderer = new RTSongRenderer(preview.release(), true, true);
    renderer->SetCallbacks(nullptr, AudioToMIDIPreviewStopped, PreviewStopData());
    if (hub->AddRenderer(renderer, key) == nullptr || !hub->HasRenderer(renderer))
    {
        delete renderer;
        return true;
    }
    fAudioToMIDIPreviewPlaying = true;
    // A sampler or plug-in is made ready while the transport stands; plain MIDI plays at once.
    if (instrument != nullptr && instrument->kind != InstrumentKind::kMIDI)
        renderer->Prepare(0, 0, -1, false);
    else
        renderer->Play(0, 0, -1, false, true);
    return true;
}

bool UIPhraseInspector::AudioToMIDICommand(uint32_t code, PMessage*)
{
    if (code == kAudioToMIDIPreviewCode) return PlayAudioToMIDIPreview();
    if (code == kAudioToMIDIPreviewEnded)
    {
        fAudioToMIDIPreviewPlaying = false;
        return true;
    }
    if (code != FourCC("CauM")) return false;

    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (window == nullptr) return true;
    // One page at a time.
    if (fAudioToMIDILayer != 0)
        for (int32_t i = 0; i < window->CountLayers(); ++i)
            if (window->LayerAt(i)->id == fAudioToMIDILayer) return true;
    fAudioToMIDILayer =
        window->OpenStandardModalLayer2(PrepareAudioToMIDIPage(), "Convert audio phrases to MIDI",
                                        modal_buttons::kOK | modal_buttons::kCancel, 0,
                                        [this]
                                        {
                                            fAudioToMIDILayer = 0;
                                            fAudioToMIDIPreviewElement = nullptr;
                                            ReleaseAudioToMIDIAnalysis();
                                            ConvertAudioPhrasesToMIDI();
                                        });
    // Cancel and Escape close the page too, and let its model output go.
    window->SetCancelHandlerById(fAudioToMIDILayer,
                                 [this, window](layer_id id)
                                 {
                                     fAudioToMIDILayer = 0;
                                     fAudioToMIDIPreviewElement = nullptr;
                                     ReleaseAudioToMIDIAnalysis();
                                     window->CloseLayer(id, true, true);
                                 });
    UpdateAudioToMIDIPhrasePreview(true);
    return true;
}
