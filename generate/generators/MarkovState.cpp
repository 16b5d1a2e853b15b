#include "generate/generators/MarkovState.h"

#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListCleanup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr uint8_t kSignatureMissing = 0x7F;
constexpr float kBanned = -100.0f;
constexpr int kMaxChoices = 10;
// A walk whose notes stop moving time on (notes of no length from a damaged chunk) is ended after this many
// such notes rather than running for ever. Each of them piles its ornaments onto the same ticks, so a few
// hundred already give more than any phrase holds.
constexpr int kMaxStalledSteps = 256;

// Compared as doubles, where the ratio is taken anyway (every int32 is exact there): the similarity is asked
// several times for every source note at every step.
float MarkovSimilarity(int32_t x, int32_t y)
{
    const double dx = x;
    const double dy = y;
    if (dx == dy) return 1.0f;
    if (dx == 0.0 || dy == 0.0) return 0.0f;
    const double ax = std::fabs(dx);
    const double ay = std::fabs(dy);
    const double q = ax > ay ? ax / ay : ay / ax;
    if (q >= 1.2) return 0.0f;
    return static_cast<float>(2.0 - q);
}

// The interval signature of position p: byte k the step difference to the note k + 1 places earlier.
int32_t MarkovSignature(const std::vector<MarkovState::MarkovNote>& list, int32_t p)
{
    uint32_t signature = 0;
    for (int k = 0; k < 4; ++k)
    {
        const int32_t earlier = p - 1 - k;
        uint8_t byte = kSignatureMissing;
        if (earlier >= 0 && p < static_cast<int32_t>(list.size()))
            byte = static_cast<uint8_t>(list[static_cast<size_t>(p)].step -
                                        list[static_cast<size_t>(earlier)].step);
        signature |= static_cast<uint32_t>(byte) << (8 * k);
    }
    return static_cast<int32_t>(signature);
}

int8_t SignatureByte(int32_t signature, int k)
{
    return static_cast<int8_t>(static_cast<uint32_t>(signature) >> (8 * k));
}

// How many of a signature's intervals, from the nearest, come before the first missing one (0 to 4): the
// shape compares no further.
int32_t ShapeReach(int32_t signature)
{
    int32_t reach = 0;
    while (reach < 4 && SignatureByte(signature, reach) != static_cast<int8_t>(kSignatureMissing))
        ++reach;
    return reach;
}

// 1.8 to the power of -distance for the byte distances a signature can hold (0 to 255), computed once: the
// shape is scored for every source note at every step.
struct ShapeFalloffTable
{
    float values[256];
    ShapeFalloffTable()
    {
        for (int d = 0; d < 256; ++d)
            values[d] = static_cast<float>(std::pow(1.8, -static_cast<double>(d)));
    }
};
const ShapeFalloffTable kShapeFalloff;

// The shape score of two signatures, each with its reach: the weighted closeness of their intervals from the
// nearest on, up to the first that is missing in either or moves the other way (none at all when the nearest
// does). Two intervals move opposite ways exactly when their product is negative.
float MarkovShape(int32_t x, int32_t xReach, int32_t y, int32_t yReach)
{
    constexpr float kWeights[4] = {0.8f, 0.6f, 0.5f, 0.4f};
    const int32_t reach = xReach < yReach ? xReach : yReach;
    float sum = 0.0f;
    for (int k = 0; k < reach; ++k)
    {
        const int xk = SignatureByte(x, k);
        const int yk = SignatureByte(y, k);
        if (xk * yk < 0) break;
        sum += kWeights[k] * kShapeFalloff.values[std::abs(xk - yk)];
    }
    return sum;
}

// Times from damaged notes may be anything: sums saturate instead of wrapping.
int32_t SaturatedSum(int32_t a, int64_t b)
{
    return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

// Whether an event at start belongs in a rendered phrase of lengthLimit ticks (0 or less: open-ended).
// Damaged notes with negative times must not wrap into the phrase.
bool InsideRender(int64_t start, int32_t lengthLimit)
{
    if (start < 0 || start > INT32_MAX) return false;
    return lengthLimit <= 0 || start < lengthLimit;
}

int PitchClassOf(int32_t pitch)
{
    return ((pitch % 12) + 12) % 12;
}
} // namespace

MarkovState::MarkovState()
{
    letterLength.fill(-1);
    RandomSeed(&rng);
    ResetGeneration();
}

// ---- structure formula

std::vector<MarkovState::Unit> MarkovState::ParseStructure(const char* text)
{
    std::vector<Unit> parsed;
    if (text == nullptr) return parsed;
    const char* p = text;
    auto readNumber = [&p]()
    {
        int value = 0;
        while (*p >= '0' && *p <= '9')
        {
            value = std::min(value * 10 + (*p - '0'), 255);
            ++p;
        }
        return value;
    };
    while (*p != 0 && static_cast<int>(parsed.size()) < kMaxUnits)
    {
        int letter = 0;
        if (*p >= 'A' && *p <= 'Z')
            letter = *p - 'A';
        else if (*p >= 'a' && *p <= 'z')
            letter = *p - 'a';
        // Only the letters A to P have a slot; the formula ends before the first other one.
        if (letter >= kMaxUnits) break;
        ++p;
        if (*p == ':') ++p;
        int numerator = 0;
        int denominator = 4;
        bool denominatorGiven = false;
        if (*p != ' ')
        {
            numerator = readNumber();
            if (*p == '/')
            {
                ++p;
                denominator = readNumber();
                denominatorGiven = true;
            }
        }
        Unit unit{static_cast<uint8_t>(letter), static_cast<uint8_t>(numerator),
                  static_cast<uint8_t>(denominatorGiven ? denominator : 4)};
        const auto earlier = std::find_if(parsed.begin(), parsed.end(),
                                          [letter](const Unit& u) { return u.letter == letter; });
        if (earlier != parsed.end())
        {
            unit.numerator = earlier->numerator;
            unit.denominator = earlier->denominator;
        }
        else if (unit.numerator == 0)
        {
            unit.numerator = 4;
        }
        // A denominator of 3 would divide by 0: the formula ends before it.
        if (unit.denominator == 3) break;
        parsed.push_back(unit);
        if (*p != 0) ++p;
    }
    return parsed;
}

int32_t MarkovState::UnitLength(const Unit& unit)
{
    switch (unit.denominator)
    {
    case 0:
    case 4:
        return unit.numerator * 256;
    case 1:
        return unit.numerator * 1024;
    case 2:
        return unit.numerator * 512;
    default:
        break;
    }
    const int divisor = unit.denominator / 4;
    return divisor == 0 ? unit.numerator * 256 : unit.numerator * 256 / divisor;
}

bool MarkovState::StructureInForce() const
{
    return unitCount > 0 && units[0].numerator != 0 && units[0].denominator != 0;
}

void MarkovState::ResetGeneration()
{
    prevVelocity = -1;
    history.clear();
    chainCount = 0;
    holdUntil = 0;
    position = 0;
    firstChosen = -1;
    const std::vector<Unit> parsed = ParseStructure(structure.String());
    units.fill(Unit{});
    std::copy(parsed.begin(), parsed.end(), units.begin());
    unitCount = static_cast<int8_t>(parsed.size());
    letterLength.fill(-1);
    letterFirst.fill(0);
    replayIndex = 0;
    unitIndex = 0;
    unitStart = 0;
    sameStepWeight = matchScale >= 0.5f ? 2.0f * matchScale - 1.0f : 0.0f;
}

float MarkovState::Draw()
{
    return RandomDouble(&rng);
}

int32_t MarkovState::PitchOf(int32_t step, int32_t chroma) const
{
    const int count = static_cast<int>(scaleIntervals.size());
    if (count == 0) return rootPitch + step + chroma;
    // The degree below the step, also for negative steps, without a branch: the pitch is asked for every
    // source note at every step.
    const int degree = (step % count + count) % count;
    const int octave = (step - degree) / count;
    return rootPitch + scaleIntervals.data()[degree] + 12 * octave + chroma;
}

// ---- one step

std::vector<MarkovState::IndexAndGoodness>
MarkovState::ScoreCandidates(const std::vector<MarkovNote>& generated) const
{
    std::vector<IndexAndGoodness> candidates;
    ScoreCandidatesInto(generated, candidates);
    return candidates;
}

bool MarkovState::ScoreCandidatesInto(const std::vector<MarkovNote>& generated,
                                      std::vector<IndexAndGoodness>& candidates) const
{
    const int32_t n = static_cast<int32_t>(notes.size());
    if (generated.empty() || n < 2)
    {
        candidates.clear();
        return false;
    }
    // Every source note is scored at every step: what the step compares them with is read once, and the
    // notes through plain pointers.
    const MarkovNote* source = notes.data();
    const MarkovNote* walked = generated.data();
    const int32_t generatedCount = static_cast<int32_t>(generated.size());
    const MarkovNote& g = walked[generatedCount - 1];
    const int32_t lastIoi = g.ioi;
    const int32_t lastLength = g.length;
    const int32_t lastStep = g.step;
    const int32_t generatedSignature = MarkovSignature(generated, generatedCount - 1);
    const int32_t generatedReach = ShapeReach(generatedSignature);
    const int count = static_cast<int>(scaleIntervals.size());
    const int generatedDegree = count > 0 ? lastStep % count : 0;
    const int32_t previousPitch = PitchOf(lastStep, g.chroma);
    const SourceShape* shapes = std::ssize(fSourceShapes) == n ? fSourceShapes.data() : nullptr;
    const int32_t low = noteRangeLow;
    const int32_t high = noteRangeHigh;
    const int32_t leap = biggestLeap;
    auto outside = [low, high](int32_t pitch)
    {
        if (low == high) return pitch != low;
        return pitch < low || pitch >= high;
    };
    const int32_t contextDepth = generatedCount - 1 < 3 ? generatedCount - 1 : 3;

    bool anyNaN = false;
    // Each candidate is written whole below: a list of the right length from the step before is reused as
    // it is.
    candidates.resize(static_cast<size_t>(n - 1));
    IndexAndGoodness* scored = candidates.data();
    for (int32_t a = 0; a <= n - 2; ++a)
    {
        const MarkovNote& from = source[a];
        const MarkovNote& next = source[a + 1];
        IndexAndGoodness c;
        c.index = a;
        c.rhythm = (MarkovSimilarity(from.ioi, lastIoi) + MarkovSimilarity(from.length, lastLength)) / 2.0f;
        c.sameStep = from.step == lastStep ? 1.0f : 0.0f;
        if (count > 0) c.sameDegree = (from.step % count) == generatedDegree ? 1.0f : 0.0f;
        SourceShape shape;
        if (shapes != nullptr)
            shape = shapes[a];
        else
        {
            shape.signature = MarkovSignature(notes, a);
            shape.reach = ShapeReach(shape.signature);
        }
        c.signature = shape.signature;
        c.melody = MarkovShape(generatedSignature, generatedReach, shape.signature, shape.reach);

        const int32_t movedStep = lastStep + next.step - from.step;
        const int32_t candidatePitch = PitchOf(movedStep, next.chroma);
        if (outside(candidatePitch))
        {
            const bool down = next.step < from.step;
            if ((candidatePitch < low && down) || (candidatePitch > high && !down))
                c.penalty = -6.0f;
            else
                c.penalty = -1.0f;
        }
        if (std::abs(candidatePitch - previousPitch) > leap) c.penalty -= 100.0f;
        for (const MarkovNote& ornament : next.ornaments)
            if (outside(PitchOf(movedStep + ornament.step, ornament.chroma))) c.penalty -= 1.0f;

        // Up to three notes before each, as far as both the source and the walk reach back.
        constexpr float kContextWeights[3] = {0.9f, 0.7f, 0.5f};
        const int32_t deepest = a < contextDepth ? a : contextDepth;
        float ioiSum = 0.0f;
        float lengthSum = 0.0f;
        for (int k = 1; k <= deepest; ++k)
        {
            const MarkovNote& s = source[a - k];
            const MarkovNote& h = walked[generatedCount - 1 - k];
            ioiSum += kContextWeights[k - 1] * MarkovSimilarity(s.ioi, h.ioi);
            lengthSum += kContextWeights[k - 1] * MarkovSimilarity(s.length, h.length);
        }
        if (deepest >= 1) c.order = deepest + 1;
        c.context = (ioiSum + lengthSum) / 2.0f;
        c.goodness = c.rhythm + matchRhythm * c.context + matchMelody * c.melody + matchScale * c.sameDegree +
                     sameStepWeight * c.sameStep + c.penalty;
        anyNaN |= std::isnan(c.goodness);
        scored[a] = c;
    }
    return anyNaN;
}

int MarkovState::BannedCandidates(int32_t banned[4]) const
{
    // Each ban names one earlier choice, so a step finds the few it bans once instead of asking for every
    // candidate.
    const int32_t size = static_cast<int32_t>(history.size());
    const int32_t* h = history.data() + size; // h[-1] is the last choice
    int32_t wanted[4];
    int found = 0;
    if ((allowedRepetitions & 1) == 0 && size >= 1) wanted[found++] = h[-1];
    if ((allowedRepetitions & 2) == 0 && size >= 2 && h[-1] == h[-2]) wanted[found++] = h[-1];
    if ((allowedRepetitions & 4) == 0 && size >= 3 && h[-3] == h[-1]) wanted[found++] = h[-2];
    if ((allowedRepetitions & 8) == 0 && size >= 5 && h[-4] == h[-1] && h[-5] == h[-2])
        wanted[found++] = h[-3];
    int count = 0;
    for (int i = 0; i < found; ++i)
    {
        bool seen = false;
        for (int j = 0; j < count; ++j)
            seen |= banned[j] == wanted[i];
        if (!seen) banned[count++] = wanted[i];
    }
    return count;
}

int32_t MarkovState::RankCandidates(std::vector<IndexAndGoodness>& candidates, bool anyNaN,
                                    int32_t* best) const
{
    // Equal scores keep source order (the candidates come in it), so that a stored seed always gives the
    // same melody. A step draws only from the best kMaxChoices: only they are ranked, and the list stays as
    // it is. A score that is not a number is equal to every other one, which no partial order can follow:
    // such a list is sorted whole and stably, as it always was, and its first ones are the best.
    const int32_t n = static_cast<int32_t>(candidates.size());
    const int32_t count = n < kMaxChoices ? n : kMaxChoices;
    if (anyNaN)
    {
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const IndexAndGoodness& a, const IndexAndGoodness& b)
                         { return a.goodness > b.goodness; });
        for (int32_t k = 0; k < count; ++k)
            best[k] = k;
        return count;
    }
    // One pass over the list: a candidate goes before one that came earlier only with a higher score, so
    // each is placed after every kept one that scores at least as high, and it is kept at all only if it
    // beats the last of a full set.
    const IndexAndGoodness* c = candidates.data();
    float scores[kMaxChoices];
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        const float goodness = c[i].goodness;
        if (kept == kMaxChoices && !(goodness > scores[kMaxChoices - 1])) continue;
        int32_t at = kept < kMaxChoices ? kept++ : kMaxChoices - 1;
        while (at > 0 && goodness > scores[at - 1])
        {
            best[at] = best[at - 1];
            scores[at] = scores[at - 1];
            --at;
        }
        best[at] = i;
        scores[at] = goodness;
    }
    return kept;
}

bool MarkovState::FindNextNote(std::vector<MarkovNote>& generated, std::vector<MarkovNote>& step)
{
    if (history.empty()) seedAtStart = rng;

    if (StructureInForce())
    {
        const Unit& current = units[static_cast<size_t>(unitIndex)];
        if (position >= static_cast<int64_t>(unitStart) + UnitLength(current))
        {
            if (letterLength[current.letter] == 0)
                letterLength[current.letter] = SaturatedSum(position, -static_cast<int64_t>(unitStart));
            unitIndex = (unitIndex + 1) % unitCount;
            unitStart = position;
            const uint8_t next = units[static_cast<size_t>(unitIndex)].letter;
            if (letterLength[next] < 0)
            {
                letterLength[next] = 0;
                replayIndex = letterFirst[next] = static_cast<int32_t>(history.size());
            }
            else
            {
                replayIndex = letterFirst[next];
            }
        }
        const uint8_t letter = units[static_cast<size_t>(unitIndex)].letter;
        if (letterLength[letter] == -1)
        {
            letterLength[letter] = 0;
            replayIndex = letterFirst[letter] = static_cast<int32_t>(history.size());
        }
        else if (letterLength[letter] > 0 && !history.empty())
        {
            const int32_t at = std::clamp(replayIndex, 0, static_cast<int32_t>(history.size()) - 1);
            const int32_t chosen = history[static_cast<size_t>(at)];
            ++replayIndex;
            history.push_back(chosen);
            AppendChosen(chosen, step, &generated);
            return true;
        }
    }

    std::vector<IndexAndGoodness>& candidates = fCandidates;
    // A ban adds a finite amount, which turns no score into a number that is not one, or back.
    bool anyNaN = ScoreCandidatesInto(generated, candidates);
    // The candidates are still in source order: candidate i is source note i.
    int32_t banned[4];
    const int bans = BannedCandidates(banned);
    const int32_t candidateCount = static_cast<int32_t>(candidates.size());
    for (int i = 0; i < bans; ++i)
        if (banned[i] >= 0 && banned[i] < candidateCount)
        {
            IndexAndGoodness& c = candidates[static_cast<size_t>(banned[i])];
            c.ban = kBanned;
            c.goodness += kBanned;
        }
    if (position >= holdUntil) holdUntil = 0;
    int32_t best[kMaxChoices];
    int32_t choices = RankCandidates(candidates, anyNaN, best);

    if (holdUntil > 0 && (choices == 0 || candidates[static_cast<size_t>(best[0])].goodness == 0.0f))
    {
        // A rest: the last note (with its ornaments) sounds on until its group ends.
        if (!generated.empty())
            generated.back().ioi =
                SaturatedSum(generated.back().ioi, static_cast<int64_t>(holdUntil) - position);
        position = holdUntil;
        holdUntil = 0;
        anyNaN = ScoreCandidatesInto(generated, candidates);
        choices = RankCandidates(candidates, anyNaN, best);
    }

    if (choices == 0) return false;
    // A stored expectedness outside 0..1 (or not a number) counts as the nearest end.
    const float expected = std::isnan(expectedness) ? 0.0f : std::clamp(expectedness, 0.0f, 1.0f);
    const int e = static_cast<int>(expected * 10.0f);
    int32_t t = 0;
    if (e != 10)
    {
        const float r = Draw();
        t = static_cast<int32_t>(r * static_cast<float>(std::min(choices, kMaxChoices - e)));
        t = std::clamp(t, 0, choices - 1);
    }
    int32_t chosen = candidates[static_cast<size_t>(best[t])].index;

    if (!history.empty() && chosen == history.back() + 1)
    {
        ++chainCount;
        if (chainCount >= longestChain)
        {
            if (choices > 1)
                chosen = candidates[static_cast<size_t>(best[std::min(t + 1, choices - 1)])].index;
            chainCount = 0;
        }
    }
    else
    {
        chainCount = 0;
    }
    if (history.empty()) firstChosen = chosen;
    history.push_back(chosen);
    AppendChosen(chosen, step, &generated);
    return true;
}

void MarkovState::AppendChosen(int32_t index, std::vector<MarkovNote>& out,
                               const std::vector<MarkovNote>* generated)
{
    out.clear();
    const int32_t n = static_cast<int32_t>(notes.size());
    if (n == 0) return;
    const int32_t sourceIndex = std::clamp(index + 1, 0, n - 1);
    MarkovNote copy = notes[static_cast<size_t>(sourceIndex)];
    if (generated != nullptr && !generated->empty())
    {
        const MarkovNote& before = notes[static_cast<size_t>(std::clamp(index, 0, n - 1))];
        copy.step = static_cast<int16_t>(copy.step + generated->back().step - before.step);
    }
    if (velocityEqualization != 0 && prevVelocity >= 0)
    {
        const int low = prevVelocity - velocityFall;
        const int high = prevVelocity + velocityRise;
        copy.velocity = static_cast<int8_t>(std::max(low, std::min<int>(high, copy.velocity)));
    }
    if (!copy.ornaments.empty() && holdUntil == 0) holdUntil = SaturatedSum(position, copy.groupSpan);
    prevVelocity = copy.velocity;
    position = SaturatedSum(position, copy.ioi);
    out.push_back(std::move(copy));
}

void MarkovState::ChooseStartNote(std::vector<MarkovNote>& generated)
{
    const int32_t n = static_cast<int32_t>(notes.size());
    const int32_t early = 3 * n / 4;
    const float r1 = Draw();
    int32_t chosen = static_cast<int32_t>(r1 * static_cast<float>(early));
    std::vector<int32_t> onBeats;
    for (int32_t i = 0; i < early; ++i)
        if (notes[static_cast<size_t>(i)].start % 256 == 0) onBeats.push_back(i);
    if (!onBeats.empty())
    {
        const float r2 = Draw();
        const int32_t count = static_cast<int32_t>(onBeats.size());
        const int32_t pick =
            std::clamp(static_cast<int32_t>(r2 * static_cast<float>(count - 1)), 0, count - 1);
        chosen = onBeats[static_cast<size_t>(pick)];
    }
    AppendChosen(chosen - 1, generated, nullptr);
}

void MarkovState::Generate(int32_t lengthLimit, std::vector<MarkovNote>& generated)
{
    ResetGeneration();
    // Damaged notes (times of zero, or going back and forth) could keep the walk from ever reaching the
    // limit: it ends once it has not gone past its furthest point for a while.
    int stalled = 0;
    int32_t furthest = position;
    std::vector<MarkovNote> step;
    fSourceShapes.resize(notes.size());
    for (size_t a = 0; a < notes.size(); ++a)
    {
        const int32_t signature = MarkovSignature(notes, static_cast<int32_t>(a));
        fSourceShapes[a] = {signature, ShapeReach(signature)};
    }
    while (position < lengthLimit)
    {
        if (!FindNextNote(generated, step)) break;
        if (position < lengthLimit)
            for (MarkovNote& note : step)
                generated.push_back(std::move(note));
        if (position > furthest)
        {
            furthest = position;
            stalled = 0;
        }
        else if (++stalled >= kMaxStalledSteps)
        {
            break;
        }
    }
    // Outside a walk the source may change: the shapes are computed again then.
    fSourceShapes.clear();
}

bool MarkovState::InScale(int32_t pitch) const
{
    const int pc = PitchClassOf(pitch - rootPitch);
    return scaleIntervals.empty() ||
           std::find(scaleIntervals.begin(), scaleIntervals.end(), pc) != scaleIntervals.end();
}

void MarkovState::RenderToPhrase(const std::vector<MarkovNote>& generated, PhraseDef& target,
                                 int32_t lengthLimit, int32_t firstIndex, int32_t startTick) const
{
    PhraseNoteList& list = target.notes;
    if (firstIndex <= 0) list.Clear();
    std::array<bool, 12> used{};
    struct Move
    {
        int eventIndex;
        int shift;
    };
    std::vector<Move> moves;
    int64_t t = startTick;
    auto addEvent = [&](int64_t start, int32_t length, int32_t pitch, int velocity)
    {
        int64_t cut = length;
        if (lengthLimit > 0 && start + cut > lengthLimit) cut = lengthLimit - start;
        PhraseNoteEvent event(static_cast<int>(start), static_cast<int>(cut), pitch, velocity);
        event.flags = PhraseNoteEvent::kAbsolute | PhraseNoteEvent::kFixedPitch;
        event.expr = 1.0f;
        used[static_cast<size_t>(PitchClassOf(pitch))] = true;
        return list.AddEvent(event);
    };
    const size_t first = static_cast<size_t>(std::max(firstIndex, 0));
    // Room for every note and ornament at once: the list then grows once, not at every doubling.
    int64_t most = list.CountEvents();
    for (size_t i = first; i < generated.size(); ++i)
        most += 1 + static_cast<int64_t>(generated[i].ornaments.size());
    list.events.SetCapacity(static_cast<int>(std::min<int64_t>(most, INT32_MAX)));
    for (size_t i = first; i < generated.size(); ++i)
    {
        const MarkovNote& note = generated[i];
        const int32_t p = PitchOf(note.step, note.chroma);
        // A note that would start at or past the end (the start note is not counted in the walk's time)
        // is left out rather than given a length of zero or less.
        const bool sounds = p > 0 && InsideRender(t, lengthLimit);
        if (sounds) addEvent(t, note.length, p, note.velocity);
        for (const MarkovNote& ornament : note.ornaments)
        {
            int32_t q = p + ornament.step;
            const int velocity = ornament.velocity + note.velocity;
            int shift = 0;
            bool tie = false;
            if (chordNotesOption == 1 && !InScale(q) && !scaleIntervals.empty())
            {
                const int pc = PitchClassOf(q);
                int best = 99;
                for (const int16_t interval : scaleIntervals)
                {
                    const int scalePc = PitchClassOf(rootPitch + interval);
                    const int distance = std::abs(pc - scalePc);
                    if (distance < best)
                    {
                        best = distance;
                        shift = scalePc - pc;
                        tie = false;
                    }
                    else if (distance == best)
                    {
                        tie = true;
                    }
                }
                q += shift;
            }
            const int64_t start = t + ornament.ioi;
            if (sounds && InsideRender(start, lengthLimit))
            {
                const int index = addEvent(start, ornament.length, q, velocity);
                if (tie) moves.push_back({index, shift});
            }
        }
        t += note.ioi;
    }
    for (const Move& move : moves)
    {
        if (move.eventIndex < 0 || move.eventIndex >= list.CountEvents()) continue;
        PhraseNoteEvent& event = list.EventAt(move.eventIndex);
        const int direction = move.shift > 0 ? 1 : -1;
        if (used[static_cast<size_t>(PitchClassOf(event.note_rendered + direction))])
        {
            const int moved = event.note_rendered - 2 * move.shift;
            event.note_rendered = static_cast<int16_t>(moved);
            event.note_index = static_cast<int8_t>(std::clamp(moved, -128, 127));
        }
    }
    list.SortEvents();
    const int32_t length = lengthLimit > 0
                               ? lengthLimit
                               : static_cast<int32_t>(std::min<int64_t>((t + 255) / 256 * 256, INT32_MAX));
    list.length = length;
    target.length = length;
    CleanupOverlaps(list);
}

void MarkovState::RenderSourceToPhrase(PhraseNoteList& target) const
{
    target.Clear();
    int64_t t = 0;
    for (const MarkovNote& note : notes)
    {
        PhraseNoteEvent event(static_cast<int>(t), note.length, note.pitch, note.velocity);
        event.flags = PhraseNoteEvent::kAbsolute | PhraseNoteEvent::kFixedPitch;
        target.AddEvent(event);
        for (const MarkovNote& ornament : note.ornaments)
        {
            PhraseNoteEvent added(static_cast<int>(t + ornament.ioi), ornament.length, ornament.pitch,
                                  ornament.velocity + note.velocity);
            added.flags = PhraseNoteEvent::kAbsolute | PhraseNoteEvent::kFixedPitch;
            target.AddEvent(added);
        }
        t += note.ioi;
    }
    target.SortEvents();
    target.length = static_cast<int32_t>(std::min<int64_t>((t + 255) / 256 * 256, INT32_MAX));
}

void MarkovState::GenerateInto(PhraseDef& target, int32_t lengthLimit)
{
    if (notes.empty()) return;
    std::vector<MarkovNote> generated;
    ChooseStartNote(generated);
    Generate(lengthLimit, generated);
    RenderToPhrase(generated, target, lengthLimit, 0, 0);
}
