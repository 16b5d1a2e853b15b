#pragma once

// The editor's playback on the real engine: a hub, an output interface and the host glue, driven block by
// block as a host would, with a song of one note per beat whose pitch tells the beat it was written on.

#include "editor/TESKEditor.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "playback/AudioRenderer.h"
#include "playback/HostBlockDriver.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"

#include "tests/playback/HubTestSupport.h"

#include <memory>
#include <vector>

namespace editor_playback
{

inline constexpr int32_t kRate = 48000;
inline constexpr int32_t kBlock = 480;
inline constexpr int32_t kBars = 8;
inline constexpr int32_t kBeat = 256;
inline constexpr int kFirstPitch = 40;

// The pitch of the note on the beat at tick.
constexpr int PitchAt(int32_t tick)
{
    return kFirstPitch + tick / kBeat;
}

// One note per beat over the song, a sixteenth long, its pitch counting the beats.
inline std::vector<hub_test::NoteSpec> CountingBeats(const Song& song)
{
    std::vector<hub_test::NoteSpec> notes;
    for (int32_t tick = 0; tick < song.rootFragment->length; tick += kBeat)
        notes.push_back({tick, 64, PitchAt(tick)});
    return notes;
}

// An editor linked to a playback hub whose renderer 0 plays the song; the output goes to the host glue.
struct EditorOnEngine
{
    EditorOnEngine() : EditorOnEngine(nullptr) {}
    explicit EditorOnEngine(UIWindowBase* window)
    {
        song->outputSampleRate = kRate;
        hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 0x00, CountingBeats(*song));
        driver.SetupProcessing(kRate, kBlock);
        renderer = new RTSongRenderer(song.get(), false, false);
        hub.AddRenderer(renderer, &editor);
        EditorPlaybackLinks links;
        links.hub = &hub;
        links.output = &output;
        links.window = window;
        links.song = [this] { return song.get(); };
        editor.ConnectPlayback(links);
        editor.GetPlaybackOptions().sectionRestartDelayMs = 0;
    }

    // Host blocks; the events keep their frame counted from the first block.
    void Run(int32_t blocks, bool hostPlaying = false)
    {
        std::vector<MIDIOutputEvent> array(RTSongRendererHandler::kMaxEvents);
        for (int32_t b = 0; b < blocks; ++b)
        {
            HostBlock block;
            block.frames = kBlock;
            block.playing = hostPlaying;
            block.songPosition = hostPlaying ? hostPosition : 0;
            int32_t count = 0;
            driver.Process(block, array.data(), static_cast<int32_t>(array.size()), &count, nullptr, nullptr);
            for (int32_t i = 0; i < count; ++i)
            {
                const MIDIOutputEvent& e = array[static_cast<size_t>(i)];
                events.push_back({frame + e.deltaFrames, e.status, e.data1, e.data2, e.port, e.noteLength});
            }
            frame += kBlock;
            if (hostPlaying) hostPosition += kBlock;
        }
    }
    // Blocks covering that many beats of the song's 120 BPM.
    void RunBeats(int32_t beats) { Run(beats * (kRate / 2) / kBlock); }

    std::vector<int> NoteOnPitches(size_t from = 0) const
    {
        std::vector<int> pitches;
        for (size_t i = from; i < events.size(); ++i)
            if ((events[i].status & 0xF0) == 0x90 && events[i].data2 > 0) pitches.push_back(events[i].data1);
        return pitches;
    }

    std::unique_ptr<Song> song = hub_test::MakeSong(kBars);
    RTSongRendererHandler hub{nullptr, kRate};
    AudioRenderer output;
    RTMidiEventHandler input{nullptr, &output, nullptr};
    HostBlockDriver driver{hub, output, &input};
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    RTSongRenderer* renderer = nullptr; // the hub's
    std::vector<hub_test::SentEvent> events;
    int64_t frame = 0;
    int64_t hostPosition = 0;
};

} // namespace editor_playback
