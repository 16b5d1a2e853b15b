/*
 * Fills the lines of a song fragment with phrases, or reworks the phrases already there when no
 * definitions are given. ForEachLine turns the given node into lines, and one of three fillers
 * then handles each line: by preset, by custom order or with the existing phrases. The two placing
 * fillers empty the line first, then move a tick position from its start to its end, building a
 * PhraseInstance, equipping it and handing it to AddNewPhrase. Both keep the first phrase placed
 * for each definition, so that later repeats can link to it. Fractions and turn indices carry over
 * from phrase to phrase but start anew for each line.
 */
#include "model/song/Track.h"

#include "framework/LocaleFreeNumbers.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/IdeaRandom.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace
{
// Size of the table that remembers the first phrase of each definition. Definitions with an index
// of 128 or more are still placed, but their repeats are not linked.
constexpr int kMaxPhraseIndex = 128;
constexpr int kMaxBoundVariations = 4;
constexpr int32_t kUnitTicksPerQuarter = 256;
constexpr int32_t kDefaultUnitLength = 1024;
// At 256 ticks per quarter this caps a unit at 256,000,000 ticks, which fits an int32_t.
constexpr double kMaxUnitQuarters = 1'000'000.0;

// The preset orders, by phrase count (index 0 serves the counts 0 and 1).
const std::array<std::vector<const char*>, 9>& PresetTable()
{
    // Built once and kept for the whole run, so the string pointers handed out by
    // PresetArrangements stay valid. The row number is the phrase count, so the row total of 9 and
    // the upper limit of 8 checked there must change together.
    static const std::array<std::vector<const char*>, 9> kTable{{
        {"A"},
        {"A"},
        {"AB", "AAAB", "AABA", "AABB", "ABAA", "ABBA", "ABBB", "AAB", "ABA", "ABB"},
        {"ABCA", "ABCB", "ABCC", "ABAC", "ABBC", "AABC", "ABC", "AABACA", "ABACAB", "ABCCBA", "ABCBAB"},
        {"ABCD", "ABACAD", "ABABCD", "AABBCD", "AABBCCDD", "AABACADA", "ABCDCB", "ABCDCBA", "ABCDDCBA",
         "ABBACCADD", "AABAACAAD"},
        {"ABCDE", "ABACADAE", "ABACDCED", "ABCDED", "ABCDEDCBA"},
        {"ABCDEF", "ABACADAEAF", "ABACDCEFE", "ABCDEFEDCBA"},
        {"ABCDEFG", "ABACADAEAFAG", "ABACDCEFEFGF", "ABCDEFGFEDCBA"},
        {"ABCDEFGH", "ABACADAEAFAGAH", "ABACDCEFEGHG", "ABCDEFGHGFEDCBA"},
    }};
    return kTable;
}

// Tells the modes that switch a magnet on from all other values. Callers depend on a false result
// to leave a phrase's magnet alone or to test for kMagnetOff separately.
bool IsMagnetMode(int32_t mode)
{
    return mode == PhraseInstance::kMagnetNearest || mode == PhraseInstance::kMagnetAverage ||
           mode == PhraseInstance::kMagnetEnvelopeHighest || mode == PhraseInstance::kMagnetEnvelopeAverage ||
           mode == PhraseInstance::kMagnetEnvelopeInKey;
}

// Switching the magnet on keeps the transposition it starts from, so that switching it off can go back.
void SwitchMagnetOn(PhraseInstance& p, int32_t mode)
{
    // Each call overwrites magnet_transpose, so what SwitchMagnetOff restores is the transposition
    // at the latest switch-on.
    p.magnet_mode = mode;
    p.magnet_transpose = p.transpose_amount;
}

void SwitchMagnetOff(PhraseInstance& p)
{
    // The stored transposition is put back only if a magnet below 128 was on. A phrase whose
    // magnet is already off keeps its current transposition, so a second call changes nothing.
    if (p.magnet_mode != PhraseInstance::kMagnetOff && p.magnet_mode < 128)
        p.transpose_amount = p.magnet_transpose;
    p.magnet_mode = PhraseInstance::kMagnetOff;
}

// A rhythm pattern given to an "Apply Rhythm" or "Rhythm Mapper" variation: its notes, and its name shown
// in the drop field.
void GiveRhythm(PhraseController& variation, const PhraseDef& rhythm)
{
    // Each variation owns a list of its own and the one it held before is released. The pattern
    // itself stays unchanged and can serve further variations.
    variation.note_list = std::make_unique<PhraseNoteList>(rhythm.notes);
    if (PhraseParameter* field = variation.ParameterAt(0)) field->text_min = rhythm.name;
}

const char* RhythmVariationName(int32_t rhythmUse)
{
    // A null result means that this rhythm use gives nothing to variations, and callers test for
    // it before comparing names.
    if (rhythmUse == 1) return "Apply Rhythm";
    if (rhythmUse == 2) return "Rhythm Mapper";
    return nullptr;
}

// Matches by variation name, so it has to run after the variations were added. Variations with
// other names stay untouched, as does the whole phrase when there is no rhythm.
void GiveRhythmToVariations(PhraseInstance& p, int32_t rhythmUse, const PhraseDef* rhythm, int firstVariation)
{
    const char* name = RhythmVariationName(rhythmUse);
    if (name == nullptr || rhythm == nullptr) return;
    for (int i = firstVariation; i < p.GetVariationCount(); ++i)
        if (PhraseController* variation = p.GetVariation(i); variation != nullptr && variation->name == name)
            GiveRhythm(*variation, *rhythm);
}

// The variations an unbound phrase gets: the accumulator decides how many (4, 3, 2 or 1 at a time) and the
// turn index which ones, unless exactly as many variations are available as are asked for.
void AddAccumulatedVariations(PhraseInstance& p, float& accumulator, int32_t& turn, float perPhrase,
                              const std::vector<PhraseController*>& variations)
{
    // The fraction left over counts towards the next phrase. Starting at 0.4 with 0.75 per phrase,
    // the sum is 1.15 and gives one variation, leaving 0.15; the next phrase reaches 0.9 and gets
    // none; the third reaches 1.65 and gets one.
    accumulator += perPhrase;
    const auto available = static_cast<int32_t>(variations.size());
    if (accumulator < 1.0f || available < 1) return;
    int32_t count = 1;
    if (accumulator >= 4.0f)
        count = 4;
    else if (accumulator >= 3.0f)
        count = 3;
    else if (accumulator >= 2.0f)
        count = 2;
    accumulator -= static_cast<float>(count);
    // When the count takes in the whole set, it is added in list order and turn stays where it
    // was, so such phrases all get the same sequence.
    if (count > 1 && available == count)
    {
        for (int32_t i = 0; i < count; ++i)
            p.AddVariation(*variations[static_cast<size_t>(i)], -1);
        return;
    }
    // With fewer variations than asked for, the turn comes round within one phrase: a count of 4
    // with 3 available, from turn 0, adds 0, 1, 2, 0 and leaves turn at 1.
    for (int32_t i = 0; i < count; ++i)
    {
        p.AddVariation(*variations[static_cast<size_t>(turn)], -1);
        turn = turn + 1 < available ? turn + 1 : 0;
    }
}

// Meant for newly built phrases: values that ask for nothing leave the phrase's own settings as
// they are, and nothing is switched off here.
void GiveMagnetAndLock(PhraseInstance& p, int32_t magnet, int32_t lock)
{
    if (IsMagnetMode(magnet)) SwitchMagnetOn(p, magnet);
    if (lock > 0) p.lock_to_scale = lock;
}

// Composition and part nodes hand on to their children, a chord slot to its line.
template <typename Fill> void ForEachLine(SongFragment* node, const Fill& fill)
{
    if (node == nullptr) return;
    if (node->level >= 3)
    {
        if (node->parent != nullptr) fill(node->parent);
        return;
    }
    if (node->level == 2)
    {
        fill(node);
        return;
    }
    for (int i = 0; i < node->CountChildren(); ++i)
        ForEachLine(node->ChildAt(i), fill);
}

// Draws one rhythm index for each entry up front, so that a definition used several times keeps
// the same rhythm throughout the line.
std::vector<int32_t> DrawRhythmPerPhrase(int32_t count, int32_t rhythmCount)
{
    std::vector<int32_t> rhythmOf(static_cast<size_t>(count));
    for (int32_t& index : rhythmOf)
        index = idea_random::Scaled(idea_random::Fraction31(), rhythmCount);
    return rhythmOf;
}

const PhraseDef* RhythmAt(const std::vector<PhraseDef*>& rhythms, int32_t index)
{
    // Also covers an empty rhythm list, where even index 0 gives null and the variations are then
    // left alone.
    if (index < 0 || index >= static_cast<int32_t>(rhythms.size())) return nullptr;
    return rhythms[static_cast<size_t>(index)];
}

// Splits the phrases that cross tick, so that a line can be emptied without touching its neighbours. The
// part of a phrase from before the line that reaches into it is cut off there (it is deleted with the line
// anyway); a phrase reaching out of the line keeps its outer part as a phrase of its own.
void CutPhrasesAt(Track& track, int32_t tick, bool keepRightPart)
{
    for (int i = 0; i < track.phrases.CountItems(); ++i)
    {
        PhraseInstance* p = track.phrases.ItemAt(i);
        if (p == nullptr) continue;
        const int32_t length = p->GetLength();
        // Both comparisons are strict, so a phrase that merely starts or ends at tick is left
        // whole. With start 0 and length 1024, tick 512 cuts and tick 1024 does not.
        if (!(p->start < tick && tick < p->start + length)) continue;
        if (keepRightPart && track.SplitPhraseAt(p, tick) != nullptr) continue;
        // SplitPhraseAt may have removed p, so the pointer is looked up in the track before it is
        // used again.
        if (!track.ContainsPhrase(p))
        {
            --i; // the split found no note to keep in it and removed it
            continue;
        }
        // A linked copy takes its notes along before it is cut: it can no longer play its source's length.
        if (p->source != nullptr)
        {
            // Follows the links to the phrase that holds the real definition. The hop limit, the
            // number of phrases in the track, ends the walk even if the links form a circle.
            PhraseInstance* root = p->source;
            for (int hops = 0; root->source != nullptr && hops < track.phrases.CountItems(); ++hops)
                root = root->source;
            p->definition.CopyFrom(root->definition, true);
            p->source = nullptr;
        }
        // Leaves the phrase ending exactly at tick: one starting at 768 and cut at 1024 becomes
        // 256 ticks long.
        p->SetLengthOnly(tick - p->start);
    }
}
} // namespace

std::vector<const char*> Track::PresetArrangements(int32_t phraseCount)
{
    // An empty result stands for "no presets", which FillLineByPreset takes as the sign to place
    // at random.
    if (phraseCount < 0 || phraseCount > 8) return {};
    return PresetTable()[static_cast<size_t>(phraseCount)];
}

void Track::ArrangeByPreset(SongFragment* node, int32_t arrangement, const ArrangeInput& input)
{
    ForEachLine(node,
                [&](SongFragment* line)
                {
                    if (input.definitions.empty())
                        FillLineWithExisting(line, input);
                    else
                        FillLineByPreset(line, arrangement, input);
                });
    // Phrases edited in place get their bookkeeping here, once after all lines rather than after
    // each one.
    if (input.definitions.empty())
    {
        phrasesChanged = 1;
        ValidatePhrases();
        ClearStatus();
        MarkAllDirty(false);
    }
}

void Track::FillLineByPreset(SongFragment* line, int32_t arrangement, const ArrangeInput& input)
{
    const int32_t start = line->start;
    const int32_t end = line->start + line->length;
    const auto count = static_cast<int32_t>(input.definitions.size());
    const auto available = static_cast<int32_t>(input.variations.size());

    // Both borders have to be cut before the deletion, because a phrase crossing a border would
    // otherwise be handled as a whole.
    CutPhrasesAt(*this, start, false);
    CutPhrasesAt(*this, end, true);
    DeletePhrasesInRange(start, end, true);

    // Above 8 phrases there are no presets: every arrangement but the custom order places at random.
    const std::vector<const char*> presets = PresetArrangements(count);
    const char* pattern = nullptr;
    // An arrangement of -2 places at random even where presets exist, and -1 draws one preset for
    // the line. Other values are clamped: with two phrases there are ten presets, so 12 becomes
    // index 9, "ABB", and -5 becomes index 0, "AB".
    if (!presets.empty() && arrangement != -2)
    {
        const auto h = static_cast<int32_t>(presets.size());
        const int32_t index = arrangement == -1 ? idea_random::Scaled(idea_random::Fraction15(), h)
                                                : std::clamp(arrangement, 0, h - 1);
        pattern = presets[static_cast<size_t>(index)];
    }

    // One set of variation indices for each definition, drawn before placing, so that every repeat
    // of a letter sounds with the same variations.
    std::vector<std::vector<int32_t>> bound(static_cast<size_t>(count));
    const bool bind = ideaBindVariations != 0;
    if (bind)
    {
        float u = idea_random::Fraction15();
        for (auto& set : bound)
        {
            u += ideaVariationsPerPhrase;
            if (u < 1.0f || available < 1) continue;
            int32_t band = 1;
            if (u >= 4.0f)
                band = 4;
            else if (u >= 3.0f)
                band = 3;
            else if (u >= 2.0f)
                band = 2;
            // The whole band is subtracted even if fewer variations exist, so a shortage does not
            // pile up. With u at 2.6 and one variation available, the band is 2, one index is
            // taken and 0.6 remains.
            const int32_t k = std::min(band, available);
            u -= static_cast<float>(band);
            std::vector<int32_t> order{0, 1, 2, 3};
            if (!input.inOrder) order = idea_random::ShuffledIndices(available);
            set.assign(order.begin(), order.begin() + k);
        }
    }
    const auto rhythmCount = static_cast<int32_t>(input.rhythms.size());
    std::vector<int32_t> rhythmOf;
    if (ideaRhythmUse > 0) rhythmOf = DrawRhythmPerPhrase(count, rhythmCount);

    float accumulator = idea_random::Fraction15();
    int32_t turn = 0;
    // Holds pointers to phrases owned by the track, not by this function, so each one is checked
    // with ContainsPhrase before it becomes a source.
    std::array<PhraseInstance*, kMaxPhraseIndex> first{};
    size_t next = 0;
    int32_t pos = start;
    // Needs at least one definition and an entry in input.lengths for each. The preset repeats
    // until the line is full: "AAB" with steps of 1024 in a line of 4096 gives A, A, B, A.
    for (;;)
    {
        int32_t w = 0;
        if (pattern == nullptr)
        {
            w = idea_random::Scaled(idea_random::Fraction15(), count);
        }
        else
        {
            if (pattern[next] == 0) next = 0;
            w = std::min(pattern[next++] - 'A', count - 1);
        }
        auto instance = std::make_unique<PhraseInstance>(input.definitions[static_cast<size_t>(w)]);
        PhraseInstance* firstOfW = w < kMaxPhraseIndex ? first[static_cast<size_t>(w)] : nullptr;
        if (input.link && firstOfW != nullptr && ContainsPhrase(firstOfW)) instance->source = firstOfW;

        // Variations come before the rhythm, since GiveRhythmToVariations only reaches those
        // already attached.
        if (bind)
        {
            for (int32_t slot : bound[static_cast<size_t>(w)])
                instance->AddVariation(*input.variations[static_cast<size_t>(slot)], -1);
        }
        else
        {
            AddAccumulatedVariations(*instance, accumulator, turn, ideaVariationsPerPhrase, input.variations);
        }
        if (!rhythmOf.empty())
            GiveRhythmToVariations(*instance, ideaRhythmUse,
                                   RhythmAt(input.rhythms, rhythmOf[static_cast<size_t>(w)]), 0);
        GiveMagnetAndLock(*instance, input.magnet, input.lock);

        // Ownership passes to the track here, so the phrase is fully equipped beforehand and only
        // the returned pointer is used afterwards.
        PhraseInstance* placed = AddNewPhrase(std::move(instance), pos);
        if (placed == nullptr) break;
        // A phrase that runs past the end is the last one; this check only stops the loop and does
        // not take the phrase out.
        if (pos + placed->GetLength() > end) break;
        if (w < kMaxPhraseIndex && firstOfW == nullptr) first[static_cast<size_t>(w)] = placed;
        // The step comes from input.lengths and not from the placed phrase, so the two may differ
        // and leave a gap or an overlap.
        const int32_t step = input.lengths[static_cast<size_t>(w)];
        if (step <= 0) break; // a phrase that takes no time would fill the line for ever
        pos += step;
        if (pos >= end) break;
    }
}

void Track::FillLineWithExisting(SongFragment* line, const ArrangeInput& input)
{
    const int32_t start = line->start;
    const int32_t end = line->start + line->length;
    // Counts phrases that start in the line, and those that start earlier but end inside it. For a
    // line from 1024 to 2048, a phrase from 512 to 1536 belongs to it, while one from 512 to 3072
    // or one ending at 1024 does not.
    const auto inLine = [&](PhraseInstance* p)
    {
        if (p == nullptr) return false;
        if (p->start >= start && p->start < end) return true;
        const int32_t pEnd = p->start + p->GetLength();
        return p->start < start && pEnd > start && pEnd <= end;
    };

    // A track without a song has no lock to take and goes ahead. If locking fails, the line stays
    // as it was. There is no return between here and the unlock at the end, and one added later
    // would have to unlock first.
    const bool locked = song == nullptr || song->trackLock.Lock();
    if (!locked) return;
    // Old variations go only when new ones are to replace them. Without new ones they stay, and
    // may still be given a rhythm below.
    if (!input.variations.empty())
        for (PhraseInstance* p : phrases)
            if (inLine(p)) p->ClearVariations();

    std::vector<PhraseDef*> lineRhythms;
    if (ideaRhythmCount > 0 && !ideaRhythms.IsEmpty())
    {
        const int32_t pool = ideaRhythms.CountItems();
        for (int32_t index : idea_random::OrderedSample(std::min(ideaRhythmCount, pool), pool))
            lineRhythms.push_back(ideaRhythms.ItemAt(index));
    }
    std::vector<int32_t> rhythmOf;
    // Sized by all phrases of the track, not just those in the line, because the loop below looks
    // it up with the track index i.
    if (ideaRhythmUse > 0)
        rhythmOf = DrawRhythmPerPhrase(phrases.CountItems(), static_cast<int32_t>(input.rhythms.size()));

    float accumulator = idea_random::Fraction15();
    int32_t turn = 0;
    size_t nextRhythm = 0;
    for (int i = 0; i < phrases.CountItems(); ++i)
    {
        PhraseInstance* p = phrases.ItemAt(i);
        if (!inLine(p)) continue;
        PhraseDef& def = p->definition;
        // Only phrases with both a note and a rhythm generator take a rhythm from the pool, and
        // only they advance the turn. Three rhythms are dealt out as 0, 1, 2, 0.
        if (!lineRhythms.empty() && def.note_generator && def.rhythm_generator)
        {
            def.rhythm_generator = MakeManualRhythm(*lineRhythms[nextRhythm], def.length);
            nextRhythm = (nextRhythm + 1) % lineRhythms.size();
        }
        AddAccumulatedVariations(*p, accumulator, turn, ideaVariationsPerPhrase, input.variations);
        if (!rhythmOf.empty())
            GiveRhythmToVariations(*p, ideaRhythmUse, RhythmAt(lineRhythms, rhythmOf[static_cast<size_t>(i)]),
                                   0);
        // Existing phrases may carry earlier settings, so unlike in GiveMagnetAndLock the magnet
        // can be switched off here and the lock is cleared to 0 when none is asked for. Other
        // magnet values leave the mode unchanged.
        if (IsMagnetMode(input.magnet))
            SwitchMagnetOn(*p, input.magnet);
        else if (input.magnet == PhraseInstance::kMagnetOff)
            SwitchMagnetOff(*p);
        p->lock_to_scale = input.lock > 0 ? input.lock : 0;
    }
    if (song != nullptr) song->trackLock.Unlock();
}

void Track::ArrangeByCustomOrder(SongFragment* node, const PString& order, const ArrangeInput& input)
{
    // Without definitions there is nothing for the letters to refer to; the existing phrases are
    // reworked instead, where the arrangement number 0 plays no part.
    if (input.definitions.empty())
    {
        ArrangeByPreset(node, 0, input);
        return;
    }
    const std::string text = order.IsEmpty() ? std::string("A") : std::string(order.View());
    ForEachLine(node, [&](SongFragment* line) { FillLineByOrder(line, text, input); });
}

// Reads each entry as a letter, then apostrophes for variations, then a length in quarters.
// "A4B'2R1" gives A for 1024 ticks, B with one variation for 512 and a rest of 256, and then
// starts over until the line is full.
void Track::FillLineByOrder(SongFragment* line, const std::string& text, const ArrangeInput& input)
{
    const int32_t start = line->start;
    const int32_t end = line->start + line->length;
    const auto count = static_cast<int32_t>(input.definitions.size());
    const auto available = static_cast<int32_t>(input.variations.size());
    // A single digit from 1 to 9 anywhere makes every letter take its length from the text.
    // Linking is then off, since repeats may differ in length.
    const bool fixedLength = text.find_first_of("123456789") != std::string::npos;
    const bool link = input.link && !fixedLength;
    const bool anyLetter = std::any_of(
        text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });

    // Keeps its value until the next number, even across passes: with "AB2" the first A lasts 1024
    // ticks, and B and all later phrases 512.
    int32_t unit = kDefaultUnitLength;
    std::array<PhraseInstance*, kMaxPhraseIndex> first{};
    // Happens before the text is read, so an order without letters leaves the line empty.
    DeletePhrasesInRange(start, end, true);

    std::vector<std::vector<int32_t>> bound(static_cast<size_t>(count));
    const bool bind = ideaBindVariations != 0;
    if (bind)
    {
        // Binds as many as there are, up to four; the apostrophes later decide how many of them a
        // phrase takes from the front of its set.
        const int32_t slots = std::min(available, kMaxBoundVariations);
        for (auto& set : bound)
        {
            std::vector<int32_t> order{0, 1, 2, 3};
            if (!input.inOrder) order = idea_random::ShuffledIndices(available);
            set.assign(order.begin(), order.begin() + slots);
        }
    }
    std::vector<int32_t> rhythmOf;
    if (ideaRhythmUse > 0) rhythmOf = DrawRhythmPerPhrase(count, static_cast<int32_t>(input.rhythms.size()));

    // An order without any letter has no unit to read.
    if (!anyLetter) return;
    const size_t size = text.size();
    size_t at = 0;
    int32_t pos = start;
    // Where the current pass over the text started: a whole pass that gains no time would never end.
    int32_t passStart = pos;
    const auto wrap = [&]
    {
        at = 0;
        const bool advanced = pos != passStart;
        passStart = pos;
        return advanced;
    };
    // The return to the start is put off to the next round, because pos moves only after the entry
    // is read. Wrapping at once would compare pos too early. "R0" gains nothing in its first pass
    // and so ends here.
    bool wrapped = false;
    while (pos < end)
    {
        if (wrapped && !wrap()) return;
        wrapped = false;
        // Skips anything that is not a letter, including stray signs at the end of the text, where
        // the search goes on from the beginning.
        while (!std::isalpha(static_cast<unsigned char>(text[at])))
            if (++at == size && !wrap()) return;
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at++])));
        int32_t apostrophes = 0;
        while (at < size && text[at] == '\'')
        {
            ++apostrophes;
            ++at;
        }
        if (at < size && (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.'))
        {
            const size_t numberStart = at;
            while (at < size && (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.'))
                ++at;
            // Held to what a tick count can take; no line is that long anyway.
            const double quarters = std::min(
                locale_free::ToDouble(text.substr(numberStart, at - numberStart).c_str()), kMaxUnitQuarters);
            // Fractions of a tick are dropped; "1.5" becomes 384.
            unit = static_cast<int32_t>(quarters * kUnitTicksPerQuarter);
        }
        while (at < size && text[at] == ' ')
            ++at;
        wrapped = at == size;

        // R is a rest here and never picks a definition, however many there are. It advances by
        // the current unit even if the order holds no numbers.
        if (letter == 'R')
        {
            pos += unit;
            continue;
        }
        // Letters beyond the last definition fall back to it: with two definitions, D gives index
        // 3, which becomes 1, the same as B.
        const int32_t w = std::min(letter - 'A', count - 1);
        auto instance = std::make_unique<PhraseInstance>(input.definitions[static_cast<size_t>(w)]);
        if (fixedLength && instance->GetLength() != unit)
        {
            instance->SetLengthOnly(unit);
            // Generated notes were made for the old length, so they are marked to be made again.
            if (instance->definition.IsGenerated()) instance->definition.flags |= PhraseDef::kRegenerate;
        }
        PhraseInstance* firstOfW = w < kMaxPhraseIndex ? first[static_cast<size_t>(w)] : nullptr;
        if (link && firstOfW != nullptr && ContainsPhrase(firstOfW)) instance->source = firstOfW;

        const PhraseDef* rhythm =
            rhythmOf.empty() ? nullptr : RhythmAt(input.rhythms, rhythmOf[static_cast<size_t>(w)]);
        if (apostrophes >= 1 && available >= 1)
        {
            if (bind)
            {
                const auto& slots = bound[static_cast<size_t>(w)];
                const size_t taken =
                    std::min<size_t>(slots.size(), static_cast<size_t>(std::min(apostrophes, 4)));
                for (size_t s = 0; s < taken; ++s)
                {
                    PhraseController* added =
                        instance->AddVariation(*input.variations[static_cast<size_t>(slots[s])], -1);
                    if (added != nullptr && rhythm != nullptr &&
                        RhythmVariationName(ideaRhythmUse) != nullptr &&
                        added->name == RhythmVariationName(ideaRhythmUse))
                        GiveRhythm(*added, *rhythm);
                }
            }
            else
            {
                // Unbound phrases draw a new order each time. Apostrophes beyond the available
                // variations repeat the last entry: three apostrophes with the order 1, 0 add 1,
                // 0, 0.
                std::vector<int32_t> order(static_cast<size_t>(available));
                for (int32_t i = 0; i < available; ++i)
                    order[static_cast<size_t>(i)] = i;
                if (!input.inOrder) idea_random::Shuffle(order);
                for (int32_t i = 0; i < apostrophes; ++i)
                    instance->AddVariation(*input.variations[static_cast<size_t>(
                                               order[static_cast<size_t>(std::min(i, available - 1))])],
                                           -1);
                GiveRhythmToVariations(*instance, ideaRhythmUse, rhythm, 0);
            }
        }
        GiveMagnetAndLock(*instance, input.magnet, input.lock);

        PhraseInstance* placed = AddNewPhrase(std::move(instance), pos);
        if (placed == nullptr) return;
        if (pos + placed->GetLength() > end) return;
        if (w < kMaxPhraseIndex && firstOfW == nullptr) first[static_cast<size_t>(w)] = placed;
        // A step of zero needs no check of its own here, because wrap ends the filling after a
        // pass that gained no time.
        pos += fixedLength ? placed->GetLength() : input.lengths[static_cast<size_t>(w)];
    }
}
