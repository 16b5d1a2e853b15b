/*
 * Loads folders and single files of text and binary records through Database2, checks the records
 * that result, then saves some of them and loads the written files again. Tests that only read use
 * the fixtures in place, while those that save work on a copy in a ScratchFolder, which leaves the
 * fixtures as the expected content. Describe turns a database into a map of plain values by record
 * name, and Only picks one entry from it; payloads are checked separately, by casting to the type
 * the test database stores.
 */
#include "framework/PBuffer.h"
#include "library/Database2.h"
#include "library/LibraryFormat.h"

#include "tests/library/LibraryTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace library_folder_test
{

namespace
{

// The saving test expects this line, CRLF included, at the head of rewritten files, so any change
// to the writer's wording has to be made here too.
const std::string kHeader = "#This is a library file. Feel free to edit it in a text editor as long as you "
                            "know what you are doing.\r\n";

// Sorting frees the comparisons from the order in which a scan delivers files, and keeps
// duplicates, so a name loaded twice still has to be listed twice.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// Holds copies of the text, so the values stay valid whatever happens to the database afterwards.
struct Loaded
{
    std::string group;
    int32_t position;
    std::string tags;
    std::string file;
};

// name -> what the record looks like; names loaded twice are listed once per record, in file-name order.
std::multimap<std::string, Loaded> Describe(Database2& db)
{
    std::multimap<std::string, Loaded> result;
    for (const DatabaseRecord* record : db.Records())
    {
        // A record may have no source file, and a path cannot be built from null, hence the empty
        // string below. Only the last path component is kept, which makes the checks independent
        // of where the library lies.
        const char* file = db.GetSourceFile(record->file);
        result.emplace(std::string(record->name.View()),
                       Loaded{db.GetRecordGroup(record), record->position,
                              record->tags ? std::string(record->tags->ToText().View()) : "<none>",
                              std::string(std::filesystem::path(file != nullptr ? file : "").filename())});
    }
    return result;
}

// The result refers into the map passed in. With a temporary, as in Only(Describe(db),
// "Second").group, it is valid only to the end of that full expression. For a name held twice find
// may give either record, so "Twin" is read with equal_range instead.
const Loaded& Only(const std::multimap<std::string, Loaded>& records, const std::string& name)
{
    // A lost name yields these values and fails its check instead of dereferencing end(). Position
    // -99 cannot be mistaken for -1, which records of one-line files carry.
    static const Loaded missing{"<missing>", -99, "", ""};
    const auto found = records.find(name);
    return found == records.end() ? missing : found->second;
}

// Has to stay in std::sort order, because it is compared with sorted names. "L2" is absent since
// its line is too long to load, and "Twin" is there twice because two files hold it. The size, 25,
// also serves as the expected record count in other tests.
const std::vector<std::string> kChordNames = {
    "C dim", "C major", "C minor", "L1", "L3", "LB1",  "LB2",    "LB3",  "LB4",  "M1", "M2", "Other", "P1",
    "P2",    "PM1",     "PM2",     "S1", "S2", "Solo", "Twelve", "Twin", "Twin", "U1", "U2", "U3",
};

} // namespace

TEST(LibraryFolder, LoadsExactlyTheRecordsOfTheTextFixture)
{
    TestChordDB db;
    db.LoadFolder((LibraryFixtures() + "/chords").c_str(), "*.vqTEST", 0);
    EXPECT_EQ(Sorted(RecordNames(db)), kChordNames);
    const auto records = Describe(db);

    // A list file: positions in line order, unknown keys kept as read.
    const Loaded& major = Only(records, "C major");
    EXPECT_EQ(major.position, 0);
    EXPECT_EQ(major.group, "");
    // Separators inside quotes or braces do not end a tag, so "a; b" stays one value. A key with
    // an empty value and a bare key keep their different spellings, "empty=" and "flag".
    EXPECT_EQ(major.tags, "name=C major; notes=0,4,7; @fav; _hidden=1; color=red; quoted=\"a; b\"; "
                          "names=\"Ana\",\"Zoe\"; braced={x=1;{y=2}}; empty=; flag; ");
    EXPECT_EQ(Only(records, "C minor").position, 1);
    EXPECT_EQ(Only(records, "C minor").group, "Triads");
    EXPECT_EQ(Only(records, "C dim").position, 2);
    const auto* chord = static_cast<const TestChord*>(db.FindRecord("C dim")->payload);
    EXPECT_EQ(chord->notes, (std::vector<int32_t>{0, 3, 6}));

    // A file of one line is a record file.
    EXPECT_EQ(Only(records, "Solo").position, -1);
    EXPECT_EQ(Only(records, "Solo").file, "Single.vqTEST");

    // Groups from folders and from the old key, which becomes "group2".
    EXPECT_EQ(Only(records, "S1").group, "Sub");
    EXPECT_EQ(Only(records, "S2").group, "X\\Y/Z");
    EXPECT_EQ(Only(records, "S2").tags, "name=S2; group2=X\\Y/Z; ");
    // Each folder level adds one part, joined by backslashes whatever separator the file system
    // uses.
    EXPECT_EQ(Only(records, "Twelve").group, "d1\\d2\\d3\\d4\\d5\\d6\\d7\\d8\\d9\\d10\\d11\\d12");

    // Duplicates: the first of a file stays; the same name in another file stays too.
    const auto twins = records.equal_range("Twin");
    std::vector<std::string> twinTags;
    for (auto it = twins.first; it != twins.second; ++it)
        twinTags.push_back(it->second.file + ": " + it->second.tags);
    // Sorted here so that the check does not depend on which of the two files was scanned first.
    std::sort(twinTags.begin(), twinTags.end());
    EXPECT_EQ(twinTags, (std::vector<std::string>{"Dupes.vqTEST: name=Twin; first=1; ",
                                                  "MoreTwins.vqTEST: name=Twin; third=1; "}));
    EXPECT_EQ(Only(records, "Other").position, 2); // the skipped duplicate still counts

    // A line too long for a record is skipped; it still counts as a line of its file.
    EXPECT_EQ(Only(records, "L3").position, 2);

    // An unterminated quote swallows the rest of its own line only.
    EXPECT_EQ(Only(records, "U2").tags, "name=U2; title=\"never closed; notes=2; \"; ");
    // Reading 3 here shows that the line after the open quote is parsed normally again.
    EXPECT_EQ(static_cast<const TestChord*>(db.FindRecord("U3")->payload)->notes, std::vector<int32_t>{3});

    std::vector<std::string> keys;
    for (const PString* key : db.Keys())
        keys.emplace_back(key->View());
    // Each key is listed once, in sorted order, however many records use it. "_hidden" is missing
    // although C major carries it: the tag stays on the record but is not offered as a key.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"@fav", "braced", "color", "empty", "first", "flag", "group2", "name",
                                        "names", "newer", "notes", "quoted", "third", "title"}));
    EXPECT_EQ(db.Extension(), PString("vqTEST"));
    EXPECT_FALSE(db.RootIsFile());
}

TEST(LibraryFolder, FolderGroupsGiveWayToTheNoFolderFlag)
{
    TestChordDB db;
    db.LoadFolder((LibraryFixtures() + "/chords").c_str(), "*.vqTEST", load_flag::kNoFolderGroup);
    const auto records = Describe(db);
    EXPECT_EQ(Only(records, "S1").group, "");
    // The flag drops only groups derived from folders. S1 and Twelve lose theirs, while S2 and C
    // minor keep the group that does not come from a folder.
    EXPECT_EQ(Only(records, "S2").group, "X\\Y/Z");
    EXPECT_EQ(Only(records, "C minor").group, "Triads");
    EXPECT_EQ(Only(records, "Twelve").group, "");
}

TEST(LibraryFolder, OneRecordPerFileReadsOnlyFirstLinesAndSkipsBinaryFiles)
{
    TestChordDB db;
    db.LoadFolder((LibraryFixtures() + "/chords").c_str(), "*.vqTEST", load_flag::kOneRecordPerFile);
    // One name per file: M1 is here but not M2, and "Twin" appears twice because it comes first in
    // two files.
    EXPECT_EQ(Sorted(RecordNames(db)),
              (std::vector<std::string>{"C major", "L1", "LB1", "M1", "P1", "PM1", "S1", "Solo", "Twelve",
                                        "Twin", "Twin", "U1"}));
    // Name-only loading makes records of file names alone.
    TestChordDB names;
    names.LoadFolder((LibraryFixtures() + "/chords/Sub").c_str(), "*.vqTEST", load_flag::kNameOnly);
    // The names are file names without their extension, and no record inside the files, such as
    // S1, shows up.
    EXPECT_EQ(Sorted(RecordNames(names)), (std::vector<std::string>{"Dupes", "InSub", "MoreTwins"}));
}

TEST(LibraryFolder, SavingWritesBackWhatWasRead)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string root = CopyFixture(scratch, "chords");
    // Read before saving, because Save rewrites the files in place.
    const std::string triads = ReadTextFile(root + "/Triads.vqTEST");
    const std::string packed = UnpackedContent(root + "/Packed.vqTEST");
    {
        TestChordDB db;
        db.LoadFolder(root.c_str(), "*.vqTEST", 0);
        // One record from each of five files. A single changed record is enough to have its whole
        // file written, unchanged neighbours included.
        for (const char* name : {"C dim", "P1", "M1", "Solo", "LB1"})
            db.MarkRecordChanged(db.FindRecord(name));
        // The result is all 25 records, not the five marked ones.
        EXPECT_EQ(db.Save(), static_cast<int32_t>(kChordNames.size()));
        // The flag decides which files get written, so it has to be cleared by a save.
        for (const DatabaseRecord* record : db.Records())
            EXPECT_FALSE(record->HasFlag(record_flag::kChanged)) << record->name.String();
    }
    // Every saved file is packed: the text with its terminating zero.
    EXPECT_EQ(UnpackedContent(root + "/Triads.vqTEST"), triads + std::string(1, '\0'));
    // This file was packed from the start, so its content already ends in the zero byte and none
    // is appended to the expected text.
    EXPECT_EQ(UnpackedContent(root + "/Packed.vqTEST"), packed);
    // The zero is added as a one-character std::string because a '\0' inside the literal would end
    // the conversion from const char* there.
    EXPECT_EQ(UnpackedContent(root + "/Masked.vqTEST"),
              kHeader + "name=\"M1\"; notes=3; \r\nname=\"M2\"; notes=4; \r\n" + std::string(1, '\0'));
    EXPECT_EQ(UnpackedContent(root + "/Single.vqTEST"),
              kHeader + "name=\"Solo\"; notes=0,7; \r\n" + std::string(1, '\0'));
    EXPECT_EQ(UnpackedContent(root + "/LineBreaks.vqTEST"),
              kHeader + "name=\"LB1\"; \r\nname=\"LB2\"; \r\nname=\"LB3\"; \r\nname=\"LB4\"; \r\n" +
                  std::string(1, '\0'));
    // Files of unchanged records are not touched.
    EXPECT_EQ(ReadTextFile(root + "/Sub/InSub.vqTEST"),
              ReadTextFile(LibraryFixtures() + "/chords/Sub/InSub.vqTEST"));

    // And what was written loads as it was.
    TestChordDB again;
    // Loaded into a fresh database, so the records can only come from the files just written.
    again.LoadFolder(root.c_str(), "*.vqTEST", 0);
    EXPECT_EQ(Sorted(RecordNames(again)), kChordNames);
    EXPECT_EQ(Only(Describe(again), "C major").tags,
              "name=C major; notes=0,4,7; @fav; _hidden=1; color=red; quoted=\"a; b\"; "
              "names=\"Ana\",\"Zoe\"; braced={x=1;{y=2}}; empty=; flag; ");
}

TEST(LibraryFolder, SaveAndRemoveWritesWholeFilesFirst)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string root = CopyFixture(scratch, "chords");
    TestChordDB db;
    db.LoadFolder(root.c_str(), "*.vqTEST", 0);
    TList<DatabaseRecord*> leaving;
    leaving.AddItem(db.FindRecord("C major"));
    leaving.AddItem(db.FindRecord("C minor"));
    // Only one of the two leaving records is marked, which is enough to have their common file
    // written.
    db.MarkRecordChanged(db.FindRecord("C minor"));
    db.SaveAndRemoveRecords(leaving);
    EXPECT_EQ(db.FindRecord("C major"), nullptr);
    EXPECT_EQ(db.FindRecord("C minor"), nullptr);
    EXPECT_NE(db.FindRecord("C dim"), nullptr);
    // Written unpacked, with every record of the file.
    const std::string text = ReadTextFile(root + "/Triads.vqTEST");
    // Equal to the fixture, so both leaving records are still in the file. Had they been removed
    // before the write, only C dim would be left and the next load would have lost the other two.
    EXPECT_EQ(text, ReadTextFile(LibraryFixtures() + "/chords/Triads.vqTEST"));
}

TEST(LibraryFolder, RecordFilesTakeTheirNamesFromTheFile)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    WriteTextFile(scratch / "MIDI_Intro.vqTEST", "kind=intro; \r\n");
    WriteTextFile(scratch / "NoExtension", "kind=none; \r\n");
    Database2 db;
    EXPECT_EQ(db.LoadRecordFile(scratch.Path().c_str(), (scratch / "MIDI_Intro.vqTEST").c_str(), 0), 0);
    EXPECT_EQ(db.LoadRecordFile(scratch.Path().c_str(), (scratch / "NoExtension").c_str(), 0), 0);
    // A missing file gives -1 and must add no record, which the list of two names below confirms.
    EXPECT_EQ(db.LoadRecordFile(scratch.Path().c_str(), (scratch / "Missing.vqTEST").c_str(), 0), -1);
    // "MIDI_Intro" is shortened to "Intro", and a file without an extension gets an empty name but
    // is still loaded.
    EXPECT_EQ(RecordNames(db), (std::vector<std::string>{"Intro", ""}));
    // The name taken from the file is not written into the tags.
    EXPECT_STREQ(db.GetRecord(0)->tags->ToText().String(), "kind=intro; ");
}

TEST(LibraryFolder, NeverFollowsLinksOutOfTheLibrary)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string root = scratch / "lib";
    const std::string outside = scratch / "outside";
    std::filesystem::create_directories(root + "/Inside");
    std::filesystem::create_directories(outside);
    WriteTextFile(root + "/Inside/In.vqTEST", "name=\"In\"; \r\n");
    WriteTextFile(outside + "/Out.vqTEST", "name=\"Out\"; \r\n");
    std::filesystem::create_directory_symlink(outside, root + "/LinkedOut");
    // The link's own name matches the pattern, so the loader has to notice that it is a link; the
    // name would not keep it out.
    std::filesystem::create_symlink(outside + "/Out.vqTEST", root + "/FileOut.vqTEST");
    std::filesystem::create_directory_symlink(root + "/Inside", root + "/LinkedIn");
    // If links were followed, this one would lead from Inside back to the root and into Inside
    // again without end.
    std::filesystem::create_directory_symlink(root, root + "/Inside/Loop");
    TestChordDB db;
    db.LoadFolder(root.c_str(), "*.vqTEST", 0);
    std::vector<std::string> names = RecordNames(db);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Out"), 0);
    // Linked folders are not entered, not even those inside the library, so a loop loads nothing twice.
    EXPECT_EQ(std::count(names.begin(), names.end(), "In"), 1);
    // Exactly one record in total rules out anything loaded through any of the four links.
    EXPECT_EQ(names.size(), 1u);
}

TEST(LibraryFolder, ScanStopsWhenLoadingIsDisabled)
{
    TestChordDB db;
    // Set before the load, since the scan checks it while running; no record may be added,
    // although the folder is full of matching files.
    db.SetLoadingEnabled(false);
    db.LoadFolder((LibraryFixtures() + "/chords").c_str(), "*.vqTEST", 0);
    EXPECT_EQ(db.CountRecords(), 0);
}

TEST(LibraryFolder, LoadsExactlyTheRecordsOfTheBinaryFixture)
{
    TestBinaryDB db;
    db.LoadFolder((LibraryFixtures() + "/binary").c_str(), "*.vqBIN", load_flag::kBinary);
    EXPECT_EQ(Sorted(RecordNames(db)),
              (std::vector<std::string>{"Alpha", "Beta", "First", "Good", "Head", "Inner1", "Inner2", "Plain",
                                        "Second", "Third", "Waltz"}));
    EXPECT_TRUE(db.BinaryForm());
    const auto records = Describe(db);
    EXPECT_EQ(Only(records, "Alpha").position, 0);
    // No "name" tag here: a binary record's name stands apart from its tags, unlike in the text
    // file of "Plain" below.
    EXPECT_EQ(Only(records, "Alpha").tags, "@fav; size=1; ");
    EXPECT_EQ(Only(records, "Beta").position, 1);
    EXPECT_EQ(Only(records, "Waltz").group, "3/4 Waltz");
    EXPECT_EQ(Only(records, "Second").group, "Packed");
    // Positions run on through the whole file, across plain and packed blocks: First 0, Second 1,
    // Third 2.
    EXPECT_EQ(Only(records, "Third").position, 2);
    EXPECT_EQ(Only(records, "Inner2").position, 2);
    // A text record file is accepted in a binary folder too, and gets position -1 like any file of
    // one record.
    EXPECT_EQ(Only(records, "Plain").position, -1);
    EXPECT_EQ(Only(records, "Plain").tags, "name=Plain; kind=text; ");
    EXPECT_EQ(static_cast<const TestBlob*>(db.FindRecord("Third")->payload)->bytes, "\x0c");
    EXPECT_EQ(static_cast<const TestBlob*>(db.FindRecord("Inner2")->payload)->bytes, "\x02");
}

TEST(LibraryFolder, KeepsFlatPayloadsPackedAsStored)
{
    TestBinaryDB db;
    // Has to be set before loading, as it decides in which form the payloads are kept when they
    // are read.
    db.SetKeepPayloadsFlat(true);
    const std::string file = LibraryFixtures() + "/binary/Mixed.vqBIN";
    ASSERT_EQ(db.LoadBinaryFile(nullptr, file.c_str(), load_flag::kBinary), 0);
    ASSERT_EQ(RecordNames(db), (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_TRUE(db.FindRecord("First")->HasFlag(record_flag::kFlat));
    const DatabaseRecord* second = db.FindRecord("Second");
    // First lay unpacked in the file and is kept flat, while Second came from a packed block and
    // stays packed; a record is one or the other here.
    EXPECT_FALSE(second->HasFlag(record_flag::kFlat));
    ASSERT_TRUE(second->HasFlag(record_flag::kPacked));
    // The block as stored, without its marker: it unpacks to the record.
    PBuffer stored = static_cast<const PBuffer*>(second->payload)->ReadingView();
    PBuffer unpacked;
    ASSERT_EQ(unpacked.Decompress(stored, true), 0);
    // Nothing may be left after unpacking, which proves that the stored block does not run on into
    // the record Third.
    EXPECT_TRUE(stored.AtEnd());
    // Ten bytes are the four of the marker "VQBN" and the six of "Second", so the unpacked data
    // brings a marker of its own.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(unpacked.Data()), 10), std::string("VQBNSecond"));
}

TEST(LibraryFolder, SavingBinaryRecordsWritesOnePackedBlock)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string root = CopyFixture(scratch, "binary");
    {
        TestBinaryDB db;
        db.LoadFolder(root.c_str(), "*.vqBIN", load_flag::kBinary);
        // Beta and Third lie in different files, so both Two.vqBIN and Mixed.vqBIN are rewritten.
        db.MarkRecordChanged(db.FindRecord("Beta"));
        db.MarkRecordChanged(db.FindRecord("Third"));
        EXPECT_EQ(db.Save(), 11);
    }
    // Compared unpacked, so the check covers the records and not the exact compressed bytes.
    EXPECT_EQ(UnpackedContent(root + "/Two.vqBIN"), UnpackedContent(LibraryFixtures() + "/binary/Two.vqBIN"));
    // A sequence of several forms comes back as one block of the records.
    const std::string mixed = UnpackedContent(root + "/Mixed.vqBIN");
    // Four marker bytes, five of "First" and its terminating zero make ten.
    EXPECT_EQ(mixed.substr(0, 10), "VQBNFirst" + std::string(1, '\0'));
    TestBinaryDB again;
    again.LoadFolder(root.c_str(), "*.vqBIN", load_flag::kBinary);
    // Exactly one, so the packed record was merged into the new block and not written beside its
    // old form as well.
    EXPECT_EQ(Describe(again).count("Second"), 1u);
    EXPECT_EQ(Only(Describe(again), "Second").group, "Packed");
    EXPECT_EQ(Only(Describe(again), "Third").position, 2);
}

TEST(LibraryFolder, BadBinaryFilesKeepWhatCameBefore)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string whole = ReadTextFile(LibraryFixtures() + "/binary/Two.vqBIN");
    // Every cut of a packed file: never a crash, never a record that is not whole.
    // (Shorter than a marker, a file is a text record file.)
    for (size_t cut = 4; cut < whole.size(); cut += 3)
    {
        const std::string file = scratch / ("cut" + std::to_string(cut) + ".vqBIN");
        WriteTextFile(file, whole.substr(0, cut));
        TestBinaryDB db;
        // The return value is left unchecked on purpose; what counts is that no record appears.
        db.LoadBinaryFile(scratch.Path().c_str(), file.c_str(), load_flag::kBinary);
        // Zero even for late cuts: the records share one packed block, so an incomplete block may
        // not deliver its first record either.
        EXPECT_EQ(db.CountRecords(), 0) << cut;
    }
    TestBinaryDB db;
    EXPECT_EQ(db.LoadBinaryFile(nullptr, (LibraryFixtures() + "/binary/BadCount.vqBIN").c_str(),
                                load_flag::kBinary),
              -1);
    // The load reports failure, yet the record read before the bad part stays in the database.
    EXPECT_EQ(RecordNames(db), std::vector<std::string>{"Good"});
    EXPECT_EQ(db.LoadBinaryFile(nullptr, (LibraryFixtures() + "/binary/Truncated.vqBIN").c_str(),
                                load_flag::kBinary),
              -1);
    // Loaded into the same database, so this also shows that a second failing file neither adds
    // records nor drops the earlier one.
    EXPECT_EQ(RecordNames(db), std::vector<std::string>{"Good"});

    // A reader that consumes nothing cannot hold the loader.
    Database2 base(kDatabaseBinaryRecords);
    WriteTextFile(scratch / "Stuck.vqBIN", "VQBNrecord bytes");
    // The plain Database2 reads no bytes from a record, so a loop waiting for the end of the data
    // would never finish; the loader has to give up with -1.
    EXPECT_EQ(base.LoadBinaryFile(nullptr, (scratch / "Stuck.vqBIN").c_str(), load_flag::kBinary), -1);
    EXPECT_EQ(base.CountRecords(), 0);
}

TEST(LibraryFolder, BackgroundLoadingAndLookupsShareTheLock)
{
    TestChordDB db;
    // Atomic because one thread sets it while the other polls it.
    std::atomic<bool> done{false};
    std::thread loader(
        [&]
        {
            db.LoadFolder((LibraryFixtures() + "/chords").c_str(), "*.vqTEST", 0);
            done = true;
        });
    int lookups = 0;
    while (!done)
    {
        // Held over both the lookup and the walk, because the loader may add records at any moment
        // and change the list being walked. Released at the end of each pass so that the loader
        // can go on.
        PAutoLock lock(db.GetLock());
        db.FindRecord("Twelve");
        for (const DatabaseRecord* record : db.Records())
            (void)db.GetRecordGroup(record);
        ++lookups;
    }
    // Joined before the count is read, so that loading is finished, and because destroying a
    // thread that is still joinable ends the program.
    loader.join();
    EXPECT_EQ(db.CountRecords(), static_cast<int32_t>(kChordNames.size()));
}

// A library save killed half-way leaves a hidden temporary file in a folder the program may never save into
// again: the next scan of the folder removes the stale ones of the writer's pattern (older than the
// process), at every level, and leaves everything else.
TEST(LibraryFolder, AScanRemovesStaleTemporaryFiles)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string root = scratch / "library";
    std::filesystem::create_directories(root + "/Pop");
    WriteTextFile(root + "/Pop/Good.vqTEST", "name=One; notes=0,4,7\nname=Two; notes=0,3,7\n");
    // An hour is well before this process started, which is what makes the files count as stale.
    const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    // All three get the same age, so only its name, which does not follow the writer's pattern,
    // can save ".keep.tmp".
    for (const std::string& name : {root + "/.Good.vqTEST.k2j4h6g8.tmp",
                                    root + "/Pop/.Good.vqTEST.a1b2c3d4.tmp", root + "/Pop/.keep.tmp"})
    {
        WriteTextFile(name, "name=Half; no");
        // Set after writing, since writing the file would renew its time.
        std::filesystem::last_write_time(name, hourAgo);
    }
    TestChordDB texts;
    texts.LoadFolder(root.c_str(), "*.vqTEST", 0);
    // Two records, both from Good.vqTEST: the half-written text in the temporary files must not be
    // loaded before they are removed.
    EXPECT_EQ(texts.CountRecords(), 2);
    EXPECT_FALSE(std::filesystem::exists(root + "/.Good.vqTEST.k2j4h6g8.tmp"));
    EXPECT_FALSE(std::filesystem::exists(root + "/Pop/.Good.vqTEST.a1b2c3d4.tmp"));
    EXPECT_TRUE(std::filesystem::exists(root + "/Pop/.keep.tmp"));
    EXPECT_TRUE(std::filesystem::exists(root + "/Pop/Good.vqTEST"));
}
} // namespace library_folder_test
