// Dragging a track, or the whole composition, out as an audio file: the first drag has the standalone render
// the file, a second one within a minute drags it.
#include "editor/TESKEditor.h"
#include "editor/songview/AudioFileDrag.h"
#include "editor/songview/SongView.h"
#include "framework/DragFiles.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/RenderedAudio.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace
{
constexpr uint32_t kFileDrag = FourCC("_DRP");
constexpr int64_t kBubbleMicros = 2'000'000;
constexpr int64_t kDraggedAgainMicros = 1'000'000;
constexpr int32_t kDragIconSize = 32;
constexpr uint32_t kDragIconColour = 0xF10000; // a colour token
constexpr int32_t kBubbleAbove = 3;
constexpr int32_t kBubbleInfo = 2;
constexpr int32_t kBubbleWarning = 1;
constexpr const char* kFolderText = "Folder tracks cannot be dragged as MIDI/audio at the moment.";
constexpr const char* kNoFolderText = "Could not create sound file!";
constexpr const char* kPluginText = "Audio rendering is not possible in the plug-in!";

void Bubble(UIElementWindow* window, const PRect& rect, const char* text, int32_t kind)
{
    if (auto* base = dynamic_cast<UIWindowBase*>(window))
        audio_file_drag::ShowBubble(*base, rect, text, kind);
}

// The recorded files whose drag runs now: such a file outlasts its minute until its drag has ended.
std::mutex gDraggingMutex;
std::multiset<std::string> gDragging; // guarded by gDraggingMutex

bool IsBeingDragged(const PString& path)
{
    std::lock_guard lock(gDraggingMutex);
    return gDragging.count(path.String()) != 0;
}

// The record's file is dragged when it is fresh; a stale one's file goes now, unless another program has it.
bool FreshFile(RenderedAudio& record, int32_t format, PString* path)
{
    PString released;
    const bool fresh = record.IsFresh(format, &released);
    if (!released.IsEmpty()) drag_files::Release(released.String());
    if (fresh) *path = record.Path();
    return fresh;
}

// Hands the job to the standalone's renderer; the job's folder goes again when it cannot start.
void StartRender(TESKEditor& editor, UIElementWindow* window, EditorExporter::audio_drag_job job,
                 const char* name)
{
    const std::string path = drag_files::NewFilePath(name, audio_file_drag::ExtensionFor(job.format));
    if (path.empty())
    {
        if (auto* base = dynamic_cast<UIWindowBase*>(window))
            UIWindowBase::ShowErrorFeedback(base, kNoFolderText);
        return;
    }
    job.path.SetTo(path.c_str());
    if (!editor.Exports().StartAudioDragRender(job)) drag_files::Remove(path);
}
} // namespace

uint32_t audio_file_drag::ShowBubble(UIWindowBase& window, const PRect& element, const char* text,
                                     int32_t kind)
{
    const PPoint topCentre(std::floor((element.left + element.right) / 2), element.top);
    return window.ShowFeedbackBubble(topCentre, kBubbleAbove, PString(text), kind, true, kBubbleMicros);
}

const char* audio_file_drag::ExtensionFor(int32_t format)
{
    return format > 15 ? ".aiff" : ".wav";
}

void audio_file_drag::DragRecordedFile(UIElementWindow* window, const PString& path,
                                       std::function<RenderedAudio*()> find)
{
    if (window == nullptr) return;
    PMessage drag(kFileDrag);
    drag.AddString("file", path.String());
    // The icon cache keeps the picture for the whole process, so it is made once.
    PDrawSurface* icon = GetIconBitmap(FourCC("flau"), kDragIconColour, kDragIconSize, kDragIconSize);
    PPoint hot = icon != nullptr ? PPoint(kDragIconSize / 2, kDragIconSize / 2) : PPoint(8, 8);
    window->StartMessageDrag(&drag, icon, &hot, false);
    PString dragged;
    dragged.SetTo(path.String());
    {
        std::lock_guard lock(gDraggingMutex);
        gDragging.insert(dragged.String());
    }
    auto* base = dynamic_cast<UIWindowBase*>(window);
    window->SetMessageDragEnded(
        [base, dragged, find = std::move(find)](bool dropped)
        {
            {
                std::lock_guard lock(gDraggingMutex);
                if (auto found = gDragging.find(dragged.String()); found != gDragging.end())
                    gDragging.erase(found);
            }
            // Another program that took the file may read it late: the file stays, and so does its record,
            // so that the next drag within the minute offers the same file again.
            if (!dropped || drag_files::WasGivenOut(dragged.String())) return;
            // A file dropped into our windows is never offered again.
            RenderedAudio* record = find ? find() : nullptr;
            if (record != nullptr && record->Path() == dragged) record->Clear();
            // The file goes on the window's looper, after the drop the window may have posted there.
            const auto remove = [dragged](PMessage*, void*)
            {
                drag_files::Release(dragged.String());
                return true;
            };
            if (base == nullptr || base->PostLambda(remove) != 0) remove(nullptr, nullptr);
        });
}

void audio_file_drag::ExpireRecordedFile(UIWindowBase& window, const PString& path,
                                         std::function<RenderedAudio*()> find, int64_t afterMicros)
{
    PString expiring;
    expiring.SetTo(path.String());
    const auto after = static_cast<uint64_t>(std::max<int64_t>(afterMicros, 1));
    UIWindowBase* base = &window;
    window.AddTimer(after,
                    [base, expiring, find = std::move(find), after](uint64_t elapsed)
                    {
                        if (elapsed < after) return true;
                        // The record is looked at on the looper, where the song and its tracks change.
                        base->PostLambda(
                            [base, expiring, find](PMessage*, void*)
                            {
                                RenderedAudio* record = find ? find() : nullptr;
                                if (record == nullptr || record->Path() != expiring) return true;
                                // A drag of it that still runs keeps it; it is looked at again later.
                                if (IsBeingDragged(expiring))
                                {
                                    audio_file_drag::ExpireRecordedFile(*base, expiring, find,
                                                                        kDraggedAgainMicros);
                                    return true;
                                }
                                PString released;
                                record->IsFresh(record->FormatCode(), &released);
                                if (!released.IsEmpty()) drag_files::Release(released.String());
                                return true;
                            });
                        return false;
                    });
}

void SongView::DragAudioTrack(Track* track, PRect rect)
{
    last_press_handler = "track drag as audio";
    if (track == nullptr) return;
    UIElementWindow* window = Window();
    if (track->type == Track::kTypeFolder)
    {
        if (auto* base = dynamic_cast<UIWindowBase*>(window))
            UIWindowBase::ShowInfoFeedback(base, kFolderText, nullptr, true);
        return;
    }
    if (editor == nullptr) return;
    if (!editor->Exports().CanRenderAudioForDrag())
    {
        Bubble(window, rect, kPluginText, kBubbleWarning);
        return;
    }
    const int32_t format = editor->Exports().AudioExportFormat();
    PString path;
    if (FreshFile(track->renderedAudio, format, &path))
    {
        Bubble(window, rect, "Dragging track as audio", kBubbleInfo);
        Invalidate();
        const int32_t id = track->id;
        // The track is looked up again when the drag has ended: the view's song may have lost it meanwhile.
        audio_file_drag::DragRecordedFile(window, path,
                                          [this, id]() -> RenderedAudio*
                                          {
                                              Track* found =
                                                  song != nullptr ? song->GetTrackByID(id) : nullptr;
                                              return found != nullptr ? &found->renderedAudio : nullptr;
                                          });
        last_press_handler = "track audio drag";
        return;
    }
    EditorExporter::audio_drag_job job;
    job.trackId = track->id;
    job.element = rect;
    job.format = format;
    StartRender(*editor, window, job, track->GetDisplayName().String());
    last_press_handler = "track audio render";
}

void DragCompositionAsAudio(TESKEditor& editor, UIElementWindow* window, PRect element)
{
    Song* song = editor.GetSong();
    if (song == nullptr) return;
    if (!editor.Exports().CanRenderAudioForDrag())
    {
        Bubble(window, element, kPluginText, kBubbleWarning);
        return;
    }
    const int32_t format = editor.Exports().AudioExportFormat();
    PString path;
    if (FreshFile(song->renderedAudio, format, &path))
    {
        Bubble(window, element, "Dragging composition as audio", 0);
        audio_file_drag::DragRecordedFile(window, path,
                                          [&editor]() -> RenderedAudio*
                                          {
                                              Song* current = editor.GetSong();
                                              return current != nullptr ? &current->renderedAudio : nullptr;
                                          });
        return;
    }
    EditorExporter::audio_drag_job job;
    job.composition = true;
    job.element = element;
    job.format = format;
    const std::string name = std::string("Velquor-") + song->name.String();
    StartRender(editor, window, job, name.c_str());
}
