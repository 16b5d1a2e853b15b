// What the editor offers the drags of tracks and of the song as audio files: the standalone's renderer for
// them, and the gate that keeps the song in place while such a render runs off the window's thread.
#include "editor/TESKEditor.h"
#include "model/song/Song.h"

bool TESKEditor::StartAudioDragRender(const audio_drag_job& job)
{
    return fAudioDragRenderer && fAudioDragRenderer(job);
}

PString TESKEditor::FormatPosition(int32_t tick)
{
    if (fPositionFormatter) return fPositionFormatter(tick);
    Song* song = GetSong();
    if (song == nullptr) return PString();
    constexpr int32_t kTicksPerQuarter = 256;
    const int32_t t = tick - song->countIn;
    int32_t bar = 0;
    int32_t beat = 0;
    song->GetBarAndBeatAt(t, &bar, &beat, nullptr, nullptr);
    const int32_t within = ((t % kTicksPerQuarter) + kTicksPerQuarter) % kTicksPerQuarter;
    return PString::Format("%d.%d.%03d", bar + 1, beat + 1, within);
}
