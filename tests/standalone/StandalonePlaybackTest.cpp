// The standalone's check as a song starts: only a song that needs the audio device warns while audio is
// disabled.
#include "standalone/StandalonePlayback.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "standalone/audio/AudioDeviceEngine.h"

#include "tests/playback/HubTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// One song and device setting with the answer expected from the check. A negative kind stands for
// an audio track, which is told by its track type and not by an instrument kind.
struct playback_case
{
    const char* label;
    int32_t trackKind; // < 0: an audio track
    bool audioDisabled;
    bool warns;
};

TEST(StandalonePlaybackCheck, WarnsOnlyWhenTheSongNeedsAudioAndAudioIsDisabled)
{
    // In the last row no device is set at all. That must not count as disabled audio, even though
    // the song has a synthesiser track.
    const playback_case cases[] = {
        {"synthesiser track, audio disabled", InstrumentKind::kSoundFont, true, true},
        {"audio track, audio disabled", -1, true, true},
        {"MIDI devices only, audio disabled", InstrumentKind::kMIDI, true, false},
        {"synthesiser track, no device chosen yet", InstrumentKind::kSoundFont, false, false},
    };
    for (const playback_case& c : cases)
    {
        // Built anew for each case, so a disabled device does not carry over into the next one.
        AudioRenderer renderer;
        AudioDeviceEngine::Options options;
        // No real waiting and no render thread: the check only needs the engine's settings.
        options.sleep = [](int32_t) {};
        options.startRenderThread = false;
        renderer.AttachDevices(std::make_unique<AudioDeviceEngine>(renderer, AudioBackends{}, options));
        if (c.audioDisabled)
        {
            ASSERT_EQ(renderer.SetDevice("Audio Disabled", "", 0, 0, 0, false, nullptr), 0) << c.label;
        }

        std::unique_ptr<Song> song = hub_test::MakeSong(2);
        Track* track = hub_test::AddNoteTrack(*song, c.trackKind < 0 ? InstrumentKind::kMIDI : c.trackKind, 0,
                                              {{0, 256, 60}});
        // The track was made with a MIDI instrument, which alone gives no warning in the third
        // row. The warning must therefore come from the track's type.
        if (c.trackKind < 0) track->type = Track::kTypeAudio;
        EXPECT_EQ(PrepareStandalonePlayback(*song, &renderer, nullptr), c.warns) << c.label;
    }
}

} // namespace
