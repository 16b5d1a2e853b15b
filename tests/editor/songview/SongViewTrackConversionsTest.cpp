// The track headers' "Chord+", "Scale+" and "Abs" buttons: each rewrites how the track's notes are stored,
// and the notes must sound the same afterwards. The file the song exports before and after is read by
// python3-mido, an implementation of MIDI files that is not ours.
#include "SongViewFixture.h"

#include "editor/songview/UILightWeightButton.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PitchResolution.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/ScratchFolder.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kCtrl = SongView::kCtrlKey;
constexpr uint32_t kAlt = SongView::kAltKey;

class TrackConversions : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        // The chorus changes key; its chords include an inverted chord and a slash chord.
        SongFragment* chorus = song.rootFragment->ChildAt(1);
        chorus->scale.SetMajorOrMinor(7, false);
        SongFragment* verse = song.rootFragment->ChildAt(0);
        verse->ChildAt(1)->ChildAt(0)->chord.bass = 9;  // F/A: the chord over its third
        chorus->ChildAt(0)->ChildAt(1)->chord.bass = 7; // C/G: over its fifth
        chorus->ChildAt(1)->ChildAt(0)->chord.bass = 0; // Dm/C: a bass outside the chord
        song.SetStructureChanged(false);
        song.mergePending = 1;
        song.UpdateStructure();
    }

    // A phrase of absolute notes (start, length, pitch), rendered as they stand.
    PhraseInstance* AddNotes(Track* track, int32_t start, int32_t length,
                             const std::vector<std::array<int32_t, 3>>& notes, bool generated = false)
    {
        auto* instance = new PhraseInstance();
        instance->length = length;
        instance->definition.length = length;
        instance->definition.name = generated ? "Generated" : "Plain";
        PhraseNoteList list(PhraseNoteList::kEmpty);
        list.length = length;
        for (const auto& n : notes)
            list.AddEvent(PhraseNoteEvent(n[0], n[1], n[2], 100));
        instance->definition.notes = list;
        instance->edit_notes = list;
        instance->rendered_notes = list;
        if (generated)
        {
            instance->definition.flags |= PhraseDef::kGenerated;
            instance->definition.note_generator = std::make_unique<PhraseController>();
        }
        track->AddPhrase(instance, start);
        return instance;
    }

    // Every pitch class in and out of the scales, over chords with and without a bass of their own.
    void FillTrack(Track* track)
    {
        std::vector<std::array<int32_t, 3>> verse;
        const int pitches[] = {60, 61, 64, 66, 67, 70, 72, 57, 53, 48, 62, 69, 65, 71, 63, 76};
        for (int i = 0; i < 16; ++i)
            verse.push_back({i * 256, i % 3 == 0 ? 128 : 256, pitches[i]});
        AddNotes(track, 0, 4096, verse);
        std::vector<std::array<int32_t, 3>> chorus;
        for (int i = 0; i < 12; ++i)
            chorus.push_back({i * 256 + (i % 2) * 64, 192, 55 + (i * 5) % 24});
        AddNotes(track, 4096, 3072, chorus);
    }

    // The notes the song's MIDI file plays: "note start length pitch velocity channel" lines, as mido reads
    // them.
    std::vector<std::string> SoundingNotes(const char* name)
    {
        for (Track* track : song.tracks)
        {
            track->MarkAllDirty(true);
            track->RenderPhrases(true);
        }
        const std::string path = scratch / name;
        EXPECT_EQ(song.ExportMIDI(path.c_str(), 0, 0, true), 0);
        std::vector<std::string> notes;
        for (const std::string& line : mido_support::Dump(path, scratch.Path()))
            if (line.rfind("note ", 0) == 0) notes.push_back(line);
        return notes;
    }

    ScratchFolder scratch;
};

TEST_F(TrackConversions, EveryConversionKeepsTheSoundingNotes)
{
    REQUIRE_MIDO_FOR_EXPORT();
    ASSERT_TRUE(scratch.Ok());
    Track* lead = AddTrack(Track::kTypeMIDI, "Lead", 96);
    FillTrack(lead);
    SongView& v = MakeView();
    const std::vector<std::string> reference = SoundingNotes("before.mid");
    ASSERT_GE(reference.size(), 28u) << "every note of both phrases is exported";

    const struct
    {
        const char* label;
        int kind; // 0 Chord+, 1 Scale+, 2 Abs
        uint32_t modifiers;
        int32_t mapping;
    } rows[] = {
        {"Chord+", 0, 0, pitch_encoding::kChordRelativeAlt},
        {"Scale+", 1, 0, pitch_encoding::kScaleRelative},
        {"Abs", 2, 0, pitch_encoding::kAbsolute},
        {"Chord+ Ctrl", 0, kCtrl, 3},
        {"Scale+ Ctrl", 1, kCtrl, pitch_encoding::kScaleRelative},
        {"Chord+ again", 0, 0, 3},
    };
    int file = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.label);
        UILightWeightButton button("Chord+", 0, 0, 0, 0);
        if (r.kind == 0) v.fNoteConversions.ConvertTrackToChordRelative(lead, &button, r.modifiers);
        if (r.kind == 1) v.fNoteConversions.ConvertTrackToScaleRelative(lead, &button, r.modifiers);
        if (r.kind == 2) v.fNoteConversions.ConvertTrackToAbsolute(lead, &button);
        // The notes are stored in the new kind, not merely labelled.
        const uint32_t kind = r.kind == 0   ? PhraseNoteEvent::kChordTone
                              : r.kind == 1 ? PhraseNoteEvent::kScaleDegree
                                            : PhraseNoteEvent::kAbsolute;
        int ofKind = 0;
        for (PhraseInstance* phrase : lead->phrases)
        {
            EXPECT_EQ(phrase->note_mapping, r.mapping);
            for (const PhraseNoteEvent& note : phrase->definition.notes.events)
                ofKind += (note.Kind() & kind) != 0 ? 1 : 0;
        }
        EXPECT_GE(ofKind, 20) << "most of the 28 notes take the kind (some chord notes stay chord notes)";
        const std::string name = "after" + std::to_string(file++) + ".mid";
        EXPECT_EQ(SoundingNotes(name.c_str()), reference);
    }
}

TEST_F(TrackConversions, ButtonsModifiersAndGeneratedPhrases)
{
    Track* lead = AddTrack(Track::kTypeMIDI, "Lead", 96);
    PhraseInstance* plain = AddNotes(lead, 0, 1024, {{0, 256, 64}, {256, 256, 62}});
    PhraseInstance* generated = AddNotes(lead, 1024, 1024, {{0, 256, 65}}, true);
    SongView& v = MakeView();
    UILightWeightButton button("Chord+", 0, 0, 0, 0);
    button.rect = PRect{100, 20, 141, 32};

    // All notes of the kind already: nothing at all.
    uint8_t summary = 2;
    button.bound_state = &summary;
    v.fNoteConversions.ConvertTrackToChordRelative(lead, &button, 0);
    v.fNoteConversions.ConvertTrackToScaleRelative(lead, &button, kCtrl);
    v.fNoteConversions.ConvertTrackToAbsolute(lead, &button);
    EXPECT_TRUE(v.last_undo_label.IsEmpty());
    EXPECT_TRUE(v.last_feedback.IsEmpty());
    EXPECT_TRUE(generated->definition.IsGenerated());
    button.bound_state = nullptr;

    const struct
    {
        const char* label;
        int kind;
        uint32_t modifiers;
        bool generatedAfter;
        const char* undo;
        const char* bubble;
    } rows[] = {
        {"Scale+", 1, 0, true, "Track converted to scale relative",
         "Notes converted to scale-relative\nexcluding phrase generators"},
        {"Chord+", 0, 0, true, "Track converted to chord relative",
         "Notes converted to chord-relative\nexcluding phrase generators"},
        {"Scale+ Ctrl", 1, kCtrl, false, "Track converted to scale relative",
         "Notes converted to scale-relative\nincluding phrase generators"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.label);
        if (r.kind == 0) v.fNoteConversions.ConvertTrackToChordRelative(lead, &button, r.modifiers);
        if (r.kind == 1) v.fNoteConversions.ConvertTrackToScaleRelative(lead, &button, r.modifiers);
        EXPECT_EQ(generated->definition.IsGenerated(), r.generatedAfter);
        EXPECT_EQ(std::string(v.last_undo_label.String()), r.undo);
        EXPECT_EQ(std::string(v.last_feedback.String()), r.bubble);
        EXPECT_EQ(lead->dirty, 1);
        EXPECT_EQ(lead->dirtyStart, 0);
        EXPECT_EQ(lead->dirtyEnd, SongView::kWholeSongEnd);
    }
    EXPECT_EQ(plain->note_mapping, pitch_encoding::kScaleRelative);

    // "Abs" takes generated phrases without a modifier key.
    PhraseInstance* another = AddNotes(lead, 2048, 1024, {{0, 256, 67}}, true);
    v.fNoteConversions.ConvertTrackToAbsolute(lead, &button);
    EXPECT_FALSE(another->definition.IsGenerated());
    EXPECT_EQ(std::string(v.last_feedback.String()), "Notes converted to absolute MIDI notes");

    // "Chord+" with Alt: the master track takes the chords the notes make.
    v.fNoteConversions.ConvertTrackToChordRelative(lead, &button, kAlt);
    EXPECT_EQ(std::string(v.last_feedback.String()),
              "Notes converted to chord-relative.\nMaster track chords replaced.");
    EXPECT_EQ(std::string(v.last_undo_label.String()), "Track converted to chord relative");

    // A track without phrases is still marked and reported.
    Track* empty = AddTrack(Track::kTypeMIDI, "Empty", 64);
    empty->dirty = 0;
    v.fNoteConversions.ConvertTrackToScaleRelative(empty, &button, 0);
    EXPECT_EQ(empty->dirty, 1);
    EXPECT_EQ(std::string(v.last_undo_label.String()), "Track converted to scale relative");
}
} // namespace
