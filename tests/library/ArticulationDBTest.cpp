/*
 * Writes small articulation list files into a scratch folder, loads them into an ArticulationDB
 * and checks the records, the set lists, the menus and the text written back. A controllerset line
 * applies to the records after it and stays in force into the next file, so the order of loading
 * matters. Each articulation packs into one 32-bit word: key switch, key velocity, controller and
 * controller value from the top byte down, with 0xFF for a part that is not set. Sets and
 * articulations are told apart by the hash of their names, and menu items carry those hashes and
 * words in their messages.
 */
#include "library/ArticulationDB.h"

#include "framework/PMessage.h"
#include "tests/library/LibraryTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kSetCode = 0x54435365;  // 'TCSe'
constexpr uint32_t kNoteCode = 0x4E417274; // 'NArt'

class ArticulationDBTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works without its
        // folder.
        ASSERT_TRUE(fScratch.Ok());
        // The set in force is shared by every articulation file read in the process.
        ArticulationDB::SetCurrentControllerSet("");
        fFolder = fScratch / "Articulations";
        std::filesystem::create_directories(fFolder);
    }

    // One file read into a database with no folder of its own, so that files are read in the order given.
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = fFolder + "/" + name;
        WriteTextFile(path, text);
        return path;
    }

    // Gives null when no record has the name. Where a test follows the pointer without asserting
    // first, a missing record crashes the test instead of failing it.
    static const ArticulationDef* Named(ArticulationDB& db, const char* name)
    {
        const DatabaseRecord* record = db.FindRecord(name);
        return record != nullptr ? static_cast<const ArticulationDef*>(record->payload) : nullptr;
    }

    static int32_t Field(const ArticulationMenuItem& item, const char* name)
    {
        // Starts from a value that no test expects, so a field that is not filled in cannot pass
        // for the 0 or -1 that the "None" items carry.
        int32_t value = 0x7EADBEEF;
        item.message.FindInt32(name, &value);
        return value;
    }

    // A separator becomes "-", so that one comparison covers the texts, their order and the place
    // of the dividing line.
    static std::vector<std::string> Labels(const std::vector<ArticulationMenuItem>& items)
    {
        std::vector<std::string> labels;
        for (const ArticulationMenuItem& item : items)
            labels.emplace_back(item.separator ? "-" : std::string(item.label.View()));
        return labels;
    }

    // Separators are counted too, so the positions match those in Labels.
    static std::vector<bool> Marks(const std::vector<ArticulationMenuItem>& items)
    {
        std::vector<bool> marks;
        for (const ArticulationMenuItem& item : items)
            marks.push_back(item.marked);
        return marks;
    }

    // Declared before fFolder, whose path is built from it in SetUp.
    ScratchFolder fScratch;
    std::string fFolder;
};

} // namespace

TEST_F(ArticulationDBTest, KeySwitchValuesAreNumbersOrNoteNames)
{
    // A note name gives (octave + 1) * 12 plus the semitone: D#2 is 3 * 12 + 3 = 39 and C-1 is 0.
    // Case does not matter, quotes are dropped, and a name without an octave counts as octave 0,
    // so F is 12 + 5 = 17. A flat may cross the octave: Cb4 is 60 - 1 = 59. The number 300 comes
    // out as 44, which is 300 less 256.
    const struct
    {
        const char* value;
        int note;
    } kCases[] = {
        {"D#2", 39}, {"Bb0", 22}, {"36", 36},  {"c4", 60},  {"C-1", 0}, {"\"E3\"", 52},
        {"g#-1", 8}, {"F", 17},   {"300", 44}, {"Cb4", 59}, {"H4", 60}, // unknown letters count as C
    };
    std::string text = "controllerset=Keys\r\n";
    // One record per case, named A0, A1 and so on, so that the loop further down can find each by
    // its index.
    for (size_t i = 0; i < std::size(kCases); ++i)
        text += "group=G; articulation=A" + std::to_string(i) + "; keyswitch=" + kCases[i].value + "\r\n";
    ArticulationDB db;
    db.LoadListFile(fFolder.c_str(), Write("keys.vqCTRL", text).c_str(), ArticulationDB::kLoadFlags);
    for (size_t i = 0; i < std::size(kCases); ++i)
    {
        const ArticulationDef* articulation = Named(db, ("A" + std::to_string(i)).c_str());
        ASSERT_NE(articulation, nullptr) << kCases[i].value;
        EXPECT_EQ(articulation->keySwitch, kCases[i].note) << kCases[i].value;
        // None of these lines names a key velocity, so all of them fall back to the default.
        EXPECT_EQ(articulation->keyVelocity, ArticulationDef::kDefaultKeyVelocity);
    }
}

TEST_F(ArticulationDBTest, ReadsSetsVelocitiesAndControllerPairs)
{
    // The lines mix what has to be read with what has to be passed over: a comment, a controller
    // block, an unknown key (colour), a velocity out of range, a line without a group, and two
    // halves of a controller pair.
    const std::string path =
        Write("strings.vqCTRL", "# Orchestral strings\r\n"
                                "controllerset=\"Big Strings\"\r\n"
                                "controller={ name=\"Mod\"; cc=1; }\r\n"
                                "group=Shorts; articulation=Staccato; keyswitch=C0; "
                                "keyvelocity=90; ctrl=32; ctrlval=5; colour=red\r\n"
                                "group=Shorts; articulation=Spiccato; keyvelocity=300\r\n"
                                "remark=no group here\r\n"
                                "group=Longs; articulation=Legato; ctrl=64\r\n"
                                "group=Shorts; articulation=Pizzicato; ctrlval=3\r\n");
    ArticulationDB db;
    db.LoadListFile(fFolder.c_str(), path.c_str(), ArticulationDB::kLoadFlags);
    // The line without a group is dropped on its own; reading goes on, so the two records after it
    // are present.
    EXPECT_EQ(RecordNames(db), (std::vector<std::string>{"Staccato", "Spiccato", "Legato", "Pizzicato"}));

    const int32_t strings = HashString("Big Strings");
    const ArticulationDef* staccato = Named(db, "Staccato");
    ASSERT_NE(staccato, nullptr);
    EXPECT_EQ(staccato->controllerSet, strings);
    EXPECT_EQ(staccato->articulationSet, HashString("Shorts"));
    // C0 is key 12, so the word holds 12, 90, 32 and 5 from the top byte down.
    EXPECT_EQ(staccato->Value(), 12 << 24 | 90 << 16 | 32 << 8 | 5);

    const ArticulationDef* spiccato = Named(db, "Spiccato");
    ASSERT_NE(spiccato, nullptr);
    // The top byte is 0xFF because no key switch is given, 0x64 is the velocity 100, and the two
    // low bytes stand for the absent controller pair. The cast is needed because the literal does
    // not fit a signed 32-bit integer.
    EXPECT_EQ(spiccato->Value(), static_cast<int32_t>(0xFF64FFFFu))
        << "velocity 300 gives 100, nothing else set";
    // Half a controller pair is no controller.
    EXPECT_EQ(Named(db, "Legato")->Value() & 0xFFFF, 0xFFFF);
    EXPECT_EQ(Named(db, "Pizzicato")->Value() & 0xFFFF, 0xFFFF);

    // Sets are listed in the order of their first use, and Shorts appears once although it comes
    // back after Longs.
    ASSERT_EQ(db.ArticulationSets().CountItems(), 2);
    EXPECT_EQ(db.ArticulationSets().ItemAt(0)->name, "Shorts");
    EXPECT_EQ(db.ArticulationSets().ItemAt(1)->name, "Longs");
    ASSERT_EQ(db.ControllerSets().CountItems(), 1);
    EXPECT_EQ(db.ControllerSets().ItemAt(0)->hash, strings);
    // The set line and the controller block are no records, and no refusals either; the line without a
    // group is one.
    const std::vector<PString> report = db.LoadReport();
    ASSERT_EQ(report.size(), 1u);
    // The number counts the set line and the controller block as well, which makes the remark line
    // number 5.
    EXPECT_NE(report[0].View().find("record 5 was refused"), std::string_view::npos) << report[0].String();
}

TEST_F(ArticulationDBTest, AMissingArticulationEndsItsFile)
{
    // The third line has a group but no articulation. Unlike a line without a group, which is
    // skipped alone, it ends the reading, so the valid record after it is lost too.
    const std::string path = Write("cut.vqCTRL", "controllerset=Cut\r\n"
                                                 "group=G; articulation=Kept\r\n"
                                                 "group=G; keyswitch=40\r\n"
                                                 "group=G; articulation=Lost\r\n");
    ArticulationDB db;
    db.LoadListFile(fFolder.c_str(), path.c_str(), ArticulationDB::kLoadFlags);
    EXPECT_EQ(RecordNames(db), std::vector<std::string>{"Kept"});
    EXPECT_EQ(db.LoadReport().size(), 1u);
}

TEST_F(ArticulationDBTest, TheControllerSetCarriesOverFromTheFileReadBefore)
{
    // No set is in force when this file is read, so its records end up with controller set 0.
    const std::string orphanFirst = Write("a.vqCTRL", "group=G; articulation=Orphan\r\n"
                                                      "group=G; articulation=Orphan2\r\n");
    const std::string gm = Write("b.vqCTRL", "controllerset=General MIDI\r\n"
                                             "group=Drums; articulation=Open\r\n");
    // No set line of its own: its records take General MIDI from the file read just before. Loaded
    // ahead of that file, they would have got 0.
    const std::string follows = Write("c.vqCTRL", "group=Drums; articulation=Closed\r\n"
                                                  "group=Drums; articulation=Pedal\r\n");
    ArticulationDB db;
    for (const std::string& path : {orphanFirst, gm, follows})
        db.LoadListFile(fFolder.c_str(), path.c_str(), ArticulationDB::kLoadFlags);

    const int32_t generalMIDI = HashString("General MIDI");
    EXPECT_EQ(Named(db, "Orphan")->controllerSet, 0);
    EXPECT_EQ(Named(db, "Open")->controllerSet, generalMIDI);
    EXPECT_EQ(Named(db, "Closed")->controllerSet, generalMIDI);
    EXPECT_EQ(db.ControllerSets().CountItems(), 0) << "General MIDI has no menu entry";
    // With no set to offer, the menu shows "None found" in place of the names but keeps the
    // separator and the reload item.
    EXPECT_EQ(Labels(db.PrepareControllerSetMenu(kSetCode, 0)),
              (std::vector<std::string>{"None", "None found", "-", "Reload all articulations"}));
}

TEST_F(ArticulationDBTest, WritesItsOwnKeysFirstAndKeepsTheRest)
{
    // The first record carries a key the database does not know (mic) and a key switch written as
    // a note name, to show what happens to each when the file is written.
    const std::string path =
        Write("w.vqCTRL", "controllerset=\"Brass\"\r\n"
                          "group=Horns; articulation=Both; keyswitch=D#2; keyvelocity=80; "
                          "ctrl=1; ctrlval=64; mic=close\r\n"
                          "group=Horns; articulation=Plain\r\n"
                          "group=Mutes; articulation=Cup; ctrl=20; ctrlval=1\r\n");
    {
        ArticulationDB db;
        db.LoadListFile(fFolder.c_str(), path.c_str(), ArticulationDB::kLoadFlags);
        ASSERT_EQ(db.CountRecords(), 3);
        // Marking one record is enough: Save below writes the whole file and returns 3, the number
        // of all its records.
        db.MarkRecordChanged(db.GetRecord(0));
        ASSERT_EQ(db.Save(), 3);
    }
    // The set line comes once, ahead of the three records that share it. D#2 is written back as
    // the number 39, mic=close follows the known keys unchanged, and Plain gets no keyvelocity
    // because it never had one. The closing zero byte is added as a one-character string, since a
    // literal would end in front of it.
    EXPECT_EQ(UnpackedContent(path),
              std::string("# Controller and articulation definitions\r\n"
                          "controllerset=\"Brass\"; \r\n"
                          "group=\"Horns\"; articulation=\"Both\"; keyswitch=\"39\"; "
                          "keyvelocity=80; ctrl=1; ctrlval=64; mic=close; \r\n"
                          "group=\"Horns\"; articulation=\"Plain\"; \r\n"
                          "group=\"Mutes\"; articulation=\"Cup\"; ctrl=20; ctrlval=1; \r\n") +
                  std::string(1, '\0'));

    // What was written reads back the same.
    ArticulationDB::SetCurrentControllerSet("");
    ArticulationDB again;
    again.LoadListFile(fFolder.c_str(), path.c_str(), ArticulationDB::kLoadFlags);
    ASSERT_EQ(again.CountRecords(), 3);
    // The same four parts as in the first file, although the key switch is now read from a number
    // instead of a note name.
    EXPECT_EQ(Named(again, "Both")->Value(), 39 << 24 | 80 << 16 | 1 << 8 | 64);
    EXPECT_EQ(Named(again, "Cup")->controllerSet, HashString("Brass"));
}

TEST_F(ArticulationDBTest, GeneralMIDIRecordsKeepTheirSetWhenWritten)
{
    const std::string path = Write("gm.vqCTRL", "controllerset=General MIDI\r\n"
                                                "group=Drums; articulation=Rim; keyswitch=37\r\n"
                                                "group=Drums; articulation=Snare; keyswitch=38\r\n");
    {
        ArticulationDB db;
        // General MIDI gets no entry in the list of controller sets, so the name written back
        // cannot be taken from there.
        db.LoadListFile(fFolder.c_str(), path.c_str(), ArticulationDB::kLoadFlags);
        db.MarkRecordChanged(db.GetRecord(0));
        ASSERT_EQ(db.Save(), 2);
    }
    EXPECT_NE(UnpackedContent(path).find("controllerset=\"General MIDI\"; \r\n"), std::string::npos);
    // The first load left General MIDI in force. Without clearing it the records would get the
    // right set even if the file had lost its set line.
    ArticulationDB::SetCurrentControllerSet("");
    ArticulationDB again;
    again.LoadListFile(fFolder.c_str(), path.c_str(), ArticulationDB::kLoadFlags);
    EXPECT_EQ(Named(again, "Rim")->controllerSet, HashString("General MIDI"));
}

TEST_F(ArticulationDBTest, ControllerSetMenuMarksTheCurrentSet)
{
    // Winds is declared twice, the second time with no record of its own before Perc takes over.
    const std::string path = Write("m.vqCTRL", "controllerset=Winds\r\n"
                                               "group=G; articulation=A\r\n"
                                               "controllerset=Winds\r\n"
                                               "controllerset=Perc\r\n"
                                               "group=G; articulation=B\r\n");
    ArticulationDB db;
    db.LoadListFile(fFolder.c_str(), path.c_str(), ArticulationDB::kLoadFlags);
    const int32_t winds = HashString("Winds");

    const std::vector<ArticulationMenuItem> items = db.PrepareControllerSetMenu(kSetCode, winds);
    EXPECT_EQ(Labels(items),
              (std::vector<std::string>{"None", "Winds", "Winds", "Perc", "-", "Reload all articulations"}));
    EXPECT_EQ(Marks(items), (std::vector<bool>{false, true, true, false, false, false}))
        << "two lines of one set give two entries, both marked";
    // The code passed in comes back as the message code of the items, so the caller decides what a
    // choice triggers.
    EXPECT_EQ(items[1].message.what, kSetCode);
    // Items carry the hash of the set, not its position, and "None" carries 0.
    EXPECT_EQ(Field(items[0], "controllerset"), 0);
    EXPECT_EQ(Field(items[3], "controllerset"), HashString("Perc"));
    // The reload item closes the menu and is known by its flag, not by its label.
    EXPECT_TRUE(items.back().reload);

    // The current value need not be a known set: 0, -1 and a hash that nothing matches all end
    // with the mark on "None".
    const struct
    {
        int32_t current;
        std::vector<bool> marks;
    } kCurrents[] = {
        {0, {true, false, false, false, false, false}},
        {-1, {true, false, false, false, false, false}},
        {12345, {true, false, false, false, false, false}}, // nothing marked: the first item is
    };
    for (const auto& c : kCurrents)
        EXPECT_EQ(Marks(db.PrepareControllerSetMenu(kSetCode, c.current)), c.marks) << c.current;
}

TEST_F(ArticulationDBTest, ArticulationSetMenuGivesOneItemPerRun)
{
    // Shorts is interrupted by Longs and then comes back, and the last record belongs to another
    // controller set.
    const std::string path = Write("runs.vqCTRL", "controllerset=Strings\r\n"
                                                  "group=Shorts; articulation=Staccato\r\n"
                                                  "group=Shorts; articulation=Spiccato\r\n"
                                                  "group=Longs; articulation=Sustain\r\n"
                                                  "group=Shorts; articulation=Pizzicato\r\n"
                                                  "controllerset=Other\r\n"
                                                  "group=Elsewhere; articulation=X\r\n");
    ArticulationDB db;
    db.LoadListFile(fFolder.c_str(), path.c_str(), ArticulationDB::kLoadFlags);
    const int32_t strings = HashString("Strings");
    const int32_t longs = HashString("Longs");

    const std::vector<ArticulationMenuItem> items = db.PrepareArticulationSetMenu(strings, longs);
    // The menu follows the records and starts a new item where the group changes, so Shorts shows
    // up twice. Elsewhere is left out because it belongs to the set Other.
    EXPECT_EQ(Labels(items), (std::vector<std::string>{"None", "Shorts", "Longs", "Shorts"}));
    EXPECT_EQ(Marks(items), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(items[2].message.what, ArticulationDB::kArticulationSetCode);
    EXPECT_EQ(Field(items[0], "articulationset"), 0);
    // The message names both sets, so a choice can be applied without asking the menu which
    // controller set it was made for.
    EXPECT_EQ(Field(items[2], "controllerset"), strings);
    EXPECT_EQ(Field(items[2], "articulationset"), longs);

    for (int32_t current : {0, -1, 999})
        EXPECT_TRUE(db.PrepareArticulationSetMenu(strings, current)[0].marked) << current;

    // A controller set without records gives a single "N/A" item that is marked but cannot be
    // chosen.
    const std::vector<ArticulationMenuItem> none = db.PrepareArticulationSetMenu(HashString("Nothing"), 0);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].label, "N/A");
    EXPECT_FALSE(none[0].enabled);
    EXPECT_TRUE(none[0].marked);
}

TEST_F(ArticulationDBTest, ArticulationMenuCarriesTheArticulationWord)
{
    // Pizzicato has a controller pair and no key switch, the other two have it the other way
    // round, so both halves of the word are seen set and unset.
    const std::string path =
        Write("arts.vqCTRL", "controllerset=Strings\r\n"
                             "group=Shorts; articulation=Staccato; keyswitch=24\r\n"
                             "group=Longs; articulation=Sustain; keyswitch=25\r\n"
                             "group=Shorts; articulation=Pizzicato; ctrl=7; ctrlval=1\r\n");
    ArticulationDB db;
    db.LoadListFile(fFolder.c_str(), path.c_str(), ArticulationDB::kLoadFlags);
    const int32_t strings = HashString("Strings");
    const int32_t shorts = HashString("Shorts");

    const std::vector<ArticulationMenuItem> items =
        db.PrepareArticulationMenu(strings, shorts, kNoteCode, HashString("Pizzicato"));
    // Here the records of the group are gathered across the gap: Sustain stands between the two
    // Shorts but does not appear.
    EXPECT_EQ(Labels(items), (std::vector<std::string>{"None", "Staccato", "Pizzicato"}));
    EXPECT_EQ(Marks(items), (std::vector<bool>{false, false, true}));
    // As a word, -1 has all four bytes at 0xFF, so "None" reads as an articulation with nothing
    // set.
    EXPECT_EQ(Field(items[0], "articulation"), -1);
    EXPECT_EQ(Field(items[0], "controllerset"), 0);
    // Key switch 24, default velocity 100, and 0xFFFF for the missing controller pair.
    EXPECT_EQ(Field(items[1], "articulation"), 24 << 24 | 100 << 16 | 0xFFFF);
    // No key switch is 0xFF, velocity 100 is 0x64, and controller 7 with value 1 fills the low
    // bytes.
    EXPECT_EQ(Field(items[2], "articulation"), static_cast<int32_t>(0xFF640701u));
    EXPECT_EQ(Field(items[2], "artihash"), HashString("Pizzicato"));
    EXPECT_EQ(Field(items[2], "controllerset"), strings);
    EXPECT_EQ(Field(items[2], "articulationset"), shorts);

    // "None" is marked for 0 only; a hash no item has marks the first item, which is "None" too.
    EXPECT_EQ(Marks(db.PrepareArticulationMenu(strings, shorts, kNoteCode, 0)),
              (std::vector<bool>{true, false, false}));
    EXPECT_EQ(Marks(db.PrepareArticulationMenu(strings, shorts, kNoteCode, -1)),
              (std::vector<bool>{true, false, false}));
    EXPECT_EQ(Labels(db.PrepareArticulationMenu(strings, HashString("Nope"), kNoteCode, 0)),
              std::vector<std::string>{"N/A"});

    // The name is looked up within its group: the same hash asked for under Longs gives null.
    EXPECT_STREQ(db.GetArticulationName(strings, shorts, HashString("Pizzicato")), "Pizzicato");
    EXPECT_EQ(db.GetArticulationName(strings, HashString("Longs"), HashString("Pizzicato")), nullptr);
}

TEST_F(ArticulationDBTest, ReloadReadsTheFolderAgain)
{
    Write("one.vqCTRL", "controllerset=Kit\r\ngroup=G; articulation=First\r\n");
    // Built with a folder, the database reads it at once and is the one that GetArticulationDB
    // returns.
    ArticulationDB db(fFolder.c_str());
    EXPECT_EQ(GetArticulationDB(), &db);
    ASSERT_EQ(db.CountRecords(), 1);
    // Written after the first load, so it can only show up through ReloadAll.
    Write("two.vqCTRL", "controllerset=Kit2\r\ngroup=G; articulation=Second\r\n");
    db.ReloadAll();
    // One record from each file. Had the reload kept the old record, there would be three.
    EXPECT_EQ(db.CountRecords(), 2);
    EXPECT_EQ(db.ControllerSets().CountItems(), 2) << "the old sets are dropped, not doubled";
    // Both files use the group G, and the two controller sets share its one entry.
    EXPECT_EQ(db.ArticulationSets().CountItems(), 1);
}

TEST_F(ArticulationDBTest, HostileFilesLoadWhatTheyCanAndNothingElse)
{
    // A name of 400 characters is cut, not refused: the record after it gets the hash of the first
    // 255 characters.
    const std::string longSet = Write("long.vqCTRL", "controllerset=" + std::string(400, 'x') +
                                                         "\r\ngroup=G; articulation=AfterLongSet\r\n");
    {
        ArticulationDB alone;
        alone.LoadListFile(fFolder.c_str(), longSet.c_str(), ArticulationDB::kLoadFlags);
        EXPECT_EQ(ArticulationDB::CurrentControllerSet().Length(), ArticulationDB::kMaxControllerSetLength);
        EXPECT_EQ(Named(alone, "AfterLongSet")->controllerSet, HashString(std::string(255, 'x').c_str()));
    }
    Write("overlong.vqCTRL", "controllerset=" + std::string(70000, 'y') + "\r\ngroup=G; articulation=Z\r\n");
    // The length is given because the data starts with a zero byte, at which a plain string
    // literal would end.
    Write("garbage.vqCTRL", std::string("\x00\xff\x13VQBN\x01\x02", 9));
    Write("unclosed.vqCTRL",
          "controllerset=\"Open\r\ncontroller={ never closed\r\ngroup=\"G; articulation=\"Q\r\n");
    // Numbers far too large or negative must not stop the record from loading; the velocity -1
    // falls back to 100.
    Write("huge.vqCTRL", "controllerset=Nums\r\ngroup=G; articulation=Big; keyswitch=C99999999999999999999; "
                         "keyvelocity=-1; ctrl=99999999999; ctrlval=-5\r\n");
    ArticulationDB db(fFolder.c_str());
    // Which of the files in the folder sets the last name is left open, so only the upper limit is
    // checked here.
    EXPECT_LE(ArticulationDB::CurrentControllerSet().Length(), ArticulationDB::kMaxControllerSetLength);
    const ArticulationDef* big = Named(db, "Big");
    // Big is still found beside the broken files, so a bad file does not stop the rest of the
    // folder from loading.
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->keyVelocity, 100);
    EXPECT_FALSE(db.LoadReport().empty()) << "the garbage file is named";
}
