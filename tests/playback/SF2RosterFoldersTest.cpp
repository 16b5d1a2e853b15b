/*
 * Exercises how sound fonts get onto the roster's list: searching folders, adding one font or a
 * whole folder, checking the list at start-up, and writing a preset file for each font added.
 * Everything happens in a scratch folder whose Library/Instruments and Library/Soundfonts lie side
 * by side, since the roster is told just the former and finds the latter from it. Fonts are real
 * copies of the General MIDI font or tiny generated SFZ instruments, so loads go through the
 * actual synthesiser code. Results are read from the roster's parallel lists, from the status
 * texts it sends, and from the preset files, which are also loaded back through the instrument
 * library.
 */
#include "playback/SF2Roster.h"

#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "playback/SoundFontFiles.h"
#include "tests/platform/sfz/SfzTestAudio.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Puts a loadable font at any path, making the folders on the way. Overwriting lets a test copy to
// the same place twice without an exception from copy_file.
void CopyFont(const std::string& to)
{
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(kGeneralMidiFont, to, fs::copy_options::overwrite_existing);
}

// The region names its sample without a folder, so the WAV has to lie beside the SFZ file. Key 69
// is the A of 440 Hz, the pitch of the sine, so that key plays the sample untransposed. Two
// instruments written to one folder share a440.wav, the second call writing the same content
// again.
void WriteSineSfz(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    const std::string wav = fs::path(path).parent_path() / "a440.wav";
    sfz_test::WriteWav(wav, sfz_test::SineFrames({{440.0, 0.2}}, 48000), 48000);
    WriteTextFile(path, "<region> sample=a440.wav pitch_keycenter=69\n");
}

// A line counts once its CRLF is found: "a\r\nb\r\n" gives {"a", "b"}, while "a\r\nb" gives {"a"}
// alone. The line counts expected below therefore also prove that the last line of a preset file
// is terminated.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", from))
    {
        lines.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    return lines;
}

// Gives each test a roster of its own that writes into a fresh scratch library. The scratch folder
// is declared first, so it is destroyed last, after the roster that works in it.
class SoundFontFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // scratch folder.
        ASSERT_TRUE(scratch.Ok());
        instruments = scratch / "Library/Instruments";
        fs::create_directories(instruments);
        roster.SetInstrumentFolder(instruments);
        // Title and detail are joined into one string, so that a single comparison checks both
        // texts and their order.
        roster.SetStatusLine([this](const char* title, const char* detail)
                             { status.emplace_back(std::string(title) + " | " + detail); });
    }

    ScratchFolder scratch;
    std::string instruments;
    SF2Roster roster{0.5f, false, false, nullptr, 48000};
    std::vector<std::string> status;
};

TEST(SoundFontFiles, FindsFontsByExtensionWithoutCaseAndKeepsOutOfLinks)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string top = scratch / "top";
    CopyFont(top + "/a.sf2");
    CopyFont(top + "/B.SF2");
    CopyFont(top + "/c.sF2");
    CopyFont(top + "/one/two/three/deep.sf2");         // three levels down: found
    CopyFont(top + "/one/two/three/four/tooDeep.sf2"); // four: not
    CopyFont(scratch / "elsewhere/linked.sf2");
    WriteTextFile(top + "/text.sf2", "not a sound font");
    WriteTextFile(top + "/readme.txt", "RIFF");
    ASSERT_EQ(::mkfifo((top + "/pipe.sf2").c_str(), 0600), 0); // must not be opened: nobody writes to it
    // Following this link would lead back into the same folder and list its fonts again under
    // loop/. The next link leads to a real font outside the tree, which must not turn up as
    // link/linked.sf2.
    fs::create_directory_symlink(top, top + "/loop");
    fs::create_directory_symlink(scratch / "elsewhere", top + "/link");
    fs::create_symlink(top + "/a.sf2", top + "/alias.sf2"); // a linked file counts

    std::vector<std::string> found;
    FindSF2Files(found, top, kSoundFontSearchDepth);
    // The order is that of the bytes of the whole path: "B" sorts before "a", and a subfolder's
    // font falls among the files by its folder's name. text.sf2 is absent despite its extension,
    // so the search looks at the content as well.
    EXPECT_EQ(found, (std::vector<std::string>{top + "/B.SF2", top + "/a.sf2", top + "/alias.sf2",
                                               top + "/c.sF2", top + "/one/two/three/deep.sf2"}));

    // Empty files are enough here, as the SFZ search goes by name where the SF2 search also wants
    // content. Folders with "include" in their names hold fragments that other SFZ files pull in,
    // and are passed over.
    WriteTextFile(top + "/x.sfz", "");
    WriteTextFile(top + "/Y.SFZ", "");
    fs::create_directories(top + "/includes");
    WriteTextFile(top + "/includes/part.sfz", "");
    fs::create_directories(top + "/my include files");
    WriteTextFile(top + "/my include files/other.sfz", "");
    fs::create_directories(top + "/kit");
    WriteTextFile(top + "/kit/drums.sfz", "");
    found.clear();
    // The trailing slash must not show up doubled in the paths found.
    FindSFZFiles(found, top + "/", kSoundFontSearchDepth);
    EXPECT_EQ(found, (std::vector<std::string>{top + "/Y.SFZ", top + "/kit/drums.sfz", top + "/x.sfz"}));

    found.clear();
    FindSF2Files(found, scratch / "missing", kSoundFontSearchDepth);
    EXPECT_TRUE(found.empty());
}

TEST_F(SoundFontFolders, AddingAFontListsItAndWritesItsPresets)
{
    const std::string font = scratch / "fonts/My GM.sf2";
    CopyFont(font);
    const int32_t count = roster.AddNewSoundfont(font.c_str());
    ASSERT_GT(count, 100) << roster.LastError();

    EXPECT_EQ(roster.Paths(), (std::vector<std::string>{font}));
    EXPECT_EQ(roster.Names(), (std::vector<std::string>{"My GM.sf2"}));
    EXPECT_EQ(roster.Infos(), (std::vector<std::string>{std::to_string(count) + " presets in " + font}));
    EXPECT_EQ(status, (std::vector<std::string>{"Generating SF2 Presets | My GM.sf2",
                                                "Generating SF2 Presets | Done."}));
    EXPECT_EQ(roster.References(1), 0); // loaded only to be counted

    const std::string presetFile = instruments + "/My GM.sf2.vqINST";
    const std::vector<std::string> lines = Lines(ReadTextFile(presetFile));
    // Two lines precede the presets, so a font of 200 presets gives 202 lines.
    ASSERT_EQ(lines.size(), static_cast<size_t>(count) + 2);
    EXPECT_EQ(lines[0], "#Instruments generated from Soundfont \"My GM.sf2\" programs:");

    // The instrument library reads every preset back as a sound-font instrument of this font.
    InstrumentDB database(instruments.c_str());
    // The call takes no database, yet its presets turn up in the one made just above, which is why
    // that one is constructed first.
    ASSERT_TRUE(LoadInstrumentFileFor(font.c_str(), false));
    // Without a folder of its own a roster writes where the program's instrument library lies.
    EXPECT_EQ(SF2Roster(0.5f, false, false, nullptr, 48000).InstrumentFolder(), instruments);
    int32_t read = 0;
    bool sawPercussion = false;
    // The counter is both the index asked for and the number of presets read. The loop ends at the
    // first index without a preset, so a gap in the numbering would show as too small a count.
    while (Instrument* preset = database.FindInstrumentNext("My GM.sf2", read))
    {
        EXPECT_EQ(preset->kind, InstrumentKind::kSoundFont);
        EXPECT_STREQ(preset->file.String(), font.c_str());
        sawPercussion = sawPercussion || preset->bankMSB == 128;
        ++read;
    }
    EXPECT_EQ(read, count);
    EXPECT_TRUE(sawPercussion);

    // Listed already: nothing happens.
    status.clear();
    // Zero is also what a failed load returns; here the empty status list tells the two apart, as
    // a failure reports "Load error.".
    EXPECT_EQ(roster.AddNewSoundfont(font.c_str()), 0);
    EXPECT_TRUE(status.empty());
    EXPECT_EQ(roster.Paths().size(), 1u);
}

TEST_F(SoundFontFolders, PresetFileLocationsAndNoOverwrite)
{
    // Directly in a "Soundfonts" folder the preset file goes beside the font.
    const std::string beside = scratch / "Library/Soundfonts/gm.sf2";
    // This font's own parent folder is named Soundfonts, which is what decides the place; the
    // fonts further down lie in "fonts" and use the instrument folder instead.
    CopyFont(beside);
    ASSERT_GT(roster.AddNewSoundfont(beside.c_str()), 0);
    EXPECT_TRUE(fs::exists(beside + ".vqINST"));
    EXPECT_FALSE(fs::exists(instruments + "/gm.sf2.vqINST"));

    // An existing preset file, in either place, is kept as it is.
    const std::string other = scratch / "fonts/kept.sf2";
    CopyFont(other);
    WriteTextFile(instruments + "/kept.sf2.vqINST", "#mine\r\n");
    ASSERT_GT(roster.AddNewSoundfont(other.c_str()), 0);
    EXPECT_EQ(ReadTextFile(instruments + "/kept.sf2.vqINST"), "#mine\r\n");

    const std::string third = scratch / "fonts/third.sf2";
    CopyFont(third);
    // A preset file beside the font counts even though this folder is not named Soundfonts: it
    // stops a second one from being written to the instrument folder, while the font itself is
    // still added.
    WriteTextFile(third + ".vqINST", "#beside\r\n");
    ASSERT_GT(roster.AddNewSoundfont(third.c_str()), 0);
    EXPECT_FALSE(fs::exists(instruments + "/third.sf2.vqINST"));
}

TEST_F(SoundFontFolders, SameFileNameElsewhereReplacesTheListedFont)
{
    const std::string first = scratch / "old/gm.sf2";
    const std::string second = scratch / "new/gm.sf2";
    CopyFont(first);
    CopyFont(second);
    // No file exists at this path, so AddSoundfont lists what it is given without loading it. The
    // entry shows that replacing gm.sf2 leaves the others alone.
    roster.AddSoundfont((scratch / "keep.sf2").c_str(), "keep.sf2", "1 preset in keep");
    ASSERT_GT(roster.AddNewSoundfont(first.c_str()), 0);
    ASSERT_GT(roster.AddNewSoundfont(second.c_str()), 0);
    EXPECT_EQ(roster.Paths(), (std::vector<std::string>{scratch / "keep.sf2", second}));
    // Names and infos are matched to paths by index, so replacing a font has to remove its entry
    // from all three lists.
    EXPECT_EQ(roster.Names().size(), 2u);
    EXPECT_EQ(roster.Infos().size(), 2u);
}

TEST_F(SoundFontFolders, FontsThatDoNotLoadAreNotListed)
{
    const std::string text = scratch / "fonts/text.sf2";
    fs::create_directories(scratch / "fonts");
    WriteTextFile(text, "RIFF but nothing a synthesiser could read");
    const std::string truncated = scratch / "fonts/cut.sf2";
    {
        const std::string whole = ReadTextFile(kGeneralMidiFont);
        // A third of a real font keeps a valid beginning, so this load fails further in than that
        // of the plain text.
        WriteTextFile(truncated, whole.substr(0, whole.size() / 3));
    }
    const std::string missing = scratch / "fonts/missing.sf2";
    for (const std::string& path : {text, truncated, missing})
    {
        status.clear();
        EXPECT_EQ(roster.AddNewSoundfont(path.c_str()), 0) << path;
        EXPECT_EQ(status.back(), "Generating SF2 Presets | Load error.") << path;
        EXPECT_FALSE(fs::exists(instruments + "/" + fs::path(path).filename().string() + ".vqINST")) << path;
        EXPECT_TRUE(roster.HasFailed(path)) << path;
    }
    EXPECT_TRUE(roster.Paths().empty());
}

TEST_F(SoundFontFolders, SfzInstrumentIsOnePreset)
{
    const std::string sfz = scratch / "sfz/Sine Lead.sfz";
    WriteSineSfz(sfz);
    ASSERT_EQ(roster.AddNewSoundfont(sfz.c_str()), 1) << roster.LastError();
    EXPECT_EQ(roster.Names(), (std::vector<std::string>{"Sine Lead.sfz"}));
    EXPECT_EQ(roster.Infos(), (std::vector<std::string>{"1 preset in " + sfz}));
    const std::vector<std::string> lines = Lines(ReadTextFile(instruments + "/Sine Lead.sfz.vqINST"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "#Instruments generated from SFZ \"Sine Lead.sfz\" programs:");
    // The preset is named after the file without its extension and sits at bank 0, program 0. The
    // space after the last semicolon belongs to the format, as Lines removes nothing but the CRLF.
    EXPECT_EQ(lines[2], "name=\"Sine Lead\"; _file=\"" + sfz +
                            "\"; kind=SF2; _program=0; _bank=0; category=\"\"; function=0; ");
}

TEST_F(SoundFontFolders, StartUpAddsTheFolderAndPrunesTheList)
{
    const std::string kept = scratch / "elsewhere/kept.sf2";
    CopyFont(kept);
    PMessage settings;
    // Each font adds one value to each of the three fields, so the values at the same index
    // describe one font. Of these, only kept.sf2 should survive: the default font is dropped from
    // the list, and gone.sf2 has no file.
    for (const std::string& path :
         {kept, std::string("/opt/Velquor/Soundfonts/VQ/Default.sf2"), scratch / "elsewhere/gone.sf2"})
    {
        settings.AddString("path", path.c_str());
        settings.AddString("name", fs::path(path).filename().c_str());
        settings.AddString("info", "1 preset");
    }
    SF2Roster started(0.5f, false, false, &settings, 48000);
    started.SetInstrumentFolder(instruments);
    std::vector<std::string> lines;
    started.SetStatusLine([&](const char* title, const char* detail)
                          { lines.emplace_back(std::string(title) + " | " + detail); });
    const std::string inFolder = scratch / "Library/Soundfonts/sub/new.sf2";
    // Copied after the roster was constructed, so the font can only be found by the folder search
    // in LoadSoundfontFolder.
    CopyFont(inFolder);

    started.LoadSoundfontFolder();
    EXPECT_EQ(started.Paths(), (std::vector<std::string>{kept, inFolder}));
    EXPECT_EQ(started.Names().size(), 2u);
    // Every listed font but the default one is reported as it is checked.
    std::vector<std::string> checked;
    for (const std::string& line : lines)
        if (line.starts_with("- | ")) checked.push_back(line.substr(4));
    // gone.sf2 is reported before it is dropped, and new.sf2 appears too, so the folder's fonts
    // join the list before the check is over.
    EXPECT_EQ(checked, (std::vector<std::string>{"kept.sf2", "gone.sf2", "new.sf2"}));
}

TEST_F(SoundFontFolders, FolderLoadsReportWhatTheyAdd)
{
    CopyFont(scratch / "many/a.sf2");
    CopyFont(scratch / "many/sub/b.sf2");
    // Starting with RIFF is enough for the search to count this file among the 3 found, though it
    // then fails to load. The text.sf2 of the search test lacks that start and is not even found.
    WriteTextFile(scratch / "many/bad.sf2", "RIFF....");
    std::vector<std::string> added;
    std::vector<std::pair<int32_t, int32_t>> progress;
    roster.LoadSF2Folder((scratch / "many").c_str(), &added,
                         [&](int32_t total, int32_t done) { progress.emplace_back(total, done); });
    EXPECT_EQ(added, (std::vector<std::string>{scratch / "many/a.sf2", scratch / "many/sub/b.sf2"}));
    // One call comes before the first font and one after each file. The second number adds up
    // presets, not files: with 200 presets a font, the calls carry 0, 200, 200 and 400.
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_EQ(progress[0], std::make_pair(3, 0));
    const int32_t perFont = progress[1].second;
    EXPECT_GT(perFont, 0);
    EXPECT_EQ(progress[2].second, perFont); // bad.sf2 adds nothing
    EXPECT_EQ(progress[3].second, 2 * perFont);

    WriteSineSfz(scratch / "kits/one.sfz");
    WriteSineSfz(scratch / "kits/two.sfz");
    std::vector<std::string> texts;
    roster.SetStartupText([&](const char* text) { texts.emplace_back(text); });
    added.clear();
    roster.LoadSFZFolder((scratch / "kits").c_str(), &added);
    EXPECT_EQ(added, (std::vector<std::string>{scratch / "kits/one.sfz", scratch / "kits/two.sfz"}));
    EXPECT_EQ(texts,
              (std::vector<std::string>{"2 found", "Loading 1/2: [m]one.sfz", "Loading 2/2: [m]two.sfz"}));
}
} // namespace

// The metronome's default instrument ships in the bundle: the data folder's sound fonts hold "VQClick.sf2",
// whose preset "Click" the instrument library then finds by its group and name, and which FluidSynth plays as
// a short click on any key.
TEST_F(SoundFontFolders, TheBundledClickFontIsTheMetronomesDefault)
{
    const std::string bundled = std::string(VQ_BUNDLED_DATA_DIR) + "/Soundfonts/VQClick.sf2";
    ASSERT_TRUE(fs::exists(bundled)) << bundled;
    const std::string font = scratch / "Library/Soundfonts/VQClick.sf2";
    fs::create_directories(fs::path(font).parent_path());
    // The bundled font also lies directly in a Soundfonts folder, where adding it would write a
    // preset file beside it. Working on a copy leaves the bundle unchanged.
    fs::copy_file(bundled, font);
    roster.LoadSoundfontFolder();
    ASSERT_EQ(roster.Names(), (std::vector<std::string>{"VQClick.sf2"})) << roster.LastError();

    InstrumentDB database(instruments.c_str());
    ASSERT_TRUE(LoadInstrumentFileFor(font.c_str(), false));
    const Instrument* click = database.FindInstrument("VQClick.sf2", "Click");
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->kind, InstrumentKind::kSoundFont);

    fluid_settings_t* settings = new_fluid_settings();
    // The rate has to be set before the synthesiser is created from these settings, and the frame
    // counts below rely on it.
    fluid_settings_setnum(settings, "synth.sample-rate", 48000);
    fluid_synth_t* synth = new_fluid_synth(settings);
    ASSERT_NE(fluid_synth_sfload(synth, font.c_str(), 1), FLUID_FAILED);
    // Channel 0 gets bank 0, program 0 of font 1, the number FluidSynth gives the first font it
    // loads.
    fluid_synth_program_select(synth, 0, 1, 0, 0);
    // The metronome's accents lie around the sample's own key.
    for (const int key : {72, 76, 77, 84, 96})
    {
        SCOPED_TRACE(key);
        fluid_synth_noteon(synth, 0, key, 127);
        // Multiplying first keeps the integer arithmetic exact: 48000 * 3 / 10 is 14400 frames, or
        // 0.3 seconds, where 3 / 10 alone would be 0.
        std::vector<float> left(48000 * 3 / 10), right(48000 * 3 / 10);
        fluid_synth_write_float(synth, static_cast<int>(left.size()), left.data(), 0, 1, right.data(), 0, 1);
        fluid_synth_noteoff(synth, 0, key);
        // Loud at once, and gone within a quarter of a second even while the key is held.
        EXPECT_GT(PeakOf(left, 0, 48000 / 100), 0.02f);
        // Looks at the frames from 12000 on, the last 50 milliseconds rendered. The note-off comes
        // after the rendering, so the silence is the sample's own end and not a release.
        EXPECT_LT(PeakOf(left, 48000 / 4), 0.001f);
    }
    // The synthesiser goes first because it uses the settings for as long as it exists.
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}
