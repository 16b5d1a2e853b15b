// A recorded take of the MIDI input as a phrase: what the Phrase Editor's Record button commits.
#include "editor/phraseeditor/page/PhraseRecordingTake.h"

#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseNoteEvent.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>

namespace
{
constexpr int32_t kTakeBeat = 256;
// The curves of the messages that are not controllers.
constexpr int kPitchBendCurve = 128;
constexpr int kChannelPressureCurve = 131;
constexpr int kKeyPressureCurve = 132;
// A controller streaming through a long take would grow its curve without end.
constexpr int32_t kMaxCurvePoints = 100000;

// Controller LSBs (32-63) and the parameter-number and mode messages (98-127) are not recorded.
bool RecordsController(int controller)
{
    return controller < 32 || (controller > 63 && controller < 98);
}
} // namespace

int32_t RecordedTicks(int64_t millis, float tempo)
{
    const double ticks = static_cast<double>(millis) * tempo * 256.0 / 60000.0;
    // A take of days at the highest tempo still fits; anything beyond is held at the edge.
    return static_cast<int32_t>(std::clamp(ticks, -2.0e9, 2.0e9));
}

PhraseDef PhraseFromRecordedEvents(const std::vector<RecordedMIDIEvent>& events, float tempo,
                                   int32_t startTick)
{
    PhraseDef phrase;
    phrase.notes = PhraseNoteList(PhraseNoteList::kEmpty);
    if (events.empty()) return phrase;
    if (!(tempo >= 2.0f) || tempo > 1000.0f) tempo = 120.0f;
    const int32_t first = RecordedTicks(events.front().time, tempo);
    std::array<int32_t, 128> open{};
    open.fill(-1);
    std::map<int, MIDICCCurve*> curves;
    std::map<int, int32_t> points;
    int32_t lastEnd = 0;
    bool closed = false;
    const auto addPoint = [&](int controller, int32_t tick, float value)
    {
        if (tick < 0) return;
        if (++points[controller] > kMaxCurvePoints) return;
        MIDICCCurve*& curve = curves[controller];
        if (curve == nullptr)
        {
            if (!phrase.curves) phrase.curves = std::make_unique<MIDICCCurveList>();
            curve = phrase.curves->FindCurve(controller, -1);
            if (curve == nullptr) curve = phrase.curves->AddCurve(controller, -1);
            if (curve == nullptr) return;
            curve->SetFlags(0);
        }
        curve->AddPoint(tick, value);
    };
    for (const RecordedMIDIEvent& event : events)
    {
        const uint32_t status = event.message & 0xF0;
        // A data byte where the status belongs: nothing the hub should have stored, passed over.
        if ((event.message & 0x80) == 0) continue;
        const int d1 = static_cast<int>((event.message >> 8) & 0x7F);
        const int d2 = static_cast<int>((event.message >> 16) & 0x7F);
        const int32_t tick = startTick + RecordedTicks(event.time, tempo) - first;
        const bool noteOff = status == 0x80 || (status == 0x90 && d2 == 0);
        if (noteOff)
        {
            const int32_t index = open[static_cast<size_t>(d1)];
            if (index < 0) continue;
            PhraseNoteEvent& note = *phrase.notes.events.ItemAt(index);
            note.length = std::max(1, tick - note.start);
            lastEnd = std::max(lastEnd, note.start + note.length);
            closed = true;
            open[static_cast<size_t>(d1)] = -1;
            continue;
        }
        switch (status)
        {
        case 0x90:
        {
            PhraseNoteEvent note(tick, kRecordedProvisionalLength, d1, d2);
            note.flags = PhraseNoteEvent::kAbsoluteNote;
            open[static_cast<size_t>(d1)] = phrase.notes.AddEvent(note);
            break;
        }
        case 0xB0:
            if (RecordsController(d1)) addPoint(d1, tick, static_cast<float>(d2) / 127.0f);
            break;
        case 0xA0:
            addPoint(kKeyPressureCurve, tick, static_cast<float>(d2) / 127.0f);
            break;
        case 0xD0:
            addPoint(kChannelPressureCurve, tick, static_cast<float>(d1) / 127.0f);
            break;
        case 0xE0:
            addPoint(kPitchBendCurve, tick, static_cast<float>(d2 * 128 + d1) / 16383.0f);
            break;
        default:
            break;
        }
    }
    phrase.notes.SortEvents();
    const int32_t length = closed ? (std::max(lastEnd, 1) + kTakeBeat - 1) / kTakeBeat * kTakeBeat : 0;
    phrase.length = length;
    phrase.notes.length = length;
    return phrase;
}
