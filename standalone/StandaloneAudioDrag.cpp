#include "standalone/StandaloneAudioDrag.h"

#include "editor/songview/AudioFileDrag.h"
#include "framework/DragFiles.h"
#include "framework/PEvent.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "framework/RunAsync.h"
#include "model/song/RenderedAudio.h"
#include "model/song/Song.h"
#include "model/song/SongRenderCopy.h"
#include "model/song/Track.h"
#include "model/song/TrackExportMute.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "standalone/audio/AudioFileRender.h"
#include "ui/window/UIWindowBase.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr int32_t kBubbleInfo = 2;
constexpr int32_t kBubbleDone = 0;
constexpr const char* kRenderingText = "Rendering audio...";
constexpr const char* kTrackDoneText = "Audio rendering finished.\nYou can drag the track to your DAW now.";
// A recorded file is looked at again once its minute is over, and a moment more.
constexpr int64_t kExpireMicros = RenderedAudio::kFreshMicros + 1'000'000;
constexpr const char* kSongDoneText = "Audio rendering finished.\nYou can drag the file to your DAW now.";

// Runs step on the window's looper after what it has queued already (a drop of an earlier drag among it).
// The window is looked up again there: the job's thread never touches it.
void OnWindow(TESKEditor& editor, std::function<void(UIWindowBase&)> step)
{
    UIWindowBase* window = editor.GetWindow();
    if (window == nullptr) return;
    window->PostLambda(
        [step = std::move(step)](PMessage*, void*)
        {
            TESKEditor* current = TESKEditor::Current();
            if (UIWindowBase* shown = current != nullptr ? current->GetWindow() : nullptr) step(*shown);
            return true;
        });
}

class DragBubbles
{
public:
    DragBubbles(TESKEditor& editor, const PRect& element) : fEditor(editor), fElement(element)
    {
        OnWindow(fEditor,
                 [id = fId, element = fElement](UIWindowBase& window)
                 {
                     *id = audio_file_drag::ShowBubble(window, element, kRenderingText, kBubbleInfo);
                     window.RedrawAll();
                 });
    }
    // The progress bubble goes; with a text, the finished bubble replaces it unless a button is held (the
    // user is dragging again already).
    void Finish(const char* doneText)
    {
        OnWindow(fEditor,
                 [id = fId, element = fElement, doneText](UIWindowBase& window)
                 {
                     if (*id != 0) window.CloseLayer(*id, true, false);
                     PPoint where;
                     uint32_t buttons = 0;
                     if (doneText == nullptr || !window.GetMouse(&where, &buttons) || buttons != 0) return;
                     audio_file_drag::ShowBubble(window, element, doneText, kBubbleDone);
                     window.RedrawAll();
                 });
    }

private:
    TESKEditor& fEditor;
    PRect fElement;
    // Written and read only on the window's looper, one step after the other.
    std::shared_ptr<layer_id> fId = std::make_shared<layer_id>(0);
};

// Runs record on the editor's song while it cannot be replaced, when it is still the composition the render
// was taken from (a file of another composition is nobody's); false when it did not run or said so.
bool WithRenderedSong(TESKEditor& editor, uint64_t songId, const std::function<bool(Song&)>& record)
{
    BackgroundSongUse& use = editor.GetBackgroundSongUse();
    if (!use.Enter()) return false;
    Song* song = editor.GetSong();
    const bool recorded = song != nullptr && song->songId == songId && record(*song);
    use.Leave();
    return recorded;
}

// A copy that renders on a chain of its own leaves what plays alone. One that plays through the hub (its
// hosted instruments could not be instanced for the render) stops what plays before its render starts, on
// the window's thread, where renderers are started, stopped and taken down: the device is silent while the
// render runs, and the file holds the copy's sound alone. A render that already plays through the hub (an
// export, another such drag) is left alone; this one waits for its turn.
void StopWhatPlays(TESKEditor& editor, RTSongRendererHandler& hub)
{
    if (AudioFileRender::IsAnyRunning()) return;
    editor.StopPlayback(false, false);
    std::vector<RTSongRenderer*> previews;
    for (int32_t slot = 0; RTSongRenderer* renderer = hub.GetRenderer(slot); ++slot)
        if (renderer->IsPlaying()) previews.push_back(renderer);
    for (RTSongRenderer* preview : previews)
        preview->Finish(false);
}

// StopWhatPlays on the window's looper, waited for from the job's thread; false when the editor closes first
// (its looper may be waiting for the job then). The step finds the editor again: once the job gave up
// waiting, the editor may be gone by the time it runs.
bool StopWhatPlaysOnWindow(TESKEditor& editor, RTSongRendererHandler& hub)
{
    UIWindowBase* window = editor.GetWindow();
    if (window == nullptr) return true;
    auto stopped = std::make_shared<PEvent>();
    TESKEditor* owner = &editor;
    window->PostLambda(
        [owner, &hub, stopped](PMessage*, void*)
        {
            if (TESKEditor::Current() == owner) StopWhatPlays(*owner, hub);
            stopped->Signal();
            return true;
        });
    constexpr int64_t kPollMicros = 20'000;
    while (!stopped->WaitFor(kPollMicros))
        if (editor.GetBackgroundSongUse().IsClosing()) return false;
    return true;
}

// Records the file written; the file recorded before goes, unless another program was given it. Once the
// record's minute is over the file goes too, unless it is another program's by then. find: the record as the
// window's looper finds it then.
void Record(TESKEditor& editor, RenderedAudio& record, AudioFileRender& render,
            const EditorExporter::audio_drag_job& job, std::function<RenderedAudio*()> find)
{
    const PString written = render.WrittenPaths().back();
    const PString old = record.Store(written.String(), job.format);
    if (!old.IsEmpty()) drag_files::Release(old.String());
    PString path;
    path.SetTo(written.String());
    OnWindow(editor, [path, find = std::move(find)](UIWindowBase& window)
             { audio_file_drag::ExpireRecordedFile(window, path, find, kExpireMicros); });
}

// The record found again on the window's looper: the editor's song may have been replaced meanwhile.
RenderedAudio* CurrentSongRecord()
{
    TESKEditor* editor = TESKEditor::Current();
    Song* song = editor != nullptr ? editor->GetSong() : nullptr;
    return song != nullptr ? &song->renderedAudio : nullptr;
}

RenderedAudio* CurrentTrackRecord(int32_t trackId)
{
    TESKEditor* editor = TESKEditor::Current();
    Song* song = editor != nullptr ? editor->GetSong() : nullptr;
    Track* track = song != nullptr ? song->GetTrackByID(trackId) : nullptr;
    return track != nullptr ? &track->renderedAudio : nullptr;
}

// What a render that has no record left behind: its files and the job's folder go.
void RemoveUnrecorded(AudioFileRender& render, const EditorExporter::audio_drag_job& job)
{
    for (const PString& written : render.WrittenPaths())
        drag_files::Remove(written.String());
    drag_files::Remove(job.path.String());
}
} // namespace

drag_render_copy CopyForDragRender(TESKEditor& editor)
{
    drag_render_copy copy;
    Song* song = editor.GetSong();
    if (song == nullptr) return copy;
    copy.song = SongCopyForRender(*song);
    copy.songId = song->songId;
    return copy;
}

int32_t RenderTrackAudioForDrag(TESKEditor& editor, AudioFileRender& render,
                                const EditorExporter::audio_drag_job& job, drag_render_copy copy)
{
    DragBubbles bubbles(editor, job.element);
    // The track is heard alone in the copy; the song keeps its mute and solo flags as the user set them.
    Track* alone = nullptr;
    if (copy.song != nullptr)
    {
        copy.song->RenderPhrases();
        SaveMuteSoloForExport(*copy.song);
        alone = copy.song->GetTrackByID(job.trackId);
        if (alone != nullptr) alone->muted = 0;
    }
    const uint64_t songId = copy.songId;
    // Without a copy the render says the file could not be made; a track deleted since is nobody's loss.
    int32_t result = alone != nullptr || copy.song == nullptr
                         ? render.RenderCopyToAudioFile(std::move(copy.song), job.path.String(), job.format)
                         : -1;
    // The track is only ever found by its id, under the song's lock: the user may have deleted it meanwhile.
    const bool recorded =
        result == 0 && !render.WrittenPaths().empty() &&
        WithRenderedSong(editor, songId,
                         [&](Song& song)
                         {
                             PAutoLock lock(song.trackLock);
                             Track* track = lock ? song.GetTrackByID(job.trackId) : nullptr;
                             if (track != nullptr)
                                 Record(editor, track->renderedAudio, render, job,
                                        [id = job.trackId] { return CurrentTrackRecord(id); });
                             return track != nullptr;
                         });
    if (!recorded)
    {
        RemoveUnrecorded(render, job);
        if (result == 0) result = -1;
    }
    bubbles.Finish(result == 0 ? kTrackDoneText : nullptr);
    return result;
}

int32_t RenderCompositionAudioForDrag(TESKEditor& editor, AudioFileRender& render,
                                      const EditorExporter::audio_drag_job& job, drag_render_copy copy)
{
    DragBubbles bubbles(editor, job.element);
    if (copy.song != nullptr) copy.song->RenderPhrases();
    const uint64_t songId = copy.songId;
    int32_t result = render.RenderCopyToAudioFile(std::move(copy.song), job.path.String(), job.format);
    const bool recorded =
        result == 0 && !render.WrittenPaths().empty() &&
        WithRenderedSong(editor, songId,
                         [&](Song& song)
                         {
                             Record(editor, song.renderedAudio, render, job, CurrentSongRecord);
                             return true;
                         });
    if (!recorded)
    {
        RemoveUnrecorded(render, job);
        if (result == 0) result = -1;
    }
    bubbles.Finish(result == 0 ? kSongDoneText : nullptr);
    return result;
}

void InstallAudioDrag(TESKEditor& editor, AudioDeviceEngine& engine, RTSongRendererHandler& hub)
{
    TESKEditor* owner = &editor;
    editor.Exports().SetAudioDragRenderer(
        [owner, &engine, &hub](const EditorExporter::audio_drag_job& job)
        {
            AudioFileRender::Settings settings;
            settings.decaySeconds = owner->Preferences().audio_export_decay_seconds;
            settings.addFormatToFileName = owner->Preferences().audio_export_add_resolution_and_format != 0;
            BackgroundSongUse& use = owner->GetBackgroundSongUse();
            if (!use.EnterJob()) return false;
            // Taken here, on the window's thread: reading the song back selects its instruments in the
            // library, which this thread owns. The job's function is copied, so the copy waits in a holder.
            auto copy = std::make_shared<drag_render_copy>(CopyForDragRender(*owner));
            const bool started = RunAsync(
                [owner, &engine, &hub, job, settings, copy]
                {
                    {
                        AudioFileRender render(engine, hub);
                        render.SetSettings(settings);
                        // An editor that closes does not wait for the whole render.
                        render.SetCancelCheck([owner] { return owner->GetBackgroundSongUse().IsClosing(); });
                        render.SetHubRenderHook([owner, &hub] { return StopWhatPlaysOnWindow(*owner, hub); });
                        render.SetErrorFeedback(
                            [owner](const char* text)
                            {
                                PString shown;
                                shown.SetTo(text);
                                OnWindow(*owner, [shown](UIWindowBase& window)
                                         { UIWindowBase::ShowErrorFeedback(&window, shown.String()); });
                            });
                        if (job.composition)
                            RenderCompositionAudioForDrag(*owner, render, job, std::move(*copy));
                        else
                            RenderTrackAudioForDrag(*owner, render, job, std::move(*copy));
                    }
                    // The last use of the editor: it may come apart from here on.
                    owner->GetBackgroundSongUse().LeaveJob();
                });
            if (!started) use.LeaveJob();
            return started;
        });
}
