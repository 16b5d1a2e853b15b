#include "model/phrase/FileKinds.h"

#include <gtest/gtest.h>

TEST(FileKinds, ExtensionsTellAudioFiles)
{
    struct Case
    {
        const char* path;
        bool audio;
    };
    const Case cases[] = {
        {"song.mid", false},
        {"SONG.MID", false},
        {"/a.b/c.Midi", false},
        {"take.smf", false},
        {"song.mid.bak", false},
        {"loop.Flac", true},
        {"C:\\audio\\loop.WAV", true},
        {"x.wave", true},
        {"x.bwf", true},
        {"x.aif", true},
        {"x.AIFF", true},
        {"x.mp3", true},
        {"x.ogg", true},
        {"x.opus", false},
        {"noextension", false},
        {"wav", true}, // without a '.', the whole path is the extension
        {"folder.wav/", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAudioFileName(c.path), c.audio) << c.path;
    EXPECT_FALSE(IsAudioFileName(nullptr));
}
