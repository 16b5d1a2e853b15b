#include "model/song/TrackTemplateDB.h"
#include "framework/PBuffer.h"
#include "library/LibraryFormat.h"
#include "platform/os/OsThread.h"
#include "tests/model/song/TrackTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace track_template_db_test
{

namespace
{

std::string Bytes(const PBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
}

std::vector<std::string> RecordNames(const TrackTemplateDB& db)
{
    std::vector<std::string> names;
    for (const DatabaseRecord* record : db.Records())
        names.emplace_back(record->name.String());
    std::sort(names.begin(), names.end());
    return names;
}

// The problem reports by file name, for tables of what was refused.
std::vector<std::string> RefusedFiles(TrackTemplateDB& db)
{
    std::vector<std::string> files;
    for (const Database2::LoadProblem& problem : db.LoadProblems())
        files.emplace_back(std::filesystem::path(std::string(problem.file.View())).filename().string());
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

class TrackTemplateDBTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        ASSERT_TRUE(folder.Ok());
        BuildSong(4);
        lead = AddTrack();
        lead->SetName("Lead");
        lead->SetVolume(0.7f);
        lead->SetChannel(3);
        Put(lead, "Riff", 0, 1024);
        Put(lead, "Answer", 1024, 512);
        lead->ValidatePhrases();
    }

    // The template bytes of the track as the library stores them.
    static std::string TemplateOf(const Track& track)
    {
        PBuffer bytes;
        TrackTemplateDB::WriteTemplateBytes(track, &bytes);
        return Bytes(bytes);
    }

    // Template bytes read back through a record, as a track's own chunk (its id is the template's 0).
    static std::string ChunkOf(const Track& track)
    {
        PBuffer bytes;
        track.Flatten(bytes);
        return Bytes(bytes);
    }

    ScratchFolder folder;
    Track* lead = nullptr;
};

TEST_F(TrackTemplateDBTest, PackedUnpackedAndReversedFilesLoadTheSameTrack)
{
    const std::string stored = TemplateOf(*lead);
    {
        TrackTemplateDB db(folder.Path().c_str());
        ASSERT_GE(db.SaveTrack(lead, "Packed", nullptr), 0);
    }
    const std::string packedFile = ReadTextFile(folder / "Tracks.vqTRAK");
    ASSERT_EQ(packedFile.substr(0, 4), "VQCD");
    WriteTextFile(folder / "Plain.vqTRAK", "VQBN" + stored);
    WriteTextFile(folder / "Reversed.vqTRAK", "NBQV" + stored);

    TrackTemplateDB db;
    db.LoadFolder(folder.Path().c_str());
    EXPECT_TRUE(db.LoadProblems().empty());
    // A record takes its track's name; a template saved under a name of its own carries that name.
    EXPECT_EQ(RecordNames(db), (std::vector<std::string>{"Lead", "Lead", "Packed"}));

    std::vector<std::string> chunks;
    for (DatabaseRecord* record : db.Records())
    {
        std::unique_ptr<Track> track(db.LoadTrack(record, &song));
        ASSERT_NE(track, nullptr) << record->name.String();
        EXPECT_EQ(track->GetSong(), &song);
        EXPECT_EQ(track->GetID(), 0);
        EXPECT_FLOAT_EQ(track->volume, 0.7f);
        EXPECT_EQ(track->GetChannel(), 3);
        EXPECT_EQ(track->GetPhraseCount(), 2);
        track->SetName("Lead");
        chunks.push_back(ChunkOf(*track));
    }
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0], chunks[1]);
    EXPECT_EQ(chunks[1], chunks[2]);
}

TEST_F(TrackTemplateDBTest, OneFileHoldsEveryTemplateOfItsGroupAndEachLoadsItsOwn)
{
    // Names of every length modulo 4 put the later templates at offsets of every alignment in the file.
    std::vector<Track*> others;
    for (const char* name : {"Bass", "Oboe1", "Cello2", "Synth34"})
    {
        Track* track = AddTrack();
        track->SetName(name);
        track->SetVolume(0.5f);
        others.push_back(track);
    }
    {
        TrackTemplateDB db(folder.Path().c_str());
        ASSERT_GE(db.SaveTrack(lead, nullptr, "Keys"), 0);
        for (Track* track : others)
            ASSERT_GE(db.SaveTrack(track, nullptr, "Keys"), 0);
    }
    TrackTemplateDB db;
    db.LoadFolder(folder.Path().c_str());
    EXPECT_TRUE(db.LoadProblems().empty());
    ASSERT_EQ(RecordNames(db), (std::vector<std::string>{"Bass", "Cello2", "Lead", "Oboe1", "Synth34"}));
    for (DatabaseRecord* record : db.Records())
    {
        EXPECT_STREQ(db.GetRecordGroup(record), "Keys");
        std::unique_ptr<Track> track(db.LoadTrack(record, &song));
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->GetName(), record->name);
        EXPECT_FLOAT_EQ(track->volume, record->name == "Lead" ? 0.7f : 0.5f);
    }
    // A record that lost its bytes is read again from its file, at its place there.
    for (DatabaseRecord* record : db.Records())
    {
        db.FreeRecordPayload(record);
        std::unique_ptr<Track> track(db.LoadTrack(record, &song));
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->GetName(), record->name);
    }
}

TEST_F(TrackTemplateDBTest, SavingUnderAnExistingNameReplacesThatRecord)
{
    TrackTemplateDB db(folder.Path().c_str());
    ASSERT_GE(db.SaveTrack(lead, "Lead", "Synths"), 0);
    lead->SetVolume(0.25f);
    ASSERT_GE(db.SaveTrack(lead, "Lead", "Synths"), 0);
    ASSERT_EQ(db.CountRecords(), 1);

    TrackTemplateDB again;
    again.LoadFolder(folder.Path().c_str());
    ASSERT_EQ(again.CountRecords(), 1);
    std::unique_ptr<Track> track(again.LoadTrack(again.GetRecord(0), &song));
    ASSERT_NE(track, nullptr);
    EXPECT_FLOAT_EQ(track->volume, 0.25f);
}

TEST_F(TrackTemplateDBTest, AGroupNamesOneSafeFileInsideTheFolder)
{
    struct Case
    {
        const char* group;
        const char* file;
    };
    const Case cases[] = {
        {"Bass/Picked", "Bass^Picked.vqTRAK"},
        {"", "Tracks.vqTRAK"},
        {"/Pads", "Pads.vqTRAK"},
    };
    TrackTemplateDB db(folder.Path().c_str());
    for (const Case& c : cases)
    {
        ASSERT_GE(db.SaveTrack(lead, c.group, c.group), 0) << c.group;
        EXPECT_TRUE(std::filesystem::exists(folder / c.file)) << c.group;
    }
    // Steps out of the folder stay names inside it.
    for (const char* group : {"../escape", "..", "a\\..\\..\\b"})
        ASSERT_GE(db.SaveTrack(lead, "x", group), 0) << group;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().parent_path().string(), folder.Path()) << entry.path();
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(folder.Path()).parent_path() / "escape.vqTRAK"));

    TrackTemplateDB again;
    again.LoadFolder(folder.Path().c_str());
    EXPECT_TRUE(again.LoadProblems().empty());
    EXPECT_EQ(again.CountRecords(), db.CountRecords());
}

TEST_F(TrackTemplateDBTest, ALibraryWithoutAFolderStoresNothing)
{
    TrackTemplateDB db;
    EXPECT_EQ(db.SaveTrack(lead, "Lead", nullptr), -1);
    EXPECT_EQ(db.CountRecords(), 0);
    EXPECT_EQ(db.SaveTrack(nullptr, "Lead", nullptr), -1);
}

TEST_F(TrackTemplateDBTest, InsertingReplacesInPlaceOrAppends)
{
    Track* first = lead;
    Track* middle = AddTrack();
    Track* last = AddTrack();
    TrackTemplateDB db(folder.Path().c_str());
    ASSERT_GE(db.SaveTrack(lead, "Lead", nullptr), 0);
    DatabaseRecord* record = db.GetRecord(0);

    const int32_t nextId = song.nextTrackId;
    Track* inserted = db.InsertTrack(record, &song, middle, nullptr);
    ASSERT_NE(inserted, nullptr);
    ASSERT_EQ(song.GetTrackCount(), 3);
    EXPECT_EQ(song.GetTrack(0), first);
    EXPECT_EQ(song.GetTrack(1), inserted);
    EXPECT_EQ(song.GetTrack(2), last);
    EXPECT_EQ(inserted->GetID(), nextId);
    EXPECT_EQ(inserted->GetSong(), &song);

    PLock callerLock;
    Track* appended = db.InsertTrack(record, &song, nullptr, &callerLock);
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(song.GetTrack(3), appended);
    EXPECT_EQ(appended->GetID(), nextId + 1);
    // The caller's lock is given back.
    EXPECT_TRUE(callerLock.TryLock());
    callerLock.Unlock();
}

TEST_F(TrackTemplateDBTest, AnInsertTheTrackLockRefusesLeavesTheSongAsItWas)
{
    Track* keep = AddTrack();
    TrackTemplateDB db(folder.Path().c_str());
    ASSERT_GE(db.SaveTrack(lead, "Lead", nullptr), 0);
    const int32_t nextId = song.nextTrackId;

    song.trackLock.SetBlockingThread(vq::os::OsThread::CurrentThreadId() + 1);
    // The new track is freed (the sanitizer pass sees a leak otherwise) and the track to replace stays.
    EXPECT_EQ(db.InsertTrack(db.GetRecord(0), &song, keep, nullptr), nullptr);
    song.trackLock.SetBlockingThread(0);
    EXPECT_EQ(song.GetTrackCount(), 2);
    EXPECT_EQ(song.GetTrack(1), keep);
    EXPECT_EQ(song.nextTrackId, nextId);

    // A template that does not load changes nothing either.
    EXPECT_EQ(db.InsertTrack(nullptr, &song, keep, nullptr), nullptr);
    EXPECT_EQ(song.GetTrackCount(), 2);
}

TEST_F(TrackTemplateDBTest, HostileFilesAreRefusedWhileTheOthersLoad)
{
    const std::string stored = TemplateOf(*lead);
    PBuffer raw;
    raw.AddBytes("VQBN", 4);
    raw.AddBytes(stored.data(), static_cast<int32_t>(stored.size()));
    PBuffer packed;
    ASSERT_EQ(raw.Compress(&packed, library_format::kPackedMarker), 0);
    const std::string block = Bytes(packed);

    std::string hugeLength = block;
    const uint32_t huge = 0x7FFFFFF0u;
    hugeLength.replace(4, 4, reinterpret_cast<const char*>(&huge), 4);
    std::string brokenTrak = "VQBN" + stored;
    brokenTrak[4 + 4] = 9; // the chunk's version
    std::string brokenLater = "VQBN" + stored + stored;
    brokenLater[4 + stored.size()] = 'x'; // the second template's tag

    const std::pair<const char*, std::string> files[] = {
        {"Good.vqTRAK", block},
        {"Truncated.vqTRAK", block.substr(0, block.size() / 2)},
        {"CutTrak.vqTRAK", "VQBN" + stored.substr(0, stored.size() - 6)},
        {"WrongMarker.vqTRAK", "VQXX" + stored},
        {"HugeLength.vqTRAK", hugeLength},
        {"BrokenTrak.vqTRAK", brokenTrak},
        {"Empty.vqTRAK", ""},
        {"Text.vqTRAK", "name=Lead\n"},
        {"BrokenLater.vqTRAK", brokenLater},
    };
    for (const auto& [name, bytes] : files)
        WriteTextFile(folder / name, bytes);

    TrackTemplateDB db;
    db.LoadFolder(folder.Path().c_str());
    // The good file and the first template of the one broken further on.
    EXPECT_EQ(RecordNames(db), (std::vector<std::string>{"Lead", "Lead"}));
    EXPECT_EQ(RefusedFiles(db),
              (std::vector<std::string>{"BrokenLater.vqTRAK", "BrokenTrak.vqTRAK", "CutTrak.vqTRAK",
                                        "Empty.vqTRAK", "HugeLength.vqTRAK", "Text.vqTRAK",
                                        "Truncated.vqTRAK", "WrongMarker.vqTRAK"}));
    for (const Database2::LoadProblem& problem : db.LoadProblems())
        EXPECT_FALSE(problem.reason.IsEmpty());
    for (DatabaseRecord* record : db.Records())
    {
        std::unique_ptr<Track> track(db.LoadTrack(record, &song));
        EXPECT_NE(track, nullptr);
    }
}

TEST_F(TrackTemplateDBTest, ARecordWhoseFileWentBadLoadsNoTrack)
{
    TrackTemplateDB db(folder.Path().c_str());
    ASSERT_GE(db.SaveTrack(lead, "Lead", nullptr), 0);
    DatabaseRecord* record = db.GetRecord(0);
    db.FreeRecordPayload(record);
    const std::string path = folder / "Tracks.vqTRAK";
    const std::string good = ReadTextFile(path);
    for (const std::string& bad : {good.substr(0, 12), std::string("VQXX") + good.substr(4), std::string()})
    {
        WriteTextFile(path, bad);
        EXPECT_EQ(db.LoadTrack(record, &song), nullptr);
    }
    std::filesystem::remove(path);
    EXPECT_EQ(db.LoadTrack(record, &song), nullptr);
}

} // namespace
} // namespace track_template_db_test
