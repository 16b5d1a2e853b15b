#include "model/phrase/FileKinds.h"

#include <gtest/gtest.h>

TEST(FileKinds, ExtensionsTellMIDIAndAudioFilesApart)
{
    struct Case
    {
        const char* path;
        bool midi;
        bool audio;
    };
    const Case cases[] = {
        {"song.mid", true, false},
        {"SONG.MID", true, false},
        {"/a.b/c.Midi", true, false},
        {"take.smf", true, false},
        {"song.mid.bak", false, false},
        {"loop.Flac", false, true},
        {"C:\\audio\\loop.WAV", false, true},
        {"x.wave", false, true},
        {"x.bwf", false, true},
        {"x.aif", false, true},
        {"x.AIFF", false, true},
        {"x.mp3", false, true},
        {"x.ogg", false, true},
        {"x.opus", false, false},
        {"noextension", false, false},
        {"wav", false, true}, // without a '.', the whole path is the extension
        {"folder.wav/", false, false},
        {"", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsMIDIFileName(c.path), c.midi) << c.path;
        EXPECT_EQ(IsAudioFileName(c.path), c.audio) << c.path;
    }
    EXPECT_FALSE(IsMIDIFileName(nullptr));
    EXPECT_FALSE(IsAudioFileName(nullptr));
}
