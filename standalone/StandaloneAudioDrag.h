#pragma once

#include "editor/TESKEditor.h"

#include <cstdint>

class AudioDeviceEngine;
class AudioFileRender;
class RTSongRendererHandler;

// The drag-out of a track or of the whole song as an audio file: the first drag renders the file through the
// standalone's offline chain on an "async" thread, the next one within a minute (same format) drags it. The
// editor's window is only told through bubbles posted to its looper. Each job reads the decay length and the
// name option of the editor's preferences as they are when the drag starts. The editor waits for a running
// job only when it closes, and tells it to give up.
void InstallAudioDrag(TESKEditor& editor, AudioDeviceEngine& engine, RTSongRendererHandler& hub);

// The two jobs, on the calling thread. Each renders a copy of the song taken when it starts, so that the
// song may be edited, and replaced by another composition, while it runs. The track's job renders the track
// of the job's id alone into the job's path and records the file in the track's RenderedAudio; the
// composition's job renders the song and records the file in the song's. Each records the name the file was
// written under (the name option may have added the format to it). A file whose track or composition has
// gone meanwhile is removed. 0; -1 after the render's error feedback, or when there was nothing to render or
// record; AudioFileRender::kCancelled when the renderers were taken down meanwhile.
int32_t RenderTrackAudioForDrag(TESKEditor& editor, AudioFileRender& render,
                                const EditorExporter::audio_drag_job& job);
int32_t RenderCompositionAudioForDrag(TESKEditor& editor, AudioFileRender& render,
                                      const EditorExporter::audio_drag_job& job);
