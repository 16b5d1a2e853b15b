// Note editing across the lanes: the note mapping change of the selected notes, the selection rules of the
// "sel" menu, and copying and deleting the selected notes of every lane.
#include "SongViewFixture.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/FourCC.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/phrase/PitchResolution.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace
{
class NoteEditing : public SongViewTest
{
public:
    // A plain phrase of notes (start, length, pitch) on the track.
    PhraseInstance* AddNotes(Track* track, int32_t start, int32_t length,
                             const std::vector<std::array<int32_t, 3>>& notes)
    {
        auto* instance = new PhraseInstance();
        instance->length = length;
        instance->definition.length = length;
        instance->definition.name = "Notes";
        PhraseNoteList list(PhraseNoteList::kEmpty);
        list.length = length;
        for (const auto& n : notes)
        {
            PhraseNoteEvent event(n[0], n[1], n[2], 100);
            list.AddEvent(event);
        }
        instance->definition.notes = list;
        instance->edit_notes = list;
        instance->rendered_notes = list;
        track->AddPhrase(instance, start);
        return instance;
    }
    SongView& NoteView()
    {
        SongView& v = MakeView();
        v.editing_mode = 1;
        v.RebuildLayout();
        return v;
    }
    PhraseEditorElement2* Lane(const Track* track) const
    {
        const segmentinfo* band = BandOf(track);
        return band != nullptr ? band->piano_roll : nullptr;
    }
    static void SelectAll(PhraseInstance* phrase)
    {
        for (PhraseNoteEvent& note : phrase->edit_notes.events)
            note.flags |= PhraseNoteEvent::kSelected;
    }
    static std::vector<int32_t> SelectedStarts(const PhraseInstance* phrase)
    {
        std::vector<int32_t> out;
        for (const PhraseNoteEvent& note : phrase->edit_notes.events)
            if ((note.flags & PhraseNoteEvent::kSelected) != 0) out.push_back(note.start);
        return out;
    }
};

TEST_F(NoteEditing, NoteMappingChangeOfTheFocusedLane)
{
    PhraseInstance* inside = AddNotes(instrument, 0, 1024, {{0, 256, 64}, {256, 256, 67}});
    // The structure ends at 7680: the second phrase's note (at 8704) lies past it.
    PhraseInstance* outside = AddNotes(instrument, 7168, 2048, {{1536, 256, 60}});
    SongView& v = NoteView();
    PhraseEditorElement2* lane = Lane(instrument);
    ASSERT_NE(lane, nullptr);

    // No lane with the focus: the setting changes, nothing is converted or recorded.
    v.SetNoteMapping(pitch_encoding::kAbsolute);
    EXPECT_EQ(v.note_mapping, pitch_encoding::kAbsolute);
    EXPECT_TRUE(v.last_undo_label.IsEmpty());

    // A focused lane without a selected note still records the step.
    v.focused_piano_roll = lane;
    v.SetNoteMapping(pitch_encoding::kChordRelativeAlt);
    EXPECT_EQ(std::string(v.last_undo_label.String()), "Notes changed");

    // The selected notes are described anew, keeping their pitch and their selection; the note past the
    // structure stops the run without an undo step.
    v.last_undo_label = "";
    SelectAll(inside);
    // Rendering found no chord for it and left its working list empty; the lane edits it all the same.
    outside->CopyNotesToEditList();
    SelectAll(outside);
    ASSERT_EQ(outside->edit_notes.CountEvents(), 1);
    ASSERT_EQ(outside->start, 7168);
    v.SetNoteMapping(pitch_encoding::kAbsolute);
    EXPECT_TRUE(v.last_undo_label.IsEmpty());
    EXPECT_EQ(inside->note_mapping, pitch_encoding::kAbsolute);
    for (const PhraseNoteEvent& note : inside->definition.notes.events)
        EXPECT_EQ(note.flags & PhraseNoteEvent::kSelected, PhraseNoteEvent::kSelected);
    EXPECT_EQ(SelectedStarts(inside), (std::vector<int32_t>{0, 256}));
    std::vector<int> pitches;
    for (PhraseNoteEvent& note : inside->definition.notes.events)
    {
        BasicChord chord = SongViewTriad(0, false, 1024);
        chord.CalculateNotes(song.GetScaleAt(0));
        pitches.push_back(note.CalculatePitch(&chord, song.GetScaleAt(0), true, false, 0, 0, false));
    }
    EXPECT_EQ(pitches, (std::vector<int>{64, 67}));
}

// A locked phrase sounds the fixture's C and A minor as C E G and C E A (the minor chord nearest the one
// before): described anew, its notes keep those pitches, not the minor chord's root-position ones.
TEST_F(NoteEditing, ANoteMappingChangeOfALockedPhraseKeepsWhatItPlays)
{
    auto* phrase = new PhraseInstance();
    phrase->length = 2048;
    phrase->definition.length = 2048;
    PhraseNoteList tones(PhraseNoteList::kEmpty);
    tones.length = 2048;
    for (int bar = 0; bar < 2; ++bar)
        for (int tone = 0; tone < 3; ++tone)
        {
            PhraseNoteEvent note(bar * 1024, 1024, 60, 100);
            note.flags = PhraseNoteEvent::kChordTone;
            note.note_index = static_cast<int8_t>(tone);
            tones.AddEvent(note);
        }
    phrase->definition.notes = tones;
    phrase->edit_notes = tones;
    phrase->rendered_notes = tones;
    phrase->lock_to_scale = PhraseInstance::kLockNearest;
    ASSERT_TRUE(instrument->AddPhrase(phrase, 0));
    SongView& v = NoteView();
    // The note lanes resolve the working list when the track next renders.
    instrument->MarkAllDirty(true);
    v.RebuildLayout();
    // Bar and pitch of each note (bar 1 adds 1000), in order.
    const auto pitches = [](const PhraseNoteList& list)
    {
        std::vector<int> out;
        for (const PhraseNoteEvent& note : list.events)
            out.push_back(note.start / 1024 * 1000 + note.note_rendered);
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<int> led = {60, 64, 67, 1060, 1064, 1069};
    ASSERT_EQ(pitches(phrase->edit_notes), led);

    v.focused_piano_roll = Lane(instrument);
    SelectAll(phrase);
    v.SetNoteMapping(pitch_encoding::kAbsolute);
    std::vector<int> described;
    for (const PhraseNoteEvent& note : phrase->definition.notes.events)
        described.push_back(note.start / 1024 * 1000 +
                            ((note.flags & PhraseNoteEvent::kAbsolute) != 0 ? note.note_index : -1));
    std::sort(described.begin(), described.end());
    EXPECT_EQ(described, led);
    EXPECT_EQ(pitches(phrase->edit_notes), led) << "as the lane shows them";
    song.InvalidateAll();
    song.RenderPhrases2(false);
    EXPECT_EQ(pitches(phrase->rendered_notes), led) << "as they play";
}

TEST_F(NoteEditing, SelectionRules)
{
    const struct
    {
        const char* rule;
        std::vector<int32_t> selected; // starts of the notes selected, of lengths 64, 272, 256, 128, 20, 48
    } rows[] = {
        {"=/16", {0, 1024}}, {"<16t", {512, 1024}}, {"=1/4", {128}},
        {"=1/8", {384}},     {"<32t", {512}},       {"none", {}},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.rule);
        Song local;
        BuildStructureInto(local);
        auto* track = new Track(Track::kTypeMIDI, local.nextTrackId++, nullptr, &local, false);
        local.AddTrack(track);
        track->selected = 1;
        PhraseInstance* phrase = AddNotes(track, 0, 2048,
                                          {{0, 64, 60},
                                           {128, 272, 62},
                                           {256 + 128, 128, 64},
                                           {512, 20, 65},
                                           {1024, 48, 67},
                                           {128 + 0, 256, 69}});
        // The quarter of 256 starts at 128 too: its start is shared with the 272 note.
        view = std::make_unique<SongView>(&editor, &host);
        view->SetSong(&local);
        view->editing_mode = 1;
        view->RebuildLayout();
        uint32_t code = 0;
        if (std::string(r.rule) != "none") code = FourCC(*reinterpret_cast<const char(*)[5]>(r.rule));
        view->ApplyNoteSelectionRule(code);
        std::vector<int32_t> expected = r.selected;
        EXPECT_EQ(SelectedStarts(phrase), expected);
        view.reset();
    }
}

TEST_F(NoteEditing, WithoutALaneOrASelectedTrackTheRuleAsksForOne)
{
    instrument->selected = 0;
    PhraseInstance* phrase = AddNotes(instrument, 0, 1024, {{0, 64, 60}});
    SongView& v = NoteView();
    EXPECT_FALSE(v.ApplyNoteSelectionRule(FourCC("=/16")));
    EXPECT_EQ(std::string(v.last_feedback.String()), "Select a track or note first");
    EXPECT_TRUE(SelectedStarts(phrase).empty());
}

TEST_F(NoteEditing, ALaneOrPhraseThatIsGoneIsNoLongerFocused)
{
    PhraseInstance* phrase = AddNotes(instrument, 0, 1024, {{0, 64, 60}, {256, 256, 62}});
    SongView& v = NoteView();
    // A relayout retires lanes and an undo replaces phrases: the view's focus may still name them.
    PhraseEditorElement2 retired(nullptr, 0, EM_LANE_EDIT);
    PhraseInstance removed;
    v.focused_piano_roll = &retired;
    v.note_edit_target = &removed;
    v.focused_note_index = 0;
    EXPECT_EQ(v.FocusedLane(), nullptr);
    EXPECT_EQ(v.LiveNoteEditTarget(), nullptr);

    // The mapping is only the setting then; nothing is converted or recorded.
    removed.note_mapping = 0;
    v.SetNoteMapping(pitch_encoding::kAbsolute);
    EXPECT_EQ(removed.note_mapping, 0);
    EXPECT_TRUE(v.last_undo_label.IsEmpty());
    // A rule goes to the selected track's lane instead.
    ASSERT_EQ(instrument->selected, 1);
    EXPECT_TRUE(v.ApplyNoteSelectionRule(FourCC("=/16")));
    EXPECT_EQ(SelectedStarts(phrase), (std::vector<int32_t>{0}));
    v.focused_piano_roll = nullptr;
    v.note_edit_target = nullptr;
}

TEST_F(NoteEditing, CopyGathersTheLanesIntoOnePastedPhrase)
{
    PhraseInstance* a = AddNotes(instrument, 0, 1024, {{512, 256, 60}, {0, 64, 62}});
    Track* lead = AddTrack(Track::kTypeMIDI, "Lead", 64);
    PhraseInstance* b = AddNotes(lead, 512, 1024, {{256, 128, 72}});
    SongView& v = NoteView();
    a->edit_notes.EventAt(0).flags |= PhraseNoteEvent::kSelected;
    b->edit_notes.EventAt(0).flags |= PhraseNoteEvent::kSelected;
    v.CopySelectedNotesToClipboard();
    ASSERT_NE(v.note_clipboard, nullptr);
    const PhraseInstance& pasted = *v.note_clipboard;
    EXPECT_EQ(std::string(pasted.definition.name.String()), "Pasted");
    std::vector<int32_t> starts;
    for (const PhraseNoteEvent& note : pasted.definition.notes.events)
        starts.push_back(note.start);
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 256}));
    EXPECT_EQ(pasted.definition.notes.length, 384);
    EXPECT_EQ(pasted.length, 384);

    // Nothing selected: an empty "Pasted" phrase.
    DeselectAll(a->edit_notes);
    DeselectAll(b->edit_notes);
    v.CopySelectedNotesToClipboard();
    EXPECT_EQ(v.note_clipboard->definition.notes.CountEvents(), 0);

    // Deleting takes the selected notes of every lane in one step.
    a->edit_notes.EventAt(1).flags |= PhraseNoteEvent::kSelected;
    b->edit_notes.EventAt(0).flags |= PhraseNoteEvent::kSelected;
    v.DeleteSelectedNotes();
    EXPECT_EQ(a->definition.notes.CountEvents(), 1);
    // A phrase left without notes goes with them.
    EXPECT_EQ(lead->phrases.CountItems(), 0);
    EXPECT_EQ(std::string(v.last_undo_label.String()), "Notes deleted");
    EXPECT_EQ(v.note_edit_target, nullptr);
}

TEST_F(NoteEditing, TheInspectorTargetIsLeftAloneInPhraseEditing)
{
    PhraseInstance* phrase = AddNotes(instrument, 0, 1024, {{0, 64, 60}});
    SongView& v = MakeView();
    v.SetNoteInspectorTarget(nullptr, phrase, 0);
    EXPECT_EQ(v.note_edit_target, nullptr);
    EXPECT_EQ(v.focused_note_index, -1);
    v.editing_mode = 1;
    v.SetNoteInspectorTarget(nullptr, phrase, 0);
    EXPECT_EQ(v.note_edit_target, phrase);
    EXPECT_EQ(v.note_inspector_track, instrument);
}
} // namespace
