#include "model/song/SongFragment.h"

#include "framework/PBuffer.h"
#include "tests/support/WrittenBytes.h"
#include "tests/theory/TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace song_fragment_chunk_test
{

namespace
{
// Little-endian bytes written by hand from the chunk layout.
struct Bytes
{
    std::vector<uint8_t> data;

    Bytes& u8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Bytes& f32(float v)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    // Numerator, denominator, 0 and the form marker.
    Bytes& sig(uint8_t numerator, uint8_t denominator, uint8_t form = 1)
    {
        return u8(numerator).u8(denominator).u8(0).u8(form);
    }
    Bytes& str(const char* text)
    {
        for (const char* c = text; *c != 0; ++c)
            u8(static_cast<uint8_t>(*c));
        return u8(0);
    }
    Bytes& raw(const std::vector<uint8_t>& more)
    {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
    // The tag 0x66726167 and version 1: "garf" on disk.
    Bytes& header(uint8_t version = 1) { return u8('g').u8('a').u8('r').u8('f').u8(version); }
    // A node with every field empty or zero, up to and with its child count.
    Bytes& plainNode(int32_t childCount)
    {
        header().str("").str("").f32(0).u32(0).i32(0).i32(0).i32(0).u32(0).u32(0).str("").u8(0).u8(0);
        return i32(childCount);
    }
};

PBuffer Reading(const std::vector<uint8_t>& bytes)
{
    return PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::vector<uint8_t> Flattened(SongFragment& node)
{
    PBuffer out;
    EXPECT_EQ(node.Flatten(&out), 0);
    return WrittenBytes(out);
}

// The root of a new composition with one part in 3/4 at 90 BPM, as the layout describes it.
std::vector<uint8_t> GoldenComposition()
{
    Bytes part;
    part.header()
        .str("Part 1")
        .str("Composition")
        .f32(90.0f)
        .sig(3, 4)
        .i32(3072)
        .i32(-1)
        .i32(-1)
        .u32(0xFF112233)
        .u32(0x3) // merge candidate, rule set chosen
        .str("Jazz")
        .u8(0)  // no scale
        .u8(0)  // no chord
        .i32(0) // children
        .u16(1) // the secondary block follows
        .f32(-1.0f)
        .sig(4, 4)
        .u8(0)
        .i32(0);
    Bytes root;
    root.header()
        .str("Composition")
        .str("")
        .f32(-2.0f)
        .sig(0, 255)
        .i32(4096)
        .i32(1)
        .i32(0)
        .u32(0)
        .u32(0x4) // selected
        .str("")
        .u8(0)
        .u8(0)
        .i32(1)
        .raw(part.data)
        .u16(1)
        .f32(-1.0f)
        .sig(4, 4)
        .u8(0)
        .i32(0);
    return root.data;
}

class FragmentChunk : public ::testing::Test
{
protected:
    void TearDown() override { SongFragment::SetLinesCanBeRenamed(false); }

    static SongFragment* Add(SongFragment* parent, const char* name)
    {
        auto* node = new SongFragment;
        node->name = name;
        parent->AddChild(node);
        return node;
    }

    // Two parts; the first has a line with two slots and the other master track stored, the second a line
    // with one slot. Every stored field differs from its default somewhere.
    std::unique_ptr<SongFragment> RichTree()
    {
        auto root = std::make_unique<SongFragment>();
        root->name = "Composition";
        root->tempo = -2.0f;
        root->signature = TimeSignature::ExternalMarker();
        root->chordNaming = 1;
        root->voiceLeadingMode = 0;
        root->scale = Scale("Major", 0, nullptr);
        root->scale.root = 2;
        root->scale.UpdateDegreeTable();
        root->length = 3072;

        SongFragment* verse = Add(root.get(), "Verse");
        verse->tempo = 100.0f;
        verse->signature = TimeSignature(6, 8);
        verse->ruleSetName = "Pop Rules";
        verse->ruleSetOverride = true;
        verse->selected = true;
        verse->length = 2048;
        SongFragment* line = Add(verse, "Line 1");
        line->voiceLeadingMode = 3;
        line->length = 2048;
        SongFragment* a = Add(line, "A");
        a->chord.SetTriad(9, true);
        a->length = 1024;
        a->mergeCandidate = true;
        SongFragment* b = Add(line, "B");
        b->chord.SetTriad(5, false);
        b->length = 1024;
        b->colour = 0xFF102030;
        line->CopyToSecondary();
        line->secondaryChildren->ItemAt(1)->chord.SetTriad(7, false);
        line->secondaryTempo = 133.0f;
        line->secondaryScale = Scale("Minor", 0, nullptr);

        SongFragment* chorus = Add(root.get(), "Chorus");
        chorus->chordNaming = 2;
        chorus->length = 1024;
        SongFragment* chorusLine = Add(chorus, "Line 1");
        chorusLine->length = 1024;
        SongFragment* c = Add(chorusLine, "A");
        c->length = 1024;
        c->tempo = 70.5f;
        c->start = 2048;
        return root;
    }

    TestChordLibrary chords;
    TestScaleLibrary scales;
};
} // namespace

TEST_F(FragmentChunk, GoldenBytesReadAndWriteBack)
{
    const std::vector<uint8_t> golden = GoldenComposition();
    PBuffer in = Reading(golden);
    SongFragment root;
    ASSERT_EQ(root.Unflatten(&in), 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(golden.size()));

    EXPECT_EQ(root.name, "Composition");
    EXPECT_FLOAT_EQ(root.tempo, -2.0f);
    EXPECT_TRUE(root.signature.IsExternalMarker());
    EXPECT_EQ(root.length, 4096);
    EXPECT_EQ(root.chordNaming, 1);
    EXPECT_EQ(root.voiceLeadingMode, 0);
    EXPECT_TRUE(root.selected);
    EXPECT_FALSE(root.HasScale());
    ASSERT_EQ(root.CountChildren(), 1);

    SongFragment* part = root.ChildAt(0);
    EXPECT_EQ(part->parent, &root);
    EXPECT_EQ(part->level, 1);
    EXPECT_EQ(part->name, "Part 1");
    EXPECT_FLOAT_EQ(part->tempo, 90.0f);
    EXPECT_EQ(part->signature, TimeSignature(3, 4));
    EXPECT_EQ(part->length, 3072);
    EXPECT_EQ(part->chordNaming, -1);
    EXPECT_EQ(part->voiceLeadingMode, -1);
    EXPECT_EQ(part->colour, 0xFF112233u);
    EXPECT_TRUE(part->mergeCandidate);
    EXPECT_TRUE(part->ruleSetOverride);
    EXPECT_FALSE(part->selected);
    EXPECT_EQ(part->ruleSetName, "Jazz");
    EXPECT_FLOAT_EQ(part->secondaryTempo, -1.0f);
    EXPECT_EQ(part->secondarySignature, TimeSignature(4, 4));

    EXPECT_EQ(Flattened(root), golden);
}

TEST_F(FragmentChunk, RoundTripKeepsEveryStoredFieldAndBothMasterTracks)
{
    std::unique_ptr<SongFragment> original = RichTree();
    const std::vector<uint8_t> bytes = Flattened(*original);

    SongFragment copy;
    PBuffer in = Reading(bytes);
    ASSERT_EQ(copy.Unflatten(&in), 0);
    EXPECT_EQ(Flattened(copy), bytes);
    copy.AttachToSong(nullptr, nullptr, 0);

    ASSERT_EQ(copy.CountChildren(), 2);
    SongFragment* verse = copy.ChildAt(0);
    SongFragment* line = verse->ChildAt(0);
    SongFragment* chorusSlot = copy.ChildAt(1)->ChildAt(0)->ChildAt(0);
    EXPECT_EQ(copy.scale.root, 2);
    EXPECT_EQ(copy.scale.name, "Major");
    EXPECT_EQ(verse->name, "Verse");
    EXPECT_EQ(verse->signature, TimeSignature(6, 8));
    EXPECT_EQ(verse->ruleSetName, "Pop Rules");
    EXPECT_TRUE(verse->ruleSetOverride);
    EXPECT_TRUE(verse->selected);
    EXPECT_EQ(line->voiceLeadingMode, 3);
    ASSERT_EQ(line->CountChildren(), 2);
    EXPECT_EQ(line->ChildAt(0)->name, "A");
    EXPECT_EQ(line->ChildAt(0)->chord.root, 9);
    EXPECT_TRUE(line->ChildAt(0)->mergeCandidate);
    EXPECT_EQ(line->ChildAt(1)->colour, 0xFF102030u);
    EXPECT_EQ(line->ChildAt(0)->colour, 0u); // not painted on the way in
    EXPECT_EQ(line->ChildAt(1)->level, 3);
    ASSERT_NE(line->secondaryChildren, nullptr);
    ASSERT_EQ(line->secondaryChildren->CountItems(), 2);
    EXPECT_EQ(line->secondaryChildren->ItemAt(1)->chord.root, 7);
    EXPECT_EQ(line->secondaryChildren->ItemAt(1)->parent, line);
    EXPECT_EQ(line->secondaryChildren->ItemAt(1)->level, 3);
    EXPECT_FLOAT_EQ(line->secondaryTempo, 133.0f);
    EXPECT_EQ(line->secondaryScale.name, "Minor");
    EXPECT_EQ(copy.ChildAt(1)->chordNaming, 2);
    EXPECT_FLOAT_EQ(chorusSlot->tempo, 70.5f);
    EXPECT_EQ(chorusSlot->start, 0); // computed by the structure update, not stored
}

TEST_F(FragmentChunk, RefusesAWrongTagOrVersionAndLeavesTheNode)
{
    std::vector<uint8_t> bytes = GoldenComposition();
    for (auto [offset, value] : {std::pair{4, 2}, std::pair{4, 0}, std::pair{0, int{'G'}}})
    {
        std::vector<uint8_t> broken = bytes;
        broken[static_cast<size_t>(offset)] = static_cast<uint8_t>(value);
        SongFragment node;
        node.name = "Kept";
        node.tempo = 55.0f;
        PBuffer in = Reading(broken);
        EXPECT_EQ(node.Unflatten(&in), -1) << "byte " << offset << " = " << value;
        EXPECT_EQ(node.name, "Kept");
        EXPECT_FLOAT_EQ(node.tempo, 55.0f);
    }
}

TEST_F(FragmentChunk, AChunkCutShortReadsAsDefaults)
{
    // Cut right behind the length field: what follows reads as zero, not as -1 defaults.
    Bytes cut;
    cut.header().str("Part 7").str("Composition").f32(80.0f).sig(5, 4).i32(2048);
    SongFragment node;
    node.chordNaming = 4;
    node.voiceLeadingMode = 4;
    node.colour = 0xFFFFFFFF;
    PBuffer in = Reading(cut.data);
    ASSERT_EQ(node.Unflatten(&in), 0);
    EXPECT_EQ(node.name, "Part 7");
    EXPECT_EQ(node.signature, TimeSignature(5, 4));
    EXPECT_EQ(node.length, 2048);
    EXPECT_EQ(node.chordNaming, 0);
    EXPECT_EQ(node.voiceLeadingMode, 0);
    EXPECT_EQ(node.colour, 0u);
    EXPECT_EQ(node.CountChildren(), 0);
    EXPECT_FLOAT_EQ(node.secondaryTempo, -1.0f); // no extension: the secondary fields stay

    // A field cut in the middle does not lend its bytes to the next, shorter field.
    Bytes half;
    half.header().str("X").str("").f32(80.0f).u8(5).u8(4);
    PBuffer halfIn = Reading(half.data);
    ASSERT_EQ(node.Unflatten(&halfIn), 0);
    EXPECT_EQ(node.signature, TimeSignature());
    EXPECT_TRUE(node.ruleSetName.IsEmpty());
    EXPECT_EQ(node.length, 0);
}

TEST_F(FragmentChunk, EveryCutOfARichTreeReadsOrFailsWithinTheData)
{
    std::unique_ptr<SongFragment> original = RichTree();
    const std::vector<uint8_t> bytes = Flattened(*original);
    int failures = 0;
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        // An exact-size copy, so that the sanitizer sees any read past the cut.
        const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
        PBuffer in = Reading(prefix);
        SongFragment node;
        const int result = node.Unflatten(&in);
        ASSERT_TRUE(result == 0 || result == -1) << n;
        ASSERT_LE(in.Length(), static_cast<int32_t>(n));
        if (result != 0) ++failures;
    }
    // Cuts inside a nested scale or chord, or before a promised child, fail; cuts at field ends do not.
    EXPECT_GT(failures, 0);
    EXPECT_LT(failures, static_cast<int>(bytes.size()));
}

TEST_F(FragmentChunk, SignatureWithoutItsFormMarkerInherits)
{
    std::vector<uint8_t> bytes = GoldenComposition();
    // The part's signature: behind its header, "Part 1", "Composition" and the tempo.
    const size_t root = 5 + 12 + 1 + 4 + 4 + 4 * 5 + 1 + 1 + 1 + 4;
    const size_t signature = root + 5 + 7 + 12 + 4;
    ASSERT_EQ(bytes[signature], 3);
    bytes[signature + 3] = 0;
    SongFragment node;
    PBuffer in = Reading(bytes);
    ASSERT_EQ(node.Unflatten(&in), 0);
    EXPECT_EQ(node.ChildAt(0)->signature, TimeSignature(0, 0));
    EXPECT_EQ(node.ChildAt(0)->length, 3072);
}

TEST_F(FragmentChunk, RefusesCountsTheDataCannotHoldAndNestingTooDeep)
{
    struct Case
    {
        const char* label;
        int32_t count;
    };
    for (const Case& c : {Case{"huge", 0x7FFFFFFF}, Case{"negative", -1}, Case{"more than the bytes", 3}})
    {
        Bytes bytes;
        bytes.plainNode(c.count);
        bytes.plainNode(0);
        SongFragment node;
        PBuffer in = Reading(bytes.data);
        EXPECT_EQ(node.Unflatten(&in), -1) << c.label;
    }

    auto nested = [](int depth)
    {
        Bytes bytes;
        for (int i = 0; i < depth; ++i)
            bytes.plainNode(1);
        bytes.plainNode(0);
        return bytes.data;
    };
    SongFragment deepEnough;
    std::vector<uint8_t> ok = nested(32);
    PBuffer okIn = Reading(ok);
    EXPECT_EQ(deepEnough.Unflatten(&okIn), 0);
    SongFragment tooDeep;
    std::vector<uint8_t> deep = nested(40);
    PBuffer deepIn = Reading(deep);
    EXPECT_EQ(tooDeep.Unflatten(&deepIn), -1);
}

TEST_F(FragmentChunk, AFailingChildFailsTheReadButKeepsItsElderSiblings)
{
    Bytes bytes;
    bytes.plainNode(2);
    bytes.plainNode(0);
    bytes.header(2);
    SongFragment node;
    PBuffer in = Reading(bytes.data);
    EXPECT_EQ(node.Unflatten(&in), -1);
    EXPECT_EQ(node.CountChildren(), 1);
}

TEST_F(FragmentChunk, ReadingIntoALiveRootReplacesItsChildrenWithoutFreeingThem)
{
    std::unique_ptr<SongFragment> root = RichTree();
    SongFragment* oldVerse = root->ChildAt(0);
    const std::vector<uint8_t> golden = GoldenComposition();
    PBuffer in = Reading(golden);
    ASSERT_EQ(root->Unflatten(&in), 0);
    ASSERT_EQ(root->CountChildren(), 1);
    EXPECT_EQ(root->ChildAt(0)->name, "Part 1");
    EXPECT_EQ(oldVerse->name, "Verse"); // a view may still hold it
    root->ReleaseRetired();
}
} // namespace song_fragment_chunk_test
