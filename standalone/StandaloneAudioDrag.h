#pragma once

#include "editor/TESKEditor.h"

#include <cstdint>
#include <memory>

class AudioDeviceEngine;
class AudioFileRender;
class RTSongRendererHandler;
class Song;

// The drag-out of a track or of the whole song as an audio file: the first drag renders the file through the
// standalone's offline chain on an "async" thread, the next one within a minute (same format) drags it. The
// editor's window is only told through bubbles posted to its looper. Each job reads the decay length and the
// name option of the editor's preferences as they are when the drag starts. The editor waits for a running
// job only when it closes, and tells it to give up.
void InstallAudioDrag(TESKEditor& editor, AudioDeviceEngine& engine, RTSongRendererHandler& hub);

// A copy of the editor's song for a drag render and the id of its composition; no song without one. Taken on
// the window's thread, as the drag starts: reading the song back selects its instruments in the library,
// which that thread owns.
struct drag_render_copy
{
    std::unique_ptr<Song> song;
    uint64_t songId = 0;
};
drag_render_copy CopyForDragRender(TESKEditor& editor);

// The two jobs, on the calling thread. Each renders the copy it is given, so that the song may be edited,
// and replaced by another composition, while it runs. The track's job renders the track
// of the job's id alone into the job's path and records the file in the track's RenderedAudio; the
// composition's job renders the song and records the file in the song's. Each records the name the file was
// written under (the name option may have added the format to it). A file whose track or composition has
// gone meanwhile is removed. 0; -1 after the render's error feedback, or when there was nothing to render or
// record; AudioFileRender::kCancelled when the renderers were taken down meanwhile.
int32_t RenderTrackAudioForDrag(TESKEditor& editor, AudioFileRender& render,
                                const EditorExporter::audio_drag_job& job, drag_render_copy copy);
int32_t RenderCompositionAudioForDrag(TESKEditor& editor, AudioFileRender& render,
                                      const EditorExporter::audio_drag_job& job, drag_render_copy copy);
