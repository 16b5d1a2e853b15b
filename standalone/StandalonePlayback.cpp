#include "standalone/StandalonePlayback.h"

#include "editor/TESKEditor.h"
#include "model/song/Song.h"
#include "playback/AudioRenderer.h"
#include "standalone/PreviewTimer.h"
#include "standalone/StandaloneApp.h"
#include "ui/window/UIWindowBase.h"

bool PrepareStandalonePlayback(Song& song, AudioRenderer* renderer, UIWindowBase* window)
{
    bool warned = false;
    if (renderer != nullptr && !song.IsMIDIOnly() && renderer->DeviceId() == device_code::kDisabled)
    {
        if (window != nullptr) UIWindowBase::ShowErrorFeedback(window, kAudioNotSetUpText);
        warned = true;
    }
    if (renderer != nullptr) renderer->StopAllNotes(&song);
    return warned;
}

void StandaloneApp::ConnectEditorPlayback(TESKEditor& editor)
{
    AudioRenderer* renderer = editor.GetAudioRenderer();
    UIWindowBase* window = editor.GetWindow();
    editor.SetPlaybackStartHook(
        [this, &editor, renderer, window](Song& song)
        {
            // The settings page may have changed them since the last song.
            ApplyMIDIStopMessages(editor);
            if (PrepareStandalonePlayback(song, renderer, window)) fAudioWarnings.fetch_add(1);
        });
    // The chord preview of the song view and the preview instrument of the note routing fill in its actions
    // when they land; until then its deadlines fire into nothing.
    StartPreviewTimer();
    fPreviewTimerStarted = true;
}
