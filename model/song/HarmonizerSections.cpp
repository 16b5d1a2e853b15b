/*
 * Cuts a phrase's rendered notes into consecutive time sections and weighs the notes in each, so
 * that a harmony can be matched to every section. BuildNoteSections comes first and fills the list
 * bar by bar; RegroupNoteSections then splits or joins those sections, turns note lengths into
 * shares, drops minor notes and builds the profiles. The note_section_harm methods read the notes
 * that remain and rank them by pitch class and metric position. Much of the code leans on two
 * orders: sections sorted by start, and notes sorted heaviest first.
 */
#include "model/song/Harmonizer.h"

#include "model/phrase/PhraseInstance.h"
#include "theory/Scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace
{
int PitchClassOfNote(int pitch)
{
    // The second modulo brings negative pitches into 0..11: -1 % 12 is -1 in C++, and (-1 + 12) %
    // 12 gives 11.
    return ((pitch % 12) + 12) % 12;
}

bool IsMidiPitch(int pitch)
{
    // One comparison covers both ends of the range, because a small negative pitch wraps to a
    // large unsigned value: -1 becomes 65535 and fails.
    return static_cast<uint16_t>(pitch) <= 127;
}

// Heavier first, as the weights compare in thousandths; equal ones by their start.
void SortByWeight(std::vector<note_desc>& notes)
{
    // Comparing whole numbers keeps the order consistent, which a tolerance between floats would
    // not. Weights 0.2504 and 0.2509 both become 250, so the earlier start decides; the stable
    // sort leaves full ties in their incoming order.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const note_desc& a, const note_desc& b)
                     {
                         const int wa = static_cast<int>(a.weight * 1000.0f);
                         const int wb = static_cast<int>(b.weight * 1000.0f);
                         if (wa != wb) return wa > wb;
                         return a.start < b.start;
                     });
}

int32_t BeatTicks(TimeSignature signature)
{
    return signature.IsValid() ? signature.TicksPerBeat() : 256;
}

// The metric class a section's main note is weighed in.
int LengthClassOf(int32_t length)
{
    // Lengths round up to the next class and everything above 512 shares the last one: 300 gives
    // 512, 1536 gives 1024.
    return length <= 256 ? 256 : length <= 512 ? 512 : 1024;
}

// Where a bar of the signature is split into its two strong halves, in beats.
int32_t SplitBeats(int numerator)
{
    // RegroupNoteSections asks only for numerators of 4 and more. Odd ones get the longer half
    // first: 5 splits as 3 + 2, 7 as 4 + 3.
    if (numerator == 4) return 2;
    if (numerator <= 6) return 3;
    if (numerator <= 8) return 4;
    if (numerator <= 10) return 5;
    if (numerator <= 12) return 6;
    return 2;
}

// The section cut at split: notes from the split on move to the returned second half, notes across it are
// shortened and continue there.
std::unique_ptr<note_section_harm> SplitSection(note_section_harm& section, int32_t split)
{
    auto second = std::make_unique<note_section_harm>();
    second->start = split;
    // Taken while the section still has its full length; the cut at the end of the function would
    // make this wrong if it came first.
    second->length = section.End() - split;
    std::vector<note_desc> first;
    for (const note_desc& note : section.notes)
    {
        if (note.start >= split)
        {
            second->notes.push_back(note);
            continue;
        }
        const int64_t end = int64_t{note.start} + note.length;
        if (end >= split)
        {
            // With the split at 512, a note at 300 of length 400 becomes 212 ticks here and 188
            // ticks from 512 on. Both parts keep the noteStart, noteLength and weight of the whole
            // note, so the weights are out of date until they are computed again.
            note_desc shortened = note;
            shortened.length = split - note.start;
            first.push_back(shortened);
            note_desc rest = note;
            rest.start = split;
            rest.length = static_cast<int32_t>(end - split);
            second->notes.push_back(rest);
        }
        else
        {
            first.push_back(note);
        }
    }
    section.notes = std::move(first);
    section.length = split - section.start;
    return second;
}

void SortSections(NoteSections& sections)
{
    std::stable_sort(sections.begin(), sections.end(),
                     [](const auto& a, const auto& b) { return a->start < b->start; });
}

// Empty sections give their time to the section before them; an empty first one to the one after it.
void MergeEmptySections(NoteSections& sections)
{
    for (size_t i = 1; i < sections.size();)
    {
        if (sections[i]->notes.empty())
        {
            // The index stays where it is after the erase, since the next section has moved into
            // this place. A run of empty sections therefore collapses into the same predecessor:
            // 256 followed by two empty 256s becomes 768.
            sections[i - 1]->length += sections[i]->length;
            sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
        {
            ++i;
        }
    }
    // After the loop only the first section can still be empty, so one check is enough. A single
    // empty section stays, as it has no neighbour to take its time.
    if (sections.size() > 1 && sections[0]->notes.empty())
    {
        sections[1]->start -= sections[0]->length;
        sections[1]->length += sections[0]->length;
        sections.erase(sections.begin());
    }
}

void DropOutOfScaleNotes(note_section_harm& section, const Scale* scale)
{
    // Without a scale every note is kept.
    if (scale == nullptr) return;
    std::array<bool, 12> inScale{};
    for (int16_t interval : scale->intervals)
        inScale[static_cast<size_t>(PitchClassOfNote(scale->root + interval))] = true;
    // Adding 120, ten octaves, leaves the pitch class unchanged. Weights are not rescaled
    // afterwards, so the remaining shares may add up to less than 1.
    std::erase_if(section.notes, [&](const note_desc& note)
                  { return !inScale[static_cast<size_t>(PitchClassOfNote(note.pitch + 120))]; });
}

// Drops minor notes by limits that depend on how many there are. Expects the notes heaviest first:
// index 0 is the strongest and is never dropped, so a section with notes does not become empty
// here.
void ThinSection(note_section_harm& section)
{
    std::vector<note_desc>& notes = section.notes;
    const size_t n = notes.size();
    auto dropIf = [&](size_t index, bool drop)
    {
        if (drop) notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(index));
    };
    if (n == 2)
    {
        dropIf(1, notes[1].weight < 0.25f);
    }
    else if (n == 3)
    {
        // The last place goes first, so that erasing it does not shift the note still to be tested
        // at index 1.
        dropIf(2, notes[2].weight < 0.2f);
        dropIf(1, notes[1].weight < 0.2f);
    }
    else if (n == 4)
    {
        for (size_t i = 3; i >= 1; --i)
            dropIf(i, notes[i].weight <= 0.125f);
    }
    else if (n >= 5)
    {
        // From five notes on the limit is relative to the strongest one: at 0.4 everything up to
        // and including 0.1 goes.
        const float limit = notes[0].weight * 0.25f;
        notes.erase(std::remove_if(notes.begin() + 1, notes.end(),
                                   [&](const note_desc& note) { return note.weight <= limit; }),
                    notes.end());
    }
}

// Joins notes of exactly the same pitch, octaves staying apart. The first one met supplies the
// start and other fields, and as the notes are sorted that is the heaviest.
void BuildProfile(note_section_harm& section)
{
    section.profile.clear();
    for (const note_desc& note : section.notes)
    {
        auto same = std::find_if(section.profile.begin(), section.profile.end(),
                                 [&](const note_desc& entry) { return entry.pitch == note.pitch; });
        if (same == section.profile.end())
        {
            section.profile.push_back(note);
            continue;
        }
        same->weight += note.weight;
        same->length += note.length;
    }
    // Sums can overturn the order: 60 at 0.4 is passed by 64 when that occurs twice at 0.3, giving
    // 0.6.
    SortByWeight(section.profile);
}
} // namespace

// Returns the number of distinct pitch classes. The histogram may be null; otherwise it must have
// room for 12 counts, all of which are overwritten.
int note_section_harm::CountPitchClasses(int16_t* histogram) const
{
    std::array<int16_t, 12> counts{};
    for (const note_desc& note : notes)
        if (IsMidiPitch(note.pitch)) ++counts[static_cast<size_t>(note.pitch % 12)];
    if (histogram != nullptr) std::copy(counts.begin(), counts.end(), histogram);
    return static_cast<int>(std::count_if(counts.begin(), counts.end(), [](int16_t c) { return c > 0; }));
}

// Returns how many pitch classes occur in just one of the two sections, however often they sound.
// C E G against A C E gives one on each side (G and A), so 2. Either output pointer may be null.
int note_section_harm::ComparePitchClasses(const note_section_harm& other, int* onlyInThis,
                                           int* onlyInOther) const
{
    std::array<int16_t, 12> mine{};
    std::array<int16_t, 12> theirs{};
    CountPitchClasses(mine.data());
    other.CountPitchClasses(theirs.data());
    int here = 0;
    int there = 0;
    for (size_t i = 0; i < 12; ++i)
    {
        if (mine[i] > 0 && theirs[i] == 0) ++here;
        if (theirs[i] > 0 && mine[i] == 0) ++there;
    }
    if (onlyInThis != nullptr) *onlyInThis = here;
    if (onlyInOther != nullptr) *onlyInOther = there;
    return here + there;
}

// Folds octaves together: one entry per pitch class with summed weight and length, heaviest first.
// An entry keeps the actual pitch and start of the first note of its class in the input.
std::vector<note_desc> note_section_harm::GetPitchClassWeights(const std::vector<note_desc>& notes)
{
    std::vector<note_desc> out;
    for (const note_desc& note : notes)
    {
        auto same = std::find_if(out.begin(), out.end(),
                                 [&](const note_desc& entry)
                                 { return PitchClassOfNote(entry.pitch) == PitchClassOfNote(note.pitch); });
        if (same == out.end())
        {
            out.push_back(note);
            continue;
        }
        same->weight += note.weight;
        same->length += note.length;
    }
    SortByWeight(out);
    return out;
}

// Returns a copy of the notes with weights scaled by metric position and by being an outer voice;
// the stored notes stay as they are. The results are for ranking and no longer add up to 1.
std::vector<note_desc> note_section_harm::WithMetricWeights(int lengthClass) const
{
    constexpr std::array<float, 4> kSlotFactors = {1.4f, 0.9f, 1.3f, 1.0f};
    // One float step below 0.4: what an off-grid note weighs against one on the grid.
    constexpr float kOffGridFactor = 0.39999998f;
    const int32_t grid = lengthClass == 256 ? 64 : lengthClass == 512 ? 128 : 256;
    std::vector<note_desc> out = notes;
    int lowest = 127;
    int highest = 0;
    for (note_desc& note : out)
    {
        // Starts are rounded to 64 ticks before the grid test, so small timing deviations do not
        // count. With grid 256, a start of 280 rounds to 256, slot 1, factor 0.9; 300 rounds to
        // 320 and is off the grid. With grid 64 no note can be off it.
        const int64_t rounded = static_cast<int64_t>(std::lround(note.start / 64.0)) * 64;
        if (rounded % grid != 0)
        {
            note.weight *= kOffGridFactor;
        }
        else
        {
            const int64_t slot = ((rounded / grid) % 4 + 4) % 4;
            note.weight *= kSlotFactors[static_cast<size_t>(slot)];
        }
        lowest = std::min<int>(lowest, note.pitch);
        highest = std::max<int>(highest, note.pitch);
    }
    // Needs its own pass, as the outer pitches are known only after all notes were seen. A pitch
    // that is both lowest and highest is raised just once.
    for (note_desc& note : out)
        if (note.pitch == lowest || note.pitch == highest) note.weight *= 1.2f;
    return out;
}

std::optional<note_desc> note_section_harm::GetMainNote() const
{
    if (notes.empty()) return std::nullopt;
    // A lone note comes back with its own weight; otherwise the result carries the summed,
    // metrically scaled weight and length of its pitch class.
    if (notes.size() == 1) return notes[0];
    const std::vector<note_desc> weights = GetPitchClassWeights(WithMetricWeights(LengthClassOf(length)));
    return weights.front();
}

void note_section_harm::DropIrrelevantNotes()
{
    // The ranking is made once, before anything is erased, so removals do not change the order of
    // the remaining classes. With three classes or fewer nothing happens.
    std::vector<note_desc> weights = GetPitchClassWeights(WithMetricWeights(LengthClassOf(length)));
    while (weights.size() > 3)
    {
        const int16_t weakest = weights.back().pitch;
        std::erase_if(notes, [&](const note_desc& note) { return note.pitch == weakest; });
        weights.pop_back();
    }
}

int note_section_harm::PitchClassMask() const
{
    int mask = 0;
    // Class 0 is the highest of the 12 bits and class 11 the lowest. C E G sets 0x800, 0x080 and
    // 0x010, together 0x890.
    for (const note_desc& note : notes)
        if (IsMidiPitch(note.pitch)) mask |= 0x800 >> (note.pitch % 12);
    return mask;
}

void BuildNoteSections(PhraseInstance* phrase, NoteSections& out, TimeSignature signature, int32_t firstTick)
{
    out.clear();
    if (phrase == nullptr) return;
    const int32_t sectionLength = signature.IsValid() ? signature.TicksPerBar() : 256;
    const int64_t phraseStart = phrase->start;
    const int64_t phraseEnd = phraseStart + phrase->GetLength();
    int64_t t = firstTick;
    // Moves forward by whole sections only, so that the grid of firstTick is kept. From 0 with
    // sections of 1024 and a phrase at 2500, t becomes 2048, the section holding the phrase start.
    if (t < phraseStart) t += (phraseStart - t) / sectionLength * sectionLength;
    const PhraseNoteList& events = phrase->rendered_notes;
    // The end is included, so a phrase ending on a section boundary opens one more section. If no
    // note reaches into it, RegroupNoteSections joins it to the one before.
    for (; t <= phraseEnd; t += sectionLength)
    {
        auto section = std::make_unique<note_section_harm>();
        section->start = static_cast<int32_t>(t);
        section->length = sectionLength;
        const int64_t sectionEnd = t + sectionLength;
        for (int i = 0; i < events.CountEvents(); ++i)
        {
            const PhraseNoteEvent& event = events.EventAt(i);
            if (event.IsDeleted() || !IsMidiPitch(event.note_rendered)) continue;
            const int64_t a = phraseStart + event.start;
            // Leaving the loop here relies on the events being ordered by start.
            if (a >= sectionEnd) break;
            if (a + event.length <= t) continue;
            note_desc note;
            note.pitch = event.note_rendered;
            note.velocity = static_cast<uint8_t>(std::clamp<int>(event.level, 0, 127));
            // A held note enters each section it sounds in, with its length counted from the
            // section start to the note's own end. A note at 900 of length 300 has 300 ticks in
            // section 0..1024 and 176 in the next. The length is not cut at the section end, so
            // the weight can exceed 1.
            const int64_t s = std::max(t, a);
            note.start = static_cast<int32_t>(s);
            note.length = static_cast<int32_t>(a + event.length - s);
            note.noteStart = static_cast<int32_t>(a);
            note.noteLength = event.length;
            note.weight = static_cast<float>(note.length) / static_cast<float>(sectionLength);
            note.index = i;
            section->notes.push_back(note);
        }
        out.push_back(std::move(section));
    }
}

void RegroupNoteSections(NoteSections& sections, int chordChange, const Scale* scale, TimeSignature signature)
{
    const int32_t beat = BeatTicks(signature);
    // An invalid signature counts as numerator 1, which rules out the split at strong beats.
    const int numerator = signature.IsValid() ? signature.numerator : 1;
    if ((chordChange == harmonize::kOnStrongBeats || chordChange == harmonize::kOnBarsOrStrongBeats) &&
        numerator >= 4)
    {
        const int32_t offset = SplitBeats(numerator) * beat;
        // New halves are collected apart, because adding to sections while looping over it would
        // invalidate the iterators.
        NoteSections added;
        for (auto& section : sections)
        {
            if (offset >= section->length) continue;
            if (chordChange == harmonize::kOnStrongBeats)
            {
                added.push_back(SplitSection(*section, section->start + offset));
                continue;
            }
            // The split is tried on a copy, as SplitSection changes what it cuts. It is kept only
            // if each half has a pitch class the other lacks: C E G followed by C G stays one
            // section.
            note_section_harm first;
            first.start = section->start;
            first.length = section->length;
            first.notes = section->notes;
            std::unique_ptr<note_section_harm> second = SplitSection(first, first.start + offset);
            int onlyFirst = 0;
            int onlySecond = 0;
            first.ComparePitchClasses(*second, &onlyFirst, &onlySecond);
            if (onlyFirst < 1 || onlySecond < 1) continue;
            section->notes = std::move(first.notes);
            section->length = first.length;
            added.push_back(std::move(second));
        }
        for (auto& section : added)
            sections.push_back(std::move(section));
        SortSections(sections);
    }
    else if (chordChange == harmonize::kOnBeats)
    {
        for (size_t i = 1; i < sections.size();)
        {
            note_section_harm& section = *sections[i];
            // noteStart is the real onset, while start is moved to the section start for a held
            // note. A section that only continues held notes, or has none, thus joins the previous
            // one.
            const bool onset =
                std::any_of(section.notes.begin(), section.notes.end(),
                            [&](const note_desc& note)
                            { return note.noteStart >= section.start && note.noteStart < section.End(); });
            if (onset)
            {
                ++i;
                continue;
            }
            note_section_harm& previous = *sections[i - 1];
            previous.length += section.length;
            previous.notes.insert(previous.notes.end(), section.notes.begin(), section.notes.end());
            sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    if (chordChange != harmonize::kOnBeats) MergeEmptySections(sections);
    for (auto& section : sections)
    {
        int64_t total = 0;
        for (const note_desc& note : section->notes)
            total += note.length;
        // Weights become shares of the summed note lengths: 512, 256 and 256 ticks give 0.5, 0.25
        // and 0.25. A total of 0 gives weight 0 instead of a division by zero.
        const float scaleBy = total > 0 ? 1.0f / static_cast<float>(total) : 0.0f;
        for (note_desc& note : section->notes)
            note.weight = static_cast<float>(note.length) * scaleBy;
        // Must come before ThinSection, which takes the index as the rank.
        SortByWeight(section->notes);
        DropOutOfScaleNotes(*section, scale);
        ThinSection(*section);
    }
    // Needed again, since removing notes outside the scale can empty further sections.
    MergeEmptySections(sections);
    for (auto& section : sections)
        BuildProfile(*section);
}
