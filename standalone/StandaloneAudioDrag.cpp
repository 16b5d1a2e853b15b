#include "standalone/StandaloneAudioDrag.h"

#include "editor/songview/AudioFileDrag.h"
#include "framework/DragFiles.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "framework/RunAsync.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "model/song/TrackExportMute.h"
#include "standalone/audio/AudioFileRender.h"
#include "ui/window/UIWindowBase.h"

#include <functional>
#include <memory>
#include <utility>

namespace
{
constexpr int32_t kBubbleInfo = 2;
constexpr int32_t kBubbleDone = 0;
constexpr const char* kRenderingText = "Rendering audio...";
constexpr const char* kTrackDoneText = "Audio rendering finished.\nYou can drag the track to your DAW now.";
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

// Records the file written; the file recorded before goes, and so does the job's folder when nothing was
// written.
int32_t Record(RenderedAudio& record, AudioFileRender& render, const EditorExporter::audio_drag_job& job,
               int32_t result)
{
    if (result != 0 || render.WrittenPaths().empty())
    {
        drag_files::Remove(job.path.String());
        return result != 0 ? result : -1;
    }
    const PString old = record.Store(render.WrittenPaths().back().String(), job.format);
    if (!old.IsEmpty()) drag_files::Remove(old.String());
    return 0;
}
} // namespace

int32_t RenderTrackAudioForDrag(TESKEditor& editor, AudioFileRender& render,
                                const EditorExporter::audio_drag_job& job)
{
    DragBubbles bubbles(editor, job.element);
    Song* song = editor.GetSong();
    // The track is only ever found by its id, under the song's lock: the user may delete it meanwhile.
    auto soloed = [song, &job](bool alone)
    {
        PAutoLock lock(song->trackLock);
        if (!lock) return false;
        if (alone) SaveMuteSoloForExport(*song);
        Track* track = song->GetTrackByID(job.trackId);
        if (track != nullptr) track->muted = alone ? 0 : 1;
        if (!alone)
            for (int i = 0; i < song->GetTrackCount(); ++i)
            {
                Track* other = song->GetTrack(i);
                other->muted = other->savedMute;
                other->solo = other->savedSolo;
            }
        return track != nullptr;
    };
    if (song == nullptr || !soloed(true))
    {
        if (song != nullptr) soloed(false);
        drag_files::Remove(job.path.String());
        bubbles.Finish(nullptr);
        return -1;
    }
    int32_t result = render.RenderToAudioFile(*song, job.path.String(), job.format);
    soloed(false);
    {
        PAutoLock lock(song->trackLock);
        Track* track = lock ? song->GetTrackByID(job.trackId) : nullptr;
        if (track != nullptr)
            result = Record(track->renderedAudio, render, job, result);
        else
        {
            // Gone during the render: its file is nobody's.
            for (const PString& written : render.WrittenPaths())
                drag_files::Remove(written.String());
            drag_files::Remove(job.path.String());
            result = -1;
        }
    }
    bubbles.Finish(result == 0 ? kTrackDoneText : nullptr);
    return result;
}

int32_t RenderCompositionAudioForDrag(TESKEditor& editor, AudioFileRender& render,
                                      const EditorExporter::audio_drag_job& job)
{
    DragBubbles bubbles(editor, job.element);
    Song* song = editor.GetSong();
    if (song == nullptr)
    {
        drag_files::Remove(job.path.String());
        bubbles.Finish(nullptr);
        return -1;
    }
    const int32_t result = Record(song->renderedAudio, render, job,
                                  render.RenderToAudioFile(*song, job.path.String(), job.format));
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
            if (!use.Enter()) return false;
            const bool started = RunAsync(
                [owner, &engine, &hub, job, settings]
                {
                    {
                        AudioFileRender render(engine, hub);
                        render.SetSettings(settings);
                        render.SetErrorFeedback(
                            [owner](const char* text)
                            {
                                PString copy;
                                copy.SetTo(text);
                                OnWindow(*owner, [copy](UIWindowBase& window)
                                         { UIWindowBase::ShowErrorFeedback(&window, copy.String()); });
                            });
                        if (job.composition)
                            RenderCompositionAudioForDrag(*owner, render, job);
                        else
                            RenderTrackAudioForDrag(*owner, render, job);
                    }
                    // The last use of the editor: it may come apart from here on.
                    owner->GetBackgroundSongUse().Leave();
                });
            if (!started) use.Leave();
            return started;
        });
}
