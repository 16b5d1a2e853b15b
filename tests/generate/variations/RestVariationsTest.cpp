#include "generate/variations/RestVariations.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "tests/generate/variations/VariationCaseNotes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace rest_variations_test
{
using Notes = std::vector<CaseNote>;

Notes EveryBeat(int32_t from, int32_t to, int32_t length)
{
    Notes notes;
    for (int32_t t = from; t < to; t += 256)
        notes.push_back(Abs(t, length, 60 + (t / 256) % 12));
    return notes;
}

Notes Without(const Notes& notes, const std::vector<int32_t>& starts)
{
    Notes kept;
    for (const CaseNote& n : notes)
        if (std::find(starts.begin(), starts.end(), n.start) == starts.end()) kept.push_back(n);
    return kept;
}

std::unique_ptr<PhraseController> Rests(float start, float length, bool restart)
{
    std::unique_ptr<PhraseController> rests = BuildVariation("Rests");
    rests->SetParamValueByKey("start", start);
    rests->SetParamValueByKey("length", length);
    rests->SetParamValueByKey("restart", restart ? 1.0f : 0.0f);
    return rests;
}

Notes RunOnPhrase(PhraseController& variation, const Notes& notes, int32_t length, int32_t position = 1024)
{
    PhraseInstance instance;
    instance.start = position;
    instance.length = length;
    instance.rendered_notes = CaseList(notes, length);
    RenderContext context;
    ResetTwoBarContext(context);
    variation.Run(&instance, context);
    return CaseNotes(instance.rendered_notes);
}

TEST(RestsTest, SlidersCountEighthsOfABeat)
{
    EXPECT_EQ(RestSliderTicks(0.0f), 0);
    EXPECT_EQ(RestSliderTicks(8.0f), 256);
    EXPECT_EQ(RestSliderTicks(7.9f), 256);
    EXPECT_EQ(RestSliderTicks(7.8f), 224);
    EXPECT_EQ(RestSliderTicks(128.0f), 4096);
}

TEST(RestsTest, SilencesTheSpanOfAPhrase)
{
    // The rest is [256, 512): a note ending inside is cut, one inside goes, one reaching past the end
    // restarts there or goes, one spanning the rest is cut and restarts after it.
    const Notes notes{Abs(0, 384, 60), Abs(128, 512, 67), Abs(256, 256, 62), Abs(384, 256, 64),
                      Abs(768, 128, 69)};
    struct Case
    {
        const char* what;
        float start, length;
        bool restart;
        Notes expected;
    };
    const Case cases[] = {
        {"without restart", 8, 8, false, {Abs(0, 256, 60), Abs(128, 128, 67), Abs(768, 128, 69)}},
        {"with restart",
         8,
         8,
         true,
         {Abs(0, 256, 60), Abs(128, 128, 67), Abs(512, 128, 64), Abs(512, 128, 67), Abs(768, 128, 69)}},
        {"length 0", 8, 0, true, CaseNotes(CaseList(notes, 1024))},
        {"after the phrase's end", 40, 8, true, CaseNotes(CaseList(notes, 1024))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunOnPhrase(*Rests(c.start, c.length, c.restart), notes, 1024), c.expected);
    }
}

// Rests on a track: the same span of every bar that the phrases cover.
struct TrackRestCase
{
    const char* what;
    uint8_t numerator, denominator;
    float start, length;
    int32_t position, phraseLength;
    Notes notes;
    Notes expected;
};

TEST(RestsTest, OnATrackRestsInEveryBar)
{
    const Notes beats = EveryBeat(0, 2048, 128);
    const TrackRestCase cases[] = {
        // The phrase starts in the middle of a 4/4 bar: the rests fall on the bars' first beats at 1024 and
        // 2048 of the song, which are 512 and 1536 of the phrase.
        {"4/4 from mid-bar", 4, 4, 0, 4, 512, 2048, beats, Without(beats, {512, 1536})},
        {"rest on the second beat", 4, 4, 8, 4, 0, 2048, beats, Without(beats, {256, 1280})},
        {"3/4", 3, 4, 0, 4, 0, 1536, EveryBeat(0, 1536, 128), Without(EveryBeat(0, 1536, 128), {0, 768})},
        {"7/8",
         7,
         8,
         0,
         4,
         0,
         1792,
         {Abs(0, 100, 60), Abs(448, 100, 62), Abs(896, 100, 64)},
         {Abs(448, 100, 62)}},
        // Without a valid signature a bar is a beat.
        {"numerator 0", 0, 4, 0, 4, 0, 1024, EveryBeat(0, 1024, 128), {}},
        {"numerator 17", 17, 4, 0, 4, 0, 1024, EveryBeat(0, 1024, 128), {}},
        {"denominator 3", 4, 3, 0, 4, 0, 1024, EveryBeat(0, 1024, 128), {}},
        {"start at the bar's length", 0, 4, 8, 4, 0, 1024, EveryBeat(0, 1024, 128), EveryBeat(0, 1024, 128)},
        {"start past the bar", 4, 4, 32, 4, 0, 2048, beats, beats},
    };
    for (const TrackRestCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<PhraseController> rests = Rests(c.start, c.length, false);
        PhraseInstance instance;
        instance.start = c.position;
        instance.length = c.phraseLength;
        instance.rendered_notes = CaseList(c.notes, c.phraseLength);
        const std::vector<RangePhrase> phrases{{&instance, c.position, 0, c.phraseLength}};
        const TrackRange range{phrases, nullptr, 0, 1 << 20, nullptr, nullptr};
        RenderContext context;
        ResetTwoBarContext(context);
        context.signature = {c.numerator, c.denominator};
        rests->Run(range, context);
        EXPECT_EQ(CaseNotes(instance.rendered_notes), c.expected);
    }
}

std::unique_ptr<PhraseController> Simplify(float steps)
{
    std::unique_ptr<PhraseController> simplify = BuildVariation("Simplify Phrase");
    simplify->SetParamValueByKey("steps", steps);
    return simplify;
}

TEST(SimplifyPhraseTest, RemovesTheLightestPositions)
{
    const Notes quarters{Chord(0, 256, 0), Chord(256, 256, 1), Chord(512, 256, 2), Chord(768, 256, 1)};
    struct Case
    {
        const char* what;
        float steps;
        Notes notes;
        Notes expected;
    };
    const Case cases[] = {
        // Weights 400, 288, 344, 288: the note at 256 goes, and as 400 is not below 344 the gap stays.
        {"one step", 1, quarters, {Chord(0, 256, 0), Chord(512, 256, 2), Chord(768, 256, 1)}},
        // Then 736, 344, 288: the last position goes and the note ending there takes its place.
        {"two steps", 2, quarters, {Chord(0, 256, 0), Chord(512, 512, 2)}},
        // A note 10 ticks after a beat is on it (the last note, lighter, goes); 20 ticks after, it is off the
        // beat and goes itself, leaving a gap (490 is not below 313).
        {"10 ticks late",
         1,
         {Abs(0, 100, 60), Abs(266, 100, 62), Abs(768, 100, 64)},
         {Abs(0, 100, 60), Abs(266, 100, 62)}},
        {"20 ticks late",
         1,
         {Abs(0, 100, 60), Abs(276, 100, 62), Abs(768, 100, 64)},
         {Abs(0, 100, 60), Abs(768, 100, 64)}},
        {"no steps", 0, quarters, quarters},
        {"one note", 5, {Abs(0, 100, 60)}, {Abs(0, 100, 60)}},
        {"one position", 5, {Chord(0, 100, 0), Chord(0, 100, 1)}, {Chord(0, 100, 0), Chord(0, 100, 1)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunOnPhrase(*Simplify(c.steps), c.notes, 1024, 0), c.expected);
    }
}

TEST(SimplifyPhraseTest, NotesPastThePhrasesEndCloseNoGap)
{
    // The last position lies past the end of a 100-tick phrase: its span to the end is negative, and the note
    // before it once took that span on and came out with a negative length.
    EXPECT_EQ(RunOnPhrase(*Simplify(1), {Abs(200, 100, 60), Abs(300, 50, 62)}, 100, 0),
              Notes{Abs(200, 100, 60)});
}

TEST(SimplifyPhraseTest, ASemitoneOffsetMakesAChordNoteLighter)
{
    // Quarter notes on 256 and 768 weigh 288 each; with a semitone offset the one at 768 weighs
    // 256 - 64 + 64 = 256 and goes first. Being the last, the notes that end within the beat before it
    // (at 512 and at 768) take its place.
    std::unique_ptr<PhraseController> simplify = Simplify(1);
    PhraseInstance instance;
    instance.length = 1024;
    instance.rendered_notes =
        CaseList({Chord(0, 256, 0), Chord(256, 256, 1), Chord(512, 256, 2), Chord(768, 256, 1)}, 1024);
    instance.rendered_notes.EventAt(3).semi = 1;
    RenderContext context;
    ResetTwoBarContext(context);
    simplify->Run(&instance, context);
    EXPECT_EQ(CaseNotes(instance.rendered_notes),
              (Notes{Chord(0, 256, 0), Chord(256, 512, 1), Chord(512, 512, 2)}));
}

TEST(SimplifyPhraseTest, DoesNothingOnATrackRange)
{
    std::unique_ptr<PhraseController> simplify = Simplify(3);
    PhraseInstance instance;
    instance.length = 1024;
    const Notes notes = EveryBeat(0, 1024, 128);
    instance.rendered_notes = CaseList(notes, 1024);
    const std::vector<RangePhrase> phrases{{&instance, 0, 0, 1024}};
    const TrackRange range{phrases, nullptr, 0, 4096, nullptr, nullptr};
    RenderContext context;
    context.Reset();
    // Simplify runs phrase by phrase, so a range call reaches it only through PhraseController::Run's own
    // walk; the callback given the range itself changes nothing.
    simplify->callback(*simplify, RunTarget{nullptr, &range}, context);
    EXPECT_EQ(CaseNotes(instance.rendered_notes), notes);
}
} // namespace rest_variations_test
