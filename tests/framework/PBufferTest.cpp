#include "framework/PBuffer.h"
#include "framework/FourCC.h"
#include "framework/PString.h"
#include "framework/SafeFileWriter.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScratchFolder.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace p_buffer_test
{

namespace
{

std::vector<uint8_t> Bytes(const PBuffer& buffer, int32_t count)
{
    return std::vector<uint8_t>(buffer.Data(), buffer.Data() + count);
}

PBuffer ReadingView(const std::vector<uint8_t>& bytes)
{
    return PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (const dirent* entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(PBuffer, ConstructionAndEmptying)
{
    PBuffer fresh;
    EXPECT_EQ(fresh.Data(), nullptr);
    EXPECT_EQ(fresh.Capacity(), 0);

    PBuffer zero(0);
    EXPECT_NE(zero.Data(), nullptr) << "capacity 0 still gets a block";
    EXPECT_EQ(zero.Capacity(), 0);

    PBuffer sized(10);
    EXPECT_EQ(sized.Capacity(), 10);
    EXPECT_EQ(sized.Length(), 0);

    sized.AddInt32(7);
    sized.Reserve(0, 0);
    EXPECT_EQ(sized.Capacity(), 0);
    EXPECT_EQ(sized.Length(), 0);
    EXPECT_NE(sized.Data(), nullptr);
}

TEST(PBuffer, ReserveKeepsBytesAndAddsTheExtra)
{
    PBuffer buffer;
    buffer.AddInt32(0x01020304);
    EXPECT_EQ(buffer.Capacity(), 4 + 16384);
    buffer.Reserve(5, 0);
    EXPECT_EQ(buffer.Capacity(), 4 + 16384) << "room enough: nothing changes";
    buffer.Reserve(20000, 100);
    EXPECT_EQ(buffer.Capacity(), 20100);
    EXPECT_EQ(buffer.Length(), 4);
    EXPECT_EQ(Bytes(buffer, 4), (std::vector<uint8_t>{4, 3, 2, 1}));
}

// A buffer kept after it was written (a history state) gives back the room past its bytes; a reserved block
// reads as zeros wherever it was not written; a view and an empty buffer stay as they are.
TEST(PBuffer, ShrinkToFitKeepsTheBytesAndGivesBackTheRest)
{
    PBuffer buffer;
    buffer.Reserve(1 << 20, 0);
    buffer.SetLength(1 << 20);
    const uint8_t* data = buffer.Data();
    EXPECT_TRUE(std::all_of(data, data + (1 << 20), [](uint8_t b) { return b == 0; }));
    buffer.SetLength(0);
    for (int i = 0; i < 1000; ++i)
        buffer.AddInt32(i);
    buffer.ShrinkToFit();
    EXPECT_EQ(buffer.Capacity(), 4000);
    EXPECT_EQ(buffer.Length(), 4000);
    EXPECT_EQ(Bytes(buffer, 8), (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
    buffer.AddInt32(1000);
    EXPECT_EQ(buffer.Length(), 4004) << "it still grows";

    PBuffer empty;
    empty.ShrinkToFit();
    EXPECT_EQ(empty.Capacity(), 0);
    const uint8_t bytes[] = {1, 2, 3};
    PBuffer view = PBuffer::Borrow(bytes, 3);
    view.ShrinkToFit();
    EXPECT_EQ(view.Data(), bytes);
    EXPECT_EQ(view.Capacity(), 3);
}

TEST(PBuffer, AppendsAreLittleEndianAndStringsCarryTheirZero)
{
    PBuffer buffer;
    buffer.AddInt32(-2);
    buffer.AddUInt8(0xAB);
    buffer.AddInt16(0x1234);
    buffer.AddString("hi");
    buffer.AddString(nullptr);
    buffer.AppendString(PString("yo"));
    buffer.AddFloat(1.0f);
    buffer.AddInt64(0x0102030405060708LL);
    std::vector<uint8_t> expected = {0xFE, 0xFF, 0xFF, 0xFF, 0xAB, 0x34, 0x12, 'h', 'i', 0, 0, 'y', 'o',
                                     0,    0x00, 0x00, 0x80, 0x3F, 8,    7,    6,   5,   4, 3, 2,   1};
    ASSERT_EQ(buffer.Length(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(Bytes(buffer, buffer.Length()), expected);

    PBuffer reader = buffer.ReadingView();
    int32_t i32;
    uint8_t u8;
    int16_t i16;
    PString text;
    float f;
    int64_t i64;
    EXPECT_TRUE(reader.ReadInt32(&i32));
    EXPECT_TRUE(reader.ReadUInt8(&u8));
    EXPECT_TRUE(reader.ReadInt16(&i16));
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i16, 0x1234);
    EXPECT_TRUE(reader.ReadString(text));
    EXPECT_STREQ(text.String(), "hi");
    EXPECT_TRUE(reader.ReadString(text));
    EXPECT_STREQ(text.String(), "");
    EXPECT_TRUE(reader.ReadString(text));
    EXPECT_STREQ(text.String(), "yo");
    EXPECT_TRUE(reader.ReadFloat(&f));
    EXPECT_EQ(f, 1.0f);
    EXPECT_TRUE(reader.ReadInt64(&i64));
    EXPECT_EQ(i64, 0x0102030405060708LL);
}

TEST(PBuffer, ReadsAtTheEndGiveZerosAndKeepTheCursor)
{
    PBuffer written;
    written.AddInt32(5);
    PBuffer buffer = written.ReadingView();
    int32_t value = 99;
    EXPECT_TRUE(buffer.ReadInt32(&value));
    value = 99;
    EXPECT_FALSE(buffer.ReadInt32(&value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(buffer.Length(), 4);
}

TEST(PBuffer, TruncatedValuesNeverReadPastTheData)
{
    // Three bytes of data: a 32-bit read must not touch a fourth.
    const std::vector<uint8_t> bytes = {1, 2, 3};
    PBuffer view = ReadingView(bytes);
    int32_t value = 99;
    EXPECT_FALSE(view.ReadInt32(&value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(view.AtEnd()) << "a value cut short consumes the rest";

    PBuffer again = ReadingView(bytes);
    uint8_t first;
    EXPECT_TRUE(again.ReadUInt8(&first));
    double d = 1.5;
    EXPECT_FALSE(again.ReadDouble(&d));
    EXPECT_EQ(d, 0.0);
    EXPECT_FALSE(again.Skip(1));
}

TEST(PBuffer, ReadStringIntoACharBufferCutsButConsumesTheWholeText)
{
    PBuffer written;
    written.AddString("abcdefghijklmnopqrst");
    written.AddInt32(42);
    PBuffer buffer = written.ReadingView();
    char out[8];
    EXPECT_TRUE(buffer.ReadString(out, 8));
    EXPECT_STREQ(out, "abcdefg");
    EXPECT_EQ(buffer.Length(), 21);
    int32_t next;
    buffer.ReadInt32(&next);
    EXPECT_EQ(next, 42);
    EXPECT_FALSE(buffer.ReadString(out, 8));
    EXPECT_STREQ(out, "");
}

TEST(PBuffer, UnterminatedStringsStopAtTheEndOfTheData)
{
    const std::vector<uint8_t> bytes = {'a', 'b', 'c'};
    PBuffer view = ReadingView(bytes);
    PString text;
    EXPECT_TRUE(view.ReadString(text));
    EXPECT_STREQ(text.String(), "abc");
    EXPECT_TRUE(view.AtEnd());
    EXPECT_FALSE(view.ReadString(text));
    EXPECT_STREQ(text.String(), "");

    PBuffer small = ReadingView(bytes);
    char out[2];
    EXPECT_TRUE(small.ReadString(out, 2));
    EXPECT_STREQ(out, "a");
    EXPECT_TRUE(small.AtEnd());
}

TEST(PBuffer, SizedBlocksRoundTripAndLyingCountsAreRefused)
{
    PBuffer inner;
    inner.AddString("payload");
    PBuffer outer;
    outer.AddSizedBlock(inner);
    outer.AddInt32(7);
    PBuffer outerReader = outer.ReadingView();
    PBuffer read;
    EXPECT_EQ(outerReader.ReadSizedBlock(read), 0);
    EXPECT_EQ(read.Length(), 8);
    PBuffer readReader = read.ReadingView();
    PString text;
    readReader.ReadString(text);
    EXPECT_STREQ(text.String(), "payload");

    // A count of 1000 with four bytes behind it.
    const std::vector<uint8_t> lying = {0xE8, 0x03, 0, 0, 1, 2, 3, 4};
    PBuffer view = ReadingView(lying);
    PBuffer out;
    EXPECT_EQ(view.ReadSizedBlock(out), -1);
    EXPECT_EQ(out.Length(), 0);
    EXPECT_TRUE(view.AtEnd());
    const std::vector<uint8_t> negative = {0xFF, 0xFF, 0xFF, 0xFF, 1};
    PBuffer negativeView = ReadingView(negative);
    EXPECT_EQ(negativeView.ReadSizedBlock(out), -1);
    EXPECT_EQ(out.Length(), 0);
}

TEST(PBuffer, FlattenAndUnflattenRoundTrip)
{
    PBuffer source;
    source.AddString("flat bytes");
    PBuffer flat;
    source.Flatten(&flat);
    EXPECT_EQ(flat.Length(), 16 + source.Length());
    EXPECT_EQ(Bytes(flat, 4), (std::vector<uint8_t>{'f', 'u', 'B', 'P'}));

    PBuffer flatReader = flat.ReadingView();
    PBuffer copy;
    EXPECT_EQ(copy.Unflatten(flatReader), 0);
    EXPECT_EQ(copy.Length(), source.Length());
    EXPECT_EQ(copy.Capacity(), source.Length());
    EXPECT_EQ(Bytes(copy, copy.Length()), Bytes(source, source.Length()));
    EXPECT_TRUE(flatReader.AtEnd());

    PBuffer empty;
    PBuffer emptyFlat;
    empty.Flatten(&emptyFlat);
    PBuffer emptyReader = emptyFlat.ReadingView();
    EXPECT_EQ(copy.Unflatten(emptyReader), 0);
    EXPECT_EQ(copy.Length(), 0);
}

TEST(PBuffer, UnflattenRefusesWrongTagsAndTruncatedBlocks)
{
    PBuffer source;
    source.AddString("0123456789");
    PBuffer flat;
    source.Flatten(&flat);
    std::vector<uint8_t> bytes = Bytes(flat, flat.Length());

    PBuffer target;
    target.AddInt32(1234);
    const std::vector<uint8_t> before = Bytes(target, 4);
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
        PBuffer view = ReadingView(truncated);
        EXPECT_EQ(target.Unflatten(view), -1) << "cut at " << cut;
        EXPECT_EQ(target.Length(), 4);
        EXPECT_EQ(Bytes(target, 4), before);
    }
    std::vector<uint8_t> wrongTag = bytes;
    wrongTag[0] = 'X';
    PBuffer view = ReadingView(wrongTag);
    EXPECT_EQ(target.Unflatten(view), -1);
    EXPECT_EQ(view.Length(), 4) << "the cursor stays after the tag";
}

TEST(PBuffer, CopiesAndMovesFollowTheSource)
{
    PBuffer source(8);
    source.AddInt32(11);
    PBuffer copy(source);
    EXPECT_EQ(copy.Capacity(), 8);
    EXPECT_EQ(copy.Length(), 4);
    EXPECT_NE(copy.Data(), source.Data());
    EXPECT_EQ(Bytes(copy, 4), Bytes(source, 4));

    PBuffer assigned;
    assigned = source;
    EXPECT_EQ(assigned.Length(), 4);
    assigned = PBuffer();
    EXPECT_EQ(assigned.Data(), nullptr) << "a source without bytes leaves the buffer empty";

    const uint8_t* block = source.Data();
    PBuffer moved(std::move(source));
    EXPECT_EQ(moved.Data(), block);
    EXPECT_EQ(moved.Length(), 4);
    EXPECT_EQ(source.Data(), nullptr);
    EXPECT_EQ(source.Capacity(), 0);
}

TEST(PBuffer, ABorrowedViewIsNeverWrittenInto)
{
    std::vector<uint8_t> outside = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> original = outside;
    {
        PBuffer view = PBuffer::Borrow(outside.data(), 8);
        EXPECT_TRUE(view.IsBorrowed());
        EXPECT_EQ(view.Data(), outside.data());
        view.AddInt32(-1);
        EXPECT_FALSE(view.IsBorrowed()) << "the first write takes a copy";
        EXPECT_EQ(view.Data()[0], 0xFF);
        EXPECT_EQ(view.Data()[4], 5);
    }
    EXPECT_EQ(outside, original);
}

TEST(PBuffer, ReadFileLoadsTheWholeFile)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    WriteTextFile(scratch / "ten.bin", "0123456789");
    PBuffer buffer;
    ASSERT_EQ(buffer.ReadFile((scratch / "ten.bin").c_str(), true), 0);
    EXPECT_EQ(buffer.Capacity(), 11);
    EXPECT_EQ(buffer.Length(), 0);
    EXPECT_EQ(buffer.Data()[10], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Data()), 10), "0123456789");

    ASSERT_EQ(buffer.ReadFile((scratch / "ten.bin").c_str(), false), 0);
    EXPECT_EQ(buffer.Capacity(), 10);

    WriteTextFile(scratch / "empty", "");
    ASSERT_EQ(buffer.ReadFile((scratch / "empty").c_str()), 0);
    EXPECT_EQ(buffer.Capacity(), 0);
}

TEST(PBuffer, ReadFileFailuresLeaveTheBufferAsItWas)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    PBuffer buffer;
    buffer.AddInt32(77);
    EXPECT_EQ(buffer.ReadFile((scratch / "missing").c_str()), -1);
    EXPECT_EQ(buffer.ReadFile(scratch.Path().c_str()), file_read::kNotRegularFile) << "a folder";
    EXPECT_EQ(buffer.ReadFile(nullptr), -1);
    EXPECT_EQ(buffer.Length(), 4);
    EXPECT_EQ(buffer.Data()[0], 77);
}

TEST(PBuffer, ReadFileRefusesWhatIsLargerThanItsCap)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    WriteTextFile(scratch / "ten.bin", "0123456789");
    PBuffer buffer;
    buffer.AddInt32(77);
    EXPECT_EQ(buffer.ReadFile((scratch / "ten.bin").c_str(), false, 9), file_read::kTooLarge);
    EXPECT_EQ(buffer.Length(), 4);
    ASSERT_EQ(buffer.ReadFile((scratch / "ten.bin").c_str(), true, 10), 0) << "exactly the cap";
    EXPECT_EQ(buffer.Capacity(), 11);
    // A file whose size the system does not know (files of /proc report 0) is still cut off at the cap.
    if (::access("/proc/self/maps", R_OK) == 0)
    {
        EXPECT_EQ(buffer.ReadFile("/proc/self/maps", false, 16), file_read::kTooLarge);
    }
    EXPECT_STREQ(FileReadErrorText(file_read::kTooLarge), "is too large");
}

TEST(PBuffer, ReadFileAcceptsBackslashPaths)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    WriteTextFile(scratch / "f", "abc");
    PBuffer buffer;
    std::string windowsStyle = scratch.Path() + "\\f";
    EXPECT_EQ(buffer.ReadFile(windowsStyle.c_str()), 0);
    EXPECT_EQ(buffer.Capacity(), 3);
}

TEST(PBufferWriteFile, WritesAndReplacesThroughATemporaryFile)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    std::string path = scratch / "settings";
    PBuffer buffer;
    buffer.AddString("first");
    ASSERT_EQ(buffer.WriteFile(path.c_str()), 0);
    EXPECT_EQ(ReadTextFile(path), std::string("first", 6));

    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    PBuffer second;
    second.AddString("second, longer");
    ASSERT_EQ(second.WriteFile(path.c_str()), 0);
    EXPECT_EQ(ReadTextFile(path), std::string("second, longer", 15));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "a replaced file keeps its mode";
    EXPECT_EQ(FolderEntries(scratch.Path()), std::vector<std::string>{"settings"})
        << "no temporary file is left";
}

TEST(PBufferWriteFile, FailsForFoldersAndMissingFolders)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    PBuffer buffer;
    buffer.AddString("x");
    EXPECT_EQ(buffer.WriteFile(scratch.Path().c_str()), -1);
    EXPECT_EQ(buffer.WriteFile((scratch / "no/such/folder/file").c_str()), -1);
    EXPECT_EQ(buffer.WriteFile(nullptr), -1);
    EXPECT_TRUE(FolderEntries(scratch.Path()).empty());
}

TEST(PBufferWriteFile, AFailedWriteLeavesThePreviousFileIntact)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    std::string path = scratch / "settings";
    PBuffer old;
    old.AddString("the previous settings");
    ASSERT_EQ(old.WriteFile(path.c_str()), 0);
    const std::string before = ReadTextFile(path);

    PBuffer big;
    for (int i = 0; i < 4096; ++i)
        big.AddInt32(i);
    {
        // The disk "fills up" 100 bytes into the new file.
        FileSizeLimit limit(100);
        ASSERT_TRUE(limit.Ok());
        EXPECT_EQ(big.WriteFile(path.c_str()), -1);
    }
    EXPECT_EQ(ReadTextFile(path), before);
    EXPECT_EQ(FolderEntries(scratch.Path()), std::vector<std::string>{"settings"}) << "the half file is gone";

    EXPECT_EQ(big.WriteFile(path.c_str()), 0) << "with room again the save goes through";
    EXPECT_EQ(ReadTextFile(path).size(), 4096u * 4);
}

TEST(PBufferWriteFile, SavingThroughALinkKeepsTheLink)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ::mkdir((scratch / "real").c_str(), 0755);
    WriteTextFile(scratch / "real/settings", "old");
    ASSERT_EQ(::symlink((scratch / "real/settings").c_str(), (scratch / "link").c_str()), 0);
    PBuffer buffer;
    buffer.AddString("new");
    ASSERT_EQ(buffer.WriteFile((scratch / "link").c_str()), 0);
    struct stat st;
    ASSERT_EQ(::lstat((scratch / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadTextFile(scratch / "real/settings"), std::string("new", 4));
}

TEST(SafeFileWriter, NothingReachesTheTargetBeforeCommit)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    std::string path = scratch / "song.vqsong";
    WriteTextFile(path, "old");
    {
        SafeFileWriter writer(path.c_str());
        ASSERT_TRUE(writer.IsOpen());
        EXPECT_TRUE(writer.Write("new", 3));
        EXPECT_EQ(ReadTextFile(path), "old");
        EXPECT_EQ(FolderEntries(scratch.Path()).size(), 2u) << "the temporary file sits beside the target";
        EXPECT_EQ(writer.TemporaryPath().rfind(scratch.Path() + "/.song.vqsong.", 0), 0u);
    }
    EXPECT_EQ(ReadTextFile(path), "old") << "an uncommitted writer changes nothing";
    EXPECT_EQ(FolderEntries(scratch.Path()), std::vector<std::string>{"song.vqsong"});

    SafeFileWriter keep(path.c_str());
    keep.Write("new", 3);
    EXPECT_EQ(keep.Commit(false), -1) << "told not to replace an existing file";
    EXPECT_EQ(ReadTextFile(path), "old");
    EXPECT_EQ(FolderEntries(scratch.Path()), std::vector<std::string>{"song.vqsong"});

    SafeFileWriter replace(path.c_str());
    replace.Write("new", 3);
    EXPECT_EQ(replace.Commit(), 0);
    EXPECT_EQ(ReadTextFile(path), "new");
}

namespace
{

// Sets a file's (or a link's own) modification time this many seconds from now.
void SetAge(const std::string& path, int seconds)
{
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec += seconds;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

} // namespace

// A save killed half-way leaves its hidden temporary file behind. The next save into the folder removes the
// ones of the writer's pattern that are older than the process and that no writer holds; files made since,
// one still being written by another instance, and anything else, stay.
TEST(SafeFileWriter, ASaveRemovesTheStaleTemporaryFilesOfItsFolder)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const struct
    {
        const char* name;
        int age;
        bool stays;
    } files[] = {
        {".song.vqCOMP.abcd1234.tmp", -3600, false},
        {".settings.zz99yy88.tmp", -60, false},
        {".song.vqCOMP.efgh5678.tmp", 3600, true}, // a save since the start, of another instance
        {".notes.tmp", -3600, true},
        {".song.vqCOMP.ABCD1234.tmp", -3600, true},
        {".song.vqCOMP.abcd123.tmp", -3600, true},
        {"song.vqCOMP.abcd1234.tmp", -3600, true},
        {".abcd1234.tmp", -3600, true},
    };
    for (const auto& file : files)
    {
        WriteTextFile(scratch / file.name, "half");
        SetAge(scratch / file.name, file.age);
    }
    ASSERT_EQ(::symlink("elsewhere", (scratch / ".link.abcd1234.tmp").c_str()), 0);
    SetAge(scratch / ".link.abcd1234.tmp", -3600);
    ::mkdir((scratch / ".folder.abcd1234.tmp").c_str(), 0755);
    SetAge(scratch / ".folder.abcd1234.tmp", -3600);
    // A save an instance started earlier is still writing: old to this process, but locked by its writer.
    WriteTextFile(scratch / ".other.vqCOMP.wxyz0000.tmp", "half");
    SetAge(scratch / ".other.vqCOMP.wxyz0000.tmp", -60);
    const int held = ::open((scratch / ".other.vqCOMP.wxyz0000.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    ASSERT_EQ(WriteFileSafely((scratch / "song.vqCOMP").c_str(), "new", 3), 0);
    ::close(held);
    std::vector<std::string> expected = {".folder.abcd1234.tmp", ".link.abcd1234.tmp",
                                         ".other.vqCOMP.wxyz0000.tmp", "song.vqCOMP"};
    for (const auto& file : files)
        if (file.stays) expected.push_back(file.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(scratch.Path()), expected);
}

// A read-only file in a writable folder: the rename would replace it, whatever its mode (and a privileged
// process may write it anyway). The save refuses it and says why; a writable file still saves.
TEST(SafeFileWriter, AReadOnlyFileIsNotReplaced)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string path = scratch / "song.vqCOMP";
    WriteTextFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(::symlink(path.c_str(), (scratch / "link").c_str()), 0);
    EXPECT_TRUE(IsReadOnlyFile(path.c_str()));
    for (const std::string& target : {path, scratch / "link"})
    {
        SafeFileWriter writer(target.c_str());
        EXPECT_FALSE(writer.IsOpen()) << target;
        EXPECT_TRUE(writer.TargetIsReadOnly()) << target;
        EXPECT_EQ(WriteFileSafely(target.c_str(), "new", 3), -1) << target;
    }
    EXPECT_EQ(ReadTextFile(path), "old");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(FolderEntries(scratch.Path()), (std::vector<std::string>{"link", "song.vqCOMP"}));

    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_FALSE(IsReadOnlyFile(path.c_str()));
    EXPECT_FALSE(IsReadOnlyFile((scratch / "missing").c_str()));
    EXPECT_EQ(WriteFileSafely(path.c_str(), "new", 3), 0);
    EXPECT_EQ(ReadTextFile(path), "new");
}
} // namespace p_buffer_test
