// The time formats as the editor's views use them: positions of the open song, at the transport's speed and
// the engine's rate, and the format menus. Kept apart from the formatting and parsing themselves, which need
// only a song and are fuzzed without the editor.
#include "editor/timeline/TimeFormat.h"

#include "editor/TESKEditor.h"
#include "playback/AudioRenderer.h"
#include "ui/controls/UIUniversalControllerT.h"

SongPositionContext CurrentSongPositionContext()
{
    SongPositionContext context;
    TESKEditor* editor = TESKEditor::Current();
    if (editor == nullptr) return context;
    context.song = editor->GetSong();
    context.playbackSpeed = editor->GetTransportPort().Speed();
    if (const AudioRenderer* renderer = editor->GetAudioRenderer(); renderer != nullptr)
        context.engineSampleRate = renderer->SampleRate();
    return context;
}

char* FormatSongPosition(char* out, int position, int format)
{
    return FormatSongPosition(out, position, format, CurrentSongPositionContext());
}

int ParseSongPosition(const char* text, int format)
{
    return ParseSongPosition(text, format, CurrentSongPositionContext());
}

void AddTimeFormatValues(UIUniversalControllerT<int>* controller)
{
    if (controller == nullptr) return;
    int code = 0;
    for (int i = 0;; ++i)
    {
        const PString name = GetPrimaryTimeFormat(i, &code);
        if (name.IsEmpty()) break;
        controller->AddValue(name, code);
    }
    for (int i = 0;; ++i)
    {
        const PString name = GetSecondaryTimeFormat(i, &code);
        if (name.IsEmpty()) break;
        controller->AddValue(name, code);
    }
}

int GetTimelinePosition()
{
    TESKEditor* editor = TESKEditor::Current();
    return editor != nullptr ? editor->GetSongViewPort().Cursor() : 0;
}

void ResetTimelinePosition()
{
    if (TESKEditor* editor = TESKEditor::Current(); editor != nullptr)
        editor->GetSongViewPort().SetTimelinePosition(0);
}
