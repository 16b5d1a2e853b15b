/*
 * Exercises the compressed block format: a marker, a raw length and a packed length, one 32-bit
 * word each, then a zlib stream at byte 12. Most tests build a payload, pack it with Block, change
 * bytes or lengths where a failure is wanted, and unpack it with DecompressExact, which also
 * reports how far the input cursor moved. Failure tests start from Destination and end with
 * ExpectUntouched, so a rejected block must leave its target as it was. Two further tests swap
 * files with Python's zlib, so an error made alike in packing and unpacking would still show.
 */
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/SafeFileWriter.h"

#include "tests/support/ScratchFolder.h"
#include "tests/support/WrittenBytes.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace
{

// FourCC puts the first letter in the highest byte, so this marker written low byte first appears
// in a block as "tteS".
constexpr uint32_t kSett = FourCC("Sett");

// The compressible text repeats every 15 characters and ignores the seed; the other kind takes the
// low byte of each mt19937 output. The standard fixes that generator's sequence, so a seed gives
// the same bytes on every run.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed, bool compressible)
{
    std::vector<uint8_t> bytes(size);
    std::mt19937 random(seed);
    for (size_t i = 0; i < size; ++i)
        bytes[i] =
            compressible ? static_cast<uint8_t>("velquor chords "[i % 15]) : static_cast<uint8_t>(random());
    return bytes;
}

PBuffer Filled(const std::vector<uint8_t>& bytes)
{
    PBuffer buffer;
    buffer.AddBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    return buffer;
}

// Decompress leaves the cursor, Length(), at 0 and the byte count in Capacity(), so the content
// has to be taken up to Capacity(). Going by Length() would give an empty vector.
std::vector<uint8_t> Readable(const PBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Capacity());
}

std::vector<uint8_t> Block(const std::vector<uint8_t>& payload, uint32_t marker = kSett)
{
    PBuffer out;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    // After a failure the test goes on with whatever out holds.
    EXPECT_EQ(Filled(payload).Compress(&out, marker), 0);
    return WrittenBytes(out);
}

// Reads a little-endian word; the caller must ensure that at + 4 does not pass the end. Each byte
// is widened to uint32_t first, since a byte of 0x80 or more shifted by 24 as an int would reach
// the sign bit.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// The inverse of Word: 0xFFFFFFF0 is stored as F0 FF FF FF. It overwrites in place and never grows
// the vector.
void SetWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// Decompresses bytes held in an allocation of exactly their size, so that any over-read is caught.
int32_t DecompressExact(const std::vector<uint8_t>& bytes, PBuffer& out, bool markerAbsent = false,
                        int32_t* cursorAfter = nullptr)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    // The borrowed buffer points into exact, so both stay local. Its Length() starts at 0 and
    // serves as the read cursor, which is why it is handed out after the call as the count of
    // bytes consumed.
    PBuffer in = PBuffer::Borrow(exact.get(), static_cast<int32_t>(bytes.size()));
    int32_t result = out.Decompress(in, markerAbsent);
    if (cursorAfter != nullptr) *cursorAfter = in.Length();
    return result;
}

void ExpectUntouched(const PBuffer& out)
{
    // Four is the length that Destination's single int32 leaves. The assertion is fatal so that
    // the byte below is read only if it exists, but it ends just this helper and not the calling
    // test.
    ASSERT_EQ(out.Length(), 4);
    EXPECT_EQ(out.Data()[0], 0x2A) << "a failed decompress leaves the destination";
}

PBuffer Destination()
{
    PBuffer out;
    out.AddInt32(0x2A);
    return out;
}

} // namespace

TEST(CompressedBlock, RoundTripsAndWritesTheDocumentedHeader)
{
    struct Case
    {
        const char* label;
        std::vector<uint8_t> payload;
    };
    // The sizes run from a single byte to 1 MB, and random bytes stand beside repeating text
    // because the former barely shrink, while the latter packs into very little.
    const Case cases[] = {
        {"one byte", {0x42}},
        {"short text", Pattern(40, 1, true)},
        {"random 200 KB", Pattern(200000, 2, false)},
        {"repetitive 1 MB", Pattern(1 << 20, 3, true)},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> block = Block(c.payload);
        ASSERT_GE(block.size(), 12u) << c.label;
        EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "tteS") << c.label;
        EXPECT_EQ(Word(block, 4), c.payload.size()) << c.label;
        // The packed length counts the stream alone, without the 12 header bytes: a block of 52
        // bytes must say 40 here.
        EXPECT_EQ(Word(block, 8), block.size() - 12) << c.label;
        // In the first zlib byte the low four bits name the method, 8 for deflate, and the high
        // four give the window as 2 to the power of their value plus 8: 7 + 8 = 15, so 32 KiB.
        EXPECT_EQ(block[12], 0x78) << c.label << ": a zlib stream with a 32 KiB window";

        PBuffer out;
        int32_t cursor = 0;
        ASSERT_EQ(DecompressExact(block, out, false, &cursor), 0) << c.label;
        EXPECT_EQ(cursor, static_cast<int32_t>(block.size())) << c.label;
        // A successful decompress leaves the destination rewound, ready for reading from its first
        // byte.
        EXPECT_EQ(out.Length(), 0) << c.label;
        EXPECT_EQ(Readable(out), c.payload) << c.label;
    }
}

TEST(CompressedBlock, EmptyBufferGivesAnEmptyStream)
{
    PBuffer empty;
    PBuffer out;
    ASSERT_EQ(empty.Compress(&out, kSett), 0);
    std::vector<uint8_t> block = WrittenBytes(out);
    EXPECT_EQ(Word(block, 4), 0u);
    EXPECT_EQ(Word(block, 8), block.size() - 12);
    EXPECT_GT(block.size(), 12u) << "the stream of an empty input still has a header and a checksum";

    PBuffer decoded;
    ASSERT_EQ(DecompressExact(block, decoded), 0);
    // With no content, cursor and capacity are both 0, so the decoded buffer is at its end from
    // the start.
    EXPECT_EQ(decoded.Capacity(), 0);
    EXPECT_TRUE(decoded.AtEnd());
}

TEST(CompressedBlock, CompressAppendsAfterWhatOutAlreadyHolds)
{
    std::vector<uint8_t> payload = Pattern(1000, 4, true);
    PBuffer out;
    out.AddString("VQCD");
    ASSERT_EQ(Filled(payload).Compress(&out, 0), 0);
    std::vector<uint8_t> all = WrittenBytes(out);
    // AddString stores the terminating zero as well, so "VQCD" takes five bytes and the block
    // starts at offset 5. The lengths in it must count from the block, not from the start of out.
    std::vector<uint8_t> block(all.begin() + 5, all.end());
    EXPECT_EQ(Word(block, 4), 1000u);
    EXPECT_EQ(Word(block, 8), block.size() - 12);
    PBuffer decoded;
    ASSERT_EQ(DecompressExact(block, decoded), 0);
    EXPECT_EQ(Readable(decoded), payload);
}

TEST(CompressedBlock, WithoutMarkerTheRawLengthIsTheFirstWord)
{
    std::vector<uint8_t> payload = Pattern(500, 5, false);
    std::vector<uint8_t> block = Block(payload);
    // Dropping the marker moves every field down by four: raw length at 0, packed length at 4,
    // stream at 8. The true passed below tells Decompress not to expect a marker.
    std::vector<uint8_t> bare(block.begin() + 4, block.end());
    PBuffer out;
    ASSERT_EQ(DecompressExact(bare, out, true), 0);
    EXPECT_EQ(Readable(out), payload);
}

TEST(CompressedBlock, AnyMarkerButTheMaskedOneIsLeftToTheCaller)
{
    std::vector<uint8_t> payload = Pattern(300, 6, true);
    // Even a marker of 0 is accepted, so a caller that cares which kind of block it has must
    // compare the marker itself.
    for (uint32_t marker : {FourCC("Sng5"), FourCC("XXXX"), 0u})
    {
        PBuffer out;
        ASSERT_EQ(DecompressExact(Block(payload, marker), out), 0) << std::hex << marker;
        EXPECT_EQ(Readable(out), payload);
    }
}

TEST(CompressedBlock, MaskedBlocksRoundTripWithoutTouchingTheInput)
{
    std::vector<uint8_t> payload = Pattern(5000, 7, false);
    PBuffer masked;
    ASSERT_EQ(Filled(payload).CompressMasked(&masked), 0);
    std::vector<uint8_t> block = WrittenBytes(masked);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "0cne");
    std::vector<uint8_t> plain = Block(payload);
    // Both blocks pack the same payload, so their streams differ only through the mask: bytes 12
    // to 19 must change, and everything from byte 20 on must match.
    EXPECT_NE(std::vector<uint8_t>(block.begin() + 12, block.begin() + 20),
              std::vector<uint8_t>(plain.begin() + 12, plain.begin() + 20));
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 20, block.end()),
              std::vector<uint8_t>(plain.begin() + 20, plain.end()))
        << "only the first two words are masked";

    const std::vector<uint8_t> original = block;
    // This view borrows block itself, not a copy, so unmasking in place would show up in the
    // comparison with original and would spoil the second read.
    PBuffer view = PBuffer::Borrow(block.data(), static_cast<int32_t>(block.size()));
    PBuffer first;
    ASSERT_EQ(first.Decompress(view), 0);
    EXPECT_EQ(Readable(first), payload);
    EXPECT_EQ(block, original) << "the input is read only";
    // Moves the cursor back to the marker; without this the second call would start at the end of
    // the block.
    view.SetLength(0);
    PBuffer second;
    ASSERT_EQ(second.Decompress(view), 0) << "a masked block can be read twice";
    EXPECT_EQ(Readable(second), payload);

    // An empty payload gives a very short stream, the edge case for a mask that covers eight
    // bytes.
    PBuffer emptyMasked;
    ASSERT_EQ(PBuffer().CompressMasked(&emptyMasked), 0);
    PBuffer emptyOut;
    EXPECT_EQ(DecompressExact(WrittenBytes(emptyMasked), emptyOut), 0);
}

TEST(CompressedBlock, NegativeLengthsFailWithoutTouchingTheDestination)
{
    std::vector<uint8_t> block = Block(Pattern(100, 8, true));
    for (size_t field : {4u, 8u})
    {
        std::vector<uint8_t> bad = block;
        // As a signed 32-bit number this is -16. Both lengths are read before either is judged, so
        // the cursor ends at 12 whichever field is bad.
        SetWord(bad, field, 0xFFFFFFF0u);
        PBuffer out = Destination();
        int32_t cursor = 0;
        EXPECT_EQ(DecompressExact(bad, out, false, &cursor), -1) << "field at " << field;
        ExpectUntouched(out);
        EXPECT_EQ(cursor, 12) << "the cursor stays after the fields read";
    }
}

TEST(CompressedBlock, TruncatedBlocksFailAtEveryCut)
{
    std::vector<uint8_t> block = Block(Pattern(3000, 9, false));
    for (size_t cut = 0; cut < block.size(); ++cut)
    {
        std::vector<uint8_t> truncated(block.begin(), block.begin() + static_cast<ptrdiff_t>(cut));
        PBuffer out = Destination();
        // Starts at -1, which no cut equals, so a cursor that was never reported cannot pass for
        // the expected one at cut 0.
        int32_t cursor = -1;
        EXPECT_EQ(DecompressExact(truncated, out, false, &cursor), -1) << "cut at " << cut;
        ExpectUntouched(out);
        EXPECT_EQ(cursor, static_cast<int32_t>(cut)) << "a block running past the data consumes it all";
    }
}

TEST(CompressedBlock, LyingRawLengthsFail)
{
    std::vector<uint8_t> payload = Pattern(4000, 10, true);
    std::vector<uint8_t> block = Block(payload);
    struct Case
    {
        const char* label;
        uint32_t raw;
    };
    // Deflate expands at most about 1032 to 1, so a raw length above packed * 1032 can be refused
    // before decoding. The largest signed value is still positive, so a check for negative lengths
    // alone would let it through.
    const Case cases[] = {
        {"one byte too many", 4001},
        {"one byte too few", 3999},
        {"zero", 0},
        {"more than the packed bytes can hold", uint32_t(block.size() - 12) * 1032 + 1},
        {"above the cap", uint32_t(kMaxDecompressedLength) + 1},
        {"largest signed", 0x7FFFFFFF},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bad = block;
        SetWord(bad, 4, c.raw);
        PBuffer out = Destination();
        EXPECT_EQ(DecompressExact(bad, out), -1) << c.label;
        ExpectUntouched(out);
    }
}

TEST(CompressedBlock, LyingPackedLengthsFail)
{
    std::vector<uint8_t> block = Block(Pattern(4000, 11, false));
    const uint32_t packed = Word(block, 8);
    // The first three claims end the stream too early, the last two reach past the data. The
    // cursor moves by the claimed length but stops at the end: packed - 1 leaves it one byte short
    // of the end, packed + 1 exactly on it.
    for (uint32_t claimed : {packed - 1, packed / 2, 0u, packed + 1, 0x7FFFFFFFu})
    {
        std::vector<uint8_t> bad = block;
        SetWord(bad, 8, claimed);
        PBuffer out = Destination();
        int32_t cursor = 0;
        EXPECT_EQ(DecompressExact(bad, out, false, &cursor), -1) << claimed;
        ExpectUntouched(out);
        EXPECT_EQ(cursor, static_cast<int32_t>(std::min<uint64_t>(12 + uint64_t(claimed), bad.size())));
    }
}

TEST(CompressedBlock, CorruptStreamsFailAndTheNextBlockIsStillReadable)
{
    std::vector<uint8_t> payload = Pattern(2000, 12, false);
    std::vector<uint8_t> first = Block(payload);
    // The compressed data stays intact and only the trailing checksum is wrong, so the fault can
    // show only once everything has been decoded. Even then nothing may have reached out.
    first[first.size() - 1] ^= 0xFF; // the checksum
    std::vector<uint8_t> second = Block(Pattern(100, 13, true));
    std::vector<uint8_t> both = first;
    both.insert(both.end(), second.begin(), second.end());

    PBuffer in = PBuffer::Borrow(both.data(), static_cast<int32_t>(both.size()));
    PBuffer out = Destination();
    EXPECT_EQ(out.Decompress(in), -1);
    ExpectUntouched(out);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(first.size())) << "the cursor moves past the bad stream";
    // The same out that just survived a failure is now replaced by the second block, its old four
    // bytes gone.
    EXPECT_EQ(out.Decompress(in), 0);
    EXPECT_EQ(Readable(out), Pattern(100, 13, true));

    std::vector<uint8_t> header = Block(payload);
    header[12] = 0x00; // not a zlib header
    PBuffer other = Destination();
    EXPECT_EQ(DecompressExact(header, other), -1);
    ExpectUntouched(other);
}

namespace
{

// Debian's python3 and its zlib module: a second, independent reader and writer of the stream.
int Python(const std::string& script, const std::string& a, const std::string& b)
{
    // The shell gets the script between single quotes, so scripts and paths must not contain any;
    // the scripts below use double quotes throughout. A failed Python assert ends with a non-zero
    // status, which the callers see as a result other than 0.
    std::string command = "/usr/bin/python3 -c '" + script + "' '" + a + "' '" + b + "'";
    return std::system(command.c_str());
}

} // namespace

TEST(CompressedBlock, PythonsZlibInflatesOurBlocks)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const char* script = "import sys, zlib\n"
                         "d = open(sys.argv[1], \"rb\").read()\n"
                         "assert d[0:4] == b\"tteS\"\n"
                         "raw = int.from_bytes(d[4:8], \"little\")\n"
                         "packed = int.from_bytes(d[8:12], \"little\")\n"
                         "assert len(d) == 12 + packed\n"
                         "out = zlib.decompress(d[12:])\n"
                         "assert len(out) == raw\n"
                         "open(sys.argv[2], \"wb\").write(out)\n";
    for (const std::vector<uint8_t>& payload :
         {std::vector<uint8_t>{}, Pattern(70000, 14, false), Pattern(9000, 15, true)})
    {
        // A new buffer for each payload, because Compress appends and the script expects the file
        // to hold exactly one block.
        PBuffer block;
        ASSERT_EQ(Filled(payload).Compress(&block, kSett), 0);
        ASSERT_EQ(block.WriteFile((scratch / "block").c_str()), 0);
        ASSERT_EQ(Python(script, scratch / "block", scratch / "raw"), 0);
        std::string raw = ReadTextFile(scratch / "raw");
        EXPECT_EQ(std::vector<uint8_t>(raw.begin(), raw.end()), payload);
    }
}

TEST(CompressedBlock, WeReadBlocksThatPythonWrites)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    std::vector<uint8_t> payload = Pattern(50000, 16, true);
    ASSERT_EQ(WriteFileSafely((scratch / "raw").c_str(), payload.data(), payload.size()), 0);
    const char* script = "import sys, zlib\n"
                         "d = open(sys.argv[1], \"rb\").read()\n"
                         "s = zlib.compress(d, 9)\n"
                         "h = b\"tteS\" + len(d).to_bytes(4, \"little\") + len(s).to_bytes(4, \"little\")\n"
                         "open(sys.argv[2], \"wb\").write(h + s)\n";
    ASSERT_EQ(Python(script, scratch / "raw", scratch / "block"), 0);
    PBuffer file;
    ASSERT_EQ(file.ReadFile((scratch / "block").c_str()), 0);
    int32_t marker = 0;
    ASSERT_TRUE(file.ReadInt32(&marker));
    EXPECT_EQ(static_cast<uint32_t>(marker), kSett);
    // Reading the marker moved the cursor to 4, while Decompress reads the marker itself and so
    // needs to start from 0.
    file.SetLength(0);
    PBuffer out;
    ASSERT_EQ(out.Decompress(file), 0);
    EXPECT_EQ(Readable(out), payload);
}

TEST(CompressedBlock, FuzzSeedsWrittenByPythonAreReadable)
{
    // The seed script writes its own 'enc0' mask: this keeps it in step with ours.
    const char* source = std::getenv("VQ_SOURCE_DIR");
    if (source == nullptr) GTEST_SKIP() << "VQ_SOURCE_DIR is set when the tests run under ctest";
    const std::string seeds = std::string(source) + "/fuzz/seeds/compressed_block_fuzz/";
    for (const char* name : {"sett_text", "enc0_masked", "sng5_binary", "empty", "stored"})
    {
        PBuffer file;
        ASSERT_EQ(file.ReadFile((seeds + name).c_str()), 0) << name;
        PBuffer out;
        EXPECT_EQ(out.Decompress(file), 0) << name;
        // Each of these seeds holds a single block, so its packed length must lead exactly to the
        // end of the file.
        EXPECT_TRUE(file.AtEnd()) << name;
    }
    PBuffer twoBlocks;
    ASSERT_EQ(twoBlocks.ReadFile((seeds + "two_blocks").c_str()), 0);
    PBuffer first, second;
    EXPECT_EQ(first.Decompress(twoBlocks), 0);
    // Nothing is rewound in between: the second call starts where the first left the cursor.
    EXPECT_EQ(second.Decompress(twoBlocks), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second.Data()), 6), "second");
}

TEST(CompressedBlock, DamagedStreamHeadsAndChecksumsFail)
{
    const std::vector<uint8_t> payload = Pattern(40000, 17, true);
    const std::vector<uint8_t> good = Block(payload);
    struct Damage
    {
        const char* what;
        void (*apply)(std::vector<uint8_t>& block);
    };
    // The first two stream bytes, read as a big-endian number, must be a multiple of 31. 0x881C is
    // 31 * 1124 and 0x783F is 31 * 993, so these two heads pass that test and must fail for their
    // window and dictionary bits; the last case breaks the multiple itself.
    const Damage damages[] = {
        {"each checksum byte",
         [](std::vector<uint8_t>& block)
         {
             for (size_t i = block.size() - 4; i < block.size(); ++i)
                 block[i] ^= 0x01;
         }},
        {"checksum cut short",
         [](std::vector<uint8_t>& block)
         {
             block.resize(block.size() - 2);
             // The packed length shrinks along with the data, so the block is consistent outside
             // and only the stream in it ends too soon. Otherwise the length check would reject it
             // first.
             SetWord(block, 8, Word(block, 8) - 2);
         }},
        {"checksum missing",
         [](std::vector<uint8_t>& block)
         {
             block.resize(block.size() - 4);
             SetWord(block, 8, Word(block, 8) - 4);
         }},
        // Method 8 with a 64 KB window, check bits made right: zlib allows 32 KB at most.
        {"window too large", [](std::vector<uint8_t>& block) { block[12] = 0x88, block[13] = 0x1C; }},
        // The preset-dictionary flag, check bits made right: no block is packed against one.
        {"preset dictionary", [](std::vector<uint8_t>& block) { block[12] = 0x78, block[13] = 0x3F; }},
        {"head check bits", [](std::vector<uint8_t>& block) { block[13] ^= 0x01; }},
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.what);
        std::vector<uint8_t> block = good;
        damage.apply(block);
        PBuffer out = Destination();
        EXPECT_EQ(DecompressExact(block, out), -1);
        ExpectUntouched(out);
    }
    // The undamaged block still decodes, which shows that the failures above come from the damage
    // and not from the block they started with.
    PBuffer out;
    ASSERT_EQ(DecompressExact(good, out), 0);
    EXPECT_EQ(Readable(out), payload);
}
