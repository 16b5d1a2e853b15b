// PhraseInstance::ExportMIDIFile lives here, beside the MIDI file writer: the phrase model declares it and
// never includes the file code.
#include "fileio/MIDIExport.h"
#include "fileio/MIDIExportNotes.h"
#include "fileio/SMFWriter.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/TimedEventList.h"

#include <algorithm>
#include <climits>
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

    // Each note its own note-on and a note-off at its own end (midi_export::ExportNoteOffs): two notes of one
    // pitch that start together are both written, the shorter first. A note of a pitch still sounding from
    // before ends where the new one begins (a retrigger), as the song's rendering cuts it. A note whose end
    // lies past the collected window closes at the phrase's last tick.
    midi_export::ExportNoteOffs offs(events);
    int32_t previous = 0;
    const midi_export::ExportNoteOffs::Write writeOff =
        [&](int64_t tick, int channel, uint8_t pitch, uint8_t velocity)
    {
        const uint8_t data[2] = {pitch, velocity};
        const int32_t time = FileTime(tick);
        writer.WriteChannelEvent(std::max(time - previous, 0), 0x80, channel, data, 2);
        previous = std::max(previous, time);
    };
    const int64_t closing = int64_t{phrase.definition.length} - 1;
    for (const TimedEvent* collected : midi_export::NoteWritingOrder(events))
    {
        const TimedEvent& event = *collected;
        int status = event.status;
        if (status == 0) status = 0x90;
        if (status == 1) status = 0x80;
        if (status >= 0xF0) continue; // no system events in a note track
        const int type = status & 0xF0;
        if (type == 0x80) continue; // written from the note-on's length
        const int channel = status & 0x0F;
        offs.EndUntil(event.tick, writeOff);
        const int32_t time = FileTime(event.tick);
        const uint8_t data[2] = {event.data1, event.data2};
        if (type == 0x90)
            offs.EndEarlierOf(event.tick, static_cast<uint8_t>(event.data1 & 0x7F), channel, writeOff);
        // Program changes carry one data byte as channel pressure does; two would break the file.
        const int count = type == 0xC0 || type == 0xD0 ? 1 : 2;
        // Times only grow here: an event list is in tick order, and clamping keeps a delta from going
        // negative.
        writer.WriteChannelEvent(std::max(time - previous, 0), type, channel, data, count);
        previous = std::max(previous, time);
        if (type == 0x90)
        {
            const int64_t ownEnd = int64_t{event.tick} + std::max(event.length, 0);
            offs.Add(event, channel,
                     ownEnd < kWholeWindowEnd ? ownEnd : std::max(closing, int64_t{event.tick}));
        }
    }
    offs.EndUntil(INT64_MAX, writeOff);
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
