// Any bytes as a take of the MIDI input: the first four bytes give the tempo and the start tick, the rest is
// a stream of 8-byte events (milliseconds, packed message) as the hub stores them, out of order, with data
// bytes for statuses, releases without presses and keys never released among them. The phrase it makes
// must hold only notes of positive length inside the MIDI range, a length in whole beats that ends after
// every released note, and curve values inside 0..1.
#include "editor/phraseeditor/page/PhraseRecordingTake.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseNoteEvent.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 20)) return 0;
    const float tempo = static_cast<float>(data[0] | (data[1] << 8)) / 64.0f;
    const int32_t start = static_cast<int32_t>(data[2] | (data[3] << 8)) * 16;
    std::vector<RecordedMIDIEvent> events((size - 4) / sizeof(RecordedMIDIEvent));
    if (!events.empty()) std::memcpy(events.data(), data + 4, events.size() * sizeof(RecordedMIDIEvent));
    // The hub's times are milliseconds since the take's first event: never negative.
    for (RecordedMIDIEvent& event : events)
        event.time &= 0x3FFFFFFF;

    const PhraseDef phrase = PhraseFromRecordedEvents(events, tempo, start);
    if (phrase.length < 0 || phrase.length % 256 != 0 || phrase.notes.length != phrase.length) std::abort();
    for (const PhraseNoteEvent& note : phrase.notes.events)
    {
        if (note.length <= 0 || note.note_rendered < 0 || note.note_rendered > 127) std::abort();
        if (note.length != kRecordedProvisionalLength && note.start + note.length > phrase.length)
            std::abort();
    }
    for (int i = 0; phrase.curves && i < phrase.curves->CountCurves(); ++i)
        for (const MIDICCPoint& point : phrase.curves->CurveAt(i)->Points())
            if (point.tick < 0 || point.value < 0.0f || point.value > 1.0f) std::abort();
    return 0;
}
