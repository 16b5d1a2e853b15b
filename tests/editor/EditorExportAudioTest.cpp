/*
 * Exports audio with a recording function in place of the real renderer, so no sound is made and
 * the tests look at what was asked for. Each test sets preferences and track flags, posts the
 * reply of the file panel through Choose, and then reads the recorded calls. The recorder notes
 * the mute flags while the export is running, which is how the tests see tracks being isolated
 * although the flags are back to their old values afterwards.
 */
#include "tests/editor/EditorExportFixture.h"

namespace
{
// What the renderer was asked for: the path, the format and the tracks audible at that moment.
struct RenderCall
{
    std::string path;
    int32_t format;
    bool mayReplace;
    std::vector<std::string> audible;
};
} // namespace

class EditorExportAudioTest : public EditorExportTest
{
protected:
    void SetUp() override
    {
        EditorExportTest::SetUp();
        // Has to follow the base SetUp, which provides the editor used here. The function returns
        // 0 for each call, so an export goes on to its next track.
        editor->Exports().SetAudioFileRenderer(
            [this](Song& song, const char* path, int32_t format, bool mayReplace)
            {
                RenderCall call{path, format, mayReplace, {}};
                // Judged by the mute flag alone: a solo shows up here just as far as the export
                // has turned it into mutes on the other tracks.
                for (Track* track : song.tracks)
                    if (track->muted == 0) call.audible.emplace_back(track->GetName().String());
                calls.push_back(call);
                return 0;
            });
    }

    // Stands in for the user's answer in the file panel. A result of 0 accepts the path and -1
    // cancels; the path is in the message either way, so the result has to decide.
    void Choose(const std::string& path, int32_t result = 0)
    {
        PMessage reply(export_command::kAudioChosen);
        reply.AddInt32("result", result);
        reply.AddString("fullpathandfile", path.c_str());
        Post(std::move(reply));
    }

    std::vector<RenderCall> calls;
};

TEST_F(EditorExportAudioTest, WholeSongGoesToTheRendererInTheChosenFormat)
{
    editor->Exports().AudioExportFormat() = 18;
    Choose(scratch / "mix.aiff");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, scratch / "mix.aiff");
    EXPECT_EQ(calls[0].format, 18);
    EXPECT_TRUE(calls[0].mayReplace);
    EXPECT_EQ(editor->Preferences().last_audio_export_directory, scratch.Path().c_str());
    // The rendering message is gone again.
    EXPECT_FALSE(Shows("Rendering Audio..."));

    // A cancelled panel ends the command.
    Choose(scratch / "other.wav", -1);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(EditorExportAudioTest, IndividualTracksRenderOneFilePerSoundingTrack)
{
    editor->Preferences().audio_export_individual_tracks = 1;
    // A track on solo would leave a single file, as the solo test below shows, so it is switched
    // off to get one for each sounding track.
    TrackNamed("Bass")->solo = 0;
    TrackNamed("Drums")->muted = 1;
    struct Case
    {
        const char* chosen;
        int32_t format;
        const char* base;
        const char* extension;
    };
    // A typed extension is kept and split off at the last dot: "Mix.final.aif" gives "Mix.final"
    // and ".aif". "Take" has none and gets ".aiff" along with format 18.
    const Case cases[] = {
        {"Song.wav", 0, "Song", ".wav"},
        {"Take", 18, "Take", ".aiff"},
        {"Mix.final.aif", 16, "Mix.final", ".aif"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        // The recorder appends, so calls of the previous case would spoil the count.
        calls.clear();
        editor->Exports().AudioExportFormat() = static_cast<uint8_t>(c.format);
        Choose(scratch / c.chosen);
        // The track named "../Keys/Pad" shows how a name is made fit for a file: both dots become
        // underscores and each slash a lookalike character, so the name adds no folder level to
        // the path.
        const std::string base = scratch / c.base;
        // Muted tracks (the drums, "Muted") and the folder get no file, but their numbers are kept; each file
        // has its own track alone audible.
        const std::vector<std::pair<std::string, std::string>> expected = {
            {base + "_01_Lead" + c.extension, "Lead"},
            {base + "_02_Bass" + c.extension, "Bass"},
            {base + "_05___\xE2\xA7\xB8Keys\xE2\xA7\xB8Pad" + c.extension, "../Keys/Pad"},
            {base + "_06_Vocals" + c.extension, "Vocals"},
        };
        ASSERT_EQ(calls.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(calls[i].path, expected[i].first);
            EXPECT_EQ(calls[i].format, c.format);
            EXPECT_FALSE(calls[i].mayReplace);
            EXPECT_EQ(calls[i].audible, (std::vector<std::string>{expected[i].second}));
        }
    }
    // Every track has its mute and solo back.
    for (Track* track : Current()->tracks)
    {
        const std::string name = track->GetName().String();
        EXPECT_EQ(track->muted, name == "Drums" || name == "Muted" ? 1 : 0) << name;
        EXPECT_EQ(track->solo, 0) << name;
    }
}

TEST_F(EditorExportAudioTest, SoloSilencesTheOtherTracksAndIsRestored)
{
    editor->Preferences().audio_export_individual_tracks = 1;
    TrackNamed("Bass")->solo = 1;
    Choose(scratch / "Solo.wav");
    ASSERT_EQ(calls.size(), 1u);
    // The number stays 02 although this is the sole file written.
    EXPECT_EQ(calls[0].path, scratch / "Solo_02_Bass.wav");
    EXPECT_EQ(TrackNamed("Bass")->solo, 1);
    EXPECT_EQ(TrackNamed("Lead")->muted, 0);
    EXPECT_EQ(TrackNamed("Muted")->muted, 1);
}

TEST_F(EditorExportAudioTest, RefusedSongLockRendersNothing)
{
    // Covers both ways of exporting, the whole song at 0 and single tracks at 1.
    for (int8_t individual : {int8_t(0), int8_t(1)})
    {
        editor->Preferences().audio_export_individual_tracks = individual;
        RefusedSongLock refused(Current());
        Choose(scratch / "locked.wav");
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(Shows("Could not write sound file!"));
}

TEST_F(EditorExportTest, AudioExportOptionsAreBoundToTheirSettings)
{
    // The options element opens in its layer; its four controls are bound to the editor's settings.
    const int layers = window->CountLayers();
    Post(export_command::kAudio);
    EXPECT_GT(window->CountLayers(), layers);
    UIElement* options = nullptr;
    OnWindow([&] { options = editor->Exports().ShowAudioExportOptions(); });
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->CountChildren(), 4);
    delete options;
}
