#include "model/phrase/PhraseInstance.h"

#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/phrase/PhraseSettings.h"
#include "model/song/Song.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

namespace
{

constexpr int32_t kKeySwitchLength = 32;
constexpr int32_t kReservedLiveTrackId = -101;
constexpr int16_t kCollectSilent = -1000;

// How a live-triggered phrase is placed into the active timeline section.
struct LiveSection
{
    int32_t start = 0;  // S
    int32_t end = 0;    // E
    int32_t offset = 0; // O, ticks
    int8_t tempo = 0;   // T, code
    uint8_t velocityMode = 0;
    uint8_t keyVelocity = 0;
};

int32_t TimingOffsetTicks(uint8_t code)
{
    switch (code)
    {
    case 1:
        return 128;
    case 2:
        return 256;
    case 3:
        return 512;
    case 255:
        return -128;
    case 254:
        return -256;
    case 253:
        return -512;
    default:
        return 0;
    }
}

// The velocity an expression factor stands for. The byte is clamped into MIDI's range: a factor above 1.0
// plays at full velocity instead of wrapping to a soft or silent note.
int32_t VelocityOf(float expr)
{
    const float scaled = expr * 127.0f;
    if (!(scaled > 0.0f)) return 0;
    return std::min(static_cast<int32_t>(scaled), 127);
}

int32_t PackTag(const PhraseNoteEvent& note)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(note.note_class)) |
                                static_cast<uint32_t>(static_cast<uint8_t>(note.class_index)) << 8 |
                                static_cast<uint32_t>(static_cast<uint8_t>(note.label_number)) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(note.label_accidental)) << 24);
}

void AddArticulation(int32_t word, int32_t tick, int32_t tag, int32_t trackId, TimedEventList* list)
{
    if (word == PhraseInstance::kNoArticulation) return;
    const uint32_t bits = static_cast<uint32_t>(word);
    const uint32_t keyPitch = bits >> 24;
    const uint32_t keyVelocity = (bits >> 16) & 0xFF;
    const uint32_t controller = (bits >> 8) & 0xFF;
    const uint32_t value = bits & 0xFF;
    if (keyPitch < 128)
    {
        list->InsertEvent(tick, kKeySwitchLength, 0x90, static_cast<int32_t>(keyVelocity & 0x7F),
                          static_cast<int32_t>(keyPitch), tag, trackId);
        list->InsertEvent(tick + kKeySwitchLength, 0, 0x80, 0, static_cast<int32_t>(keyPitch), tag, trackId);
    }
    if (controller < 128)
        list->InsertEvent(tick, 0, 0xB0, static_cast<int32_t>(value & 0x7F), static_cast<int32_t>(controller),
                          tag, trackId);
}

// Notes of one pitch that start on one tick release their key together, when the longest of them ends: an
// instrument lets go of a key at its first note-off, which would cut the longer notes short. Each note keeps
// its own note-on and length (a file export writes every note's own end). The groups are found once per run
// of notes on one tick, so a large chord costs its size, not its square.
class HeldKeys
{
public:
    // Whether note i of w (sorted by start) is the one whose end releases its key: the last-ending of the
    // sounding notes of its pitch that start with it (of equal ends the last in the list).
    template <typename Sounds> bool EndsKey(const PhraseNoteList& w, int i, const Sounds& sounds)
    {
        const int32_t at = w.EventAt(i).start;
        const bool alone = (i == 0 || w.EventAt(i - 1).start != at) &&
                           (i + 1 == w.CountEvents() || w.EventAt(i + 1).start != at);
        if (alone)
        {
            fRunBegin = i;
            fRunEnd = i + 1;
            return true;
        }
        Find(w, i, sounds);
        return fLast[static_cast<size_t>(w.EventAt(i).note_rendered)] == i;
    }

    // Calls ended for every sounding note of note i's pitch that starts with it, longest first: each note-off
    // goes in front of the events of its tick, so the list holds them shortest first, the order in which a
    // file export ends them.
    template <typename Sounds, typename Ended>
    void ForEachNoteOf(const PhraseNoteList& w, int i, const Sounds& sounds, const Ended& ended) const
    {
        if (fRunEnd - fRunBegin == 1)
        {
            ended(w.EventAt(i));
            return;
        }
        const PhraseNoteEvent& note = w.EventAt(i);
        std::vector<const PhraseNoteEvent*> group;
        for (int k = fRunBegin; k < fRunEnd; ++k)
        {
            const PhraseNoteEvent& other = w.EventAt(k);
            if (other.note_rendered == note.note_rendered && sounds(other)) group.push_back(&other);
        }
        std::stable_sort(group.begin(), group.end(),
                         [](const PhraseNoteEvent* a, const PhraseNoteEvent* b)
                         { return a->length > b->length; });
        for (const PhraseNoteEvent* member : group)
            ended(*member);
    }

private:
    template <typename Sounds> void Find(const PhraseNoteList& w, int i, const Sounds& sounds)
    {
        const int32_t at = w.EventAt(i).start;
        if (i >= fRunBegin && i < fRunEnd) return;
        fRunBegin = i;
        while (fRunBegin > 0 && w.EventAt(fRunBegin - 1).start == at)
            --fRunBegin;
        fRunEnd = i + 1;
        while (fRunEnd < w.CountEvents() && w.EventAt(fRunEnd).start == at)
            ++fRunEnd;
        fLast.fill(-1);
        std::array<int64_t, 128> ends{};
        for (int k = fRunBegin; k < fRunEnd; ++k)
        {
            const PhraseNoteEvent& other = w.EventAt(k);
            if (!sounds(other)) continue;
            const auto pitch = static_cast<size_t>(other.note_rendered);
            const int64_t end = int64_t{other.start} + other.length;
            if (fLast[pitch] < 0 || end >= ends[pitch])
            {
                fLast[pitch] = k;
                ends[pitch] = end;
            }
        }
    }

    int fRunBegin = 0;
    int fRunEnd = 0;
    std::array<int, 128> fLast{};
};

class LivePlacement
{
public:
    LivePlacement(const LiveSection& live, int32_t instanceStart) : fLive(live), fInstanceStart(instanceStart)
    {
    }

    int64_t SongTick(const PhraseNoteEvent& note) const { return int64_t{fInstanceStart} + note.start; }
    bool InSection(int64_t tick) const { return tick >= fLive.start && tick < fLive.end; }
    void SetSongTick(PhraseNoteEvent& note, int64_t tick) const { note.start = Clamp(tick - fInstanceStart); }

    // Folds a note at song tick t back into the section; pieces split off at the section start go to
    // pieces.
    void Wrap(PhraseNoteEvent& note, int64_t t, bool stretched, PhraseNoteList& pieces) const
    {
        const int64_t s = fLive.start;
        const int64_t e = fLive.end;
        const int64_t o = fLive.offset;
        const int64_t end = t + note.length;
        if (o > 0 && t >= e)
        {
            note.start = Clamp(int64_t{note.start} + s - e);
            t = SongTick(note);
            if (t + note.length > s + o) note.length = Clamp(s + o - t);
        }
        else if (o > 0 && t < e && e < end)
        {
            PhraseNoteEvent& piece = pieces.AddEvent();
            piece = note;
            SetSongTick(piece, s);
            piece.length = Clamp(end - e);
            note.length = Clamp(e - t);
        }
        else if (o < 0 && t < s && stretched)
        {
            if (end > s)
            {
                SetSongTick(note, s);
                note.length = Clamp(end - s);
            }
        }
        else if (o < 0 && t < s)
        {
            if (end > s)
            {
                PhraseNoteEvent& piece = pieces.AddEvent();
                piece = note;
                SetSongTick(piece, s);
                piece.length = Clamp(end - s);
            }
            note.start = Clamp(int64_t{note.start} + e - s);
        }
    }

    // The copy of the phrase's notes that the live section plays.
    PhraseNoteList Place(const PhraseNoteList& rendered) const
    {
        PhraseNoteList w = rendered;
        PhraseNoteList pieces(PhraseNoteList::kEmpty);
        const int64_t s = fLive.start;
        const int64_t e = fLive.end;
        const int64_t o = fLive.offset;
        if (fLive.tempo < 0)
        {
            const int64_t f = fLive.tempo == -2 ? 2 : 4;
            for (PhraseNoteEvent& note : w.events)
            {
                if (note.IsDeleted()) continue;
                const int64_t t = SongTick(note);
                if (t < s)
                {
                    note.note_rendered = kCollectSilent;
                    continue;
                }
                note.length = Clamp(int64_t{note.length} * f);
                SetSongTick(note, (t - s) * f + s + o);
                Wrap(note, SongTick(note), true, pieces);
                const int64_t placed = SongTick(note);
                if (!InSection(placed))
                    note.note_rendered = kCollectSilent;
                else if (placed + note.length > e)
                    note.length = Clamp(e - placed);
            }
            RemoveSilent(w);
        }
        else if (fLive.tempo > 0)
        {
            PhraseNoteList y(PhraseNoteList::kEmpty);
            PhraseNoteList kept(PhraseNoteList::kEmpty);
            kept.length = w.length;
            for (const PhraseNoteEvent& note : w.events)
            {
                if (note.IsDeleted()) continue;
                (InSection(SongTick(note)) ? y : kept).AddEventCopy(note);
            }
            w = std::move(kept);
            for (const PhraseNoteEvent& note : y.events)
            {
                if (fLive.tempo == 2)
                {
                    const int64_t half = (e - s) / 2;
                    const int64_t v = (SongTick(note) - s) / 2;
                    const int64_t first = v + s + o;
                    AddCopy(w, pieces, note, first, note.length / 2);
                    AddCopy(w, pieces, note, first + half, note.length / 2);
                }
                else
                {
                    // At 400 % the timing offset is not applied.
                    const int64_t quarter = (e - s) / 4;
                    const int64_t v = (SongTick(note) - s) / 4;
                    for (int64_t k = 0; k < 4; ++k)
                        AddCopy(w, pieces, note, s + v + k * quarter, note.length / 4);
                }
            }
        }
        else
        {
            for (PhraseNoteEvent& note : w.events)
            {
                if (note.IsDeleted()) continue;
                const int64_t t = SongTick(note);
                if (t < s)
                {
                    note.note_rendered = kCollectSilent;
                    continue;
                }
                note.start = Clamp(int64_t{note.start} + o);
                Wrap(note, t + o, false, pieces);
                const int64_t placed = SongTick(note);
                if (placed + note.length > e) note.length = Clamp(e - placed);
            }
            RemoveSilent(w);
        }
        if (pieces.CountEvents() > 0) MergeFrom(w, pieces);
        if (!IsInStartOrder(w)) w.SortEvents();
        return w;
    }

private:
    static int32_t Clamp(int64_t value)
    {
        return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    }

    void AddCopy(PhraseNoteList& w, PhraseNoteList& pieces, const PhraseNoteEvent& note, int64_t songTick,
                 int32_t length) const
    {
        PhraseNoteEvent copy = note;
        SetSongTick(copy, songTick);
        copy.length = length;
        Wrap(copy, SongTick(copy), false, pieces);
        if (InSection(SongTick(copy))) w.AddEventCopy(copy);
    }

    static void RemoveSilent(PhraseNoteList& w)
    {
        int kept = 0;
        for (int i = 0; i < w.CountEvents(); ++i)
        {
            if (!PhraseNoteList::IsSounding(w.EventAt(i))) continue;
            if (kept != i) w.EventAt(kept) = std::move(w.EventAt(i));
            ++kept;
        }
        w.events.SetCount(kept);
    }

    static bool IsInStartOrder(const PhraseNoteList& w)
    {
        for (int i = 1; i < w.CountEvents(); ++i)
            if (w.EventAt(i).start < w.EventAt(i - 1).start) return false;
        return true;
    }

    LiveSection fLive;
    int32_t fInstanceStart;
};

} // namespace

uint8_t PhraseInstance::GetAccentVelocity(uint8_t level) const
{
    if (level < 128) return level;
    int fallback = 100;
    const char* label = nullptr;
    switch (level)
    {
    case 255:
        fallback = 127, label = "Strong Accent";
        break;
    case 254:
        fallback = 100, label = "Medium Accent";
        break;
    case 253:
        fallback = 76, label = "Weak Accent";
        break;
    default:
        return 100;
    }
    if (track == nullptr) return static_cast<uint8_t>(fallback);
    const PhraseController* expression = nullptr;
    for (const PhraseController* processor : track->processors)
        if (processor != nullptr && std::strcmp(processor->name.String(), "Expression") == 0)
        {
            expression = processor;
            break;
        }
    if (expression == nullptr) return static_cast<uint8_t>(fallback);
    for (const PhraseParameter& parameter : expression->parameters)
        if (std::strcmp(parameter.label.String(), label) == 0)
        {
            // A value beyond the slider's 0..100 (a damaged file) still gives a MIDI data byte.
            const float velocity = parameter.ReadAt(start) * 1.27f;
            if (!(velocity > 0.0f)) return 0;
            return static_cast<uint8_t>(std::min(velocity, 127.0f));
        }
    return 100;
}

void PhraseInstance::CollectMIDIEvents(int from, int to, TimedEventList* list)
{
    if (list == nullptr || muted != 0) return;
    // Curve windows include their end tick; the last tick of this window is to - 1, or an event on a block
    // boundary would be sent by both blocks.
    const int curveTo = to > from ? to - 1 : from;
    const bool curvesInWindow = to > from;
    if (definition.curves && curvesInWindow) definition.curves->Render(start, from, curveTo, list);

    const int32_t trackId = track != nullptr ? track->GetID() : 0;
    const Song* song = track != nullptr ? track->song : nullptr;
    const bool live =
        song != nullptr && static_cast<int8_t>(song->liveKey) >= 0 && trackId != kReservedLiveTrackId;

    LiveSection section;
    PhraseNoteList placed(PhraseNoteList::kEmpty);
    const PhraseNoteList* w = &rendered_notes;
    if (live)
    {
        section.start = song->liveSectionStart;
        section.end = static_cast<int32_t>(std::clamp<int64_t>(
            int64_t{song->liveSectionStart} + song->liveSectionLength, INT32_MIN, INT32_MAX));
        section.keyVelocity = song->liveKeyVelocity;
        // A file may hold bytes outside the ranges the controls offer: they play as the nearest offered one.
        section.offset = TimingOffsetTicks(static_cast<uint8_t>(std::clamp<int>(track->timingOffset, -3, 3)));
        section.tempo = static_cast<int8_t>(std::clamp<int>(track->playbackTempo, -4, 4));
        section.velocityMode = static_cast<uint8_t>(std::min<int>(track->velocitySource, 2));
        if (section.tempo != 0 || section.offset != 0)
        {
            placed = LivePlacement(section, start).Place(rendered_notes);
            w = &placed;
        }
    }

    const bool zeroNoteOff = ReadPhraseSetting(phrase_settings::kZeroNoteOffVelocity) != 0;
    const bool noteOnsAllowed = int64_t{to} - from >= 2;
    const auto velocityOf = [&](const PhraseNoteEvent& note)
    {
        int32_t velocity = VelocityOf(note.expr);
        if (live && section.velocityMode == 1)
            velocity = section.keyVelocity & 0x7F;
        else if (live && section.velocityMode == 2)
            velocity = (velocity + (section.keyVelocity & 0x7F)) / 2;
        return velocity;
    };
    const auto sounds = [&](const PhraseNoteEvent& note)
    {
        return !note.IsDeleted() && note.note_rendered >= 0 && note.note_rendered <= 127 &&
               int64_t{start} + note.start >= INT32_MIN && (note.flags & PhraseNoteEvent::kForwarded) == 0 &&
               velocityOf(note) > 0;
    };
    HeldKeys held;
    const int count = w->CountEvents();
    for (int i = 0; i < count; ++i)
    {
        const PhraseNoteEvent& note = w->EventAt(i);
        const int64_t t0 = int64_t{start} + note.start;
        if (t0 >= to) break;
        // Most notes lie wholly before the window: nothing of theirs falls into it (a shorter note held by a
        // longer one of its pitch gives its note-off with the longer one's).
        if (t0 + note.length < from && !note.curves) continue;
        if (note.IsDeleted() || note.note_rendered < 0 || t0 < INT32_MIN) continue;
        // A forwarded note plays on the track it was forwarded to.
        if ((note.flags & PhraseNoteEvent::kForwarded) != 0) continue;
        // Pitches above the MIDI range do not sound either: a data byte must stay below 0x80.
        if (note.note_rendered > 127) continue;

        const int32_t velocity = velocityOf(note);
        const int32_t tick = static_cast<int32_t>(t0);
        if (velocity > 0)
        {
            const int32_t tag = PackTag(note);
            const int32_t pitch = note.note_rendered;
            if (t0 >= from && noteOnsAllowed)
            {
                if (i == 0) AddArticulation(phrase_articulation, tick, tag, trackId, list);
                AddArticulation(note.articulation, tick, tag, trackId, list);
                AddArticulation(note.articulation2, tick, tag, trackId, list);
                list->InsertEvent(tick, note.length, 0x90, velocity, pitch, tag, trackId);
            }
            const int64_t off = t0 + note.length;
            // A note of no length ends on its own tick, after its note-on (the negative length says so).
            if (off >= from && off < to && held.EndsKey(*w, i, sounds))
                held.ForEachNoteOf(*w, i, sounds,
                                   [&](const PhraseNoteEvent& ended)
                                   {
                                       list->InsertEvent(static_cast<int32_t>(off), note.length <= 0 ? -1 : 0,
                                                         0x80, zeroNoteOff ? 0 : VelocityOf(ended.expr),
                                                         pitch, PackTag(ended), trackId);
                                   });
        }
        if (note.curves && curvesInWindow) note.curves->Render(tick, from, curveTo, list);
    }
}
