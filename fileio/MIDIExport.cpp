#include "fileio/MIDIExport.h"

#include "fileio/SMFHooks.h"
#include "fileio/SMFMemoryOutput.h"
#include "fileio/SMFWriter.h"
#include "framework/PApplication.h"
#include "framework/SafeFileWriter.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

void MIDIExportTarget::ReportError(const char* text) const
{
    if (onError)
        onError(text);
    else
        std::printf("MIDI read/write error : %s\n", text);
}

namespace midi_export
{
bool ChordsAsMarkers()
{
    const PApplication* app = PApplication::Current();
    if (app == nullptr) return false;
    int32_t value = 0;
    app->Settings().FindInt32(kChordsAsMarkersKey, &value);
    return value != 0;
}

int DenominatorPower(int32_t denominator)
{
    switch (denominator)
    {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 16:
        return 4;
    default:
        return 2;
    }
}
} // namespace midi_export

namespace
{
using namespace midi_export;

constexpr int kMarkerTextLimit = 127;
constexpr int32_t kMaxMicrosecondsPerQuarter = 0xFFFFFF;

// One meta event of the conductor track, placed in file ticks.
struct ConductorEvent
{
    int32_t time = 0;
    int type = 0;
    std::vector<uint8_t> data;
};

std::array<uint8_t, 3> TempoBytes(int32_t microseconds)
{
    microseconds = std::clamp(microseconds, 1, kMaxMicrosecondsPerQuarter);
    return {static_cast<uint8_t>(microseconds >> 16), static_cast<uint8_t>(microseconds >> 8),
            static_cast<uint8_t>(microseconds)};
}

std::vector<uint8_t> SignatureBytes(int32_t numerator, int32_t denominator)
{
    return {static_cast<uint8_t>(numerator & 0xFF), static_cast<uint8_t>(DenominatorPower(denominator)), 0x18,
            8};
}

bool IsNoteValue(int32_t value)
{
    return value == 1 || value == 2 || value == 4 || value == 8 || value == 16;
}

// At most limit bytes of a UTF-8 text without splitting a character.
size_t CutPoint(const std::string& text, size_t limit)
{
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

// The chord slot's name for a marker: the chord in force, named against the scale in force in the slot's
// naming style; "---" where no chord is set.
std::string MarkerText(const SongFragment& slot)
{
    SongFragment* supplier = nullptr;
    const BasicChord* chord = slot.GetChord(&supplier);
    std::string text = "---";
    if (supplier != nullptr && chord != nullptr)
    {
        BasicChord copy = *chord;
        const int32_t style = slot.GetInheritedValue();
        const PString name =
            copy.GetDisplayName(style >= 0 ? static_cast<uint32_t>(style) : 255u, slot.GetScale(0), true,
                                true, nullptr, false, false, nullptr);
        text = name.String() != nullptr ? name.String() : "";
    }
    if (text.size() > kMarkerTextLimit) text.resize(CutPoint(text, kMarkerTextLimit));
    return text;
}

// The tempo and signature changes of the chord slots inside the song's export range, and their markers.
std::vector<ConductorEvent> CollectSongChanges(Song& song, int32_t tempo, int32_t numerator,
                                               int32_t denominator)
{
    std::vector<ConductorEvent> events;
    if (song.rootFragment == nullptr) return events;
    SongFragment::List slots;
    song.rootFragment->CollectByLevel(slots, 3, 3);

    const int32_t rangeStart = song.exportStart;
    const int32_t rangeEnd = song.exportEnd;
    const auto inRange = [&](const SongFragment& slot)
    { return int64_t{slot.start} + slot.length >= rangeStart && slot.start < rangeEnd; };
    const auto position = [&](const SongFragment& slot)
    { return static_cast<int32_t>(std::max<int64_t>(0, int64_t{slot.start} - rangeStart) * 3 / 8); };

    float currentTempo = static_cast<float>(tempo);
    int32_t currentNumerator = numerator < 1 ? 4 : numerator;
    int32_t currentDenominator = IsNoteValue(denominator) ? denominator : 4;
    for (const SongFragment* slot : slots)
    {
        if (!inRange(*slot)) continue;
        const int32_t at = position(*slot);

        const float slotTempo = slot->GetTempo();
        if (slotTempo != currentTempo && slotTempo > 0.0f)
        {
            // A tempo read from a file can be any float: the quotient is clamped before it becomes an int.
            const double microseconds = std::min(60000000.0 / slotTempo, double(kMaxMicrosecondsPerQuarter));
            const auto bytes = TempoBytes(static_cast<int32_t>(microseconds));
            events.push_back({at, kMetaTempo, {bytes.begin(), bytes.end()}});
            currentTempo = slotTempo;
        }

        const TimeSignature signature = slot->GetTimeSignature();
        if (signature.numerator != currentNumerator || signature.denominator != currentDenominator)
        {
            events.push_back(
                {at, kMetaTimeSignature, SignatureBytes(signature.numerator, signature.denominator)});
            currentNumerator = signature.numerator;
            currentDenominator = signature.denominator;
        }
    }

    if (ChordsAsMarkers())
        for (const SongFragment* slot : slots)
        {
            if (!inRange(*slot)) continue;
            const std::string text = MarkerText(*slot);
            events.push_back({position(*slot), kMetaMarker, {text.begin(), text.end()}});
        }

    std::stable_sort(events.begin(), events.end(),
                     [](const ConductorEvent& a, const ConductorEvent& b) { return a.time < b.time; });
    return events;
}

int32_t WriteConductorTrack(SMFWriter& writer, Song* song, const char* name, int32_t tempo, int32_t numerator,
                            int32_t denominator)
{
    const size_t nameLength = name != nullptr ? std::strlen(name) : 0;
    writer.WriteMetaEvent(0, kMetaTrackName, reinterpret_cast<const uint8_t*>(name != nullptr ? name : ""),
                          static_cast<int>(nameLength));

    const std::vector<uint8_t> signature = SignatureBytes(numerator, denominator);
    writer.WriteMetaEvent(0, kMetaTimeSignature, signature.data(), 4);

    const auto microseconds = TempoBytes(60000000 / tempo);
    writer.WriteMetaEvent(0, kMetaTempo, microseconds.data(), 3);

    if (song != nullptr)
    {
        int32_t previous = 0;
        for (const ConductorEvent& event : CollectSongChanges(*song, tempo, numerator, denominator))
        {
            writer.WriteMetaEvent(event.time - previous, event.type, event.data.data(),
                                  static_cast<int>(event.data.size()));
            previous = event.time;
        }
    }
    return 0;
}
} // namespace

int32_t WriteMIDIFile(const char* path, int trackCount, int32_t tempo, const MIDITrackWriter& trackWriter,
                      Song* song, const char* name, int32_t numerator, int32_t denominator, int selectedCount,
                      const uint8_t* selection, const MIDIErrorCallback& onError)
{
    (void)selectedCount; // the header counts the chunks that the selection really asks for
    SafeFileWriter file(path);
    if (!file.IsOpen()) return -1;

    trackCount = std::max(trackCount, 0);
    // A tempo below 1 has no microsecond value; it stands for the default tempo.
    if (tempo < 1) tempo = 120;

    SMFHooks hooks;
    SMFMemoryOutput out(hooks);
    SMFWriter writer(hooks);
    if (onError) hooks.OnError = [&onError](const char* text) { onError(text); };
    const MIDIExportTarget target{writer, onError};
    hooks.OnWriteTrack = [&](int index) -> int
    {
        if (index == 0) return WriteConductorTrack(writer, song, name, tempo, numerator, denominator);
        return trackWriter ? trackWriter(index - 1, target) : 0;
    };

    const auto written = [&](int index)
    { return index == 0 || selection == nullptr || selection[index - 1] != 0; };
    int chunks = 0;
    for (int i = 0; i <= trackCount; ++i)
        chunks += written(i) ? 1 : 0;

    writer.WriteHeader(1, chunks, kDivision);
    for (int i = 0; i <= trackCount; ++i)
        if (written(i)) writer.WriteTrackChunk(i, out);

    if (!file.Write(out.bytes.data(), out.bytes.size())) return -1;
    return file.Commit();
}
