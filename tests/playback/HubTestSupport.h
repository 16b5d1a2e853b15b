#pragma once

#include "library/Instrument.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/MIDIOutputEvent.h"
#include "playback/RTSongRendererHandler.h"

#include <cstdint>
#include <memory>
#include <vector>

// Songs for the hub's tests: one part, one line of 4/4 bars, tracks of plain absolute notes, so that what
// plays depends on nothing but the notes and the tempo map.
namespace hub_test
{

struct NoteSpec
{
    int32_t tick;
    int32_t length;
    int pitch;
};

// bars of 4/4 at 120; from fromBar on (when >= 0) the bars play at tempo.
inline std::unique_ptr<Song> MakeSong(int bars, int fromBar = -1, float tempo = 120.0f)
{
    auto song = std::make_unique<Song>();
    SongFragment* root = song->rootFragment;
    root->signature = TimeSignature::FourFour();
    root->tempo = 120.0f;
    auto* part = new SongFragment;
    root->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    for (int i = 0; i < bars; ++i)
    {
        auto* slot = new SongFragment;
        slot->length = 1024;
        if (fromBar >= 0 && i >= fromBar) slot->tempo = tempo;
        line->AddChild(slot);
    }
    song->SetStructureChanged(false);
    song->UpdateStructure();
    return song;
}

// A track of the kind on the channel byte, with one phrase of the notes over the song.
inline Track* AddNoteTrack(Song& song, int32_t kind, int32_t channel, const std::vector<NoteSpec>& notes)
{
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(track);
    track->SetChannel(channel);
    track->instrument.kind = kind;
    const int32_t length = song.rootFragment->length;
    PhraseDef def;
    def.name = "Notes";
    def.length = length;
    def.notes.length = length;
    auto p = std::make_unique<PhraseInstance>(&def);
    p->start = 0;
    p->track = track;
    p->id = song.nextPhraseId++;
    for (const NoteSpec& n : notes)
    {
        PhraseNoteEvent note(n.tick, n.length, n.pitch, 100);
        note.expr = 100.0f / 127.0f;
        p->definition.notes.AddEvent(note);
    }
    p->definition.notes.SortEvents();
    track->phrases.AddItem(p.release());
    track->MarkAllDirty(true);
    return track;
}

// A click on every quarter note of the song.
inline std::vector<NoteSpec> Clicks(const Song& song, int pitch, int32_t length = 32)
{
    std::vector<NoteSpec> notes;
    for (int32_t tick = 0; tick < song.rootFragment->length; tick += 256)
        notes.push_back({tick, length, pitch});
    return notes;
}

// One MIDI event as the host received it: its frame counted from the hub's first block.
struct SentEvent
{
    int64_t frame;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    uint8_t port;
    int32_t noteLength;
};

// Runs the hub block by block as a host would: MIDI first, then audio. hostPlaying and songStart drive the
// host's transport; the audio of every block is appended to left and right when given.
class HostRun
{
public:
    explicit HostRun(RTSongRendererHandler& owner) : hub(owner) {}

    RTSongRendererHandler& hub;
    std::vector<SentEvent> events;
    std::vector<float> left;
    std::vector<float> right;
    int64_t frame = 0;
    bool withAudio = true;

    void Block(int32_t frames, bool hostPlaying = false, int64_t songPosition = 0)
    {
        std::vector<MIDIOutputEvent> array(RTSongRendererHandler::kMaxEvents);
        int32_t count = 0;
        hub.RenderMIDI(hostPlaying, songPosition, 0, frames, &count, array.data(),
                       static_cast<int32_t>(array.size()));
        for (int32_t i = 0; i < count; ++i)
        {
            const MIDIOutputEvent& e = array[static_cast<size_t>(i)];
            events.push_back({frame + e.deltaFrames, e.status, e.data1, e.data2, e.port, e.noteLength});
        }
        if (withAudio)
        {
            std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
            hub.RenderAudio(hostPlaying, frames, l.data(), r.data());
            left.insert(left.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
        }
        frame += frames;
    }

    // Blocks of blockSize until total frames have passed.
    void Run(int64_t total, int32_t blockSize)
    {
        while (frame < total)
            Block(static_cast<int32_t>(std::min<int64_t>(blockSize, total - frame)));
    }

    std::vector<int64_t> NoteOnFrames(int channelStatus = 0x90) const
    {
        std::vector<int64_t> frames;
        for (const SentEvent& e : events)
            if (e.status == channelStatus && e.data2 > 0) frames.push_back(e.frame);
        return frames;
    }
};

} // namespace hub_test
