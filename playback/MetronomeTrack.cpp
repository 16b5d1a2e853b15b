#include "playback/MetronomeTrack.h"

#include "library/Instrument.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"

#include <algorithm>
#include <memory>

namespace
{
constexpr int kChordSlotLevel = 3;
// The definition flag click phrases have always carried.
constexpr uint32_t kClickPhraseFlags = 0x800;

struct Metre
{
    int64_t beatsPerBar;
    int64_t beatTicks;
};

int64_t BeatTicksOfDenominator(int32_t denominator)
{
    switch (denominator)
    {
    case 1:
        return 1024;
    case 2:
        return 512;
    case 8:
        return 128;
    case 16:
        return 64;
    default:
        return 256;
    }
}

bool IsValidDenominator(int32_t denominator)
{
    return denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16;
}

// The slot's own signature or its nearest ancestor's; a node that asks for the song-wide default ends the
// search, and the song-wide default then counts as it is, even with more than 16 beats.
Metre MetreOf(const SongFragment* slot)
{
    int64_t numerator = 0;
    int32_t denominator = 4;
    for (const SongFragment* node = slot; node != nullptr; node = node->parent)
    {
        if (node->signature.IsValid())
        {
            numerator = node->signature.numerator;
            denominator = node->signature.denominator;
            break;
        }
        if (node->signature.IsExternalMarker()) break;
    }
    if (numerator == 0)
    {
        const external_time::HostSignature host = external_time::Signature();
        if (host.numerator >= 1)
        {
            numerator = host.numerator;
            denominator = IsValidDenominator(host.denominator) ? host.denominator : 4;
        }
        else
        {
            numerator = 4;
            denominator = 4;
        }
    }
    return {numerator, numerator > 16 ? 256 : BeatTicksOfDenominator(denominator)};
}

PhraseNoteEvent ClickNote(int64_t tick, int64_t beatTicks, int32_t note, bool strong)
{
    PhraseNoteEvent click;
    click.start = static_cast<int32_t>(tick);
    click.start_offset = 0;
    click.length = static_cast<int32_t>(beatTicks / 2);
    click.expr = 1.0f;
    click.flags = PhraseNoteEvent::kAbsolute;
    click.note_index = static_cast<int8_t>(std::clamp(note, 0, 127));
    click.steps = 0;
    click.semi = 0;
    click.oct = 0;
    click.level = strong ? PhraseNoteEvent::kStrongAccent : PhraseNoteEvent::kWeakAccent;
    return click;
}

std::unique_ptr<PhraseInstance> ClickPhrase(Song& song, int64_t slotStart, int32_t slotLength,
                                            int32_t strongNote, int32_t weakNote, const Metre& metre)
{
    auto phrase = std::make_unique<PhraseInstance>();
    PhraseDef& def = phrase->definition;
    def.flags = kClickPhraseFlags;
    def.length = slotLength;
    def.notes.Clear(slotLength);

    const int64_t sectionStart = song.GetSignatureSectionStart(static_cast<int32_t>(slotStart));
    const int64_t b = metre.beatTicks;
    const int64_t end = slotStart + slotLength;
    int64_t beat = slotStart % b == 0 ? slotStart : (slotStart / b + 1) * b;
    for (; beat < end; beat += b)
    {
        const bool strong = ((beat - sectionStart) / b) % metre.beatsPerBar == 0;
        def.notes.AddEvent(ClickNote(beat - slotStart, b, strong ? strongNote : weakNote, strong));
    }
    phrase->SetLengthOnly(slotLength);
    return phrase;
}

// The name, the accent velocities and the instrument of a metronome track, whatever made its clicks.
void FinishMetronomeTrack(Track* track, const Instrument* setting, int32_t strongVelocity,
                          int32_t weakVelocity)
{
    track->SetName(metronome::kTrackName);

    PhraseController* expression = track->processors.IsEmpty() ? nullptr : track->processors.ItemAt(0);
    if (expression != nullptr && expression->name == "Expression")
    {
        // SetParamValue holds each index within the processor's parameters.
        expression->SetParamValue(0, metronome::kClickExpression);
        expression->SetParamValue(1, static_cast<float>(strongVelocity));
        expression->SetParamValue(3, static_cast<float>(weakVelocity));
    }

    if (setting != nullptr)
    {
        const int32_t channel = setting->kind == InstrumentKind::kSoundFont
                                    ? metronome::kMetronomeSynthChannel
                                    : setting->Channel();
        track->SetInstrumentOnChannel(setting, channel);
    }
}
} // namespace

void BuildMetronomeTrack(Song* song, Track* track, const Instrument* setting, int32_t strongNote,
                         int32_t weakNote, int32_t strongVelocity, int32_t weakVelocity)
{
    if (song == nullptr || track == nullptr) return;
    track->DeletePhrasesInRange(0, Track::kWholeTrackEnd, false);

    int64_t tick = 0;
    while (tick <= Track::kWholeTrackEnd)
    {
        SongFragment* slot = song->GetFragmentAt(static_cast<int32_t>(tick), kChordSlotLevel);
        // A slot without length would hold the walk at one tick for ever.
        if (slot == nullptr || slot->length <= 0) break;
        const int32_t length = slot->length;
        const int32_t slotStart = slot->start;
        std::unique_ptr<PhraseInstance> phrase =
            ClickPhrase(*song, tick, length, strongNote, weakNote, MetreOf(slot));
        if (PhraseInstance* placed = track->AddNewPhrase(std::move(phrase), slotStart))
            placed->SetLengthOnly(length);
        tick += length;
    }

    FinishMetronomeTrack(track, setting, strongVelocity, weakVelocity);
}

void BuildMetronomeTrackOver(Song* song, Track* track, int32_t length, const Instrument* setting,
                             int32_t strongNote, int32_t weakNote, int32_t strongVelocity,
                             int32_t weakVelocity)
{
    if (song == nullptr || track == nullptr || song->rootFragment == nullptr) return;
    track->DeletePhrasesInRange(0, Track::kWholeTrackEnd, false);
    if (length > 0)
    {
        std::unique_ptr<PhraseInstance> phrase =
            ClickPhrase(*song, 0, length, strongNote, weakNote, MetreOf(song->rootFragment));
        if (PhraseInstance* placed = track->AddNewPhrase(std::move(phrase), 0)) placed->SetLengthOnly(length);
    }
    FinishMetronomeTrack(track, setting, strongVelocity, weakVelocity);
}
