#include "model/song/SongTemplateDB.h"
#include "framework/PBuffer.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/model/song/SavedSongBody.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// Opens the source-file table, so that records can name any path.
class OpenSongTemplateDB : public SongTemplateDB
{
public:
    using SongTemplateDB::FindOrAddSourceFile;
};

TEST(SongTemplateDB, ARecordIsNamedAfterItsFileAndKeepsItsPath)
{
    struct Case
    {
        const char* path;
        const char* name;
    };
    // Paths are kept with '/' between folders, whatever the caller wrote.
    const Case cases[] = {
        {"C:\\Templates\\Ballad.vqCOMP", "Ballad"},
        {"/data/Templates/Rock.vqCOMP", "Rock"},
        {"/data/Templates/My.Song.vqCOMP", "My.Song"},
        {"/data/Templates/Plain", "Plain"},
        {"Loose.vqCOMP", "Loose"},
    };
    OpenSongTemplateDB db;
    for (const Case& c : cases)
    {
        DatabaseRecord record;
        record.file = db.FindOrAddSourceFile(c.path);
        ASSERT_EQ(db.ParseRecord(&record, nullptr), 0) << c.path;
        EXPECT_EQ(record.name, c.name);
        EXPECT_EQ(SongTemplateDB::TemplatePath(&record), db.GetSourceFile(record.file));
        EXPECT_EQ(record.payload != nullptr, true);
        db.FreeRecordPayload(&record);
        EXPECT_EQ(record.payload, nullptr);
    }
    EXPECT_EQ(SongTemplateDB::TemplateName("C:\\Templates\\Ballad.vqCOMP"), "Ballad");

    // No file, or one past the table: the empty path. Another negative index names nothing.
    for (int32_t index : {-1, 99})
    {
        DatabaseRecord record;
        record.file = index;
        EXPECT_EQ(db.ParseRecord(&record, nullptr), 0);
        EXPECT_TRUE(SongTemplateDB::TemplatePath(&record).IsEmpty());
        EXPECT_FALSE(SongTemplateDB::IsReadable(&record));
        db.FreeRecordPayload(&record);
    }
    DatabaseRecord missing;
    missing.file = -5;
    EXPECT_EQ(db.ParseRecord(&missing, nullptr), SongTemplateDB::kMissingSource);
    EXPECT_EQ(missing.payload, nullptr);
}

class SongTemplateFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.Ok());
        Song song;
        song.SetName("Sketch");
        song.rootFragment->tempo = 97.0f;
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int bar = 0; bar < 3; ++bar)
        {
            auto* slot = new SongFragment;
            slot->length = 1024;
            slot->chord.SetTriad(bar * 5 % 12, bar == 1);
            line->AddChild(slot);
        }
        song.SetStructureChanged(false);
        song.UpdateStructure();
        auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        track->SetName("Keys");
        song.AddTrack(track);
        ASSERT_EQ(song.Save((folder / "Sketch.vqCOMP").c_str()), 0);
        body = SavedSongBody(song);
    }

    ScratchFolder folder;
    std::string body;
};

TEST_F(SongTemplateFolder, ASongMadeFromATemplateEqualsTheTemplatesSong)
{
    SongTemplateDB db(folder.Path().c_str());
    ASSERT_EQ(db.CountRecords(), 1);
    const DatabaseRecord* record = db.GetRecord(0);
    EXPECT_EQ(record->name, "Sketch");
    EXPECT_TRUE(SongTemplateDB::IsReadable(record));

    std::unique_ptr<Song> song = db.NewSongFromTemplate(record);
    ASSERT_NE(song, nullptr);
    // A new song: saving it asks where instead of writing over the template.
    EXPECT_TRUE(song->filePath.IsEmpty());
    EXPECT_EQ(SavedSongBody(*song), body);
}

TEST_F(SongTemplateFolder, ABrokenTemplateIsListedAsUnreadableAndNeverLoadedHalf)
{
    const std::string good = ReadTextFile(folder / "Sketch.vqCOMP");
    WriteTextFile(folder / "Cut.vqCOMP", good.substr(0, good.size() * 2 / 3));
    WriteTextFile(folder / "Garbage.vqCOMP", "this is no composition");
    WriteTextFile(folder / "Empty.vqCOMP", "");

    SongTemplateDB db(folder.Path().c_str());
    ASSERT_EQ(db.CountRecords(), 4);
    for (const DatabaseRecord* record : db.Records())
    {
        SCOPED_TRACE(record->name.String());
        const bool good = record->name == "Sketch";
        EXPECT_EQ(SongTemplateDB::IsReadable(record), good);
        PString why;
        std::unique_ptr<Song> song = db.NewSongFromTemplate(record, &why);
        EXPECT_EQ(song != nullptr, good);
        EXPECT_EQ(why.IsEmpty(), good) << why.String();
    }
}

} // namespace
