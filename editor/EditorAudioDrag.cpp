// What the editor offers the drags of tracks and of the song as audio files: the standalone's renderer for
// them, and the gate that keeps the song in place while such a render runs off the window's thread.
#include "editor/EditorExports.h"
#include "editor/TESKEditor.h"
#include "model/song/Song.h"

#include <algorithm>

bool EditorExporter::StartAudioDragRender(const audio_drag_job& job)
{
    return fAudioDragRenderer && fAudioDragRenderer(job);
}

PString TESKEditor::FormatPosition(int32_t tick)
{
    if (fPositionFormatter) return fPositionFormatter(tick);
    Song* song = GetSong();
    if (song == nullptr) return PString();
    // Without the song editor the timeline keeps its default primary format: bars, beats and hundredths of
    // a beat.
    const int32_t t = tick - song->countIn;
    int32_t bar = 0;
    int32_t beat = 0;
    TimeSignature signature = TimeSignature::FourFour();
    song->GetBarAndBeatAt(t, &bar, &beat, &signature, nullptr);
    const int32_t beatTicks = std::max(signature.TicksPerBeat(), 1);
    const int32_t within = ((t % beatTicks) + beatTicks) % beatTicks;
    return PString::Format(
        "%d.%d.%02d", bar + 1, beat + 1,
        static_cast<int>(static_cast<float>(within) / static_cast<float>(beatTicks) * 100.0f));
}
