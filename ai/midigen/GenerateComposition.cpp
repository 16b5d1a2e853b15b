#include "ai/midigen/GenerateComposition.h"

#include "ai/midigen/GenerateIntoTracks.h"
#include "ai/midigen/GenerateMIDI.h"
#include "framework/PLock.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

namespace
{

constexpr uint8_t kCompositionDrumChannel = 9;

struct GeneratedSettings
{
    int tempo = 120;
    int numerator = 4;
    int denominator = 4;
    int key = 0;
    bool minor = false;
};

GeneratedSettings ReadGeneratedSettings(const TArray<TArray<AIMIDIEvent>>& lists)
{
    GeneratedSettings s;
    for (int l = 0; l < lists.CountItems(); ++l)
        for (int i = 0; i < lists.ItemAt(l)->CountItems(); ++i)
        {
            const AIMIDIEvent& e = *lists.ItemAt(l)->ItemAt(i);
            if (e.kind == midi_event_kind::kTempo)
                s.tempo = e.Tempo();
            else if (e.kind == midi_event_kind::kTimeSignature)
            {
                s.numerator = e.data1;
                s.denominator = e.data2 < 8 ? 1 << e.data2 : 0;
            }
            else if (e.kind == midi_event_kind::kKeySignature)
            {
                s.key = e.data1 % 12;
                s.minor = e.data2 != 0;
            }
        }
    return s;
}

} // namespace

Instrument* ChooseInstrument(const TArray<AIMIDIEvent>& list, bool& drums)
{
    drums = false;
    int program = 255;
    for (int i = 0; i < list.CountItems(); ++i)
    {
        const AIMIDIEvent& e = *list.ItemAt(i);
        if (e.kind == midi_event_kind::kNote && e.data1 == kCompositionDrumChannel) drums = true;
        if (e.kind == midi_event_kind::kPatchChange) program = e.data2;
    }
    InstrumentDB* database = GetInstrumentDB();
    if (!database) return nullptr;
    PString font;
    GetDefaultSoundFontName(&font);
    if (drums) return GetPercussionInstrument(font.String());
    Instrument* first = nullptr;
    for (int32_t n = 0;; ++n)
    {
        Instrument* preset = database->FindInstrumentNext(font.String(), n);
        if (!preset) break;
        if (!first) first = preset;
        if (preset->program == program) return preset;
    }
    return first ? first : database->FindInstrument(nullptr, nullptr);
}

Track* AddGeneratedTrack(Song& song, const TArray<AIMIDIEvent>& list, std::unique_ptr<PhraseInstance> phrase,
                         int32_t start)
{
    bool drums = false;
    const Instrument* preset = ChooseInstrument(list, drums);
    PAutoLock lock(song.trackLock);
    // Without the lock the list is skipped: a track must not be added under a reader's feet.
    if (!lock.IsLocked()) return nullptr;
    const Instrument* host = nullptr;
    if (!preset)
        if (InstrumentDB* database = GetInstrumentDB())
            host = database->FindInstrument(InstrumentDB::kHostSourceFile, nullptr);
    auto* track =
        new Track(drums ? Track::kTypePercussion : Track::kTypeMIDI, 0, preset ? preset : host, &song, false);
    if (!preset) track->SetName("{preset}");
    song.AddTrack(track);
    track->AddNewPhrase(std::move(phrase), start);
    return track;
}

void BuildGeneratedComposition(Song& song, const TArray<TArray<AIMIDIEvent>>& lists, int32_t length)
{
    song.DeleteAllTracks();
    for (int l = 0; l < lists.CountItems(); ++l)
    {
        // A list without notes makes no track.
        std::unique_ptr<PhraseInstance> phrase = MakeGeneratedPhrase(*lists.ItemAt(l), 0, length);
        if (phrase) AddGeneratedTrack(song, *lists.ItemAt(l), std::move(phrase), 0);
    }

    const GeneratedSettings s = ReadGeneratedSettings(lists);
    SongFragment* root = song.GetRootFragment();
    root->DeleteChildren();
    Scale scale;
    scale.SetMajorOrMinor(s.key, s.minor);
    song.CreateDefaultStructure(length, &scale);
    root->tempo = static_cast<float>(s.tempo > 0 ? s.tempo : 120);
    const bool denominatorOk = s.denominator == 1 || s.denominator == 2 || s.denominator == 4 ||
                               s.denominator == 8 || s.denominator == 16;
    if (s.numerator >= 1 && s.numerator <= 16 && denominatorOk)
        root->signature =
            TimeSignature(static_cast<int8_t>(s.numerator), static_cast<uint8_t>(s.denominator));
    if (SongFragment* part = root->ChildAt(0))
        if (SongFragment* line = part->ChildAt(0))
            if (SongFragment* slot = line->ChildAt(0)) slot->chord.SetTriad(s.key, s.minor);
    root->chord.SetTriad(s.key, s.minor);
    song.UpdateStructure();
}

void GenerateComposition(Song& song, MIDIGenParameters& parameters)
{
    const TArray<TArray<AIMIDIEvent>> lists = GenerateMIDI(parameters);
    // A failed request must not cost the user the song they had.
    if (lists.IsEmpty() && !parameters.error.empty()) return;
    BuildGeneratedComposition(song, lists, parameters.length);
}
