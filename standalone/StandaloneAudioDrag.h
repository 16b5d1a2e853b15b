#pragma once

#include "editor/TESKEditor.h"

#include <cstdint>

class AudioDeviceEngine;
class AudioFileRender;
class RTSongRendererHandler;

// The drag-out of a track or of the whole song as an audio file: the first drag renders the file through the
// standalone's offline chain on an "async" thread, the next one within a minute (same format) drags it. The
// editor's window is only told through bubbles posted to its looper. Each job reads the decay length and the
// name option of the editor's preferences as they are when the drag starts.
void InstallAudioDrag(TESKEditor& editor, AudioDeviceEngine& engine, RTSongRendererHandler& hub);

// The two jobs, on the calling thread. The track's job renders the track of the job's id alone into the
// job's path and records the file in the track's RenderedAudio; the composition's job renders the song and
// records the file in the song's. Each records the name the file was written under (the name option may
// have added the format to it). 0, or -1 after the render's error feedback.
int32_t RenderTrackAudioForDrag(TESKEditor& editor, AudioFileRender& render,
                                const EditorExporter::audio_drag_job& job);
int32_t RenderCompositionAudioForDrag(TESKEditor& editor, AudioFileRender& render,
                                      const EditorExporter::audio_drag_job& job);
