// Phrases resized by dragging an edge in the song view: the end changes the length, the front the start and
// the length with the end kept; the grab's height picks scaling, repeating/cropping or the generator's
// length; each drag is one undo step.
#include "SongViewMouseFixture.h"

#include "framework/PLock.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "tests/support/PixelTable.h"
#include "ui/toolkit/UICursor.h"

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using ResizeNote = std::tuple<int32_t, int32_t, int>; // start, length, pitch

// Each test here scripts a whole mouse drag through DragEdge, which presses where ResizeEdge finds
// the edge, and then reads the phrase, the view's undo label and the listener's messages. Notes
// are compared as plain tuples from NotesOf. Several tests wrap clock.onAdvance to look at or
// disturb the drag between its steps, because DragEdge returns only after the whole script is
// handed to Press.
class SongViewPhraseResizeTest : public SongViewMouseTest
{
public:
    void SetUp() override
    {
        // The base fixture is set up first because the lines below already use its listener and
        // its view.
        SongViewMouseTest::SetUp();
        listener->Subscribe("PhrasePropertiesChanged");
        // 64 pixels a quarter: 100 pixels are 400 ticks.
        v->pixels_per_beat = 64;
        // The zoom was written straight into the field, so the layout is renewed by hand; the
        // boxes that ResizeEdge measures depend on it.
        v->UpdateLayout(false);
    }

    // Where the lane reports an edge grab: 2 pixels inside the edge, at a fraction of the phrase's height.
    PPoint ResizeEdge(PhraseInstance* phrase, bool front, float height) const
    {
        // The box is read at the time of the call, so a second drag in the same test grabs the
        // edge where the first one left it.
        const PRect box = LaneOf(phrase->track)->GetPhraseBox(phrase);
        const float x = front ? box.left + 2 : box.right - 2;
        return PPoint{x, box.top + (box.bottom - box.top) * height};
    }
    // Holds the edge until the press counts as a drag (so the drag begins at the press point), then moves
    // it by dx pixels in 4-pixel steps and releases there.
    void DragEdge(PhraseInstance* phrase, bool front, float height, float dx)
    {
        const PPoint from = ResizeEdge(phrase, front, height);
        std::vector<std::pair<int64_t, kit_event>> steps;
        int64_t at = 1300000;
        // 100 pixels give 25 moves of 4 pixels, and 12 give 3. A distance under 4 pixels would
        // give a count of 0 and divide by it below, so at least one move is made.
        const int count = std::max(1, static_cast<int>(std::fabs(dx) / 4));
        for (int i = 1; i <= count; ++i)
        {
            // Each position is worked out from the press point, not added to the previous one, so
            // rounding does not pile up and the last move lands on exactly dx.
            steps.push_back(
                {at, Moved(from.x + dx * static_cast<float>(i) / static_cast<float>(count), from.y)});
            at += 30000;
        }
        // The time has already been advanced past the last move, so the release comes 60000 after
        // it, at the same position. It therefore adds no distance of its own.
        steps.push_back({at + 30000, Button(false, from.x + dx, from.y)});
        Press(from.x, from.y, 0, 1, 1, std::move(steps));
    }
    static std::vector<ResizeNote> NotesOf(const PhraseNoteList& list)
    {
        // The velocity is left out and the order of the list is kept, so comparing two results
        // also checks the order of the notes.
        std::vector<ResizeNote> notes;
        for (const PhraseNoteEvent& note : list.events)
            notes.emplace_back(note.start, note.length, note.note_fixed);
        return notes;
    }
    // A one-bar phrase whose notes do not divide its repeats evenly, so a crop shows.
    PhraseInstance* AddResizeBar(int32_t start)
    {
        PhraseInstance* phrase = AddPhrase(instrument, start, 1024);
        PhraseNoteList list(PhraseNoteList::kEmpty);
        // The list's length is set apart from its events; the three notes below fill it exactly,
        // 384 + 384 + 256 = 1024.
        list.length = 1024;
        list.AddEvent(PhraseNoteEvent(0, 384, 60, 100));
        list.AddEvent(PhraseNoteEvent(384, 384, 64, 100));
        list.AddEvent(PhraseNoteEvent(768, 256, 67, 100));
        // All three note lists of the phrase start out equal, so the expected result does not
        // depend on which of them a resize takes its notes from.
        phrase->definition.notes = list;
        phrase->edit_notes = list;
        phrase->rendered_notes = list;
        v->UpdateLayout(false);
        return phrase;
    }
    // How many "PhrasePropertiesChanged" arrived, and the object of the last one.
    int ResizeBroadcasts(void** lastObject = nullptr) const
    {
        // The count covers everything the listener has received since SetUp, so a later check in
        // the same test includes the messages of earlier drags.
        int count = 0;
        for (const ReceivedMessage& received : listener->Received())
            if (received.Name() == "PhrasePropertiesChanged")
            {
                ++count;
                // Written only when a matching message is found: with none, the caller's initial
                // value stays. A test that expects null must therefore start from something else.
                if (lastObject != nullptr) *lastObject = received.message.GetPointer("object");
            }
        return count;
    }
};
} // namespace

// Every row starts from a phrase over ticks 256 to 1280. At 4 ticks a pixel and snap steps of 256,
// 100 pixels are 400 ticks or 1.56 steps, which round to 2 steps, 512 ticks. At the end that gives
// length 1536; at the front it gives start 768 and length 512, with the end still at 1280.
TEST_F(SongViewPhraseResizeTest, EdgeDragsFollowTheSnapGridAndKeepOneSnapStep)
{
    // The upper half of a recorded phrase's edge scales, so only the lengths and starts matter here.
    const struct
    {
        const char* label;
        bool front;
        // Positive is to the right, which lengthens the phrase at its end but shortens it at its
        // front.
        float pixels;
        int32_t start;
        int32_t length;
    } rows[] = {
        {"100 pixels at the end are 400 ticks, the nearest snap step is 512", false, 100, 256, 1536},
        {"a few pixels round to no change", false, 12, 256, 1024},
        {"shrinking past the start leaves one snap step", false, -400, 256, 256},
        {"100 pixels at the front move the start and keep the end", true, 100, 768, 512},
        {"the front dragged past the end keeps one snap step before the end", true, 400, 1024, 256},
        {"the front dragged left lengthens the phrase", true, -64, 0, 1280},
    };
    for (const auto& row : rows)
    {
        // The loop walks a copy of the list, because RemovePhrase takes entries out of the one it
        // would otherwise be iterating over.
        for (PhraseInstance* old :
             std::vector<PhraseInstance*>(instrument->phrases.begin(), instrument->phrases.end()))
            instrument->RemovePhrase(old, true, false);
        PhraseInstance* phrase = AddPhrase(instrument, 256, 1024);
        v->last_undo_label = "";
        DragEdge(phrase, row.front, 0.25f, row.pixels);
        EXPECT_EQ(phrase->start, row.start) << row.label;
        EXPECT_EQ(phrase->length, row.length) << row.label;
        // The length is held in the instance, in its definition and in the note list, and the
        // three have to agree after a resize.
        EXPECT_EQ(phrase->definition.length, row.length) << row.label;
        EXPECT_EQ(phrase->definition.notes.length, row.length) << row.label;
        // The handler's name shows that the press really reached the edge. The 12-pixel row
        // expects an unchanged phrase, so its lengths alone would also pass if nothing had been
        // grabbed.
        EXPECT_EQ(std::string(v->last_press_handler), row.front ? "phrase resize front" : "phrase resize end")
            << row.label;
        // The mask joins the two marks of a running drag, 0x800000 for the front and 0x400000 for
        // the end.
        EXPECT_EQ(phrase->definition.flags & 0xC00000u, 0u) << row.label << ": the drag's marks are cleared";
    }
}

// While an edge is dragged the lane draws that edge's grip stripe on the phrase (the zones of the drag, top
// to bottom), whichever way the pointer moves from it; the stripe goes with the release.
TEST_F(SongViewPhraseResizeTest, TheDraggedEdgeShowsItsGripStripeUntilTheRelease)
{
    for (const bool front : {false, true})
    {
        SCOPED_TRACE(front ? "front" : "end");
        // Clears the phrase of the previous pass, so that the two edges are tested on equal
        // ground.
        instrument->DeletePhrasesInRange(0, SongView::kWholeSongEnd, true);
        PhraseInstance* phrase = AddPhrase(instrument, 2048, 1024);
        phrase->selected = 1;
        const uint32_t mark = front ? 0x800000u : 0x400000u;
        // The fixture's own callback is kept and called first in the wrapper, since it feeds the
        // scripted mouse events; without it the drag would not advance.
        const std::function<void(int64_t)> feed = clock.onAdvance;
        int steps = 0;
        int striped = 0;
        clock.onAdvance = [&](int64_t now)
        {
            feed(now);
            // Outside the drag the mark is not set, so the times before it begins and after the
            // release are not counted.
            if ((phrase->definition.flags & mark) == 0) return;
            ++steps;
            // A frame is run before measuring, so that the box and the drawing belong to the
            // current step of the drag.
            window->RunFrame();
            PhraseEditorElement2* lane = LaneOf(instrument);
            const PRect box = lane->GetPhraseBox(phrase);
            const auto paint = [&]
            {
                PDrawSurface surface =
                    MakeSurface(static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight));
                lane->Draw(&surface);
                // The sampled pixel lies just inside the dragged edge and near the top of the box,
                // and it moves along with the edge.
                const int x = static_cast<int>(front ? box.left + 1 : box.right - 2);
                return surface.PixelAt(x, static_cast<int>(box.top) + 2);
            };
            const uint32_t marked = paint();
            // The lane is drawn a second time without the mark, and a differing pixel proves the
            // stripe without naming its colour. The mark is put back afterwards because the drag
            // is still running and depends on it.
            phrase->definition.flags &= ~mark;
            const uint32_t plain = paint();
            phrase->definition.flags |= mark;
            if (marked != plain) ++striped;
        };
        DragEdge(phrase, front, 0.25f, front ? -100 : 100);
        // The wrapper refers to locals of this pass, so it is taken off before they go out of
        // scope; the next pass would otherwise also save it as its feed.
        clock.onAdvance = feed;
        // Without this check, a drag that never set the mark would pass the comparison below with
        // 0 equal to 0.
        EXPECT_GT(steps, 0);
        EXPECT_EQ(striped, steps) << "the stripe shows at every step of the drag";
        EXPECT_EQ(phrase->definition.flags & mark, 0u) << "and goes with the release";
    }
}

// The pixel distances are whole snap steps, so no rounding blurs the note values. 384 pixels are
// 1536 ticks, making the length 2560 or two and a half bars: the third pass starts at 2048, and
// its second note, at 2432, is cut from 384 to 128. At length 512 a crop shortens the second note
// and drops the one at 768, while scaling halves all three.
TEST_F(SongViewPhraseResizeTest, TheGrabsHeightChoosesHowTheNotesFollow)
{
    const struct
    {
        const char* label;
        float height;
        float pixels;
        std::vector<ResizeNote> notes;
    } rows[] = {
        {"the lower half repeats the bar and crops the last pass at 2560",
         0.75f,
         384,
         {{0, 384, 60},
          {384, 384, 64},
          {768, 256, 67},
          {1024, 384, 60},
          {1408, 384, 64},
          {1792, 256, 67},
          {2048, 384, 60},
          {2432, 128, 64}}},
        {"the lower half crops a shorter phrase, cutting the note across the end",
         0.75f,
         -128,
         {{0, 384, 60}, {384, 128, 64}}},
        {"the upper half scales to twice the length",
         0.25f,
         256,
         {{0, 768, 60}, {768, 768, 64}, {1536, 512, 67}}},
        {"the upper half scales to half the length",
         0.25f,
         -128,
         {{0, 192, 60}, {192, 192, 64}, {384, 128, 67}}},
    };
    for (const auto& row : rows)
    {
        for (PhraseInstance* old :
             std::vector<PhraseInstance*>(instrument->phrases.begin(), instrument->phrases.end()))
            instrument->RemovePhrase(old, true, false);
        PhraseInstance* phrase = AddResizeBar(0);
        DragEdge(phrase, false, row.height, row.pixels);
        EXPECT_EQ(NotesOf(phrase->definition.notes), row.notes) << row.label;
    }
    // From the front the notes keep their place from the new start; the crop happens at the phrase's end.
    for (PhraseInstance* old :
         std::vector<PhraseInstance*>(instrument->phrases.begin(), instrument->phrases.end()))
        instrument->RemovePhrase(old, true, false);
    PhraseInstance* phrase = AddResizeBar(1024);
    // 128 pixels move the start by 512 to 1536, with the end kept at 2048. Note starts count from
    // the phrase's start, so the first note is still pitch 60 at 0; a crop at the front would have
    // left pitch 64 first.
    DragEdge(phrase, true, 0.75f, 128);
    EXPECT_EQ(phrase->start, 1536);
    EXPECT_EQ(NotesOf(phrase->definition.notes), (std::vector<ResizeNote>{{0, 384, 60}, {384, 128, 64}}));
}

// A generated phrase's edge has three zones instead of two, and the rows grab it well inside each.
// All rows use the same phrase, so its length, notes and regenerate flag are put back before each
// drag.
TEST_F(SongViewPhraseResizeTest, AGeneratedPhrasesLowerThirdSetsTheGeneratorLength)
{
    PhraseInstance* phrase = AddResizeBar(0);
    phrase->definition.flags |= PhraseDef::kGenerated;
    const std::vector<ResizeNote> before = NotesOf(phrase->definition.notes);
    const struct
    {
        const char* label;
        float height;
        bool regenerate;
        // The drag doubles the length from 1024 to 2048, so scaling turns the first note's 384
        // into 768, while repeating leaves it at 384.
        int32_t firstNoteLength;
    } rows[] = {
        {"the lower third leaves the notes for the generator", 0.85f, true, 384},
        {"the middle third repeats", 0.5f, false, 384},
        {"the upper third scales", 0.15f, false, 768},
    };
    for (const auto& row : rows)
    {
        // Cleared before each row, since a flag left by the lower third's row would make the
        // following rows look as if they asked for regeneration.
        phrase->definition.flags &= ~PhraseDef::kRegenerate;
        phrase->SetLengthOnly(1024);
        phrase->definition.notes = phrase->edit_notes = phrase->rendered_notes = [&]
        {
            PhraseNoteList list(PhraseNoteList::kEmpty);
            list.length = 1024;
            for (const auto& [start, length, pitch] : before)
                list.AddEvent(PhraseNoteEvent(start, length, pitch, 100));
            return list;
        }();
        v->UpdateLayout(false);
        DragEdge(phrase, false, row.height, 256);
        EXPECT_EQ(phrase->length, 2048) << row.label;
        EXPECT_EQ((phrase->definition.flags & PhraseDef::kRegenerate) != 0, row.regenerate) << row.label;
        // Stops the test on an empty list, because the next check reads through the first item.
        ASSERT_GT(phrase->definition.notes.events.CountItems(), 0) << row.label;
        EXPECT_EQ(phrase->definition.notes.events.ItemAt(0)->length, row.firstNoteLength) << row.label;
        if (row.regenerate)
        {
            // The phrase is longer, yet the notes are the same as before: in this zone the drag
            // only asks for regeneration and neither scales nor repeats.
            EXPECT_EQ(NotesOf(phrase->definition.notes), before) << row.label;
        }
    }
}

TEST_F(SongViewPhraseResizeTest, OneResizeIsOneUndoStepWithTheCursorOfItsMode)
{
    PhraseInstance* phrase = AddPhrase(instrument, 1024, 1024);
    const int stepsBefore = v->recorded_undo_steps;
    DragEdge(phrase, false, 0.75f, 64);
    // The number in the label matches the phrase's start in quarters, 1024 / 256 = 4.00.
    EXPECT_EQ(v->last_undo_label, "Phrase resized @4.00");
    // The 64 pixels arrive as 16 separate moves, but they make a single undo step and a single
    // message.
    EXPECT_EQ(v->recorded_undo_steps, stepsBefore + 1);
    void* object = nullptr;
    EXPECT_EQ(ResizeBroadcasts(&object), 1);
    EXPECT_EQ(object, phrase);
    // The release brings back the remembered cursor, which the drag made the repeat/crop cursor too.
    window->RunFrame();
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_RESIZE_BAR);

    // A press released before the drag threshold changes nothing and records nothing.
    v->last_undo_label = "";
    const PPoint edge = ResizeEdge(phrase, false, 0.25f);
    Press(edge.x, edge.y);
    // 1280 is the length the first drag left, 1024 + 256; the short press must not alter it.
    EXPECT_EQ(phrase->length, 1280);
    EXPECT_EQ(v->last_undo_label, "");
    // The count is still 1 because the first drag's message is included in it.
    EXPECT_EQ(ResizeBroadcasts(), 1);
}

TEST_F(SongViewPhraseResizeTest, SelectedPhrasesResizeTogetherAndGhostsFollowTheirSource)
{
    PhraseInstance* first = AddPhrase(instrument, 0, 1024);
    PhraseInstance* second = AddPhrase(instrument, 2048, 1024);
    auto* ghost = new PhraseInstance(*first, false);
    // The ghost takes its length from this phrase: GetLength answers 1280 after the drag although
    // the ghost's own field still says 1024.
    ghost->source = first;
    instrument->AddPhrase(ghost, 4096);
    v->UpdateLayout(false);
    first->selected = second->selected = ghost->selected = 1;
    DragEdge(second, false, 0.25f, 64);
    EXPECT_EQ(first->length, 1280);
    EXPECT_EQ(second->length, 1280);
    EXPECT_EQ(ghost->length, 1024) << "a ghost keeps its own length field";
    EXPECT_EQ(ghost->GetLength(), 1280) << "and follows its source";
    EXPECT_EQ(v->last_undo_label, "Phrases resized");
    // Starts as a non-null pointer, so the null below must have come from the message; a resize of
    // several phrases names no single object.
    void* object = first;
    EXPECT_EQ(ResizeBroadcasts(&object), 1);
    EXPECT_EQ(object, nullptr);
}

TEST_F(SongViewPhraseResizeTest, StepsTheSongsLockRefusesAreMadeAtTheRelease)
{
    PhraseInstance* phrase = AddPhrase(instrument, 0, 1024);
    // Once the drag has begun, another thread is recorded as the lock's only taker while the pointer moves
    // (as while a song is replaced); the lock is free again when the release arrives.
    const std::function<void(int64_t)> feed = clock.onAdvance;
    int refusedSteps = 0;
    std::vector<int32_t> lengthsWhileRefused;
    clock.onAdvance = [&](int64_t now)
    {
        feed(now);
        // Read after the feed, so the event that starts the drag is handled before the lock is
        // blocked.
        const bool resizing = (phrase->definition.flags & 0x400000u) != 0;
        // The script has been used up once the release is delivered.
        const bool released = scriptNext >= script.size();
        song.trackLock.SetBlockingThread(resizing && !released ? 0x7FFFFFF0u : 0);
        if (resizing && !released)
        {
            ++refusedSteps;
            lengthsWhileRefused.push_back(phrase->length);
        }
    };
    DragEdge(phrase, false, 0.25f, 100);
    song.trackLock.SetBlockingThread(0);
    EXPECT_GT(refusedSteps, 0);
    // The expected list is as long as the recorded one, so this says that each recorded length was
    // still 1024. The count above keeps two empty lists from passing.
    EXPECT_EQ(lengthsWhileRefused, std::vector<int32_t>(lengthsWhileRefused.size(), 1024));
    // The release alone brings the full distance, 400 ticks snapped to 512.
    EXPECT_EQ(phrase->length, 1536);
    EXPECT_EQ(v->last_undo_label, "Phrase resized @0.00");
}

TEST_F(SongViewPhraseResizeTest, AResizeTheSongsLockRefusedThroughoutChangesNothing)
{
    PhraseInstance* phrase = AddPhrase(instrument, 0, 1024);
    const std::function<void(int64_t)> feed = clock.onAdvance;
    clock.onAdvance = [&](int64_t now)
    {
        feed(now);
        // The blocking thread is not cleared again in here, so unlike in the test above the
        // release is refused as well. It is lifted only after the drag, before the results are
        // read.
        if ((phrase->definition.flags & 0x400000u) != 0) song.trackLock.SetBlockingThread(0x7FFFFFF0u);
    };
    DragEdge(phrase, false, 0.25f, 100);
    song.trackLock.SetBlockingThread(0);
    EXPECT_EQ(phrase->length, 1024);
    EXPECT_EQ(v->last_undo_label, "");
    EXPECT_EQ(ResizeBroadcasts(), 0);
}

// Both rows double the phrase to 2048 and differ only in the grab's height, so the stretch setting
// can come only from the zone.
TEST_F(SongViewPhraseResizeTest, ARhythmGeneratorIsToldWhetherTheResizeScalesOrRepeats)
{
    const struct
    {
        const char* label;
        float height;
        uint8_t stretch;
    } rows[] = {
        {"the upper third scales the rhythm", 0.15f, 1},
        {"the middle third repeats it", 0.5f, 0},
    };
    for (const auto& row : rows)
    {
        for (PhraseInstance* old :
             std::vector<PhraseInstance*>(instrument->phrases.begin(), instrument->phrases.end()))
            instrument->RemovePhrase(old, true, false);
        PhraseInstance* phrase = AddResizeBar(0);
        phrase->definition.flags |= PhraseDef::kGenerated | PhraseDef::kRhythmGenerated;
        phrase->definition.rhythm_generator = std::make_unique<PhraseController>();
        DragEdge(phrase, false, row.height, 256);
        // The generator is dereferenced next, so the test stops here if the resize has dropped it.
        ASSERT_NE(phrase->definition.rhythm_generator, nullptr) << row.label;
        const PhraseController& rhythm = *phrase->definition.rhythm_generator;
        EXPECT_EQ(phrase->length, 2048) << row.label;
        // The rhythm keeps the length it had before the drag.
        EXPECT_EQ(rhythm.rhythm_length, 1024) << row.label;
        EXPECT_EQ(rhythm.rhythm_length_fixed, 1024) << row.label;
        EXPECT_EQ(rhythm.stretch_to_length, row.stretch) << row.label;
    }
}
