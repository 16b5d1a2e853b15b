// Files opened for updating: texts added and replaced, frames written over the stored ones and after them,
// read back by libsndfile and by a strict walk over the chunks; damaged files and failed rewrites leave the
// file as it was.
#include "fileio/AIFFFile.h"
#include "fileio/SoundFile.h"
#include "fileio/WAVFile.h"
#include "framework/FourCC.h"

#include "../support/FileSizeLimit.h"
#include "../support/ScratchFolder.h"
#include "AudioTestFiles.h"
#include "ChunkBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace
{

// What libsndfile makes of a file.
struct PeerView
{
    // False also when libsndfile opens the file but delivers fewer frames than its header
    // promises, so a test that asserts this field covers reading the samples too.
    bool opened = false;
    int64_t frames = 0;
    int channels = 0;
    int rate = 0;
    std::string title;
    std::string comment;
    std::vector<int32_t> samples; // left-justified 32-bit
};

// A file that cannot be opened gives the default view with opened false. Otherwise the format,
// both texts and the samples are copied out before sf_close, since the strings sf_get_string
// returns belong to the handle.
PeerView ReadWithPeer(const std::string& path)
{
    PeerView view;
    SF_INFO info{};
    SNDFILE* peer = sf_open(path.c_str(), SFM_READ, &info);
    if (peer == nullptr) return view;
    view.opened = true;
    view.frames = info.frames;
    view.channels = info.channels;
    view.rate = info.samplerate;
    if (const char* title = sf_get_string(peer, SF_STR_TITLE)) view.title = title;
    if (const char* comment = sf_get_string(peer, SF_STR_COMMENT)) view.comment = comment;
    // One value for each channel of each frame, interleaved: 300 stereo frames give 600 values.
    // sf_readf_int counts in frames, not values.
    view.samples.resize(static_cast<size_t>(info.frames * info.channels));
    if (sf_readf_int(peer, view.samples.data(), info.frames) != info.frames) view.opened = false;
    sf_close(peer);
    return view;
}

// Walks the file as a strict reader would: every size fits its container, the chunks fill each container
// exactly (pad bytes included), and the container ends trailing bytes before the end of the file. The ids of
// the chunks, containers' children after them, in file order.
void WalkChunks(const std::vector<uint8_t>& bytes, bool bigEndian, size_t at, size_t end,
                std::vector<std::string>& ids)
{
    // A fatal assertion returns from the current call only. After a failure in a nested LIST the
    // outer walk goes on with the next chunk, and the failure still counts for the test.
    while (at < end)
    {
        // A chunk header takes 8 bytes, 4 of id and 4 of size. Without this check the reads below
        // could pass the end of the container.
        ASSERT_LE(at + 8, end) << "a header cut at " << at;
        const std::string id(bytes.begin() + static_cast<long>(at),
                             bytes.begin() + static_cast<long>(at) + 4);
        const uint32_t size = bigEndian ? BigU32At(bytes, at + 4) : LittleU32At(bytes, at + 4);
        // The size field leaves out the header and the pad byte. A chunk at 36 with size 7 has its
        // data in 44 to 50, a pad byte at 51, and the next chunk starts at 52.
        const size_t next = at + 8 + size + (size & 1);
        ASSERT_LE(next, end) << id << " at " << at << " runs past its container";
        ids.push_back(id);
        // Children start after the id, the size and the 4-byte list type, hence 12. They end at
        // the list's own size without its pad byte. The list's id is already in ids, so parents
        // come before their children.
        if (id == "LIST") WalkChunks(bytes, bigEndian, at + 12, at + 8 + size, ids);
        at = next;
    }
    ASSERT_EQ(at, end);
}

// Checks the container's size field against the file less its trailing bytes, then walks the
// chunks after the 12-byte header. Returns the ids found, so the caller can count them; a file too
// short for the header gives an empty list.
std::vector<std::string> ExpectWellFormed(const std::string& path, bool bigEndian, size_t trailing = 0)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    std::vector<std::string> ids;
    EXPECT_GE(bytes.size(), 12u + trailing);
    // The expectation above does not stop the function, so this return keeps the size field from
    // being read out of a file that is too short.
    if (bytes.size() < 12 + trailing) return ids;
    const uint32_t size = bigEndian ? BigU32At(bytes, 4) : LittleU32At(bytes, 4);
    EXPECT_EQ(size_t{8} + size, bytes.size() - trailing) << "the container's size";
    // The smaller of the two ends is used, so a size field that is too large gives a failed
    // expectation and not a read past the bytes, and trailing bytes are not walked as chunks.
    WalkChunks(bytes, bigEndian, 12, std::min(bytes.size() - trailing, size_t{8} + size), ids);
    return ids;
}

// Ids match exactly, with case and spaces. Children of a LIST count as well, because the walk puts
// them in the same list.
int CountOf(const std::vector<std::string>& ids, const char* id)
{
    return static_cast<int>(std::count(ids.begin(), ids.end(), std::string(id)));
}

// Host-order frames of the given width; each sample's value depends on seed and its index.
std::vector<uint8_t> HostFrames(int frames, int channels, int width, uint32_t seed)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(frames) * channels * width);
    // With seed 1, byte 0 is 29 and byte 1 is 160. Other seeds shift the pattern, so old,
    // overwritten and appended frames can be told apart. The shifted index varies it further every
    // 8 bytes.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((i * 131 + seed * 29) ^ (i >> 3));
    return bytes;
}

// Host-order sample i as libsndfile reads it back (left-justified); unsigned for 8-bit WAV.
int32_t HostSample(const std::vector<uint8_t>& bytes, size_t i, int width, bool unsigned8)
{
    uint32_t value = 0;
    // Takes the bytes from the highest down, so it expects a little-endian host. With width 2 the
    // bytes 0x34, 0x12 become 0x1234, and the shift below moves that up to 0x12340000.
    for (int b = width - 1; b >= 0; --b)
        value = (value << 8) | bytes[i * width + b];
    value <<= 32 - 8 * width;
    // WAV stores 8-bit samples with silence at 0x80. Flipping the top bit turns 0x80000000 into 0,
    // the signed value libsndfile reports. Wider samples are signed already and stay as they are.
    if (unsigned8 && width == 1) value ^= 0x80000000u;
    return static_cast<int32_t>(value);
}

// Identifies the file behind a path. A new file moved over the old name would bring its own inode,
// so an unchanged number shows the bytes were written into the same file. Gives 0 when the path
// cannot be examined.
ino_t InodeOf(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Counts the entries directly in the folder, so a temporary file left beside the tested one shows
// up as a count above 1.
size_t FilesIn(const std::string& folder)
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// A file of frames by libsndfile, with a title (and so its text chunks ahead of the frames) when given.
void WritePeerFile(const std::string& path, bool aiff, int channels, int subtype,
                   const std::vector<short>& values, const char* title)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    // The subtype is or-ed in unchanged, so callers can pass an endianness flag with it, as the
    // little-endian AIFC case does.
    info.format = (aiff ? SF_FORMAT_AIFF : SF_FORMAT_WAV) | subtype;
    SNDFILE* peer = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(peer, nullptr) << sf_strerror(nullptr);
    // The title must be set before the first frames are written for libsndfile to put it in the
    // header, ahead of the sample data.
    if (title != nullptr) sf_set_string(peer, SF_STR_TITLE, title);
    sf_writef_short(peer, values.data(), static_cast<sf_count_t>(values.size() / channels));
    ASSERT_EQ(sf_close(peer), 0);
}

// A file of ours, its title after the frames.
void WriteOurFile(const std::string& path, bool aiff, int channels, int bits,
                  const std::vector<uint8_t>& frames, const char* title)
{
    SoundFile file(path.c_str(), aiff ? sound_file_kind::kAIFF : sound_file_kind::kWAV,
                   sound_file_mode::kCreate);
    ASSERT_EQ(file.SetFormat(
                  {sound_encoding::kPCM, static_cast<int16_t>(channels), static_cast<int16_t>(bits), 44100}),
              0);
    // Bits are rounded up to whole bytes: 24 bits take 3, so 903 bytes of mono make 301 frames.
    const int count = static_cast<int>(frames.size()) / (channels * ((bits + 7) / 8));
    ASSERT_EQ(file.WriteFrames(frames.data(), count), 0);
    if (title != nullptr)
    {
        // The same INAM id is used for both kinds of file; in an AIFF the text ends up in a NAME
        // chunk.
        ASSERT_EQ(file.SetText(FourCC("INAM"), title), 0);
    }
    ASSERT_EQ(file.Close(), 0);
}

// One starting file together with what the tests must know about it: its layout, the title to
// expect, and how many bytes follow its container.
struct UpdateCase
{
    const char* label;
    bool aiff;
    int channels;
    int bits;
    // Writes the file at the given path, replacing what an earlier case left there.
    std::function<void(const std::string&)> make;
    const char* title; // the title the file starts with, or null
    size_t trailing = 0;
};

// Files to update: libsndfile's with their texts ahead of the frames or none, ours with them after, one
// with bytes after its container.
const std::vector<UpdateCase>& StartingFiles()
{
    // Built once and shared by the tests. The frame test picks entries by index, so a new case
    // belongs at the end, or those indexes must change with it.
    static const std::vector<UpdateCase> cases = {
        {"WAV without text", false, 2, 16,
         [](const std::string& p)
         { WritePeerFile(p, false, 2, SF_FORMAT_PCM_16, RampFrames(300, 2), nullptr); },
         nullptr},
        {"WAV with its LIST INFO ahead of the frames", false, 2, 16,
         [](const std::string& p)
         { WritePeerFile(p, false, 2, SF_FORMAT_PCM_16, RampFrames(300, 2), "Old"); },
         "Old"},
        {"WAV with its LIST INFO after the frames", false, 1, 24,
         [](const std::string& p) { WriteOurFile(p, false, 1, 24, HostFrames(301, 1, 3, 1), "Old"); }, "Old"},
        {"WAV with a tag after its RIFF", false, 1, 16,
         [](const std::string& p)
         {
             ChunkBytes b(false);
             b.Id("RIFF").U32(0).Id("WAVE");
             b.Chunk("fmt ", WaveFormatData(1, 1, 44100, 16)).Chunk("data", HostFrames(50, 1, 2, 2));
             b.Chunk("odd ", {7, 7, 7});
             // The size is patched before the tag is added, so the RIFF ends with the odd-sized
             // chunk and the 6 tag bytes stay outside it. The trailing count of the case must
             // match them.
             b.PatchU32(4, static_cast<uint32_t>(b.Size() - 8));
             b.Bytes({'T', 'A', 'G', 1, 2, 3});
             b.Save(p);
         },
         nullptr, 6},
        {"AIFF without text", true, 2, 16,
         [](const std::string& p)
         { WritePeerFile(p, true, 2, SF_FORMAT_PCM_16, RampFrames(300, 2), nullptr); },
         nullptr},
        {"AIFF with its NAME ahead of the frames", true, 1, 16,
         [](const std::string& p) { WritePeerFile(p, true, 1, SF_FORMAT_PCM_16, RampFrames(300, 1), "Old"); },
         "Old"},
        {"AIFF with its NAME after the frames", true, 1, 24,
         [](const std::string& p) { WriteOurFile(p, true, 1, 24, HostFrames(301, 1, 3, 3), "Old"); }, "Old"},
    };
    return cases;
}

} // namespace

// Each starting file is updated twice in a row, first with a longer title, then with a shorter
// one, so the stored text has to grow and to shrink. After each update the chunk structure,
// libsndfile's view and our own reader must agree, and the samples must equal those read before
// the first update.
TEST(SoundFileUpdate, TextsAreAddedAndReplacedWhereverTheFileKeepsThem)
{
    ScratchFolder folder;
    for (const UpdateCase& c : StartingFiles())
    {
        SCOPED_TRACE(c.label);
        const std::string path = folder / (c.aiff ? "text.aiff" : "text.wav");
        c.make(path);
        const PeerView before = ReadWithPeer(path);
        ASSERT_TRUE(before.opened);
        EXPECT_EQ(before.title, c.title != nullptr ? c.title : "");
        const int32_t kind = c.aiff ? sound_file_kind::kAIFF : sound_file_kind::kWAV;
        // Texts are set and read by their WAV ids in both formats; these are the ids the chunks
        // must carry in the file itself.
        const char* const nameId = c.aiff ? "NAME" : "INAM";
        const char* const commentId = c.aiff ? "ANNO" : "ICMT";

        for (const char* title : {"A title longer than the old one", "Short"})
        {
            SCOPED_TRACE(title);
            {
                // The handle lives in its own block, so it is closed and gone before the file is
                // examined.
                SoundFile file(path.c_str(), kind, sound_file_mode::kUpdate);
                ASSERT_EQ(file.GetError(), 0);
                ASSERT_EQ(file.SetText(FourCC("INAM"), title), 0);
                ASSERT_EQ(file.SetText(FourCC("ICMT"), "Written in an update"), 0);
                EXPECT_STREQ(file.GetText(FourCC("INAM")), title);
                EXPECT_EQ(file.Close(), 0);
            }
            const std::vector<std::string> ids = ExpectWellFormed(path, c.aiff, c.trailing);
            // The second update replaces the first one's texts: one chunk of each id.
            EXPECT_EQ(CountOf(ids, nameId), 1);
            EXPECT_EQ(CountOf(ids, commentId), 1);
            const PeerView after = ReadWithPeer(path);
            ASSERT_TRUE(after.opened);
            EXPECT_EQ(after.title, title);
            EXPECT_EQ(after.comment, "Written in an update");
            EXPECT_EQ(after.frames, before.frames);
            // The text chunks may change size or place, but the samples must come through bit for
            // bit.
            EXPECT_EQ(after.samples, before.samples);
            SoundFile read(path.c_str(), kind, sound_file_mode::kRead);
            ASSERT_EQ(read.GetError(), 0);
            EXPECT_STREQ(read.GetText(FourCC("INAM")), title);
        }
        if (c.trailing > 0)
        {
            const std::vector<uint8_t> bytes = ReadFileBytes(path);
            // The last six bytes are the tag; its three letters must still stand there after two
            // updates of the chunks before them.
            EXPECT_EQ(std::string(bytes.end() - 6, bytes.end() - 3), "TAG");
        }
    }
}

// Keeps an expected view beside the file and applies each write to both. The first update stays
// within the stored frames and must keep the inode; the second appends and then overwrites across
// the old end. Results are compared through libsndfile, the update handle and a fresh read handle.
TEST(SoundFileUpdate, FramesAreWrittenOverTheStoredOnesAndAfterThem)
{
    ScratchFolder folder;
    struct FrameCase
    {
        // Held by value, so entries of StartingFiles and cases written in place here can stand in
        // one table.
        UpdateCase file;
        int appended; // odd counts leave odd sample data behind
        // Frames libsndfile sees beyond COMM's count before the update: the pad byte our writer counts in
        // an 8-bit SSND of odd length reads there as one more frame.
        int peerPadFrames = 0;
    };
    const std::vector<FrameCase> cases = {
        {StartingFiles()[0], 40},
        {StartingFiles()[2], 5},
        {{"8-bit WAV of odd length", false, 1, 8,
          [](const std::string& p) { WriteOurFile(p, false, 1, 8, HostFrames(7, 1, 1, 4), nullptr); },
          nullptr},
         3},
        {StartingFiles()[3], 9},
        {StartingFiles()[4], 40},
        {StartingFiles()[5], 1},
        {StartingFiles()[6], 1},
        // "sowt": the frames are stored in host order, as given.
        {{"little-endian AIFC", true, 2, 16,
          [](const std::string& p)
          { WritePeerFile(p, true, 2, SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, RampFrames(100, 2), nullptr); },
          nullptr},
         7},
        // The pad byte that follows 7 stored frames takes the one frame added: the file keeps its layout.
        {{"8-bit AIFF of odd length", true, 1, 8,
          [](const std::string& p) { WriteOurFile(p, true, 1, 8, HostFrames(7, 1, 1, 5), "Old"); }, "Old"},
         1,
         1},
    };
    for (const FrameCase& c : cases)
    {
        SCOPED_TRACE(c.file.label);
        const std::string path = folder / (c.file.aiff ? "frames.aiff" : "frames.wav");
        c.file.make(path);
        PeerView expected = ReadWithPeer(path);
        ASSERT_TRUE(expected.opened);
        // Takes the pad byte back out: for 7 stored 8-bit AIFF frames libsndfile reports 8, and 8
        // - 1 gives the 7 that our own frame count must show.
        expected.frames -= c.peerPadFrames;
        expected.samples.resize(static_cast<size_t>(expected.frames) * c.file.channels);
        const int32_t kind = c.file.aiff ? sound_file_kind::kAIFF : sound_file_kind::kWAV;
        const int width = (c.file.bits + 7) / 8;
        // True for every WAV case, but HostSample acts on it only when a sample is one byte wide.
        const bool unsigned8 = !c.file.aiff;
        // Repeats on the expected view what WriteFrames does to the file, with at as the first
        // frame. 40 stereo frames at 300 start at value 600 and bring 80 values, so samples grow
        // to 680 and frames becomes 340.
        const auto apply = [&](const std::vector<uint8_t>& frames, int64_t at)
        {
            const size_t first = static_cast<size_t>(at) * c.file.channels;
            const size_t count = frames.size() / width;
            // Grows only when the write passes the end; a write within the stored frames leaves
            // the length alone.
            if (expected.samples.size() < first + count) expected.samples.resize(first + count);
            for (size_t i = 0; i < count; ++i)
                expected.samples[first + i] = HostSample(frames, i, width, unsigned8);
            expected.frames = static_cast<int64_t>(expected.samples.size()) / c.file.channels;
        };

        // Over stored frames only: written where they lie, the file itself stays (no rewrite).
        const ino_t inode = InodeOf(path);
        const std::vector<uint8_t> over = HostFrames(3, c.file.channels, width, 11);
        {
            SoundFile file(path.c_str(), kind, sound_file_mode::kUpdate);
            ASSERT_EQ(file.GetError(), 0);
            EXPECT_EQ(file.WriteFrames(over.data(), 3), 0); // from frame 0
            // The second write overlaps the first at frame 2, and the later one wins there: frames
            // 0 to 4 hold source frames 0, 1, 0, 1, 2.
            ASSERT_EQ(file.SetWritePosition(2), 0);
            EXPECT_EQ(file.WriteFrames(over.data(), 3), 0);
            // One past the end is refused, though the end itself is a valid position, as the
            // append further down shows. The refusal does not spoil the handle: Close still
            // succeeds.
            EXPECT_EQ(file.SetWritePosition(static_cast<int32_t>(expected.frames) + 1), -1);
            EXPECT_EQ(file.Close(), 0);
        }
        // Same order as the writes to the file, because they overlap at frame 2.
        apply(over, 0);
        apply(over, 2);
        EXPECT_EQ(InodeOf(path), inode);
        PeerView peer = ReadWithPeer(path);
        // Writing in place leaves the pad byte where it was, so libsndfile still counts it as a
        // frame. The resize below drops that frame's value before the samples are compared.
        EXPECT_EQ(peer.frames, expected.frames + c.peerPadFrames);
        peer.samples.resize(expected.samples.size());
        EXPECT_EQ(peer.samples, expected.samples);

        // After them: the update handle reads them back at once, the file holds them once closed.
        const std::vector<uint8_t> added = HostFrames(c.appended, c.file.channels, width, 12);
        const std::vector<uint8_t> overAgain = HostFrames(2, c.file.channels, width, 13);
        // Declared outside the block, because it is compared again with what a new handle reads
        // once the update is closed.
        std::vector<uint8_t> seenInUpdate;
        {
            SoundFile file(path.c_str(), kind, sound_file_mode::kUpdate);
            ASSERT_EQ(file.GetError(), 0);
            const int64_t stored = file.GetFrameCount();
            ASSERT_EQ(stored, expected.frames);
            ASSERT_EQ(file.SetWritePosition(static_cast<int32_t>(stored)), 0);
            ASSERT_EQ(file.WriteFrames(added.data(), c.appended), 0);
            // The count includes the added frames before Close has run.
            EXPECT_EQ(file.GetFrameCount(), stored + c.appended);
            // Straddling the stored frames' end and the added ones'.
            ASSERT_EQ(file.SetWritePosition(static_cast<int32_t>(stored) - 1), 0);
            ASSERT_EQ(file.WriteFrames(overAgain.data(), 2), 0);
            // The added frames go in first, since the two frames written after them replace the
            // first of them.
            apply(added, stored);
            apply(overAgain, stored - 1);
            // The 16 spare bytes hold the 4 extra frames asked for below in the widest layout used
            // here: 4 frames of 2 channels with 2 bytes each.
            seenInUpdate.resize(static_cast<size_t>(expected.frames) * c.file.channels * width + 16);
            // Asks for 4 frames more than there are. ReadFrames must lower the count to what it
            // delivered, and it starts at frame 0 although the write position was moved just
            // before.
            int32_t count = static_cast<int32_t>(expected.frames) + 4;
            ASSERT_EQ(file.ReadFrames(seenInUpdate.data(), &count), 0);
            EXPECT_EQ(count, expected.frames);
            seenInUpdate.resize(static_cast<size_t>(count) * c.file.channels * width);
            EXPECT_EQ(file.Close(), 0);
        }
        const std::vector<std::string> ids = ExpectWellFormed(path, c.file.aiff, c.file.trailing);
        if (c.file.title != nullptr)
        {
            // Appending frames must neither lose the title nor leave a second copy of it.
            EXPECT_EQ(CountOf(ids, c.file.aiff ? "NAME" : "INAM"), 1);
        }
        peer = ReadWithPeer(path);
        ASSERT_TRUE(peer.opened);
        // No allowance for the pad byte this time: in the 8-bit AIFF case the eighth frame is now
        // a real one.
        EXPECT_EQ(peer.frames, expected.frames);
        EXPECT_EQ(peer.samples, expected.samples);
        EXPECT_EQ(peer.title, c.file.title != nullptr ? c.file.title : "");
        SoundFile read(path.c_str(), kind, sound_file_mode::kRead);
        ASSERT_EQ(read.GetError(), 0);
        EXPECT_EQ(read.GetFrameCount(), expected.frames);
        std::vector<uint8_t> seenAfter(seenInUpdate.size() + 16);
        int32_t count = static_cast<int32_t>(expected.frames) + 4;
        ASSERT_EQ(read.ReadFrames(seenAfter.data(), &count), 0);
        seenAfter.resize(static_cast<size_t>(count) * c.file.channels * width);
        EXPECT_EQ(seenAfter, seenInUpdate);
    }
}

// Some writers end the file without the pad byte of its odd last chunk (their RIFF size does not count it):
// the file still updates, and is left whole, pad byte included.
TEST(SoundFileUpdate, AFileWithoutItsLastPadByteGetsIt)
{
    ScratchFolder folder;
    const std::string path = folder / "unpadded.wav";
    ChunkBytes b(false);
    // The size counts WAVE (4), the fmt chunk (24), the data header (8) and 7 frames, 43 in all.
    // The file is thus 51 bytes long, with no pad byte.
    b.Id("RIFF").U32(4 + 24 + 8 + 7).Id("WAVE").Chunk("fmt ", WaveFormatData(1, 1, 8000, 8));
    // Put together by hand so that the data chunk ends right after its seventh byte.
    b.Id("data").U32(7).Bytes({0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86});
    b.Save(path);
    const uint8_t frame = 0x90;
    {
        SoundFile file(path.c_str(), sound_file_kind::kWAV, sound_file_mode::kUpdate);
        ASSERT_EQ(file.GetError(), 0);
        // Replaces the last stored frame. No frame is added, so the one byte the file gains must
        // be the pad byte.
        ASSERT_EQ(file.SetWritePosition(6), 0);
        ASSERT_EQ(file.WriteFrames(&frame, 1), 0);
        EXPECT_EQ(file.Close(), 0);
    }
    ExpectWellFormed(path, false);
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    // 51 bytes and the pad byte. The data starts at 44, so frame 6 lies at byte 50.
    ASSERT_EQ(bytes.size(), 52u);
    EXPECT_EQ(bytes[50], 0x90);
    const PeerView peer = ReadWithPeer(path);
    EXPECT_EQ(peer.frames, 7);
    // The padded file must open for another update.
    SoundFile again(path.c_str(), sound_file_kind::kWAV, sound_file_mode::kUpdate);
    EXPECT_EQ(again.GetError(), 0);
}

// Each case makes a file that update mode has to refuse with a given error. After that every
// changing call on the handle and Close must fail too, and the file must keep its bytes with
// nothing new beside it.
TEST(SoundFileUpdate, ADamagedFileIsRefusedAndLeftAsItWas)
{
    ScratchFolder folder;
    const std::vector<uint8_t> frames = HostFrames(8, 1, 2, 6);
    ChunkBytes comm(true);
    // One channel, 8 frames, 16 bits: this agrees with the 16 bytes in frames, so the case that
    // uses it is wrong only in its SSND.
    comm.U16(1).U32(8).U16(16).Bytes({0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});
    struct Case
    {
        const char* label;
        int32_t kind;
        std::function<void(const std::string&)> make;
        int32_t error;
    };
    // Builds a RIFF WAVE around the chunks that body adds and patches the size last, once the
    // length is known. A sizeChange of 0 gives the true size, 100 a container that claims 100
    // bytes more than the file has.
    const auto wave = [](const std::function<void(ChunkBytes&)>& body, int64_t sizeChange)
    {
        ChunkBytes b(false);
        b.Id("RIFF").U32(0).Id("WAVE");
        body(b);
        b.PatchU32(4, static_cast<uint32_t>(static_cast<int64_t>(b.Size()) - 8 + sizeChange));
        return b;
    };
    const std::vector<Case> cases = {
        {"frames cut short", sound_file_kind::kWAV,
         [&](const std::string& p)
         {
             // The data chunk claims 64 bytes, but the RIFF size is set before the 4 bytes are
             // added, so the chunk runs past both its container and the file.
             wave([&](ChunkBytes& b) { b.Chunk("fmt ", WaveFormatData(1, 1, 44100, 16)).Id("data").U32(64); },
                  0)
                 .Bytes({1, 2, 3, 4})
                 .Save(p);
         },
         sound_file_error::kDamaged},
        {"a chunk past its container", sound_file_kind::kWAV,
         [&](const std::string& p)
         {
             wave(
                 [&](ChunkBytes& b)
                 {
                     b.Chunk("fmt ", WaveFormatData(1, 1, 44100, 16)).Chunk("data", frames);
                     // The list claims 40 bytes but holds 14: INFO (4), the INAM header (8) and 2
                     // bytes of text.
                     b.Id("LIST").U32(40).Id("INFO").Chunk("INAM", {'a', 0});
                 },
                 0)
                 .Save(p);
         },
         sound_file_error::kDamaged},
        {"bytes that are no chunk", sound_file_kind::kWAV,
         [&](const std::string& p)
         {
             wave(
                 [&](ChunkBytes& b) {
                     // Four bytes are too few for the 8-byte header of a chunk.
                     b.Chunk("fmt ", WaveFormatData(1, 1, 44100, 16))
                         .Chunk("data", frames)
                         .Bytes({9, 9, 9, 9});
                 },
                 0)
                 .Save(p);
         },
         sound_file_error::kDamaged},
        {"a RIFF size beyond the file", sound_file_kind::kWAV,
         [&](const std::string& p)
         {
             wave([&](ChunkBytes& b)
                  { b.Chunk("fmt ", WaveFormatData(1, 1, 44100, 16)).Chunk("data", frames); },
                  100)
                 .Save(p);
         },
         sound_file_error::kDamaged},
        {"no data chunk", sound_file_kind::kWAV,
         [&](const std::string& p)
         { wave([&](ChunkBytes& b) { b.Chunk("fmt ", WaveFormatData(1, 1, 44100, 16)); }, 0).Save(p); },
         sound_file_error::kDamaged},
        {"COMM counts more frames than SSND holds", sound_file_kind::kAIFF,
         [&](const std::string& p)
         {
             ChunkBytes b(true);
             ChunkBytes more(true);
             // 9 frames of 2 bytes need 18 bytes, while the SSND below carries 16 after its 8
             // leading bytes.
             more.U16(1).U32(9).U16(16).Bytes({0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});
             std::vector<uint8_t> ssnd(8, 0);
             ssnd.insert(ssnd.end(), frames.begin(), frames.end());
             b.Id("FORM").U32(0).Id("AIFF").Chunk("COMM", more.Data()).Chunk("SSND", ssnd);
             b.PatchU32(4, static_cast<uint32_t>(b.Size() - 8));
             b.Save(p);
         },
         sound_file_error::kDamaged},
        {"SSND cut short", sound_file_kind::kAIFF,
         [&](const std::string& p)
         {
             ChunkBytes b(true);
             b.Id("FORM").U32(0).Id("AIFF").Chunk("COMM", comm.Data()).Id("SSND").U32(8 + 16).Zeros(8);
             // The FORM size counts all 16 sample bytes, of which only 2 follow. The SSND
             // therefore fits its container, and it is the file that ends too early.
             b.PatchU32(4, static_cast<uint32_t>(b.Size() - 8 + 16));
             b.Bytes({1, 2});
             b.Save(p);
         },
         sound_file_error::kDamaged},
        {"no RIFF WAVE container", sound_file_kind::kWAV,
         [](const std::string& p)
         {
             ChunkBytes b(false);
             // A RIFF of another form type is reported as no container, not as damage.
             b.Id("RIFF").U32(4).Id("AVI ");
             b.Save(p);
         },
         sound_file_error::kNoContainer},
        {"A-law frames", sound_file_kind::kWAV,
         [](const std::string& p)
         { ASSERT_TRUE(WriteAudioFile(p, SF_FORMAT_WAV | SF_FORMAT_ALAW, 8000, 1, RampFrames(10, 1))); },
         sound_file_error::kUnsupported},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string path = folder / "damaged";
        c.make(path);
        const std::vector<uint8_t> before = ReadFileBytes(path);
        {
            SoundFile file(path.c_str(), c.kind, sound_file_mode::kUpdate);
            EXPECT_EQ(file.GetError(), c.error);
            EXPECT_EQ(file.SetText(FourCC("INAM"), "Title"), -1);
            EXPECT_EQ(file.SetFormat({sound_encoding::kPCM, 1, 16, 48000}), -1);
            EXPECT_EQ(file.WriteFrames(frames.data(), 8), -1);
            EXPECT_EQ(file.SetWritePosition(0), -1);
            EXPECT_EQ(file.Close(), -1);
        }
        // Compared after the handle is gone, so a write at its destruction would be noticed too.
        EXPECT_EQ(ReadFileBytes(path), before);
        // All cases reuse one file name, so the folder must hold just that one entry.
        EXPECT_EQ(FilesIn(folder.Path()), 1u);
    }
    // Update mode needs an existing file; it must report the error and not create one.
    SoundFile missing((folder / "missing.wav").c_str(), sound_file_kind::kWAV, sound_file_mode::kUpdate);
    EXPECT_EQ(missing.GetError(), sound_file_error::kCannotOpen);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.wav"));
}

// A rewrite that runs out of room, a frame write that fails and a discarded update all leave the file's bytes
// as they were, and nothing beside it.
TEST(SoundFileUpdate, AFailedUpdateLeavesTheFileAsItWas)
{
    ScratchFolder folder;
    const std::string path = folder / "kept.wav";
    const std::vector<uint8_t> frames = HostFrames(2000, 2, 2, 7);
    WriteOurFile(path, false, 2, 16, frames, "Kept");
    const std::vector<uint8_t> before = ReadFileBytes(path);
    // 44 bytes up to the frames, 2000 stereo 16-bit frames in 8000, then 26 for the list: its
    // header (8), INFO (4), the INAM header (8) and "Kept" with its null and a pad byte (6).
    ASSERT_EQ(before.size(), 44u + 8000 + 4 + 8 + 6 + 8);

    struct Case
    {
        const char* label;
        std::function<void(SoundFile&)> update;
    };
    const std::vector<Case> cases = {
        {"the rewrite finds no room",
         [&](SoundFile& file)
         {
             ASSERT_EQ(file.SetText(FourCC("ICMT"), "A comment"), 0);
             ASSERT_EQ(file.SetWritePosition(2000), 0);
             ASSERT_EQ(file.WriteFrames(frames.data(), 2000), 0);
             // Set only after the frames were accepted, so that Close is what fails: 4000 frames
             // need 16000 bytes, more than the 12000 allowed.
             FileSizeLimit limit(12000);
             ASSERT_TRUE(limit.Ok());
             EXPECT_EQ(file.Close(), -1);
         }},
        {"frames added find no room",
         [&](SoundFile& file)
         {
             ASSERT_EQ(file.SetText(FourCC("INAM"), "Not kept"), 0);
             ASSERT_EQ(file.SetWritePosition(2000), 0);
             {
                 // The limit covers the write alone and is lifted before Close. Close must still
                 // fail, because the failed write stays with the handle, and the new title is not
                 // stored either.
                 FileSizeLimit limit(4000);
                 ASSERT_TRUE(limit.Ok());
                 EXPECT_EQ(file.WriteFrames(frames.data(), 2000), -1);
             }
             EXPECT_EQ(file.Close(), -1);
         }},
        {"discarded",
         [&](SoundFile& file)
         {
             ASSERT_EQ(file.SetText(FourCC("INAM"), "Not kept"), 0);
             ASSERT_EQ(file.SetFormat({sound_encoding::kPCM, 2, 16, 48000}), 0);
             ASSERT_EQ(file.SetWritePosition(2000), 0);
             ASSERT_EQ(file.WriteFrames(frames.data(), 10), 0);
             // Drops the text, the format change and the added frames together; the handle's
             // destruction afterwards must not write them.
             file.Discard();
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        {
            SoundFile file(path.c_str(), sound_file_kind::kWAV, sound_file_mode::kUpdate);
            ASSERT_EQ(file.GetError(), 0);
            c.update(file);
        }
        // Every case works on the same file, so this also makes sure the next one starts from the
        // original bytes.
        EXPECT_EQ(ReadFileBytes(path), before);
        EXPECT_EQ(FilesIn(folder.Path()), 1u);
    }
}
