#include "generate/generators/MelodyTakeOver.h"

#include "generate/generators/MelodyRendering.h"
#include "generate/generators/MotiveGenerator.h"
#include "model/melody/NoteList.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "theory/Scale.h"

#include <algorithm>

namespace
{
float VelocityOfLevel(int8_t level)
{
    int value = level;
    if (level < 0) value = level == -1 ? 127 : level == -2 ? 100 : level == -3 ? 76 : 100;
    return static_cast<float>(value) / 127.0f;
}

struct SectionRange
{
    int64_t start = 0;
    int64_t length = 0;
    bool Contains(int64_t p) const
    {
        return (start <= p && p < start + length) || (length == 0 && p == start);
    }
};

std::vector<SectionRange> RangesOf(const MelodyEditorSettings& settings)
{
    std::vector<SectionRange> ranges;
    int64_t start = 0;
    for (const auto& section : settings.segments)
    {
        ranges.push_back({start, section.length});
        start += section.length;
    }
    return ranges;
}

int FindSection(const std::vector<SectionRange>& ranges, int64_t p)
{
    for (size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].Contains(p)) return static_cast<int>(i);
    return -1;
}
} // namespace

void TakeOverPhrase(MelodyEditorSettings& settings, const PhraseDef* phrase)
{
    if (phrase == nullptr) return;
    settings.edited_segment = nullptr;
    settings.segments.clear();
    settings.motives.clear();
    settings.segments.emplace_back().length = phrase->length;

    auto motive = std::make_unique<NoteListWithOptions>(std::make_unique<NoteList>(phrase->length));
    const PhraseNoteList& events = phrase->notes;
    for (int i = 0; i < events.CountEvents(); ++i)
    {
        const PhraseNoteEvent& event = events.EventAt(i);
        if (event.IsDeleted()) continue;
        BasicNote note;
        note.start = event.start;
        note.length = event.length;
        note.note = event.note_index;
        note.oct = event.oct;
        const float velocity = VelocityOfLevel(event.level);
        note.velocity = velocity > 0.0f ? velocity : 0.5f;
        motive->notes->AddNote(note);
    }
    DrawRhythmOptions(settings, motive->rhythm);
    DrawMelodyOptions(settings, motive->melody);
    settings.motives.push_back(std::move(motive));
}

void TakeOverNote(const MelodyEditorSettings& settings, const PhraseNoteEvent& event,
                  const MelodyEditorSettings::MelodySegment& section, int32_t section_start, NoteList& motive,
                  const Scale& scale)
{
    int8_t offset = 0;
    int8_t octave = 0;
    const int degree =
        scale.FindNearestDegree(event.note_rendered - 12 * settings.octave_offset, &offset, &octave);
    const int size = std::max(scale.intervals.Count(), 1);
    const MotiveNote inverse = InverseTransformNote(
        section,
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{event.start} - section_start, INT32_MIN, INT32_MAX)),
        event.length, octave * size + degree, offset);
    BasicNote note;
    note.start = inverse.start;
    note.length = inverse.length;
    note.note = inverse.pitch;
    note.oct = inverse.octave;
    note.semi = inverse.semi;
    note.velocity = VelocityOfLevel(event.level);
    const bool selected = (event.flags & PhraseNoteEvent::kSelected) != 0;
    note.flags = selected && &section == settings.edited_segment ? kBasicNoteSelected : 0;
    motive.AddNote(note);
}

void WriteBackFromPhrase(MelodyEditorSettings& settings, const std::vector<int32_t>& positions,
                         const std::vector<int32_t>& second_positions, const PhraseNoteList& notes,
                         const Scale& scale)
{
    const std::vector<SectionRange> ranges = RangesOf(settings);
    std::vector<int> collected;
    const auto collect = [&](int index)
    {
        if (index < 0) return;
        const int32_t motive = settings.segments[static_cast<size_t>(index)].motive;
        for (const int other : collected)
            if (settings.segments[static_cast<size_t>(other)].motive == motive) return;
        collected.push_back(index);
    };
    for (size_t i = 0; i < positions.size(); ++i)
    {
        const int r = FindSection(ranges, positions[i]);
        if (second_positions.empty())
        {
            collect(r);
            continue;
        }
        const size_t j = std::min(i, second_positions.size() - 1);
        const int s = FindSection(ranges, second_positions[j]);
        if (r >= 0 && s >= 0 &&
            settings.segments[static_cast<size_t>(r)].motive ==
                settings.segments[static_cast<size_t>(s)].motive)
            collect(s);
        else
        {
            collect(r);
            collect(s);
        }
    }
    for (const int index : collected)
    {
        const auto& section = settings.segments[static_cast<size_t>(index)];
        if (section.motive <= 0 || section.motive > static_cast<int32_t>(settings.motives.size())) continue;
        NoteListWithOptions& motive = *settings.motives[static_cast<size_t>(section.motive - 1)];
        if (motive.notes == nullptr) continue;
        motive.notes->notes.MakeEmpty();
        const SectionRange range = ranges[static_cast<size_t>(index)];
        for (int e = 0; e < notes.CountEvents(); ++e)
        {
            const PhraseNoteEvent& event = notes.EventAt(e);
            if (event.IsDeleted() || event.start < range.start || event.start >= range.start + range.length)
                continue;
            TakeOverNote(settings, event, section, static_cast<int32_t>(range.start), *motive.notes, scale);
        }
    }
}

void DeselectOutsideSection(const MelodyEditorSettings& settings, PhraseNoteList& notes, int32_t position)
{
    const std::vector<SectionRange> ranges = RangesOf(settings);
    SectionRange active;
    int activeIndex = -1;
    for (size_t i = 0; i < settings.segments.size(); ++i)
        if (&settings.segments[i] == settings.edited_segment) activeIndex = static_cast<int>(i);
    if (activeIndex < 0 && position >= 0) activeIndex = FindSection(ranges, position);
    if (activeIndex >= 0) active = ranges[static_cast<size_t>(activeIndex)];

    for (size_t i = 0; i < settings.segments.size(); ++i)
    {
        if (settings.segments[i].motive <= 0) continue;
        const SectionRange range = ranges[i];
        for (int e = 0; e < notes.CountEvents(); ++e)
        {
            PhraseNoteEvent& event = notes.EventAt(e);
            if (event.IsDeleted() || event.start < range.start || event.start >= range.start + range.length)
                continue;
            const bool inside = active.length == 0 ? event.start == active.start
                                                   : event.start >= active.start &&
                                                         event.start < active.start + active.length;
            if (!inside) event.flags &= ~PhraseNoteEvent::kSelected;
        }
    }
}
