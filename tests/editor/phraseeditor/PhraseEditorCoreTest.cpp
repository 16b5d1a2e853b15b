/*
 * Checks the element's state apart from editing notes by mouse: the flags and note list that go
 * with a mode, what binding phrases and tracks changes, who frees the phrases, where a dropped
 * file goes and which lane was pressed last. The tests mostly set fields directly, make a call and
 * read the fields back. Elements hold plain pointers to phrases and tracks that belong to the
 * test, except where one test hands ownership over. The last clicked element is static state
 * shared by all elements, so the tests that set it return it to null before they end.
 */
#include "PhraseEditorFixture.h"

#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Track.h"

#include <string>

#include <gtest/gtest.h>

namespace phrase_editor_core_test
{

using namespace editing_flags;

TEST(PhraseEditorCore, ConstructionFixesTheNoteEditingFlagAndMargin)
{
    // The constructor corrects the bit in both directions: here it is masked out and comes back
    // set, and below it is passed in and comes back clear. The mode decides, not the caller's
    // flags.
    PhraseEditorElement2 editPage(nullptr, 0x30074393 & ~EF_NOTE_EDITING, EM_EDIT_NOTES);
    EXPECT_NE(editPage.flags & EF_NOTE_EDITING, 0u);
    EXPECT_EQ(editPage.margin, 1.0f);
    PhraseEditorElement2 browser(nullptr, 0x18042 | EF_NOTE_EDITING, EM_DISPLAY);
    EXPECT_EQ(browser.flags & EF_NOTE_EDITING, 0u);
    EXPECT_EQ(browser.margin, 0.0f);
    EXPECT_STREQ(browser.GetName(), "phraseeditorelement");
    EXPECT_EQ(browser.MinWidth(), 64);
    EXPECT_EQ(browser.MinHeight(), 16);
    EXPECT_EQ(browser.Weight(), -2.0f);
}

TEST(PhraseEditorCore, SetEditingModeKeepsTheCurrentInstanceOnlyForTheSameMode)
{
    struct Case
    {
        EditingMode2 from;
        EditingMode2 to;
        bool keepsInstance;
        bool noteEditing;
    };
    // The instance survives only where both modes are equal. Note editing depends on the new mode
    // alone: on for EM_LANE_EDIT and EM_EDIT_NOTES, off for the others listed, including 77, which
    // is no named mode here.
    const Case cases[] = {
        {EM_LANE_EDIT, EM_LANE_EDIT, true, true},   {EM_DISPLAY, EM_LANE_EDIT, false, true},
        {EM_DISPLAY, EM_EDIT_NOTES, false, true},   {EM_LANE_EDIT, EM_DISPLAY, false, false},
        {EM_EDIT_NOTES, EM_TAB_EDIT, false, false}, {EM_EDIT_NOTES, EditingMode2(77), false, false},
        {EM_DISPLAY, EM_DISPLAY, true, false},
    };
    auto instance = MakeInstance(0, 1024, {});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        PhraseEditorElement2 element(nullptr, 0x5B0B, c.from);
        element.currentInstance = instance.get();
        element.SetEditingMode(c.to);
        EXPECT_EQ(element.mode, c.to);
        EXPECT_EQ(element.currentInstance != nullptr, c.keepsInstance);
        EXPECT_EQ((element.flags & EF_NOTE_EDITING) != 0, c.noteEditing);
        // The other bits stay as the owner gave them.
        EXPECT_EQ(element.flags & ~EF_NOTE_EDITING, 0x5B0Bu);
    }
}

TEST(PhraseEditorCore, EachModeEditsItsOwnNoteList)
{
    auto instance = MakeInstance(0, 1024, {{0, 256, 60}});
    Track guitar(Track::kTypeGuitarTab, 1, nullptr, nullptr, false);
    // The track is declared after the instance and so is destroyed first, which is why the pointer
    // is reset at the end of the test.
    instance->track = &guitar;
    struct Case
    {
        EditingMode2 mode;
        PhraseNoteList* expected;
    };
    // Modes that only show a phrase get the rendered notes, and rhythm editing works on the
    // definition directly. EM_TAB_EDIT gets the rendered notes too, as long as the track does not
    // allow tablature editing. Values without a list give null, so callers have to check for it.
    const Case cases[] = {
        {EM_DISPLAY, &instance->rendered_notes},
        {EM_EDIT_NOTES, &instance->edit_notes},
        {EM_EDIT_RHYTHM, &instance->definition.notes},
        {EM_LANE_EDIT, &instance->edit_notes},
        {EM_EDIT_RHYTHM_LENGTH, nullptr},
        {EM_PREVIEW, &instance->rendered_notes},
        {EM_GLOBAL_ENVELOPE, &instance->rendered_notes},
        {EM_TRACK_ENVELOPE, &instance->rendered_notes},
        {EM_TAB_DISPLAY, &instance->rendered_notes},
        {EM_TAB_EDIT, &instance->rendered_notes},
        {EditingMode2(7), nullptr},
        {EditingMode2(0), nullptr},
    };
    for (const Case& c : cases)
    {
        PhraseEditorElement2 element(nullptr, 0, c.mode);
        EXPECT_EQ(element.GetNoteList(instance.get()), c.expected) << c.mode;
        // A null instance gives null in each of these modes, even in those that have a list.
        EXPECT_EQ(element.GetNoteList(nullptr), nullptr);
    }
    // A guitar track that allows tablature editing edits the own notes.
    guitar.tabEditable = 1;
    // Same mode and same instance as in the table; only the track's setting has changed, and with
    // it the list.
    PhraseEditorElement2 tab(nullptr, 0, EM_TAB_EDIT);
    EXPECT_EQ(tab.GetNoteList(instance.get()), &instance->edit_notes);
    instance->track = nullptr;
}

TEST(PhraseEditorCore, BindingMarksBothOverlapSetsDirtyAndOneTrackBringsItsLaneView)
{
    PhraseEditorElement2 element(nullptr, 0x5B0B, EM_DISPLAY);
    auto a = MakeInstance(0, 1024, {});
    auto b = MakeInstance(1024, 1024, {});
    EXPECT_EQ(element.GetFirstPhraseInstance(), nullptr);
    // Cleared by hand, so that a 1 found below can come only from the binding calls.
    element.layoutDirty[0] = element.layoutDirty[1] = 0;
    element.AddPhraseInstance(a.get());
    element.AddPhraseInstance(b.get());
    EXPECT_EQ(element.GetFirstPhraseInstance(), a.get());
    EXPECT_EQ(element.layoutDirty[0], 1);
    EXPECT_EQ(element.layoutDirty[1], 1);

    Track first(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    // The three values differ from each other and the second track has another zoom, so a mixed-up
    // field or a view taken from the wrong track is noticed.
    first.editorZoom = 9.0f;
    first.editorScrollRow = 40;
    first.editorScrollOffset = 3;
    Track second(Track::kTypeMIDI, 2, nullptr, nullptr, false);
    second.editorZoom = 4.0f;
    element.layoutDirty[0] = element.layoutDirty[1] = 0;
    element.AddTrack(&first);
    element.AddTrack(&second); // a second track leaves the view of the first
    EXPECT_EQ(element.fixedRowHeight, 9.0f);
    EXPECT_EQ(element.fixedLowPitch, 40);
    EXPECT_EQ(element.verticalOffset, 3);
    EXPECT_EQ(element.layoutDirty[0], 1);

    element.layoutDirty[0] = element.layoutDirty[1] = 0;
    // This one call drops the tracks as well as the instances. It also has to come before the end
    // of the test, where the instances and tracks are destroyed ahead of the element that points
    // to them.
    element.ClearPhraseInstances();
    EXPECT_EQ(element.instances.CountItems(), 0);
    EXPECT_EQ(element.tracks.CountItems(), 0);
    EXPECT_EQ(element.layoutDirty[0], 1);
    EXPECT_EQ(element.layoutDirty[1], 1);
    // Nothing was deleted: the instances are still the owner's.
    EXPECT_EQ(a->start, 0);
    EXPECT_EQ(b->start, 1024);
}

TEST(PhraseEditorCore, OnlyAnOwningElementDeletesItsInstances)
{
    auto kept = MakeInstance(0, 512, {{0, 128, 60}});
    {
        // These flags differ from the owner's below in one bit, 0x20, which decides whether the
        // destructor deletes the bound instances.
        PhraseEditorElement2 viewer(nullptr, 0x18042, EM_DISPLAY);
        viewer.AddPhraseInstance(kept.get());
    }
    // Reading the notes after the viewer is gone shows that the instance is still alive.
    EXPECT_EQ(kept->rendered_notes.CountEvents(), 1);
    {
        // The leak checker of the checking build sees an instance the owning element failed to free.
        PhraseEditorElement2 owner(nullptr, 0x18062, EM_DISPLAY);
        // release() gives up the test's ownership; keeping the unique_ptr would delete the
        // instance a second time.
        owner.AddPhraseInstance(MakeInstance(0, 512, {{0, 128, 60}}).release());
        owner.AddPhraseInstance(MakeInstance(512, 512, {}).release());
    }
}

TEST(PhraseEditorCore, TheDestructorForgetsTheLastClickedElement)
{
    PhraseEditorElement2 other(nullptr, 0, EM_DISPLAY);
    {
        PhraseEditorElement2 clicked(nullptr, 0, EM_DISPLAY);
        PhraseEditorElement2::SetLastClicked(&clicked);
    }
    // The element cleared the static pointer as it was destroyed; otherwise it would now point to
    // a dead object.
    EXPECT_EQ(PhraseEditorElement2::LastClicked(), nullptr);
    PhraseEditorElement2::SetLastClicked(&other);
    {
        PhraseEditorElement2 unrelated(nullptr, 0, EM_DISPLAY);
    }
    // A destructor may clear the pointer only if it points to the element being destroyed, so the
    // unrelated one leaves it alone.
    EXPECT_EQ(PhraseEditorElement2::LastClicked(), &other);
    PhraseEditorElement2::SetLastClicked(nullptr);
}

TEST(PhraseEditorCore, ADroppedFileGoesOnlyToTheFileCallback)
{
    PhraseEditorElement2 element(nullptr, 0x2016030074393, EM_EDIT_NOTES);
    EXPECT_EQ(element.DropType(0), FourCC("_DRP"));
    std::vector<std::string> dropped;
    element.callbacks.fileDropped = [&](const char* path) { dropped.emplace_back(path); };
    int selections = 0;
    element.callbacks.phraseSelected = [&](PhraseInstance*, PhraseEditorElement2*) { ++selections; };

    PMessage drop(FourCC("_DRP"));
    drop.AddString("file", "/tmp/melody.mid");
    element.MessageDropped(PPoint{10, 10}, &drop);
    // Carries a "file" string under a different message code: the code decides, not the field, so
    // the path must not reach the callback.
    PMessage other(FourCC("DRph"));
    other.AddString("file", "/tmp/other.mid");
    element.MessageDropped(PPoint{10, 10}, &other);

    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0], "/tmp/melody.mid");
    EXPECT_EQ(selections, 0);
    // With the file callback set, the drop is handed on as a path and the element adds no phrase
    // of its own.
    EXPECT_EQ(element.instances.CountItems(), 0);
}

// The main editor's editing keys act on the lane pressed last: presses in the lane modes (display, lane
// editing and both tablature modes) record the element and its first track's id, the others leave them.
TEST(PhraseEditorCore, PressesInTheLaneModesRecordTheLastPressedLane)
{
    Track track(Track::kTypeMIDI, 17, nullptr, nullptr, false);
    const std::pair<EditingMode2, bool> modes[] = {
        {EM_DISPLAY, true},     {EM_LANE_EDIT, true},    {EM_TAB_DISPLAY, true}, {EM_TAB_EDIT, true},
        {EM_EDIT_NOTES, false}, {EM_EDIT_RHYTHM, false}, {EM_PREVIEW, false},    {EM_GLOBAL_ENVELOPE, false},
    };
    for (const auto& [mode, recorded] : modes)
    {
        SCOPED_TRACE(static_cast<int>(mode));
        // Forgets the element of the previous pass, so that a match below can come only from this
        // press.
        PhraseEditorElement2::SetLastClicked(nullptr);
        PhraseEditorElement2 element(nullptr, 0, mode);
        element.AddTrack(&track);
        element.SetFrame(PRect{0, 0, 100, 50});
        // Neither an editor nor a window is set up here, so the lane has to be recorded without
        // them.
        element.MouseDown(PPoint{10, 10}, 1, 1, 0);
        EXPECT_EQ(PhraseEditorElement2::LastClicked() == &element, recorded);
        if (recorded)
        {
            // Read only after a recorded press: in the other modes the id may still be 17 from an
            // earlier row and would prove nothing.
            EXPECT_EQ(PhraseEditorElement2::LastClickedTrackId(), 17);
        }
    }
    PhraseEditorElement2::SetLastClicked(nullptr);
}
} // namespace phrase_editor_core_test
