#pragma once

// The song of the hub benchmarks: 16 tracks, eight of MIDI output and eight on the General MIDI font
// (channels 0-7), eighth notes in chords over eight bars of 4/4 at 120.
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "playback/SF2Roster.h"

#include <memory>

namespace hub_bench
{
constexpr int32_t kHubRate = 48000;
constexpr int kHubBars = 8;
constexpr int32_t kHubTracks = 16;

// Loads the General MIDI font and gives channels 16-23 of the roster its first eight programs; the font's
// number, or negative when the font is missing.
inline int32_t LoadHubBenchFont(SF2Roster& roster)
{
    const int32_t font = roster.Load("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (font < 0) return font;
    for (int32_t channel = 0; channel < 8; ++channel)
        roster.SetChannelProgram(font, 16 + channel, 0, channel);
    return font;
}

// With synthTracks false every track plays to MIDI output, which leaves out the synthesiser's own work.
inline std::unique_ptr<Song> HubBenchSong(bool synthTracks = true)
{
    auto song = std::make_unique<Song>();
    SongFragment* root = song->rootFragment;
    root->signature = TimeSignature::FourFour();
    root->tempo = 120.0f;
    auto* part = new SongFragment;
    root->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    for (int i = 0; i < kHubBars; ++i)
    {
        auto* slot = new SongFragment;
        slot->length = 1024;
        line->AddChild(slot);
    }
    song->SetStructureChanged(false);
    song->UpdateStructure();

    const int32_t length = song->rootFragment->length;
    for (int32_t t = 0; t < kHubTracks; ++t)
    {
        auto* track = new Track(Track::kTypeMIDI, 0, nullptr, song.get(), false);
        song->AddTrack(track);
        const bool synth = synthTracks && t % 2 == 1;
        track->SetChannel(synth ? t / 2 : 0x10 + t / 2);
        track->instrument.kind = synth ? InstrumentKind::kSoundFont : InstrumentKind::kMIDI;
        PhraseDef def;
        def.name = "Chords";
        def.length = length;
        def.notes.length = length;
        auto p = std::make_unique<PhraseInstance>(&def);
        p->track = track;
        p->id = song->nextPhraseId++;
        for (int32_t tick = 0; tick < length; tick += 128)
            for (int pitch : {48, 52, 55})
            {
                PhraseNoteEvent note(tick, 120, pitch + t, 90);
                note.expr = 0.7f;
                p->definition.notes.AddEvent(note);
            }
        p->definition.notes.SortEvents();
        track->phrases.AddItem(p.release());
        track->MarkAllDirty(true);
    }
    return song;
}

} // namespace hub_bench
