#include "playback/transcription/PolyphonicAudioToMIDI.h"

#include "fileio/AudioFile.h"
#include "model/phrase/PhraseDef.h"
#include "playback/VocalProcessorSettings.h"

#include <gtest/gtest.h>

#include <string>

// Audio the method cannot take gives no phrase and says why; the phrase it was to fill keeps what it held.
TEST(PolyphonicAudioToMIDI, RefusedAudioConvertsToNothing)
{
    struct refused_case
    {
        const char* what;
        size_t frames;
        int32_t channels;
        int32_t rate;
        const char* error;
    };
    const refused_case cases[] = {
        {"no frames", 0, 1, 44100, "The audio has no samples to convert."},
        {"no rate", 4410, 1, 0, "The audio has no samples to convert."},
        {"eight channels", 4410, 8, 44100, "Bad channel count (only mono or stereo files are supported)"},
    };
    for (const refused_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AudioFile audio(c.frames, c.channels, c.rate);
        PhraseDef phrase;
        phrase.notes.Clear(512);
        phrase.notes.AddEvent(PhraseNoteEvent(0, 128, 60, 100));
        phrase.length = 512;
        std::string error;
        EXPECT_FALSE(TranscribePolyphonicAudio(audio, VocalProcessorSettings(), 120.0f, &phrase, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(phrase.notes.CountEvents(), 1);
        EXPECT_EQ(phrase.length, 512);
    }
}
