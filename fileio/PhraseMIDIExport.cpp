// PhraseInstance::ExportMIDIFile lives here, beside the MIDI file writer: the phrase model declares it and
// never includes the file code.
#include "fileio/MIDIExport.h"
#include "fileio/SMFWriter.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/TimedEventList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace
{
constexpr int32_t kWholeWindowEnd = 0x7FFFFFFF;

float ExpressionOfLevel(int8_t level)
{
    float value = 0.0f;
    switch (level)
    {
    case -1:
        value = 1.0f;
        break;
    case -2:
        value = 0.8f;
        break;
    case -3:
        value = 0.6f;
        break;
    default:
        value = static_cast<float>(level) / 127.0f;
        break;
    }
    if (!(value >= 0.0f)) return 0.0f; // negative, or not a number
    return std::min(value, 1.0f);
}

int32_t FileTime(int64_t tick)
{
    return static_cast<int32_t>(std::clamp<int64_t>((tick * 3) >> 3, 0, INT32_MAX));
}

int32_t WritePhraseTrack(PhraseInstance& phrase, const MIDIExportTarget& target)
{
    TimedEventList events;
    phrase.CollectMIDIEvents(0, kWholeWindowEnd, &events);

    SMFWriter& writer = target.writer;
    const PString& name = phrase.definition.name;
    writer.WriteMetaEvent(0, midi_export::kMetaTrackName, reinterpret_cast<const uint8_t*>(name.String()),
                          static_cast<int>(name.Length()));

    std::array<bool, 128> sounding{};
    std::array<int32_t, 128> since{};
    int32_t previous = 0;
    for (const TimedEvent& event : events.events)
    {
        int status = event.status;
        if (status == 0) status = 0x90;
        if (status == 1) status = 0x80;
        if (status >= 0xF0) continue; // no system events in a note track
        const int type = status & 0xF0;
        const int channel = status & 0x0F;
        const int pitch = event.data1 & 0x7F;
        const int32_t time = FileTime(event.tick);
        const uint8_t data[2] = {event.data1, event.data2};
        // Times only grow here: an event list is in tick order, and clamping keeps a delta from going
        // negative.
        const int32_t delta = std::max(time - previous, 0);

        if (type == 0x90)
        {
            if (sounding[static_cast<size_t>(pitch)])
            {
                if (since[static_cast<size_t>(pitch)] == event.tick) continue;
                // Retriggered: the sounding note ends where the new one begins.
                writer.WriteChannelEvent(delta, 0x80, channel, data, 2);
                writer.WriteChannelEvent(0, 0x90, channel, data, 2);
                previous = std::max(previous, time);
                continue;
            }
            sounding[static_cast<size_t>(pitch)] = true;
            since[static_cast<size_t>(pitch)] = event.tick;
        }
        else if (type == 0x80)
        {
            if (!sounding[static_cast<size_t>(pitch)]) continue;
            sounding[static_cast<size_t>(pitch)] = false;
        }
        // Program changes carry one data byte as channel pressure does; two would break the file.
        const int count = type == 0xC0 || type == 0xD0 ? 1 : 2;
        writer.WriteChannelEvent(delta, type, channel, data, count);
        previous = std::max(previous, time);
    }

    bool first = true;
    const int32_t closing = FileTime(int64_t{phrase.definition.length} - 1);
    for (int pitch = 0; pitch < 128; ++pitch)
    {
        if (!sounding[static_cast<size_t>(pitch)]) continue;
        const uint8_t data[2] = {static_cast<uint8_t>(pitch), 0};
        writer.WriteChannelEvent(first ? std::max(closing - previous, 0) : 0, 0x80, 0, data, 2);
        first = false;
    }
    return 0;
}
} // namespace

int32_t PhraseInstance::ExportMIDIFile(const char* path, const BasicChord* chord, const Scale* scale,
                                       float tempo)
{
    Regenerate(nullptr);
    CalculateNotePitches(0, GetLength(), chord, scale, false, false, false);
    for (PhraseNoteEvent& note : rendered_notes.events)
        if (!note.IsDeleted()) note.expr = ExpressionOfLevel(note.level);

    const int32_t beatsPerMinute =
        std::isfinite(tempo) ? static_cast<int32_t>(std::clamp(tempo, 1.0f, 10000.0f)) : 120;
    return WriteMIDIFile(
        path, 1, beatsPerMinute,
        [this](int, const MIDIExportTarget& target) { return WritePhraseTrack(*this, target); }, nullptr,
        definition.name.String(), 4, 4);
}
