// Duplicate and Delete of the song structure view's parts and lines: what the composition looks like after
// the edit, that one undo gives it back byte for byte, and that a busy song lock changes nothing.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/CompositionHistory.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
// The editor's default composition grown to two parts of two lines, a phrase in every line of a track.
class StructureEdits : public EditorFilesTest
{
public:
    void SetUp() override
    {
        // The base fixture comes first because Current and OnWindow need its editor. The callbacks
        // here capture locals by reference and their results are read right after the call, so all
        // these tests rely on OnWindow returning only once the callback has run.
        EditorFilesTest::SetUp();
        OnWindow(
            [&]
            {
                Song* song = Current();
                SongFragment* root = song->rootFragment;
                SongFragment* firstPart = root->ChildAt(0);
                // The line is added before the part. The tests count on four lines afterwards, so
                // the part added second has to come with two lines of its own.
                SongFragment_AddAfter(firstPart->ChildAt(0));
                SongFragment_AddAfter(firstPart);
                // The structure is brought up to date before Lines reads the starts and lengths,
                // because the phrases are placed by them.
                song->UpdateStructure();
                track = song->tracks.CountItems() > 0 ? song->tracks.ItemAt(0)
                                                      : song->AddInstrumentTrack(nullptr, 0);
                for (const LineInfo& line : Lines())
                    AddPhrase(line.start, line.length);
                // Records the prepared composition as a history state, so that one undo of a
                // test's edit lands here and not on the default composition.
                editor->Do("%s", "Prepared");
            });
        view = std::make_unique<SongView>(editor.get(), nullptr);
        view->SetSong(Current());
        view->editing_mode = 5;
    }
    void TearDown() override
    {
        // The view holds the editor's pointer, so it is destroyed on the window's side before the
        // base fixture tears the editor down.
        OnWindow([&] { view.reset(); });
        EditorFilesTest::TearDown();
    }

    void AddPhrase(int32_t start, int32_t length)
    {
        auto* instance = new PhraseInstance();
        instance->length = length;
        // The length is set on the instance, on its definition and on the note list, so that the
        // three agree with the line the phrase fills.
        instance->definition.length = length;
        instance->definition.name = "Phrase";
        PhraseNoteList list(PhraseNoteList::kEmpty);
        list.length = length;
        // The pitch records the line the phrase was made for: a start of 2048 gives 60 + 2 = 62.
        // It travels with the phrase, so a moved phrase can still be recognised at its new start.
        list.AddEvent(PhraseNoteEvent(0, 256, 60 + start / 1024, 100));
        instance->definition.notes = list;
        track->AddPhrase(instance, start);
    }

    struct LineInfo
    {
        int part;
        int32_t start;
        int32_t length;
        // The defaulted comparison lets whole vectors of lines be compared, part number, start and
        // length alike.
        friend bool operator==(const LineInfo&, const LineInfo&) = default;
    };
    // The flattened composition: every line with its part, and every phrase start of the track.
    std::vector<LineInfo> Lines()
    {
        std::vector<LineInfo> lines;
        // The root is fetched anew on each call because an undo replaces the song object. Parts
        // and their lines are visited in order, so in a whole structure the starts come out
        // ascending.
        SongFragment* root = Current()->rootFragment;
        for (int p = 0; p < root->CountChildren(); ++p)
            for (int l = 0; l < root->ChildAt(p)->CountChildren(); ++l)
            {
                SongFragment* line = root->ChildAt(p)->ChildAt(l);
                lines.push_back({p, line->start, line->length});
            }
        return lines;
    }
    std::vector<int32_t> PhraseStarts()
    {
        std::vector<int32_t> starts;
        // The starts keep the order of the track's own list, so comparing them with the lines'
        // starts also checks that the phrases lie in time order. The track pointer must belong to
        // the current song; after an undo it has to be fetched again.
        for (PhraseInstance* phrase : track->phrases)
            starts.push_back(phrase->start);
        return starts;
    }
    // A negative line number asks for the part itself. The node belongs to the current song
    // object, so it must not be kept across an undo.
    SongFragment* Fragment(int part, int line = -1)
    {
        SongFragment* p = Current()->rootFragment->ChildAt(part);
        return line < 0 ? p : p->ChildAt(line);
    }
    static int CountStates() { return static_cast<int>(CompositionHistory::Get().Entries().size()); }

    Track* track = nullptr;
    std::unique_ptr<SongView> view;
};

TEST_F(StructureEdits, EachEditIsOneUndoStepAndUndoGivesTheCompositionBack)
{
    const std::vector<LineInfo> lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    const int32_t lineLength = lines[0].length;
    const struct
    {
        int part;
        int line;
        bool duplicate;
        const char* label;
        size_t lineCount;
        size_t phraseCount;
    } cases[] = {{0, -1, true, "Part duplicated", 6, 6},
                 {0, 1, true, "Line duplicated", 5, 5},
                 {1, -1, false, "Part removed", 2, 2},
                 {0, 0, false, "Line removed", 3, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The serialized body is what proves that the undo is complete; the lines and phrase
        // starts compared later only make a difference easier to read.
        const std::string before = CurrentBody();
        const std::vector<int32_t> startsBefore = PhraseStarts();
        bool done = false;
        OnWindow(
            [&]
            {
                SongFragment* target = Fragment(c.part, c.line);
                done = c.duplicate ? view->fStructureView.DuplicateStructureFragment(target)
                                   : view->fStructureView.DeleteStructureFragment(target);
            });
        ASSERT_TRUE(done);
        // The newest state is the edit's (an undo's redo branch is dropped by it); one undo then suffices.
        EXPECT_STREQ(CompositionHistory::Get().Entries().back().label, c.label);
        const std::vector<LineInfo> after = Lines();
        EXPECT_EQ(after.size(), c.lineCount);
        EXPECT_EQ(PhraseStarts().size(), c.phraseCount) << "the content goes with its lines";
        // Every line still has its phrase at its start: nothing was left behind or shifted off its line.
        std::vector<int32_t> expected;
        for (const LineInfo& line : after)
            expected.push_back(line.start);
        // Equal counts alone would also pass with two phrases on one line and none on another, so
        // the starts are compared one by one.
        EXPECT_EQ(PhraseStarts(), expected);
        for (const LineInfo& line : after)
            EXPECT_EQ(line.length, lineLength);

        // An undo brings a new song object: the view lets the old one go first, then follows.
        OnWindow([&] { view->SetSong(nullptr); });
        Post(file_command::kUndo);
        OnWindow([&] { view->SetSong(Current()); });
        // The old track went with the old song object. Without this the phrase checks, and the
        // next case, would read a dangling pointer.
        track = Current()->tracks.ItemAt(0);
        EXPECT_TRUE(SameBody(CurrentBody(), before));
        EXPECT_EQ(Lines(), lines);
        EXPECT_EQ(PhraseStarts(), startsBefore);
    }
}

TEST_F(StructureEdits, ABusySongLockChangesNothingAndSaysWhy)
{
    const std::string before = CurrentBody();
    const int states = CountStates();
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    // The lock is taken on a thread of its own, so that the edits on the window's side find it
    // held by somebody else.
    std::thread holder(
        [&]
        {
            // The lock is taken before held is set, so once the test sees held, the composition
            // really is busy. The flag and the wait share a mutex and a predicate, so a
            // notification sent early or a spurious wake-up does no harm.
            Current()->trackLock.Lock();
            {
                std::unique_lock lock(mutex);
                held = true;
                changed.notify_all();
                changed.wait(lock, [&] { return release; });
            }
            Current()->trackLock.Unlock();
        });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    // Both start as true, so a false afterwards can only come from the calls.
    bool duplicated = true;
    bool removed = true;
    OnWindow(
        [&]
        {
            duplicated = view->fStructureView.DuplicateStructureFragment(Fragment(0));
            removed = view->fStructureView.DeleteStructureFragment(Fragment(1, 0));
        });
    // The text is that of the latest refusal: the delete ran second and replaced whatever the
    // duplicate had left. Only EXPECT checks are used until the holder is joined, because an
    // ASSERT would return from the test with a running thread, and destroying that ends the
    // program.
    EXPECT_STREQ(view->fStructureView.last_structure_refusal.String(),
                 "The composition is busy: nothing was removed.");
    bool dropped = true;
    OnWindow(
        [&]
        {
            PMessage drag(FourCC("line"));
            // With the lock free this would be a valid move, the last line in front of the first,
            // so the refusal comes from the lock alone.
            drag.AddPointer("line", Fragment(1, 1));
            dropped = view->fStructureView.DropOnStructureName(Fragment(0, 0), &drag);
        });
    EXPECT_FALSE(dropped);
    EXPECT_STREQ(view->fStructureView.last_structure_refusal.String(),
                 "The composition is busy: nothing was moved.");
    // The call's result is not looked at here, so the refusal text and the unchanged composition
    // at the end stand as evidence. The negative change below is covered by the unchanged
    // composition alone.
    OnWindow([&] { view->fStructureView.ChangeLineLength(Fragment(0, 0), 1024); });
    EXPECT_STREQ(view->fStructureView.last_structure_refusal.String(),
                 "The composition is busy: the line keeps its length.");
    OnWindow([&] { view->fStructureView.ChangeLineLength(Fragment(0, 0), -512); });
    {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    // The holder has let go of the song lock by the time the body is serialized and compared
    // below.
    holder.join();
    EXPECT_FALSE(duplicated);
    EXPECT_FALSE(removed);
    EXPECT_EQ(CountStates(), states) << "no undo step";
    // The view's own counter stays at 0 even after the set-up, which recorded its state through
    // the editor.
    EXPECT_EQ(view->recorded_undo_steps, 0);
    EXPECT_TRUE(SameBody(CurrentBody(), before));
}
} // namespace

namespace
{
// Deleting down to the last line: a part's only line takes its part with it, and the last line stays.
TEST_F(StructureEdits, ThePartOfAnOnlyLineGoesWithItAndTheLastLineStays)
{
    const struct
    {
        int part;
        int line;
        bool removed;
        const char* label;
        size_t lines;
    } steps[] = {{1, 0, true, "Line removed", 3},
                 {1, 0, true, "Part removed", 2},
                 {0, 0, true, "Line removed", 1},
                 {0, 0, false, nullptr, 1},
                 {0, -1, false, nullptr, 1}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(testing::Message() << step.part << "/" << step.line);
        bool removed = false;
        OnWindow([&]
                 { removed = view->fStructureView.DeleteStructureFragment(Fragment(step.part, step.line)); });
        EXPECT_EQ(removed, step.removed);
        // A refused step has no label to compare, and the last label would still be that of the
        // step before.
        if (step.label != nullptr)
        {
            EXPECT_STREQ(view->last_undo_label.String(), step.label);
        }
        EXPECT_EQ(Lines().size(), step.lines);
        EXPECT_EQ(PhraseStarts().size(), step.lines) << "each line's phrase goes with it";
    }
    // The last step asks for the whole part and is refused as well, since the last line would go
    // with it.
    EXPECT_STREQ(view->fStructureView.last_structure_refusal.String(),
                 "The composition keeps at least one line.");
}
} // namespace

namespace
{
// A name button's drop as the window delivers it: the 'part' or 'line' message with the dragged node.
PMessage NameDrag(SongFragment* dragged)
{
    // The level decides both the message's code and the name of its pointer, 1 for a part and
    // otherwise a line, so the two cannot disagree. The message carries the bare node pointer, and
    // the node has to stay alive until the drop is done.
    PMessage message(FourCC(dragged->level == 1 ? "part" : "line"));
    message.AddPointer(dragged->level == 1 ? "part" : "line", dragged);
    return message;
}

class StructureNameDrops : public StructureEdits
{
public:
    // Per part, the pitch of the phrase at each of its lines' starts: which line's content lies there.
    std::vector<std::vector<int>> Content()
    {
        std::vector<std::vector<int>> parts;
        SongFragment* root = Current()->rootFragment;
        for (int p = 0; p < root->CountChildren(); ++p)
        {
            std::vector<int> pitches;
            for (int l = 0; l < root->ChildAt(p)->CountChildren(); ++l)
            {
                // A line keeps -1 when no phrase with notes starts exactly where it does, so
                // content that was lost or shifted shows up as a wrong pitch.
                int pitch = -1;
                for (PhraseInstance* phrase : track->phrases)
                    if (phrase->start == root->ChildAt(p)->ChildAt(l)->start &&
                        phrase->definition.notes.CountEvents() > 0)
                        pitch = phrase->definition.notes.EventAt(0).note_index;
                pitches.push_back(pitch);
            }
            parts.push_back(pitches);
        }
        return parts;
    }
};
} // namespace

TEST_F(StructureNameDrops, EachDropMovesItsContentAsOneUndoStep)
{
    const std::vector<std::vector<int>> start = Content();
    ASSERT_EQ(start.size(), 2u);
    const int a = start[0][0], b = start[0][1], c = start[1][0], d = start[1][1];
    // With two equal pitches, a wrong arrangement could compare equal to the expected one.
    ASSERT_EQ(std::set<int>({a, b, c, d}).size(), 4u) << "every line's phrase can be told apart";
    const struct
    {
        const char* name;
        int draggedPart, draggedLine, targetPart, targetLine;
        const char* label;
        // A line dropped on a line lands before it, and a line dropped on a part becomes that
        // part's first. Dragging d onto a therefore gives d, a, b and leaves c alone in its part;
        // dragging b onto the second part gives b, c, d there.
        std::vector<std::vector<int>> content;
    } cases[] = {
        {"a line before a line of another part", 1, 1, 0, 0, "Lines rearranged", {{d, a, b}, {c}}},
        {"a line before the one before it", 0, 1, 0, 0, "Lines rearranged", {{b, a}, {c, d}}},
        {"a part before the part before it", 1, -1, 0, -1, "Parts rearranged", {{c, d}, {a, b}}},
        {"a line first into a part", 0, 1, 1, -1, "Lines rearranged", {{a}, {b, c, d}}},
        {"a part's only line into another part", 1, 0, 0, 1, "Lines rearranged", {{a, c, b}, {d}}},
    };
    // Inside the loop c is the case and hides the pitch c from above; the expected contents were
    // already filled in with the pitches.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string before = CurrentBody();
        bool done = false;
        // The pointer is kept because its indices no longer lead to the node after the drop. The
        // checks further down rely on the move keeping the same node object, and they have to come
        // before the undo, which replaces the song.
        SongFragment* dragged = Fragment(c.draggedPart, c.draggedLine);
        OnWindow(
            [&]
            {
                const PMessage drag = NameDrag(dragged);
                done = view->fStructureView.DropOnStructureName(Fragment(c.targetPart, c.targetLine), &drag);
            });
        ASSERT_TRUE(done);
        EXPECT_STREQ(CompositionHistory::Get().Entries().back().label, c.label);
        EXPECT_EQ(Content(), c.content);
        // The structure stays whole: lines follow one another without gaps; a moved line wears its part's
        // colour.
        int32_t at = 0;
        // Each line has to start where the one before it ended, beginning at 0, across the border
        // between parts too.
        for (const LineInfo& line : Lines())
        {
            EXPECT_EQ(line.start, at);
            at = line.start + line.length;
        }
        if (dragged->level == 2)
        {
            EXPECT_EQ(dragged->colour, dragged->parent->colour);
        }

        OnWindow([&] { view->SetSong(nullptr); });
        Post(file_command::kUndo);
        OnWindow([&] { view->SetSong(Current()); });
        track = Current()->tracks.ItemAt(0);
        EXPECT_TRUE(SameBody(CurrentBody(), before));
        EXPECT_EQ(Content(), start);
    }
}

TEST_F(StructureNameDrops, APartEmptiedByItsLastLineGoesWithTheSameStep)
{
    // Leaves the second part with a single line. The state count is taken after this, so it
    // measures the drop alone.
    OnWindow([&] { view->fStructureView.DeleteStructureFragment(Fragment(1, 1)); });
    const std::vector<std::vector<int>> start = Content();
    const int states = CountStates();
    bool done = false;
    OnWindow(
        [&]
        {
            const PMessage drag = NameDrag(Fragment(1, 0));
            done = view->fStructureView.DropOnStructureName(Fragment(0, 0), &drag);
        });
    ASSERT_TRUE(done);
    // One part remains, with the moved line in front of the two that were there. Had the emptied
    // part stayed, the content would show a second, empty list.
    EXPECT_EQ(Content(), (std::vector<std::vector<int>>{{start[1][0], start[0][0], start[0][1]}}));
    EXPECT_EQ(CountStates(), states + 1);
}

TEST_F(StructureNameDrops, WrongKindsAndDropsThatChangeNothingRecordNothing)
{
    const std::string before = CurrentBody();
    const int states = CountStates();
    const struct
    {
        const char* name;
        int draggedPart, draggedLine, targetPart, targetLine;
        const char* refusal;
    } cases[] = {
        {"a part on a line", 1, -1, 0, 0, "Only lines can be dropped here"},
        {"a line on itself", 0, 0, 0, 0, ""},
        {"a line on the line after it", 0, 0, 0, 1, ""},
        {"a part on itself", 0, -1, 0, -1, ""},
        {"the first line on its own part", 0, 0, 0, -1, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each case, since an earlier refusal would otherwise still be there when the
        // silent cases compare with an empty text.
        view->fStructureView.last_structure_refusal = "";
        bool done = true;
        OnWindow(
            [&]
            {
                const PMessage drag = NameDrag(Fragment(c.draggedPart, c.draggedLine));
                done = view->fStructureView.DropOnStructureName(Fragment(c.targetPart, c.targetLine), &drag);
            });
        EXPECT_FALSE(done);
        EXPECT_STREQ(view->fStructureView.last_structure_refusal.String(), c.refusal);
    }
    bool done = true;
    OnWindow(
        [&]
        {
            // A message of another kind, carrying no node at all, has to be turned away by its
            // code.
            PMessage other(FourCC("DRph"));
            done = view->fStructureView.DropOnStructureName(Fragment(1), &other);
        });
    EXPECT_FALSE(done);
    EXPECT_STREQ(view->fStructureView.last_structure_refusal.String(),
                 "Only parts or lines can be dropped here");
    // A node of another song is nothing this view can move.
    Song elsewhere;
    auto* foreignPart = new SongFragment;
    // The nodes hang in the other song's tree, and that song lives until the test ends, so the
    // dragged pointer is valid and only its owner is wrong.
    elsewhere.rootFragment->AddChild(foreignPart);
    auto* foreignLine = new SongFragment;
    foreignPart->AddChild(foreignLine);
    OnWindow(
        [&]
        {
            const PMessage drag = NameDrag(foreignLine);
            done = view->fStructureView.DropOnStructureName(Fragment(0, 0), &drag);
        });
    EXPECT_FALSE(done);
    // The count was taken before the first case, so this covers each drop above, the foreign one
    // included.
    EXPECT_EQ(CountStates(), states);
    EXPECT_EQ(view->recorded_undo_steps, 0);
    EXPECT_TRUE(SameBody(CurrentBody(), before));
}
