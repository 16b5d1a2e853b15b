#include "ai/midigen/GenerateIntoPhrase.h"

#include "ai/midigen/GenerateMIDI.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteListCleanup.h"

#include <vector>

namespace
{

constexpr uint8_t kPhraseDrumChannel = 9;

struct ListStatistics
{
    int notes = 0;
    bool drums = false; // the last note is on the drum channel
    int channel = -1;   // of the last note
};

} // namespace

PhraseNoteEvent GeneratedNote(const AIMIDIEvent& event, int32_t offset)
{
    PhraseNoteEvent note(event.time - offset, event.duration, event.data2, event.data3);
    note.expr = 1.0f;
    note.colour = PhraseNoteEvent::kDefaultColour;
    return note;
}

void FillPhraseFromGenerated(PhraseDef& phrase, TArray<TArray<AIMIDIEvent>> lists, int32_t length,
                             GeneratedPhraseSettings& settings, bool drums)
{
    std::vector<ListStatistics> stats(static_cast<size_t>(lists.CountItems()));
    for (int l = 0; l < lists.CountItems(); ++l)
    {
        const TArray<AIMIDIEvent>& list = *lists.ItemAt(l);
        ListStatistics& s = stats[static_cast<size_t>(l)];
        for (int i = 0; i < list.CountItems(); ++i)
        {
            const AIMIDIEvent& e = *list.ItemAt(i);
            switch (e.kind)
            {
            case midi_event_kind::kNote:
                ++s.notes;
                s.drums = e.data1 == kPhraseDrumChannel;
                s.channel = e.data1;
                break;
            case midi_event_kind::kTimeSignature:
                settings.numerator = e.data1;
                settings.denominator = e.data2 < 8 ? static_cast<uint8_t>(1u << e.data2) : 255;
                break;
            case midi_event_kind::kTempo:
                settings.tempo = static_cast<int16_t>(e.Tempo());
                break;
            case midi_event_kind::kKeySignature:
                settings.key = e.data1;
                settings.minor = e.data2 != 0 ? 1 : 0;
                break;
            default:
                break;
            }
        }
    }

    std::vector<int> chosen;
    if (drums)
        for (size_t l = 0; l < stats.size(); ++l)
            if (stats[l].drums && stats[l].notes > 0)
            {
                chosen.push_back(static_cast<int>(l));
                break;
            }
    if (chosen.empty())
    {
        // Drum lists are left out unless drums were asked for and none had notes.
        int fullest = -1;
        for (size_t l = 0; l < stats.size(); ++l)
            if ((drums || !stats[l].drums) &&
                (fullest < 0 || stats[l].notes > stats[static_cast<size_t>(fullest)].notes))
                fullest = static_cast<int>(l);
        if (fullest >= 0)
            for (size_t l = 0; l < stats.size(); ++l)
                if ((drums || !stats[l].drums) &&
                    stats[l].channel == stats[static_cast<size_t>(fullest)].channel)
                    chosen.push_back(static_cast<int>(l));
    }

    for (int l : chosen)
    {
        const TArray<AIMIDIEvent>& list = *lists.ItemAt(l);
        for (int i = 0; i < list.CountItems(); ++i)
            if (list.ItemAt(i)->kind == midi_event_kind::kNote)
                phrase.notes.AddEvent(GeneratedNote(*list.ItemAt(i)));
    }
    phrase.notes.SortEvents();
    phrase.length = length;
    phrase.notes.length = length;
    // Cut at the length first: the overlap cleanup would leave a note starting at the end with no length.
    RemoveOverlaps(phrase.notes, length, false);
    CleanupOverlaps(phrase.notes);
}
