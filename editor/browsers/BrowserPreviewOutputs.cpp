#include "editor/browsers/BrowserPreviewOutputs.h"

#include "editor/TESKEditor.h"
#include "playback/AudioRenderer.h"

void SendPreviewProgramChanges(TESKEditor* editor, Song* song)
{
    if (editor == nullptr || song == nullptr) return;
    if (AudioRenderer* output = editor->GetAudioRenderer()) output->PrepareSongOutputs(song);
}
