#include "editor/PhraseEditHistory.h"

#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A state as the pitches of its notes, "s" marking a selected one.
std::string Pitches(const PhraseDef& phrase)
{
    std::string text;
    for (int i = 0; i < phrase.notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& note = phrase.notes.EventAt(i);
        text += std::to_string(note.note_rendered) + ((note.flags & PhraseNoteEvent::kSelected) ? "s " : " ");
    }
    return text;
}

void SetNotes(PhraseNoteList& list, std::initializer_list<int> pitches, bool selected = false)
{
    list.Clear(1024);
    int32_t start = 0;
    for (int pitch : pitches)
    {
        PhraseNoteEvent note(start, 256, pitch, 100);
        if (selected) note.flags |= PhraseNoteEvent::kSelected;
        list.AddEvent(note);
        start += 256;
    }
}

struct Buttons
{
    int index;
    int count;
    bool back;
    bool forward;
};

void ExpectButtons(const PhraseEditHistory& history, Buttons expected, const char* when)
{
    EXPECT_EQ(history.Index(), expected.index) << when;
    EXPECT_EQ(history.Count(), expected.count) << when;
    EXPECT_EQ(history.BackEnabled(), expected.back) << when;
    EXPECT_EQ(history.ForwardEnabled(), expected.forward) << when;
}
} // namespace

TEST(PhraseEditHistoryTest, EditsBackForwardAndANewEditDropTheLaterStates)
{
    PhraseEditHistory history;
    int refreshes = 0;
    history.SetRefresh([&] { ++refreshes; });
    SetNotes(history.EditedPhrase().notes, {60}, true);
    history.Start(true);
    ExpectButtons(history, {0, 1, false, false}, "fresh");
    EXPECT_EQ(Pitches(history.StateAt(0)), "60 ") << "states are kept without selection";

    PhraseDef source;
    SetNotes(source.notes, {60});
    PhraseInstance instance(&source);
    instance.flags |= 0x100; // the length is kept: no fitting
    history.SetPhraseInstance(&instance);
    for (int pitch : {62, 64, 65})
    {
        SetNotes(instance.edit_notes, {60, pitch});
        history.RecordEdit();
    }
    ExpectButtons(history, {3, 4, true, false}, "three edits");
    EXPECT_EQ(Pitches(instance.definition), "60 65 ");
    EXPECT_NE(instance.flags & 0x200000u, 0u);

    // Forward at the last state changes nothing and refreshes nothing.
    history.Forward();
    EXPECT_EQ(refreshes, 0);
    history.Back();
    history.Back();
    ExpectButtons(history, {1, 4, true, true}, "two back");
    EXPECT_EQ(Pitches(history.EditedPhrase()), "60 62 ");
    EXPECT_EQ(refreshes, 2);

    SetNotes(instance.edit_notes, {60, 67});
    history.RecordEdit();
    ExpectButtons(history, {2, 3, true, false}, "new edit after back");
    EXPECT_EQ(Pitches(history.StateAt(2)), "60 67 ");

    history.Back();
    history.Back();
    ExpectButtons(history, {0, 3, false, true}, "at the oldest");
    history.Back();
    EXPECT_EQ(refreshes, 4);
    history.Forward();
    EXPECT_EQ(Pitches(history.EditedPhrase()), "60 62 ");

    // Without an instance a record only drops the later states.
    history.SetPhraseInstance(nullptr);
    history.RecordEdit();
    ExpectButtons(history, {1, 2, true, false}, "record without instance");

    // A state recorded after stepping back is the current, newest state.
    history.Back();
    SetNotes(history.EditedPhrase().notes, {72});
    history.Start(false);
    ExpectButtons(history, {1, 2, true, false}, "start without reset");
    EXPECT_EQ(Pitches(history.StateAt(1)), "72 ");
}

TEST(PhraseEditHistoryTest, TheHistoryIsCappedAndKeepsTheNewestStates)
{
    const size_t oneState = sizeof(PhraseDef) + 2 * sizeof(PhraseNoteEvent);
    PhraseEditHistory history(5, 6 * oneState);
    history.Start(true);
    PhraseDef source;
    PhraseInstance instance(&source);
    instance.flags |= 0x100;
    history.SetPhraseInstance(&instance);
    for (int pitch = 40; pitch < 60; ++pitch)
    {
        SetNotes(instance.edit_notes, {36, pitch});
        history.RecordEdit();
    }
    ExpectButtons(history, {4, 5, true, false}, "entries capped");
    EXPECT_EQ(Pitches(history.StateAt(0)), "36 55 ");
    EXPECT_EQ(Pitches(history.StateAt(4)), "36 59 ");

    // One phrase larger than the byte cap stays, alone, as the current state.
    instance.edit_notes.Clear(1024);
    for (int i = 0; i < 1000; ++i)
        instance.edit_notes.AddEvent(PhraseNoteEvent(i, 1, 60, 100));
    history.RecordEdit();
    ExpectButtons(history, {0, 1, false, false}, "bytes capped");
    EXPECT_EQ(history.StateAt(0).notes.CountEvents(), 1000);
}
