// The chord sheet: a plain-text list of the song's chord slots with their positions, and the scale, tempo
// and signature where they change.

#include "framework/PString.h"
#include "framework/SafeFileWriter.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
// Far above any tempo a song has; a stored tempo is clamped to it before it becomes an int.
constexpr float kMaxSheetTempo = 1e6f;
constexpr int32_t kTicksPerQuarter = 256;

// "bar.beat.tick": bar and beat counted from 1, the tick within the quarter note, all measured from the end
// of the count-in.
std::string FormatSongPosition(const Song& song, int32_t tick)
{
    const int32_t t = tick - song.countIn;
    int32_t bar = 0;
    int32_t beat = 0;
    song.GetBarAndBeatAt(t, &bar, &beat, nullptr, nullptr);
    const int32_t within = ((t % kTicksPerQuarter) + kTicksPerQuarter) % kTicksPerQuarter;
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d.%03d", bar + 1, beat + 1, within);
    return text;
}

std::string SignatureText(const TimeSignature& signature)
{
    if (!signature.IsValid()) return "-/-";
    return std::to_string(signature.numerator) + "/" + std::to_string(signature.denominator);
}

std::string ChordText(const SongFragment& slot)
{
    SongFragment* supplier = nullptr;
    const BasicChord* chord = slot.GetChord(&supplier);
    if (supplier == nullptr || chord == nullptr) return "---";
    BasicChord copy = *chord;
    const int32_t style = slot.GetInheritedValue();
    const PString name = copy.GetDisplayName(style >= 0 ? static_cast<uint32_t>(style) : 255u,
                                             slot.GetScale(0), true, true, nullptr, false, false, nullptr);
    return name.String();
}
} // namespace

int32_t Song::ExportChordSheet(const char* path)
{
    UpdateStructure();
    if (rootFragment == nullptr) return -1;
    SongFragment::List slots;
    rootFragment->CollectByLevel(slots, 3, 3);

    std::string text;
    const Scale* lastScale = nullptr;
    int32_t lastTempo = 0;
    TimeSignature lastSignature(0, 0);
    for (const SongFragment* slot : slots)
    {
        const std::string position = FormatSongPosition(*this, slot->start) + "  ";
        text += position;

        const Scale* scale = slot->GetScale(0);
        // A stored tempo can be any float: clamped before it becomes an int.
        const float slotTempo = slot->GetTempo();
        const int32_t tempo =
            std::isfinite(slotTempo)
                ? static_cast<int32_t>(std::clamp(slotTempo, -kMaxSheetTempo, kMaxSheetTempo))
                : 0;
        const TimeSignature signature = slot->GetTimeSignature();
        const bool scaleChanged = scale != lastScale;
        const bool tempoChanged = tempo != lastTempo;

        if (scaleChanged)
        {
            const PString scaleName = scale->GetName();
            text += std::string(scaleName.String()) + "   ";
            lastScale = scale;
        }
        if (tempoChanged)
        {
            text += "Tempo=" + std::to_string(tempo) + " BPM   ";
            lastTempo = tempo;
        }
        if (!(signature == lastSignature))
        {
            text += "Signature=" + SignatureText(signature) + "   \r\n" + position;
            lastSignature = signature;
        }
        else if (scaleChanged || tempoChanged)
            text += "\r\n" + position;

        text += ChordText(*slot) + "\r\n";
    }
    return WriteFileSafely(path, text.data(), text.size());
}
