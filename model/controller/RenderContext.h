#pragma once

#include "framework/FourCC.h"
#include "framework/TObjectList.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// What every generator and variation callback receives besides its processor and its target: the chords
// and scales in force over song time, the time signature, tempo and resolution, and tagged integers by which
// a track tells its processors about the phrase that follows the one being rendered.
//
// A track owns one and points the overrides at the song's lists before it renders; previews and other
// one-off runs build a local one and Reset it to a neutral C major setting. No lock of its own: it is used
// by the thread that renders its track, under the track's lock.
class RenderContext
{
public:
    // Tags of the extras (the four characters as a 32-bit integer, as in the binary chunks).
    static constexpr uint32_t kNextNote = FourCC("Xnot");   // first MIDI note of the next phrase (60 if none)
    static constexpr uint32_t kNextFlags = FourCC("Xflg");  // that note's event flags
    static constexpr uint32_t kNextIndex = FourCC("Xidx");  // that note's note index
    static constexpr uint32_t kNextOffset = FourCC("Xofs"); // that note's scale-step offset
    static constexpr uint32_t kGuitar = FourCC("Guit");     // 0 or 1, computed by the track

    static constexpr int32_t kDefaultTicksPerBeat = 256;
    static constexpr float kDefaultTempo = 120.0f;
    // Length of the chord that Reset puts in place: one 4/4 bar.
    static constexpr int32_t kResetChordLength = 1024;

    struct Extra
    {
        uint32_t tag = 0;
        int32_t value = 0;
    };

    struct TimeSignature
    {
        uint8_t numerator = 4;
        uint8_t denominator = 4;
    };

    RenderContext();
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;
    ~RenderContext() = default;

    // Empties extras, chords and scales, then holds one C major triad (start 0, one bar) with its notes
    // computed under a C "Major" scale, and that scale; 4/4 from tick 0. Overrides, tempo and resolution
    // stay as they are.
    void Reset();

    // Appends (the caller keeps start order); the context owns what it is given. Lists owned by others are
    // used through the overrides instead.
    void AddChord(std::unique_ptr<BasicChord> chord);
    void AddScale(std::unique_ptr<Scale> scale);

    void AddExtra(uint32_t tag, int32_t value);
    void ClearExtras() { extras.clear(); }
    // The value of the first extra with the tag, or fallback when there is none.
    int32_t GetExtra(uint32_t tag, int32_t fallback) const;

    // The chord in force at tick: the last one that starts at or before it, the first one when the tick lies
    // before every start, and a C major triad when the list in use is empty. The result points into the list
    // or at the fallback and is valid only during the run.
    const BasicChord* GetChordAt(int32_t tick);
    // As GetChordAt; an empty list gives the chromatic scale on C.
    const Scale* GetScaleAt(int32_t tick);

    // True when the chords in use are the borrowed list declared in order (chords_override_sorted).
    bool ChordsInUseSorted() const { return chords_override != nullptr && chords_override_sorted; }
    // The same for the scales in use (scales_override_sorted).
    bool ScalesInUseSorted() const { return scales_override != nullptr && scales_override_sorted; }
    const TList<BasicChord*>& ChordsInUse() const
    {
        return chords_override != nullptr ? *chords_override : chords;
    }
    const TList<Scale*>& ScalesInUse() const
    {
        return scales_override != nullptr ? *scales_override : scales;
    }

    std::vector<Extra> extras;
    TObjectList<BasicChord*> chords;
    TObjectList<Scale*> scales;
    // Borrowed lists that replace the own ones while set, even when empty (a track points them at the
    // song's).
    const TList<BasicChord*>* chords_override = nullptr;
    const TList<Scale*>* scales_override = nullptr;
    // Whoever sets chords_override may say that it holds no null and its starts never decrease: lookups in
    // it then search instead of walking (a long song holds tens of thousands of chords, each of its phrases
    // looks some up). The own lists are always walked.
    bool chords_override_sorted = false;
    // The same promise for scales_override (a scale change every few bars of a long song).
    bool scales_override_sorted = false;
    // Where the searches of the sorted lists above start: the index the last one ended at. Only a guess (any
    // value finds the same item), kept so that the lookups of a render, which go through the song in order,
    // read chords and scales next to the ones they read before.
    size_t chord_search_from = 0;
    size_t scale_search_from = 0;
    TimeSignature signature;
    int32_t signature_start = 0;
    float tempo = kDefaultTempo;
    int32_t ticks_per_beat = kDefaultTicksPerBeat;
    BasicChord fallback_chord;
    Scale fallback_scale;
};
