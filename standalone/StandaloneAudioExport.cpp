/*
 * Hands the editor's exporter a callback that writes a song to an audio file, with one render
 * object reused by every call.
 */
#include "standalone/StandaloneAudioExport.h"

#include "editor/TESKEditor.h"
#include "standalone/audio/AudioFileRender.h"
#include "ui/window/UIWindowBase.h"

#include <memory>

void InstallAudioFileExport(TESKEditor& editor, AudioDeviceEngine& engine, RTSongRendererHandler& hub)
{
    // Shared with the callback below, whose copy keeps it alive after this function returns.
    auto render = std::make_shared<AudioFileRender>(engine, hub);
    render->SetErrorFeedback(
        [&editor](const char* text)
        {
            // Without a window the error text is dropped.
            if (UIWindowBase* window = editor.GetWindow()) UIWindowBase::ShowErrorFeedback(window, text);
        });
    editor.Exports().SetAudioFileRenderer(
        [&editor, render](Song& song, const char* path, int32_t format, bool mayReplace)
        {
            // Read at each export, so changed preferences apply to the next one.
            AudioFileRender::Settings settings;
            settings.decaySeconds = editor.Preferences().audio_export_decay_seconds;
            settings.addFormatToFileName = editor.Preferences().audio_export_add_resolution_and_format != 0;
            render->SetSettings(settings);
            // Set anew each time, or the reused render would keep the previous export's answer.
            render->SetReplaceQuestion([mayReplace](const char*) { return mayReplace; });
            return render->RenderToAudioFile(song, path, format);
        });
}
