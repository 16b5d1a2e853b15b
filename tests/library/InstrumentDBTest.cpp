/*
 * Feeds instrument files written on the spot to the instrument database and checks how lines
 * become records with an Instrument as payload, how changed files are written back, and how
 * presets are found by file, name or program. Load writes a file and passes it to LoadListFile;
 * after a save, UnpackedContent or a second database shows the result. Free functions such as
 * GetGMInstrument take no database and work on the current one. SetReadsHostedPresets is a static
 * setting that outlasts a database, so tests that turn it on also turn it off.
 */
#include "library/InstrumentDB.h"

#include "library/GeneralMIDI.h"
#include "library/PropertyList.h"
#include "library/TagList.h"
#include "tests/library/InstrumentTestSupport.h"
#include "tests/library/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace instrument_db_test
{

namespace
{

// The two comment lines a saved file starts with. They are compared byte for byte with what a save
// writes, so a change to the database's header has to be made here too.
constexpr const char* kHeader = "#Instrument Presets\r\n"
                                "#format: _name=<name>; kind=<MIDI|VSTI|VST3|SF2>; _program=<prg>; "
                                "category=<cat>; function=<fn>;\r\n";

// A database over a scratch instrument folder, with helpers to load instrument files written on the spot.
class InstrumentDBTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fScratch.Ok());
        fFolder = fScratch / "Instruments";
        std::filesystem::create_directories(fFolder);
        // Held by pointer so that a test can end the database early: one resets it to force the
        // save and then reads the files. The folder has to exist before.
        fDatabase = std::make_unique<InstrumentDB>(fFolder.c_str());
    }

    // The database goes while the scratch folder is still there, since ending it can write files.
    // After a test that has already reset it, this does nothing.
    void TearDown() override { fDatabase.reset(); }

    // Writes text as the file name in the instrument folder and loads it; the file's path.
    std::string Load(const std::string& name, const std::string& text)
    {
        const std::string path = fFolder + "/" + name;
        WriteTextFile(path, text);
        fDatabase->LoadListFile(fFolder.c_str(), path.c_str(), 0);
        return path;
    }

    // A null file name searches the presets of all loaded files, and the name has to match
    // exactly, case included.
    Instrument* Preset(const char* name) { return fDatabase->FindInstrument(nullptr, name); }

    DatabaseRecord* RecordOf(const char* name) { return fDatabase->FindRecord(name); }

    ScratchFolder fScratch;
    std::string fFolder;
    std::unique_ptr<InstrumentDB> fDatabase;
};

} // namespace

TEST_F(InstrumentDBTest, StartsWithTheBuiltInHostPresetOnly)
{
    ASSERT_EQ(fDatabase->CountRecords(), 1);
    const DatabaseRecord* host = fDatabase->GetRecord(0);
    EXPECT_EQ(host->name, "Host");
    EXPECT_TRUE(host->HasFlag(record_flag::kBuiltIn));
    EXPECT_EQ(host->position, 0);
    const auto* preset = static_cast<const Instrument*>(host->payload);
    ASSERT_NE(preset, nullptr);
    // Record and preset point at each other; tests below go from one to the other in both
    // directions.
    EXPECT_EQ(preset->record, host);
    EXPECT_EQ(preset->kind, InstrumentKind::kMIDI);
    // -1 stands for "no program given", so that program 0 remains a real program. The bank fields
    // use the same value.
    EXPECT_EQ(preset->program, -1);
    PString file;
    // The built-in record comes from no file, yet it reports a file name, which is why it also
    // counts as an instrument file of its own further down.
    GetRecordFileName(*fDatabase, &file, host);
    EXPECT_EQ(file, "Plug-in Host");
    EXPECT_EQ(GetInstrumentDB(), fDatabase.get());
    EXPECT_EQ(InstrumentDB::GetInstrumentOfRecord(host), preset);
}

TEST_F(InstrumentDBTest, ReadsPresetLines)
{
    // "Negative" has a "_program" key without a value, which reads as -1 and not 0, while its
    // function of -4 is raised to 0. It has no "kind" either and becomes a MIDI preset.
    Load("Presets.vqINST",
         std::string(kHeader) +
             "name=\"Organ\"; kind=\"MIDI\"; _program=16; function=2; \r\n"
             "name=\"Keys\"; kind=\"MIDI\"; _program=4; _midibankmsb=3; _bank=7; function=1; \r\n"
             "name=\"Lead\"; kind=\"VST3\"; _program=80; _midibanklsb=9; \r\n"
             "name=\"Negative\"; _program=; function=-4; \r\n"
             "name=\"Font\"; kind=\"SF2\"; _file=\"/sf/Big.sf2\"; _program=3; _bank=128; "
             "function=8; \r\n"
             "name=\"NoFile\"; kind=\"SF2\"; _program=3; \r\n"
             "name=\"Windows\"; kind=\"SF2\"; _file=\"C:\\sf\\Win.sf2\"; _program=1; \r\n");
    // "bankGiven" follows the "_midibank..." keys and not the bank value: "Font" gets bankMSB 128
    // from "_bank" and stays false, while "Lead" has just "_midibanklsb=9" and is true. For
    // "Keys", "_midibankmsb=3" is replaced by "_bank=7", so bankMSB is 7 and bankLSB stays -1.
    const struct
    {
        const char* name;
        int32_t kind, program, bankMSB, bankLSB, function;
        bool bankGiven;
        const char* file;
        const char* fileName;
    } cases[] = {
        {"Organ", InstrumentKind::kMIDI, 16, -1, -1, 2, false, "", ""},
        // "_bank" wins over "_midibankmsb", which still marks the bank as given.
        {"Keys", InstrumentKind::kMIDI, 4, 7, -1, 1, true, "", ""},
        // VST3 instruments are not hosted here: the preset plays as MIDI.
        {"Lead", InstrumentKind::kMIDI, 80, -1, 9, 0, true, "", ""},
        {"Negative", InstrumentKind::kMIDI, -1, -1, -1, 0, false, "", ""},
        {"Font", InstrumentKind::kSoundFont, 3, 128, -1, 8, false, "/sf/Big.sf2", "Big.sf2"},
        {"Windows", InstrumentKind::kSoundFont, 1, -1, -1, 0, false, "C:\\sf\\Win.sf2", "Win.sf2"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Instrument* preset = Preset(c.name);
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->name, c.name);
        EXPECT_EQ(preset->kind, c.kind);
        EXPECT_EQ(preset->program, c.program);
        EXPECT_EQ(preset->bankMSB, c.bankMSB);
        EXPECT_EQ(preset->bankLSB, c.bankLSB);
        EXPECT_EQ(preset->function, c.function);
        EXPECT_EQ(preset->bankGiven, c.bankGiven);
        EXPECT_EQ(preset->file, c.file);
        // The file name is what follows the last separator, and a backslash counts as one on this
        // platform too: "C:\sf\Win.sf2" gives "Win.sf2".
        EXPECT_EQ(preset->fileName, c.fileName);
        EXPECT_EQ(preset->record, RecordOf(c.name));
        // Reading a line loads no font, so the id stays at -1 for sound-font presets as well.
        EXPECT_EQ(preset->fontId, -1);
    }
    EXPECT_EQ(Preset("NoFile"), nullptr) << "a sound-font line without a file is skipped";
}

TEST_F(InstrumentDBTest, MissingOrNegativeFunctionBecomesTheTagZero)
{
    Load("F.vqINST",
         "name=\"A\"; kind=\"MIDI\"; \r\nname=\"B\"; function=-2; \r\nname=\"C\"; function=6; \r\n");
    // "A" has no function key and "B" a negative one. Both records carry the text "0" afterwards,
    // so code that looks at the tags finds the same value as code that looks at the preset's
    // field.
    for (const char* name : {"A", "B"})
    {
        const DatabaseRecord* record = RecordOf(name);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->tags->Get("function"), "0") << name;
    }
    EXPECT_EQ(RecordOf("C")->tags->Get("function"), "6");
}

TEST_F(InstrumentDBTest, BareSoundFontFileNameIsTakenFromTheInstrumentFileBesideTheFont)
{
    // The preset file lies next to its font and is named after it plus ".vqINST".
    const std::string fonts = fScratch / "Fonts";
    // This folder lies beside the instrument folder and not in it, so the bare font name cannot be
    // resolved through the database's own folder.
    std::filesystem::create_directories(fonts);
    const std::string path = fonts + "/Strings.sf2.vqINST";
    WriteTextFile(path, "name=\"Violins\"; kind=\"SF2\"; _file=\"Strings.sf2\"; _program=40; _bank=0; \r\n"
                        "name=\"Cellos\"; kind=\"SF2\"; _file=\"Strings.sf2\"; _program=42; _bank=0; \r\n");
    fDatabase->LoadListFile(fonts.c_str(), path.c_str(), 0);

    Instrument* violins = Preset("Violins");
    ASSERT_NE(violins, nullptr);
    // "Strings.sf2" without a folder is completed with the folder of the file that names it.
    EXPECT_EQ(violins->file, (fonts + "/Strings.sf2").c_str());
    EXPECT_EQ(violins->fileName, "Strings.sf2");

    // Save rewrites the files of records marked as changed. Without this mark the file would keep
    // its old text and the search below would find the bare name.
    fDatabase->MarkRecordChanged(violins->record);
    ASSERT_GT(fDatabase->Save(), 0);
    const std::string written = UnpackedContent(path);
    // The full path is written in place of the bare name, and "_file" comes ahead of "kind"
    // whatever order the line had before.
    EXPECT_NE(written.find("name=\"Violins\"; _file=\"" + fonts +
                           "/Strings.sf2\"; kind=\"SF2\"; _program=40; "
                           "_bank=0; function=0; "),
              std::string::npos)
        << written;
}

// Where no plug-in is hosted, "VSTI" lines are MIDI presets and the file goes on; a line without a name is
// left out and the file goes on too, so that a save of the file keeps every preset after it.
TEST_F(InstrumentDBTest, VSTInstrumentPresetsAreReadAsMIDIPresetsAndALineWithoutNameIsLeftOut)
{
    Load("Plugins.vqINST", "name=\"First\"; kind=\"MIDI\"; \r\nname=\"Synth\"; kind=\"VSTICHUNK\"; \r\n"
                           "name=\"After\"; kind=\"MIDI\"; \r\n");
    // The line without a name stands between two good ones, so "Two" shows that reading went on
    // behind it.
    const std::string broken = Load("Broken.vqINST", "name=\"One\"; \r\n_program=3; \r\nname=\"Two\"; \r\n");
    EXPECT_NE(Preset("First"), nullptr);
    ASSERT_NE(Preset("Synth"), nullptr);
    EXPECT_EQ(Preset("Synth")->kind, InstrumentKind::kMIDI);
    EXPECT_TRUE(Preset("Synth")->file.IsEmpty());
    EXPECT_NE(Preset("After"), nullptr);
    EXPECT_NE(Preset("One"), nullptr);
    ASSERT_NE(Preset("Two"), nullptr);

    DatabaseRecord* one = RecordOf("One");
    ASSERT_NE(one, nullptr);
    // One marked record is enough to have the whole file written again; "Two" was not marked and
    // must still be in it.
    fDatabase->MarkRecordChanged(one);
    ASSERT_GT(fDatabase->Save(), 0);
    const std::string written = UnpackedContent(broken);
    EXPECT_NE(written.find("name=\"One\";"), std::string::npos) << written;
    EXPECT_NE(written.find("name=\"Two\";"), std::string::npos) << written;
}

// A definition file of a plug-in with many programs, some lines damaged: every good preset is read, and a
// save by the program that hosts nothing writes the plug-in presets back as they were.
TEST_F(InstrumentDBTest, EveryGoodPresetOfALargeDefinitionFileIsReadAndWrittenBackWithItsKind)
{
    std::string text =
        std::string(kHeader) + "vstiplugin=\"/usr/lib/vst/Big.so\"; create_new_instance=1; \r\n";
    int32_t good = 0;
    for (int32_t i = 0; i < 10000; ++i)
    {
        // Every thousandth line is damaged, ten in all. 999, 2999 and so on up to 8999 have the
        // open quote; 1999, 3999 and so on up to 9999 have the stray bytes. That leaves 9990 good
        // presets in the loop.
        if (i % 1000 == 999)
        {
            // Damaged: a value whose quote never closes; stray bytes, numbers that are none and empty keys.
            text += i % 2000 == 999 ? "name=\"Open; kind=VSTI; _program=\r\n"
                                    : "name=\"Bad" + std::to_string(i) +
                                          "\x01\xff\"; kind=VSTI; _program=abc; _midibankmsb=;;;=\x02; \r\n";
            continue;
        }
        text += "name=\"P" + std::to_string(i) + "\"; kind=\"VSTI\"; _program=" + std::to_string(i % 128) +
                "; function=0; \r\n";
        ++good;
    }
    // The last line of the file: finding "Tail" proves that all ten damaged lines were got over.
    // It is also the one preset with a saved state, named by "_chunk" and "_chunkchn".
    text += "name=\"Tail\"; kind=\"VSTICHUNK\"; _chunk=\"tail.state\"; _chunkchn=2; _program=3; \r\n";
    const std::string path = Load("Big.so.vqINST", text);
    // "P998" and "P9998" stand directly before a damaged line, the first and the last one, where a
    // reader losing its place would do harm.
    for (const char* name : {"P0", "P998", "P5000", "P9998", "Tail"})
        EXPECT_NE(Preset(name), nullptr) << name;
    EXPECT_EQ(Preset("P999"), nullptr);
    // A lower bound, because a damaged line may still give a preset: the one with the open quote
    // does. Here it is 9990 + 2 = 9992.
    EXPECT_GE(fDatabase->CountRecords(), good + 2); // with the built-in "Host" and the tail

    DatabaseRecord* tail = RecordOf("Tail");
    ASSERT_NE(tail, nullptr);
    // Plug-ins are not hosted at this point, so the preset itself is of the MIDI kind. The kind
    // its line named is kept for the save, which would otherwise turn plug-in presets into MIDI
    // ones.
    EXPECT_EQ(InstrumentDB::StandInKind(*Preset("Tail"), *tail), "VSTICHUNK");
    fDatabase->MarkRecordChanged(tail);
    ASSERT_GT(fDatabase->Save(), 0);
    const std::string written = UnpackedContent(path);
    // Comparing the two positions rules out a first "vstiplugin" that begins a shorter or altered
    // line.
    EXPECT_EQ(written.find("vstiplugin=\"/usr/lib/vst/Big.so\"; create_new_instance=1;"),
              written.find("vstiplugin"))
        << written.substr(0, 400);
    // The program of "P5000" is 5000 % 128 = 8, since 39 * 128 is 4992.
    EXPECT_NE(written.find("name=\"P5000\"; kind=\"VSTI\"; _program=8; "), std::string::npos);
    const size_t at = written.find("name=\"Tail\"; kind=\"VSTICHUNK\"; _program=3; ");
    ASSERT_NE(at, std::string::npos);
    const std::string tailLine = written.substr(at, written.find('\n', at) - at);
    EXPECT_NE(tailLine.find("_chunk=tail.state"), std::string::npos) << tailLine;
    EXPECT_NE(tailLine.find("_chunkchn=2"), std::string::npos) << tailLine;
    // The line whose quote never closed is one long name without a kind of its own: a MIDI preset.
    EXPECT_NE(written.find("name=\"Open; kind=VSTI; _program=\"; kind=\"MIDI\";"), std::string::npos);

    // The program that hosts plug-ins reads the written file as the plug-in's presets.
    InstrumentDB::SetReadsHostedPresets(true);
    // The destructor puts the static setting back even when an ASSERT leaves the test early;
    // otherwise later tests would read plug-in lines in the wrong mode. Being declared before
    // "hosted", it runs after that database is gone.
    struct Reset
    {
        ~Reset() { InstrumentDB::SetReadsHostedPresets(false); }
    } reset;
    InstrumentDB hosted(fFolder.c_str());
    ASSERT_EQ(hosted.LoadListFile(fFolder.c_str(), path.c_str(), 0), 0);
    const Instrument* read = hosted.FindInstrument(nullptr, "Tail");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->kind, InstrumentKind::kVSTInstrument);
    // The line of "Tail" names no file. Its plug-in comes from the "vstiplugin" line at the top of
    // the file, and the channel from "_chunkchn=2".
    EXPECT_EQ(read->file, "/usr/lib/vst/Big.so");
    EXPECT_EQ(read->stateFile, "tail.state");
    EXPECT_EQ(read->stateChannel, 2);
    ASSERT_NE(hosted.FindInstrument(nullptr, "P5000"), nullptr);
    EXPECT_EQ(hosted.FindInstrument(nullptr, "P5000")->kind, InstrumentKind::kVSTInstrument);
}

// Where plug-ins are hosted, "VSTI" lines are presets: the scan's form names the plug-in in "_file"; the
// database's own form puts it in the "vstiplugin" line before the presets.
TEST_F(InstrumentDBTest, HostedPluginPresetsAreReadWherePluginsAreHosted)
{
    InstrumentDB::SetReadsHostedPresets(true);
    struct Reset
    {
        ~Reset() { InstrumentDB::SetReadsHostedPresets(false); }
    } reset;
    // Each of these presets names its plug-in in "_file", and the kinds stand without quotes,
    // which are optional. "Lead" has no bank keys, so both of its banks are expected as -1.
    Load("Scanned.vqINST",
         "vstiplugin=\"/usr/lib/vst/Kars-vst.so\"; create_new_instance=1; \r\n"
         "name=\"Bass\"; _file=\"/usr/lib/vst/Kars-vst.so\"; kind=VSTI; _program=0; _midibankmsb=1; "
         "_midibanklsb=2; category=\"\"; function=0; \r\n"
         "name=\"Lead\"; _file=\"/usr/lib/vst/Kars-vst.so\"; kind=VSTI; _program=1; category=\"Lead\"; "
         "function=4; \r\n");
    // Here the preset names no plug-in of its own and takes "/vst/Other.so" from the line above
    // it.
    Load("Saved.vqINST",
         "vstiplugin=\"/vst/Other.so\"; \r\n"
         "name=\"Stored\"; kind=\"VSTICHUNK\"; _chunk=\"stored.state\"; _chunkchn=3; _program=5; "
         "function=0; \r\n");
    // A VSTI line with no plug-in in "_file" or in a line above gives no preset at all, unlike the
    // VST3 lines of "Outside.vqINST", which become MIDI presets.
    Load("Orphan.vqINST", "name=\"Nowhere\"; kind=VSTI; _program=0; \r\nname=\"Piano\"; kind=MIDI; \r\n");
    // "VST3" lines play on a VST3 module only when they name one; else they stay MIDI presets for the
    // instrument of an outside host.
    Load("Synth.vst3.vqINST",
         "vstiplugin=\"/vst3/Synth.vst3\"; create_new_instance=1; \r\n"
         "name=\"Default\"; kind=VST3; \r\n"
         "name=\"Warm (VST3)\"; kind=\"VST3CHUNK\"; _chunk=\"Synth.vst3.1.vqSTATE\"; _chunkchn=2; "
         "_program=-1; function=0; \r\n");
    // A VST3 module may be named as a folder with a slash at its end. The slash is dropped; if it
    // stayed, the part after the last separator would be empty and not "Other.vst3".
    Load("Scanned3.vqINST", "name=\"Scan\"; _file=\"/vst3/Other.vst3/\"; kind=VST3; \r\n");
    // "Lost3" names a state but no module. It plays as MIDI, and the state is not taken over: its
    // stateFile is expected empty and its channel 0.
    Load("Outside.vqINST", "name=\"Lead3\"; kind=VST3; _program=80; \r\n"
                           "name=\"Lost3\"; kind=VST3CHUNK; _chunk=\"x.state\"; _program=1; \r\n");
    // The file does name a plug-in, but "/vst/Kars.so" is no VST3 module, so a VST3 line below it
    // is treated as if none were named.
    Load("NotVST3.vqINST", "vstiplugin=\"/vst/Kars.so\"; \r\nname=\"Kars3\"; kind=VST3; _program=2; \r\n");

    // The state channel is 0 where a line names no state, whereas program and banks use -1 for
    // "not given".
    struct Case
    {
        const char* name;
        int32_t kind;
        const char* file;
        const char* fileName;
        int32_t program;
        int32_t bankMSB;
        int32_t bankLSB;
        const char* stateFile;
        int32_t stateChannel;
    };
    constexpr int32_t kVST2 = InstrumentKind::kVSTInstrument;
    constexpr int32_t kVST3 = InstrumentKind::kVST3Instrument;
    constexpr int32_t kMIDI = InstrumentKind::kMIDI;
    const Case cases[] = {
        {"Bass", kVST2, "/usr/lib/vst/Kars-vst.so", "Kars-vst.so", 0, 1, 2, "", 0},
        {"Lead", kVST2, "/usr/lib/vst/Kars-vst.so", "Kars-vst.so", 1, -1, -1, "", 0},
        {"Stored", kVST2, "/vst/Other.so", "Other.so", 5, -1, -1, "stored.state", 3},
        {"Default", kVST3, "/vst3/Synth.vst3", "Synth.vst3", -1, -1, -1, "", 0},
        {"Warm (VST3)", kVST3, "/vst3/Synth.vst3", "Synth.vst3", -1, -1, -1, "Synth.vst3.1.vqSTATE", 2},
        {"Scan", kVST3, "/vst3/Other.vst3", "Other.vst3", -1, -1, -1, "", 0},
        {"Lead3", kMIDI, "", "", 80, -1, -1, "", 0},
        {"Lost3", kMIDI, "", "", 1, -1, -1, "", 0},
        {"Kars3", kMIDI, "", "", 2, -1, -1, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Instrument* preset = Preset(c.name);
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->kind, c.kind);
        EXPECT_EQ(preset->file, PString(c.file));
        EXPECT_EQ(preset->fileName, PString(c.fileName));
        EXPECT_EQ(preset->program, c.program);
        EXPECT_EQ(preset->bankMSB, c.bankMSB);
        EXPECT_EQ(preset->bankLSB, c.bankLSB);
        EXPECT_EQ(preset->stateFile, PString(c.stateFile));
        EXPECT_EQ(preset->stateChannel, c.stateChannel);
    }
    EXPECT_EQ(Preset("Nowhere"), nullptr) << "no plug-in named: the line is passed over";
    EXPECT_NE(Preset("Piano"), nullptr) << "and the file read on";
}

TEST_F(InstrumentDBTest, PluginDescriptorsKeepTheFirstOfEachFileNameInAnyCase)
{
    const std::string path = Load("Desc.vqINST", "vstiplugin=\"C:\\VST\\Synth.dll\"; vendor=x; \r\n"
                                                 "vstiplugin=\"/other/SYNTH.DLL\"; \r\n"
                                                 "vstiplugin=Bare.vst3; \r\n"
                                                 "name=\"Piano\"; kind=\"MIDI\"; \r\n");
    const auto& descriptors = fDatabase->PluginDescriptors();
    // Three descriptor lines give two entries: "SYNTH.DLL" lies in another folder but equals
    // "Synth.dll" when case is ignored, so the first one stays with its path.
    ASSERT_EQ(descriptors.size(), 2u);
    EXPECT_EQ(descriptors[0]->fileName, "Synth.dll");
    EXPECT_EQ(descriptors[0]->path, "C:\\VST\\Synth.dll");
    // A descriptor remembers which instrument file it was read from, by full path.
    EXPECT_EQ(descriptors[0]->sourceFile, path.c_str());
    EXPECT_EQ(descriptors[1]->fileName, "Bare.vst3");
    // The two records are the built-in "Host" and "Piano".
    EXPECT_EQ(fDatabase->CountRecords(), 2) << "descriptor lines are no presets";

    // The lookup goes by file name without a folder, again in any case. The result holds the other
    // keys of the line too, and GetString returns 0 when the key is there.
    const PropertyList* line = fDatabase->FindPluginDescriptor("synth.DLL");
    ASSERT_NE(line, nullptr);
    PString vendor;
    EXPECT_EQ(line->GetString("vendor", &vendor), 0);
    EXPECT_EQ(vendor, "x");
    EXPECT_EQ(fDatabase->FindPluginDescriptor("Other.dll"), nullptr);
}

TEST_F(InstrumentDBTest, WritesItsHeaderItsKeysInOrderAndKeepsOtherKeys)
{
    // The keys of "Bass" are deliberately out of order and mixed with others, so the expected text
    // shows the database's own order and not that of the input.
    const std::string path =
        Load("Mine.vqINST",
             "name=\"Bass\"; extra=\"kept\"; function=4; _program=33; kind=\"MIDI\"; category=\"Low\"; "
             "_midibankmsb=1; _midibanklsb=2; group2=\"Band\"; \r\n"
             "name=\"Drums\"; kind=\"SF2\"; _file=\"/sf/Kit.sf2\"; _bank=128; _midibanklsb=0; _program=0; "
             "function=8; _note=36; \r\n");
    // Just "Bass" is marked, yet both lines are expected, since the file is written as a whole.
    fDatabase->MarkRecordChanged(RecordOf("Bass"));
    ASSERT_GT(fDatabase->Save(), 0);
    // "category" and "_note" are no fields of the preset but stay with the record; the bank select of a MIDI
    // preset is written back.
    const std::string expected =
        std::string(kHeader) +
        "name=\"Bass\"; kind=\"MIDI\"; _program=33; _midibankmsb=1; _midibanklsb=2; function=4; "
        "group2=\"Band\"; extra=kept; category=Low; \r\n"
        "name=\"Drums\"; _file=\"/sf/Kit.sf2\"; kind=\"SF2\"; _program=0; _bank=128; function=8; _note=36; "
        "\r\n";
    // The written text ends with a zero byte, which is part of the content and has to be added
    // here; a plain C string would not compare equal. "Drums" comes back with "_bank=128" but
    // without "_midibanklsb", as that pair is written for the MIDI preset.
    EXPECT_EQ(UnpackedContent(path), expected + std::string(1, '\0'));

    // What was written reads back the same.
    InstrumentDB again(nullptr);
    again.LoadListFile(fFolder.c_str(), path.c_str(), 0);
    const Instrument* bass = again.FindInstrument(nullptr, "Bass");
    ASSERT_NE(bass, nullptr);
    EXPECT_EQ(bass->bankMSB, 1);
    EXPECT_EQ(bass->bankLSB, 2);
    EXPECT_TRUE(bass->bankGiven);
    // "group2" is what puts a preset into a group: its value comes back as the group path.
    EXPECT_STREQ(again.GetGroupPath(again.FindRecord("Bass")->group), "Band");
}

TEST_F(InstrumentDBTest, PluginPresetFileGetsItsDescriptorLineOnceBeforeItsFirstPreset)
{
    // Loaded just for its descriptor line. The database then knows the plug-in "Synth.so", which
    // the records made below refer to.
    Load("P.vqINST", "vstiplugin=\"/vst/Synth.so\"; \r\n");
    // Plug-in presets cannot be read here, so they are made in code as the hosting would.
    for (const char* name : {"Pad", "Pluck", "Other"})
    {
        auto* record = new DatabaseRecord;
        record->name.SetTo(name);
        auto* preset = new Instrument;
        preset->name.SetTo(name);
        preset->kind = InstrumentKind::kVSTInstrument;
        const bool other = std::string(name) == "Other";
        preset->file.SetTo(other ? "/vst/Other.so" : "/vst/Synth.so");
        // Written "synth.so" on purpose while the descriptor says "Synth.so": the two must be
        // matched without regard to case for the line to appear.
        preset->fileName.SetTo(other ? "Other.so" : "synth.so");
        // All three presets get channel 3, but just "Pad" has a state file. It alone becomes
        // "VSTICHUNK" with "_chunk" and "_chunkchn"; "Pluck" is written as "VSTI" and its channel
        // is left out.
        preset->stateFile.SetTo(std::string(name) == "Pad" ? "pad.state" : "");
        preset->stateChannel = 3;
        preset->program = 1;
        // Record and preset are linked both ways before AddRecord, the same state that loaded ones
        // are in.
        preset->record = record;
        record->payload = preset;
        fDatabase->AddRecord(record, nullptr);
    }
    // The records went to files of their own in the instrument folder; put both into one file.
    const std::string file = fFolder + "/Synth.vqINST";
    PropertyList writer(file.c_str(), true, false);
    fDatabase->WriteFileHeader(&writer);
    // Done once, ahead of the loop, because the three records make up one file and its descriptor
    // line is expected once. Doing it again for each record would make each look like the start of
    // a new file.
    fDatabase->SetFileWritten(false);
    for (const char* name : {"Pad", "Pluck", "Other"})
    {
        fDatabase->WriteRecord(RecordOf(name), &writer);
        writer.EndLine();
    }
    ASSERT_EQ(writer.WriteFile(), 0);
    // This file was written directly through the PropertyList and is read as plain text, while
    // files saved by the database are read with UnpackedContent.
    const std::string text = ReadTextFile(file);
    const std::string expected =
        std::string(kHeader) +
        "vstiplugin=\"/vst/Synth.so\"; \r\n"
        "name=\"Pad\"; kind=\"VSTICHUNK\"; _chunk=\"pad.state\"; _chunkchn=3; _program=1; "
        "function=0; ";
    // Compared as a prefix, so the order is checked too: header, descriptor line, then "Pad" as
    // the first preset.
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_NE(text.find("name=\"Pluck\"; kind=\"VSTI\"; _program=1; function=0; "), std::string::npos)
        << text;
    // The search starts behind the part already compared, so it looks for a second descriptor line
    // and not the first.
    EXPECT_EQ(text.find("vstiplugin", expected.size()), std::string::npos) << "one descriptor line a file";
    // The file's plug-in line is another plug-in's: the preset names its own.
    EXPECT_NE(text.find("name=\"Other\"; _file=\"/vst/Other.so\"; kind=\"VSTI\"; "), std::string::npos)
        << text;
}

// A saved plug-in state lasts past the run that saved it: written with the database, read by the next one.
// A plug-in whose file has no "vstiplugin" line gets presets that name it themselves; a definition file that
// lies unread in the folder keeps its lines when the new preset joins it.
TEST_F(InstrumentDBTest, PresetsMadeFromPluginStatesAreReadBackWithTheirPlugins)
{
    // Written to disk but not loaded: the database holds no record of this file when it later adds
    // a preset to it.
    WriteTextFile(fFolder + "/Synth.vst3.vqINST",
                  "#Instruments generated from VST3 plugin \"/vst3/Synth.vst3\" programs:\r\n"
                  "vstiplugin=\"/vst3/Synth.vst3\"; create_new_instance=1; preset_selection=0; sort=0; "
                  "group=0;\r\n"
                  "name=\"Default\"; _file=\"/vst3/Synth.vst3\"; kind=VST3;\r\n");
    // The zero in the middle and the 255 show that a state is stored as raw bytes with a length,
    // and not as text that would end at the first zero.
    const std::vector<uint8_t> vst3State{1, 2, 3, 0, 255};
    const std::vector<uint8_t> vst2State{9, 8, 7};
    {
        // The setting is on just inside this block. The save that follows runs with it off, so
        // writing the plug-in kinds must not depend on it.
        InstrumentDB::SetReadsHostedPresets(true);
        struct Reset
        {
            ~Reset() { InstrumentDB::SetReadsHostedPresets(false); }
        } reset;
        // The slash at the end of the module path is intended: the preset must still join
        // "Synth.vst3.vqINST". The name given is "Warm", and the database adds the plug-in kind to
        // it, giving "Warm (VST3)".
        ASSERT_NE(fDatabase->CreatePresetFromState("/vst3/Synth.vst3/", vst3State.data(),
                                                   static_cast<int32_t>(vst3State.size()), "Warm", 2),
                  nullptr);
        ASSERT_NE(fDatabase->CreatePresetFromState("/vst/Lone.so", vst2State.data(),
                                                   static_cast<int32_t>(vst2State.size()), "Bright", 5),
                  nullptr);
    }
    fDatabase.reset(); // saves

    // No file existed for this plug-in, so one is made under the plug-in's file name plus
    // ".vqINST".
    const std::string lone = UnpackedContent(fFolder + "/Lone.so.vqINST");
    EXPECT_NE(lone.find("name=\"Bright (VSTi)\"; _file=\"/vst/Lone.so\"; kind=\"VSTICHUNK\"; "),
              std::string::npos)
        << lone;
    const std::string synth = UnpackedContent(fFolder + "/Synth.vst3.vqINST");
    // Not even "Default" keeps the "_file" it had, since the "vstiplugin" line of the file already
    // says the same. In the file of "Lone.so" there is no such line and the preset has to name its
    // plug-in.
    EXPECT_EQ(synth.find("_file"), std::string::npos) << "its plug-in line names the module\n" << synth;
    EXPECT_EQ(synth.find("vstiplugin=\"/vst3/Synth.vst3\"; create_new_instance=1;"), synth.find("vstiplugin"))
        << synth;

    // What the plug-in build reads: the "VST3" and "VSTICHUNK" lines are MIDI presets.
    {
        // The same two files are read in both modes: here with hosting off, then again by "next"
        // with hosting on. The state files are of no interest to the MIDI presets.
        InstrumentDB plain(fFolder.c_str());
        plain.LoadListFile(fFolder.c_str(), (fFolder + "/Synth.vst3.vqINST").c_str(), 0);
        plain.LoadListFile(fFolder.c_str(), (fFolder + "/Lone.so.vqINST").c_str(), 0);
        for (const char* name : {"Warm (VST3)", "Bright (VSTi)"})
        {
            const Instrument* preset = plain.FindInstrument(nullptr, name);
            ASSERT_NE(preset, nullptr) << name;
            EXPECT_EQ(preset->kind, InstrumentKind::kMIDI) << name;
        }
    }

    InstrumentDB::SetReadsHostedPresets(true);
    struct Reset
    {
        ~Reset() { InstrumentDB::SetReadsHostedPresets(false); }
    } reset;
    // Nothing is left of the first database but its files, so presets and states found here have
    // survived on disk.
    InstrumentDB next(fFolder.c_str());
    for (const char* file : {"/Synth.vst3.vqINST", "/Lone.so.vqINST"})
        ASSERT_EQ(next.LoadListFile(fFolder.c_str(), (fFolder + file).c_str(), 0), 0) << file;
    const struct
    {
        const char* name;
        int32_t kind;
        const char* file;
        const char* fileName;
        int32_t channel;
        std::vector<uint8_t> state;
    } cases[] = {
        {"Default", InstrumentKind::kVST3Instrument, "/vst3/Synth.vst3", "Synth.vst3", 0, {}},
        {"Warm (VST3)", InstrumentKind::kVST3Instrument, "/vst3/Synth.vst3", "Synth.vst3", 2, vst3State},
        {"Bright (VSTi)", InstrumentKind::kVSTInstrument, "/vst/Lone.so", "Lone.so", 5, vst2State},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Instrument* preset = next.FindInstrument(nullptr, c.name);
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->kind, c.kind);
        EXPECT_EQ(preset->file, PString(c.file));
        EXPECT_EQ(preset->fileName, PString(c.fileName));
        EXPECT_EQ(preset->stateChannel, c.channel);
        std::vector<uint8_t> state;
        // ReadPresetState returns true for presets with a state. "Default" has none: the call
        // returns false and the vector stays empty, which equals the empty state in its row.
        EXPECT_EQ(next.ReadPresetState(*preset, &state), !c.state.empty());
        EXPECT_EQ(state, c.state);
    }
}

TEST_F(InstrumentDBTest, RemoveInstrumentKeysTakesOnlyExactKeys)
{
    // Keys that merely resemble an instrument key are in the list on purpose: "named" and "kinds"
    // are longer, "@name" has a prefix. "name", "_chunkchn", "_chunk", "kind" and "_note" go, and
    // the rest keeps its order.
    TagList tags("name=A; named=B; @name=user; _chunkchn=1; _chunk=s; kind=MIDI; kinds=2; _note=3; zz=4");
    InstrumentDB::RemoveInstrumentKeys(&tags);
    EXPECT_EQ(std::string(tags.ToText().View()), "named=B; @name=user; kinds=2; zz=4; ");
}

TEST_F(InstrumentDBTest, StoreInstrumentKeysSetsTheWrittenValues)
{
    Load("S.vqINST",
         "name=\"Kit\"; kind=\"SF2\"; _file=\"/sf/Kit.sf2\"; _bank=128; _program=0; custom=1; \r\n");
    DatabaseRecord* record = RecordOf("Kit");
    // Removing first makes the stored keys line up in their fixed order behind "custom", which is
    // not an instrument key and stays where it was.
    InstrumentDB::RemoveInstrumentKeys(record->tags.get());
    fDatabase->StoreInstrumentKeys(record);
    // "function=0" appears although the line in the file had no such key: the value comes from the
    // preset and not from the old tags. The text form has no quotes.
    EXPECT_EQ(std::string(record->tags->ToText().View()),
              "custom=1; name=Kit; _file=/sf/Kit.sf2; kind=SF2; _program=0; _bank=128; function=0; ");
}

TEST_F(InstrumentDBTest, ComputedKindFieldForTheBrowserFilter)
{
    // The field is a number in text form, with a different power of two for each of the first four
    // kinds. A VST3 preset gives "0" while plug-ins are not hosted and so matches none of them.
    const struct
    {
        int32_t kind;
        const char* text;
    } cases[] = {{InstrumentKind::kMIDI, "1"},
                 {InstrumentKind::kSoundFont, "2"},
                 {InstrumentKind::kVSTInstrument, "4"},
                 {InstrumentKind::kAudio, "8"},
                 {InstrumentKind::kVST3Instrument, "0"}};
    DatabaseRecord* host = fDatabase->GetRecord(0);
    auto* preset = static_cast<Instrument*>(host->payload);
    PString out;
    for (const auto& c : cases)
    {
        // The kind of the built-in preset is changed in place, which spares a file for each kind;
        // the field is worked out anew at each call.
        preset->kind = c.kind;
        EXPECT_TRUE(fDatabase->GetComputedField(host, "instkind", &out));
        EXPECT_EQ(out, c.text) << c.kind;
    }
    // Where VST3 modules are hosted their presets have a bit of their own.
    InstrumentDB::SetReadsHostedPresets(true);
    preset->kind = InstrumentKind::kVST3Instrument;
    EXPECT_TRUE(fDatabase->GetComputedField(host, "instkind", &out));
    // Turned off before the result is looked at. The checks in between are EXPECTs, which do not
    // leave the test, so no guard object is needed.
    InstrumentDB::SetReadsHostedPresets(false);
    EXPECT_EQ(out, "8");
    EXPECT_FALSE(fDatabase->GetComputedField(host, "other", &out));
    // A record without a preset has no kind: the call returns false instead of giving a number.
    DatabaseRecord bare;
    EXPECT_FALSE(fDatabase->GetComputedField(&bare, "instkind", &out));
}

TEST_F(InstrumentDBTest, FindInstrumentNextWalksOneFileAndStartsAgainWhenNotAsked)
{
    Load("GeneralMIDI.vqINST", "name=\"P0\"; _program=0; \r\nname=\"P1\"; _program=1; \r\n");
    Load("Other.vqINST", "name=\"X\"; _program=9; \r\n");
    // Writing the same file again replaces its text on disk, but the records of the first load
    // stay. "P2" therefore becomes the third preset of that file, with a record of "Other" in
    // between.
    Load("GeneralMIDI.vqINST", "name=\"P2\"; _program=2; \r\n");
    const char* expected[] = {"P0", "P1", "P2"};
    // The index counts within the named file, so "X" is passed over and n = 2 gives "P2".
    for (int32_t n = 0; n < 3; ++n)
    {
        DatabaseRecord* record = nullptr;
        Instrument* preset = fDatabase->FindInstrumentNext("GeneralMIDI", n, &record);
        ASSERT_NE(preset, nullptr) << n;
        EXPECT_EQ(preset->name, expected[n]);
        EXPECT_EQ(record, preset->record);
    }
    // Starts with a real record, so that null afterwards shows the call cleared it when it found
    // nothing.
    DatabaseRecord* record = RecordOf("X");
    EXPECT_EQ(fDatabase->FindInstrumentNext("GeneralMIDI", 5, &record), nullptr);
    EXPECT_EQ(record, nullptr);
    // Without a record argument, and straight after a miss, index 1 still counts from the start of
    // the file.
    EXPECT_EQ(fDatabase->FindInstrumentNext("GeneralMIDI", 1)->name, "P1");
    EXPECT_EQ(fDatabase->FindInstrumentNext("generalmidi", 0), nullptr) << "file names match exactly";
    EXPECT_EQ(fDatabase->FindInstrumentNext(nullptr, 0), nullptr);
}

TEST_F(InstrumentDBTest, FindInstrumentByFileAndName)
{
    // "Band" is a file name and also the group of "Guitar". That gives two ways to match: by group
    // path and name, or by file name and exact name. "Bass" has no group and can be found by the
    // second way alone.
    Load("Band.vqINST", "name=\"Guitar\"; group2=\"Band\"; \r\nname=\"Bass\"; \r\n");
    Load("Plugs.vqINST", "name=\"WithState\"; \r\nname=\"Plain\"; \r\n");
    // Set directly in the preset, because these lines are MIDI presets and would not take a state
    // from the file.
    static_cast<Instrument*>(RecordOf("WithState")->payload)->stateFile.SetTo("s.bin");
    Load("AllState.vqINST", "name=\"S1\"; \r\nname=\"S2\"; \r\n");
    static_cast<Instrument*>(RecordOf("S1")->payload)->stateFile.SetTo("1");
    static_cast<Instrument*>(RecordOf("S2")->payload)->stateFile.SetTo("2");

    const struct
    {
        const char* file;
        const char* name;
        const char* expected; // null: none
    } cases[] = {
        {"Band", "guitar", "Guitar"}, // by group path and name, case ignored
        {"Band", "Bass", "Bass"},     // by file name, exact name
        {"Band", "bass", nullptr},    // the file scan compares names exactly
        {"Plugs", nullptr, "Plain"},  // the first preset without saved state
        {"AllState", nullptr, "S2"},  // else the file's last preset
        {"Missing", nullptr, nullptr}, {nullptr, nullptr, "Host"},
        {nullptr, "Plain", "Plain"},   {nullptr, "plain", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << (c.file ? c.file : "(null)") << "/" << (c.name ? c.name : "(null)"));
        const Instrument* found = fDatabase->FindInstrument(c.file, c.name);
        if (c.expected == nullptr)
            EXPECT_EQ(found, nullptr);
        else
        {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->name, c.expected);
        }
    }
}

// Programs outside 0 to 127 give the text "No PRG", so the result can be printed as it is.
// Percussion names cover the notes 35 to 81 and give null outside, which a caller has to check.
TEST(GeneralMIDI, ProgramNames)
{
    const struct
    {
        int32_t program;
        const char* name;
    } cases[] = {{0, "Acoustic Piano"},
                 {19, "Church organ"},
                 {33, "Electric Bass (finger)"},
                 {87, "Lead 8 (bass + lead)"},
                 {127, "Gunshot"},
                 {128, "No PRG"},
                 {-1, "No PRG"}};
    for (const auto& c : cases)
        EXPECT_STREQ(GetGMProgramName(c.program), c.name) << c.program;
    EXPECT_STREQ(GetGMPercussionName(35), "Bass Drum 2");
    EXPECT_STREQ(GetGMPercussionName(81), "Open Triangle");
    EXPECT_EQ(GetGMPercussionName(34), nullptr);
    EXPECT_EQ(GetGMPercussionName(82), nullptr);
}

TEST_F(InstrumentDBTest, GeneralMIDIPresetForAProgram)
{
    EXPECT_EQ(GetGMInstrument(5)->name, "Host") << "without a General MIDI file: the first preset";
    // Two presets share program 48 and the first one wins. Programs 7 and -1 are not in the file;
    // they fall back to the preset of program 0 and not to the file's first preset, which is
    // "Strings".
    Load("GeneralMIDI.vqINST", "name=\"Strings\"; _program=48; \r\nname=\"Acoustic Piano\"; _program=0; \r\n"
                               "name=\"More Strings\"; _program=48; \r\n");
    const struct
    {
        int32_t program;
        const char* name;
    } cases[] = {{48, "Strings"}, {0, "Acoustic Piano"}, {7, "Acoustic Piano"}, {-1, "Acoustic Piano"}};
    for (const auto& c : cases)
        EXPECT_EQ(GetGMInstrument(c.program)->name, c.name) << c.program;
}

TEST_F(InstrumentDBTest, PercussionPresetOfAFile)
{
    // With neither the file "Kits" nor a General MIDI percussion file loaded, the first preset of
    // the database is the last resort.
    EXPECT_EQ(GetPercussionInstrument("Kits")->name, "Host");
    // While "Kits" is still missing, the General MIDI percussion file steps in, here with its
    // second preset and not its first.
    Load("GeneralMIDIPercussion.vqINST",
         "name=\"Kick\"; _program=0; \r\nname=\"Side Stick\"; _program=0; \r\n");
    EXPECT_EQ(GetPercussionInstrument("Kits")->name, "Side Stick");
    // The first two lines are near misses: "Melodic" has bank 0, and "Wrong LSB" has MSB 128 but
    // LSB 1. "Room" has bank 128 and no LSB, which makes it the percussion preset of the file.
    Load("Kits.vqINST", "name=\"Melodic\"; kind=\"SF2\"; _file=\"/k.sf2\"; _bank=0; \r\n"
                        "name=\"Wrong LSB\"; _midibankmsb=128; _midibanklsb=1; \r\n"
                        "name=\"Room\"; kind=\"SF2\"; _file=\"/k.sf2\"; _bank=128; _program=8; \r\n");
    EXPECT_EQ(GetPercussionInstrument("Kits")->name, "Room");
}

TEST_F(InstrumentDBTest, DefaultSoundFontName)
{
    PString name;
    GetDefaultSoundFontName(&name);
    // Without a sound-font preset the name is empty; the built-in MIDI preset does not count.
    EXPECT_EQ(name, "");

    std::string full, partial;
    for (int p = 0; p < 128; ++p)
        full += "name=\"F" + std::to_string(p) +
                "\"; kind=\"SF2\"; _file=\"/sf/Full.sf2\"; _program=" + std::to_string(p) + "; \r\n";
    // Loaded ahead of the full one, so the order alone would favour it. With its single preset it
    // falls short of the 128 that are asked for.
    Load("Small.sf2.vqINST", "name=\"Only\"; kind=\"SF2\"; _file=\"/sf/Small.sf2\"; \r\n");
    Load("Full.sf2.vqINST", full);
    GetDefaultSoundFontName(&name);
    EXPECT_EQ(name, "Full.sf2") << "the first file with a 128th sound-font preset";

    // This file name is preferred over the others: it wins with one preset, and although it was
    // loaded last.
    Load("GeneralUser GS-VQ.sf2.vqINST",
         "name=\"G\"; kind=\"SF2\"; _file=\"/sf/GeneralUser GS-VQ.sf2\"; \r\n");
    GetDefaultSoundFontName(&name);
    EXPECT_EQ(name, "GeneralUser GS-VQ.sf2");
}

TEST_F(InstrumentDBTest, InstrumentFilesAreCountedAndNamed)
{
    Load("Alpha.vqINST", "name=\"A1\"; \r\nname=\"A2\"; \r\n");
    Load("Beta.sf2.vqINST", "name=\"B1\"; \r\n");
    // "Plug-in Host" of the built-in record, "Alpha" and "Beta.sf2" make three; "A1" and "A2"
    // share a file and count once.
    EXPECT_EQ(fDatabase->CountInstrumentFiles(), 3);
    // An index past the end gives the last file, while a negative one gives null. Just ".vqINST"
    // is taken off a name, so "Beta.sf2" keeps its font extension.
    const struct
    {
        int32_t index;
        const char* name;
    } cases[] = {{0, "Plug-in Host"}, {1, "Alpha"}, {2, "Beta.sf2"}, {9, "Beta.sf2"}, {-1, nullptr}};
    for (const auto& c : cases)
    {
        const char* name = GetInstrumentFileName(c.index);
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr);
        else
            EXPECT_STREQ(name, c.name) << c.index;
    }

    // The cache follows the record count.
    const std::string longName(150, 'n');
    Load(longName + ".vqINST", "name=\"L\"; \r\n");
    EXPECT_EQ(fDatabase->CountInstrumentFiles(), 4);
    // Names are cut at 127 characters: 150 go in and 127 come out. Two files that differ behind
    // that point would show the same name.
    EXPECT_EQ(std::string(GetInstrumentFileName(3)), std::string(127, 'n'));

    EXPECT_EQ(CountInstrumentsInFile(Preset("A1")), 2);
    EXPECT_EQ(CountInstrumentsInFile(Preset("B1")), 1);
    // A preset that belongs to no record counts as one, namely itself.
    Instrument loose;
    EXPECT_EQ(CountInstrumentsInFile(&loose), 1);
}

TEST_F(InstrumentDBTest, SoundFontPresetsArriveWithTheirFontAndGoWithIt)
{
    const std::string fonts = fScratch / "Fonts";
    std::filesystem::create_directories(fonts);
    const std::string besideFont = fonts + "/Beside.sf2";
    // Four bytes are no usable font, which shows that the presets come from the instrument file
    // and the font is not needed for them.
    WriteTextFile(besideFont, "RIFF");
    WriteTextFile(besideFont + ".vqINST", "name=\"B1\"; kind=\"SF2\"; _file=\"Beside.sf2\"; \r\n"
                                          "name=\"B2\"; kind=\"SF2\"; _file=\"Beside.sf2\"; \r\n");
    const std::string inRoot = fonts + "/Rooted.sf2";
    WriteTextFile(inRoot, "RIFF");
    // The second place an instrument file may lie in: the instrument folder, named after the font.
    // The full path in "_file" connects it to a font stored elsewhere.
    WriteTextFile(fFolder + "/Rooted.sf2.vqINST",
                  "name=\"R1\"; kind=\"SF2\"; _file=\"" + inRoot + "\"; \r\n");
    const std::string bundle = fonts + "/Bundle.vst3";
    // A bundle is a folder and not a file; its instrument file lies beside it and not inside.
    std::filesystem::create_directories(bundle);
    WriteTextFile(bundle + ".vqINST", "name=\"V1\"; kind=\"MIDI\"; \r\n");
    const std::string lonely = fonts + "/Lonely.sf2";
    WriteTextFile(lonely, "RIFF");

    EXPECT_TRUE(LoadInstrumentFileFor(besideFont.c_str(), false));
    EXPECT_TRUE(LoadInstrumentFileFor(inRoot.c_str(), false));
    EXPECT_TRUE(LoadInstrumentFileFor(bundle.c_str(), false));
    // The font exists but has no instrument file in either place, so nothing is loaded and the
    // result is false. A font that is itself missing gives the same.
    EXPECT_FALSE(LoadInstrumentFileFor(lonely.c_str(), false));
    EXPECT_FALSE(LoadInstrumentFileFor((fonts + "/Missing.sf2").c_str(), false));
    ASSERT_NE(Preset("B1"), nullptr);
    EXPECT_EQ(Preset("B1")->file, besideFont.c_str());
    EXPECT_NE(Preset("R1"), nullptr);
    EXPECT_NE(Preset("V1"), nullptr);

    // A track's copy still names the library record after the font is gone.
    Instrument trackCopy;
    trackCopy.CopyFrom(Preset("B1"));
    // The copy takes over the record pointer, so it is counted with the file of the original: "B1"
    // and "B2".
    EXPECT_EQ(CountInstrumentsInFile(&trackCopy), 2);
    // Removal goes by the font's full path. "R1" and "V1" are not from this font, and "R1" is
    // checked to be still there.
    RemoveSoundFontInstruments(besideFont.c_str());
    EXPECT_EQ(Preset("B1"), nullptr);
    EXPECT_EQ(Preset("B2"), nullptr);
    EXPECT_NE(Preset("R1"), nullptr);
    EXPECT_EQ(CountInstrumentsInFile(&trackCopy), 1) << "a stale record counts as none";
    // A removed record still leads to an instrument, but one with an empty name. Code that holds
    // an old record has to look at the name, since a test for null does not tell.
    EXPECT_NE(InstrumentDB::GetInstrumentOfRecord(trackCopy.record), nullptr);
    EXPECT_EQ(InstrumentDB::GetInstrumentOfRecord(trackCopy.record)->name, "");

    RemoveSoundFontInstruments(nullptr); // only presets without a file
    EXPECT_NE(Preset("R1"), nullptr);
}

TEST(InstrumentPaths, FileNamePart)
{
    // A backslash is looked for first, and a slash counts where there is none: "back\slash/wins"
    // is cut at its backslash although a slash follows. A path that ends in a separator has an
    // empty part, while one without a separator is returned whole, or as null by the second
    // function.
    const struct
    {
        const char* path;
        const char* part;
        bool hasSeparator;
    } cases[] = {{"C:\\a\\b.sf2", "b.sf2", true},   {"/usr/x/y.sf2", "y.sf2", true},
                 {"mixed/a\\b", "b", true},         {"back\\slash/wins", "slash/wins", true},
                 {"plain.sf2", "plain.sf2", false}, {"dir/", "", true}};
    for (const auto& c : cases)
    {
        EXPECT_STREQ(GetFileNamePart(c.path), c.part) << c.path;
        EXPECT_EQ(GetFileNamePartOrNull(c.path) != nullptr, c.hasSeparator) << c.path;
    }
}

TEST(ShippedInstruments, GeneralMIDIFileHoldsEveryProgramUnderItsName)
{
    // Opened without a folder of its own. GetGMInstrument takes no database, so it is this one, as
    // the current one, that it searches.
    InstrumentDB database(nullptr);
    const std::string folder = ShippedData("Instruments");
    ASSERT_EQ(database.LoadListFile(folder.c_str(), (folder + "/GeneralMIDI.vqINST").c_str(), 0), 0);
    ASSERT_EQ(database.LoadListFile(folder.c_str(), (folder + "/GeneralMIDIPercussion.vqINST").c_str(), 0),
              0);
    for (int32_t program = 0; program < 128; ++program)
    {
        const Instrument* preset = GetGMInstrument(program);
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->name, GetGMProgramName(program));
        // Checked besides the name because a program missing from the file would quietly be
        // answered with the preset of program 0.
        EXPECT_EQ(preset->program, program);
        EXPECT_GT(preset->function, 0) << program;
    }
    const Instrument* drums = GetPercussionInstrument(kGeneralMIDIPercussionFile);
    ASSERT_NE(drums, nullptr);
    // The first drum preset, named like percussion note 35, the lowest one that has a name.
    EXPECT_EQ(drums->name, "Bass Drum 2");
    EXPECT_EQ(drums->function, instrument_function::kPercussion);
}

TEST(ShippedInstruments, SoundFontFileNamesItsFontAsTheDefault)
{
    InstrumentDB database(ShippedData("Instruments").c_str());
    // If the font is installed, its instrument file is found through it; if not, the shipped file
    // is loaded directly. The second call runs when the first returns false, so the presets are
    // not loaded twice.
    ASSERT_TRUE(LoadInstrumentFileFor("/usr/share/sounds/sf2/TimGM6mb.sf2", false) ||
                database.LoadListFile(nullptr, ShippedData("Instruments/TimGM6mb.sf2.vqINST").c_str(), 0) ==
                    0);
    PString name;
    GetDefaultSoundFontName(&name);
    EXPECT_EQ(name, "TimGM6mb.sf2");
    const Instrument* kit = GetPercussionInstrument("TimGM6mb.sf2");
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->bankMSB, 128);
    EXPECT_EQ(kit->kind, InstrumentKind::kSoundFont);
    // The path is the one written in the file, so this holds on a machine without the font.
    EXPECT_EQ(kit->file, "/usr/share/sounds/sf2/TimGM6mb.sf2");
}
} // namespace instrument_db_test
