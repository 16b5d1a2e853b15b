#pragma once

#include "playback/SF2Roster.h"

#include "tests/playback/HubTestSupport.h"

#include <memory>
#include <vector>

// A short composition of several General MIDI programs and the drums, as the hub and FluidSynth's own file
// renderer both play it (the comparison test and the offline render benchmark).
namespace hub_test
{

struct MixedPart
{
    int32_t channel;
    int32_t program; // General MIDI, from 1; 0 for the drums
    std::vector<NoteSpec> notes;
};

// Every note on a quarter note (a whole number of 64-frame steps at 120 and 48 kHz), so that both renderers
// start it on the same step.
inline const std::vector<MixedPart>& MixedParts()
{
    static const std::vector<MixedPart> parts = {
        {0, 1, {{0, 400, 60}, {512, 200, 64}, {1024, 300, 67}, {2048, 500, 72}}},
        {1, 49, {{256, 1500, 55}, {1792, 700, 59}}},
        {2, 34, {{0, 900, 36}, {1024, 900, 43}, {2304, 400, 40}}},
        {3, 74, {{768, 600, 79}, {2560, 300, 76}}},
        {9, 0, {{0, 64, 36}, {256, 64, 42}, {512, 64, 38}, {768, 64, 42}, {1280, 64, 36}, {1536, 64, 38}}},
    };
    return parts;
}

// Four bars of the parts (all when part is -1), with the roster's channels set to their programs.
inline std::unique_ptr<Song> MakeMixedComposition(SF2Roster& roster, int32_t font, int part = -1)
{
    auto song = MakeSong(4);
    for (int i = 0; i < static_cast<int>(MixedParts().size()); ++i)
    {
        if (part >= 0 && i != part) continue;
        const MixedPart& p = MixedParts()[static_cast<size_t>(i)];
        Track* track = AddNoteTrack(*song, InstrumentKind::kSoundFont, p.channel, p.notes);
        if (p.channel == 9) track->type = Track::kTypePercussion;
        track->program = p.program;
        roster.SetChannelProgram(font, p.program > 0 ? p.program - 1 : 0, p.channel == 9 ? 128 : 0,
                                 p.channel);
    }
    return song;
}

} // namespace hub_test
