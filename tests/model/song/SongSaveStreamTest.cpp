// A save packs the body while it flattens the tracks: the file must hold exactly the block a one-piece
// compression of that body gives, and read back to the same song.
#include "tests/model/song/LargeSong.h"
#include "tests/model/song/SavedSongBody.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WrittenBytes.h"

#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstanceCompanion.h"
#include "model/song/Song.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<uint8_t> SaveStreamFileBytes(const std::string& path)
{
    PBuffer file;
    EXPECT_EQ(file.ReadFile(path.c_str()), 0);
    return std::vector<uint8_t>(file.Data(), file.Data() + file.Capacity());
}

} // namespace

TEST(SongSaveStream, SavedFileIsTheOnePieceBlockOfItsBody)
{
    InstallPhraseDefCompanion();
    InstallPhraseInstanceCompanion();
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // An empty song (its body in one piece) and the large one (a piece per track).
    for (const bool large : {false, true})
    {
        SCOPED_TRACE(large ? "large song" : "empty song");
        Song song;
        if (large) large_song::Build(song);
        const std::string path = folder / (large ? "large.vqCOMP" : "empty.vqCOMP");
        ASSERT_EQ(song.Save(path.c_str()), 0) << song.fileError.String();

        const std::vector<uint8_t> file = SaveStreamFileBytes(path);
        PBuffer packed = PBuffer::Borrow(file.data(), static_cast<int32_t>(file.size()));
        PBuffer body;
        ASSERT_EQ(body.Decompress(packed), 0);
        EXPECT_TRUE(packed.AtEnd());
        PBuffer again;
        PBuffer flat;
        flat.AddBytes(body.Data(), body.Capacity());
        ASSERT_EQ(flat.Compress(&again, FourCC("Sng5")), 0);
        EXPECT_TRUE(WrittenBytes(again) == file);

        // The large song reads back to what it flattens to (the save date aside); an empty one is given a
        // part when read, as every song without parts is.
        if (!large) continue;
        const std::string flattened = SavedSongBody(song);
        ASSERT_GE(body.Capacity(), static_cast<int32_t>(flattened.size()));
        Song loaded;
        ASSERT_EQ(loaded.Load(path.c_str()), 0) << loaded.fileError.String();
        EXPECT_TRUE(SavedSongBody(loaded) == flattened);
    }
}
