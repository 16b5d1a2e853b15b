// A save packs the body while it flattens the tracks, in chunks on several threads: the file must hold one
// zlib stream of that body that another program's inflater reads too (the very block a one-piece compression
// gives for a small body), and read back to the same song.
#include "tests/model/song/LargeSong.h"
#include "tests/model/song/SavedSongBody.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WrittenBytes.h"

#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstanceCompanion.h"
#include "model/song/Song.h"

#include <gtest/gtest.h>

#include <fstream>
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

// Python's zlib module inflates the file's stream (checking its Adler-32) and finds the raw length and the
// bytes of bodyPath.
bool PythonZlibReadsTheBody(const std::string& filePath, const std::string& bodyPath)
{
    const char* script = "import sys, struct, zlib\n"
                         "f = open(sys.argv[1], 'rb').read()\n"
                         "raw, packed = struct.unpack('<ii', f[4:12])\n"
                         "body = zlib.decompress(f[12:12 + packed])\n"
                         "sys.exit(0 if len(f) == 12 + packed and len(body) == raw and "
                         "body == open(sys.argv[2], 'rb').read() else 1)\n";
    return test_support::RunProgram({"/usr/bin/python3", "-c", script, filePath, bodyPath}) == 0;
}

} // namespace

TEST(SongSaveStream, SavedFileIsOneZlibStreamOfItsBody)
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
        if (!large)
        {
            EXPECT_TRUE(WrittenBytes(again) == file);
        }
        else
        {
            // The large body is packed in chunks: a few more bytes than in one piece, no more.
            EXPECT_LE(file.size(), again.Length() + again.Length() / 20 + 2048);
        }

        const std::string bodyPath = path + ".body";
        std::ofstream(bodyPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(body.Data()), body.Capacity());
        EXPECT_TRUE(PythonZlibReadsTheBody(path, bodyPath));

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
