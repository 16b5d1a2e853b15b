#pragma once

#include "generate/variations/VariationTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/controller/TrackRange.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// What the note variation tests compare: a note's timing, pitch and loudness.
namespace note_fixture
{
struct Note
{
    int32_t start = 0;
    int32_t length = 0;
    int pitch = 60;
    int level = 100;
    int32_t offset = 0;

    bool operator==(const Note&) const = default;
};

inline void PrintTo(const Note& n, std::ostream* os)
{
    *os << "{" << n.start << ", " << n.length << ", " << n.pitch << ", " << n.level << ", " << n.offset
        << "}";
}

inline PhraseNoteList ListOf(const std::vector<Note>& notes, int32_t length = 2048)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (const Note& n : notes)
    {
        PhraseNoteEvent event(n.start, n.length, n.pitch, n.level);
        event.start_offset = n.offset;
        list.AddEvent(event);
    }
    return list;
}

inline std::vector<Note> NotesOf(const PhraseNoteList& list)
{
    std::vector<Note> notes;
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        const PhraseNoteEvent& e = list.EventAt(i);
        notes.push_back({e.start, e.length, e.note_rendered, e.level, e.start_offset});
    }
    return notes;
}

inline bool SortedByStart(const PhraseNoteList& list)
{
    for (int i = 1; i < list.CountEvents(); ++i)
        if (list.EventAt(i).start < list.EventAt(i - 1).start) return false;
    return true;
}

// A fresh copy of the built-in variation with the given parameter values in order.
inline std::unique_ptr<PhraseController> Variation(const char* name, std::initializer_list<float> values)
{
    auto variation = BuildVariation(std::string_view(name));
    EXPECT_NE(variation, nullptr) << name;
    if (variation == nullptr) return std::make_unique<PhraseController>();
    int32_t index = 0;
    for (const float value : values)
        variation->SetParamValue(index++, value);
    return variation;
}

// A major triad on a root pitch class, built without the chord library.
inline std::unique_ptr<BasicChord> MajorTriad(int root, int32_t start, int32_t length)
{
    static const short kMajor[] = {0, 4, 7};
    auto chord = std::make_unique<BasicChord>("triad", 3, kMajor);
    chord->root = static_cast<int16_t>(root);
    chord->start = start;
    chord->length = length;
    return chord;
}

// Two bars in C major: a C major triad in the first, an F major triad in the second.
inline void TwoBarContext(RenderContext& context)
{
    context.Reset();
    context.AddChord(MajorTriad(5, 1024, 1024));
    const Scale* scale = context.GetScaleAt(0);
    for (BasicChord* chord : context.chords)
        chord->CalculateNotes(scale);
}

// A track range over the instances, each reaching as far as its own length.
struct Range
{
    explicit Range(std::vector<PhraseInstance*> instances)
    {
        for (PhraseInstance* instance : instances)
            phrases.push_back({instance, instance->start, 0, instance->length});
        range.phrases = phrases;
        range.start = 0;
        range.end = 1 << 30;
    }
    std::vector<RangePhrase> phrases;
    TrackRange range;
};

inline std::unique_ptr<PhraseInstance> Instance(int32_t start, int32_t length, const std::vector<Note>& notes)
{
    auto instance = std::make_unique<PhraseInstance>();
    instance->start = start;
    instance->length = length;
    instance->rendered_notes = ListOf(notes, length);
    return instance;
}

// A song of bars (1024 ticks each) with one MIDI track holding one phrase of notes at tick at, its variation
// chain (or, onTrack, the track's processor chain) holding variation (none when null), written as a MIDI file
// through the song's exporter.
inline int32_t ExportPhrase(const std::string& path, int bars, int32_t at, int32_t length,
                            const std::vector<PhraseNoteEvent>& notes,
                            std::unique_ptr<PhraseController> variation, bool onTrack = false)
{
    Song song;
    auto* part = new SongFragment;
    song.rootFragment->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    for (int i = 0; i < bars; ++i)
    {
        auto* slot = new SongFragment;
        slot->length = 1024;
        line->AddChild(slot);
    }
    song.SetStructureChanged(false);
    song.UpdateStructure();
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(track);
    PhraseDef def;
    def.name = "Line";
    def.length = length;
    def.notes.Clear(length);
    for (const PhraseNoteEvent& note : notes)
        def.notes.AddEvent(note);
    auto* instance = new PhraseInstance(&def);
    instance->length = length;
    if (variation && onTrack)
        track->InsertProcessor(variation.release(), -1);
    else if (variation)
        instance->variations.push_back(std::move(variation));
    if (!track->AddPhrase(instance, at))
    {
        delete instance;
        return -1;
    }
    return song.ExportMIDI(path.c_str(), 0, 0, true);
}

inline std::string CaseName(const char* what)
{
    std::string name = what;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}
} // namespace note_fixture
