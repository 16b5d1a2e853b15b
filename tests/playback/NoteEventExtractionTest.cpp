#include "playback/NoteEventExtraction.h"

#include <gtest/gtest.h>

namespace
{

struct Matrices
{
    ActivationMatrix notes{100, kNoteBins};
    ActivationMatrix onsets{100, kNoteBins};
    ActivationMatrix contour{100, kContourBins};

    void Activate(int32_t bin, int32_t from, int32_t to, float value = 0.8f)
    {
        for (int32_t t = from; t < to; ++t)
            notes.At(t, bin) = value;
    }
    std::vector<NoteEvent> Extract(const NoteExtractionParams& params)
    {
        ActivationMatrix work;
        std::vector<NoteEvent> result;
        ExtractNoteEvents(work, result, notes, onsets, &contour, params, true);
        return result;
    }
};

NoteExtractionParams Plain()
{
    NoteExtractionParams params;
    params.inferOnsets = false;
    params.melodyTrick = false;
    params.pitchBendMode = 0;
    return params;
}

} // namespace

TEST(NoteEventExtraction, OnsetPeaksStartNotesThatFollowTheirActivation)
{
    struct Case
    {
        const char* label;
        int32_t activeFrames;
        bool melodyTrick;
        size_t notes;
    };
    const std::vector<Case> cases = {{"20 active frames: one note", 20, false, 1},
                                     {"10 active frames: too short", 10, false, 0},
                                     {"10 active frames: the melody trick does not grow it", 10, true, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Matrices m;
        m.onsets.At(10, 40) = 0.9f;
        m.Activate(40, 10, 10 + c.activeFrames);
        NoteExtractionParams params = Plain();
        params.melodyTrick = c.melodyTrick;
        const std::vector<NoteEvent> notes = m.Extract(params);
        ASSERT_EQ(notes.size(), c.notes);
        if (c.notes == 0) continue;
        EXPECT_EQ(notes[0].startFrame, 10);
        EXPECT_EQ(notes[0].endFrame, 30);
        EXPECT_EQ(notes[0].pitch, 61);
        EXPECT_NEAR(notes[0].amplitude, 0.8, 1e-6);
        EXPECT_DOUBLE_EQ(notes[0].startTime, 10 * 256.0 / 22050.0);
    }
}

TEST(NoteEventExtraction, LaterOnsetsClaimTheirFramesFirst)
{
    Matrices m;
    m.onsets.At(5, 30) = 0.9f;
    m.onsets.At(30, 30) = 0.9f;
    m.Activate(30, 5, 60);
    const std::vector<NoteEvent> notes = m.Extract(Plain());
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].startFrame, 5);
    EXPECT_EQ(notes[0].endFrame, 30); // stops where the later note cleared the energy
    EXPECT_EQ(notes[1].startFrame, 30);
    EXPECT_EQ(notes[1].endFrame, 60);
}

TEST(NoteEventExtraction, QuietMatricesGiveNothingAndSameStartsSortByEnd)
{
    Matrices quiet;
    quiet.Activate(20, 0, 100, 0.2f);
    quiet.onsets.At(3, 20) = 0.2f;
    NoteExtractionParams params;
    EXPECT_TRUE(quiet.Extract(params).empty());
    ActivationMatrix work;
    std::vector<NoteEvent> none;
    ExtractNoteEvents(work, none, ActivationMatrix(0, kNoteBins), ActivationMatrix(0, kNoteBins),
                      static_cast<const PitchBendTable*>(nullptr), params, true);
    EXPECT_TRUE(none.empty());

    Matrices two;
    two.onsets.At(10, 50) = 0.9f;
    two.onsets.At(10, 60) = 0.9f;
    two.Activate(50, 10, 70);
    two.Activate(60, 10, 40);
    const std::vector<NoteEvent> notes = two.Extract(Plain());
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].endFrame, 40);
    EXPECT_EQ(notes[1].endFrame, 70);
}

TEST(NoteEventExtraction, TheMelodyTrickGrowsNotesWithoutOnsets)
{
    Matrices m;
    m.Activate(44, 20, 50, 0.7f);
    NoteExtractionParams params = Plain();
    params.melodyTrick = true;
    const std::vector<NoteEvent> notes = m.Extract(params);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].pitch, 65);
    EXPECT_EQ(notes[0].startFrame, 20);
    // A grown note ends one frame before the onset pass would end it: the published post-processing's rule.
    EXPECT_EQ(notes[0].endFrame, 49);
    EXPECT_NEAR(notes[0].amplitude, 0.7, 1e-6);
}

TEST(NoteEventExtraction, InferredOnsetsFindRisesTheModelMissed)
{
    Matrices m;
    m.onsets.At(0, 0) = 0.6f; // the model's only onset, elsewhere: it sets the scale
    m.Activate(40, 30, 60);
    NoteExtractionParams params = Plain();
    params.inferOnsets = true;
    params.onsetThreshold = 0.5f;
    const std::vector<NoteEvent> notes = m.Extract(params);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].startFrame, 30);
}

TEST(NoteEventExtraction, BendsFollowTheWeightedContour)
{
    Matrices m;
    m.onsets.At(10, 40) = 0.9f;
    m.Activate(40, 10, 30);
    const int32_t centre = 3 * 40;
    for (int32_t t = 10; t < 30; ++t)
        m.contour.At(t, t < 20 ? centre : centre + 2) = 0.9f;
    m.contour.At(15, centre + 24) = 1.0f; // far away: the Gaussian weight keeps it out
    NoteExtractionParams params = Plain();
    params.pitchBendMode = 2;
    std::vector<NoteEvent> notes = m.Extract(params);
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_EQ(notes[0].bends.size(), 20u);
    EXPECT_EQ(notes[0].bends[0], 0);
    EXPECT_EQ(notes[0].bends[5], 0);
    EXPECT_EQ(notes[0].bends[15], 2);

    // The table made from the contour in two parts gives every note of the range the same bends, to its
    // lowest and highest bins (where the window is cut).
    for (int32_t t = 0; t < m.contour.frames; ++t)
        m.contour.At(t, (t * 37) % kContourBins) = 0.5f;
    PitchBendTable table;
    table.Append(m.contour.values.data(), 40);
    table.Append(m.contour.values.data() + 40 * kContourBins, m.contour.frames - 40);
    ASSERT_EQ(table.frames, m.contour.frames);
    for (const int32_t pitch : {21, 22, 40 + 21, 107, 108})
    {
        std::vector<NoteEvent> fromContour(1), fromTable(1);
        fromContour[0].pitch = fromTable[0].pitch = pitch;
        fromContour[0].endFrame = fromTable[0].endFrame = m.contour.frames;
        ComputePitchBends(fromContour, m.contour);
        ComputePitchBends(fromTable, table);
        EXPECT_EQ(fromTable[0].bends, fromContour[0].bends) << pitch;
    }
    ActivationMatrix work;
    std::vector<NoteEvent> tabled;
    ExtractNoteEvents(work, tabled, m.notes, m.onsets, &table, params, true);
    ASSERT_EQ(tabled.size(), 1u);
    EXPECT_EQ(tabled[0].bends, m.Extract(params)[0].bends);

    notes.push_back(notes[0]);
    notes[1].startFrame = 20;
    ClearOverlappingBends(notes);
    EXPECT_TRUE(notes[0].bends.empty());
    EXPECT_TRUE(notes[1].bends.empty());
}
