#include "PhraseInstanceTestSupport.h"

#include "../controller/ControllerGoldenChunks.h"

#include "framework/PBuffer.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/GrooveSettings.h"
#include "model/phrase/PhraseInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace phrase_instance_chunk_test
{

using namespace instance_test;

namespace
{
// ---- nested chunks, written from their layouts

// D minor: name, short names, keyboard, no degree, no bass, root 2, octave unset, no place in time, valid,
// no voicing pattern, intervals 0 3 7, empty voicing tables, no saved octave, an empty fingering.
const Bytes kChordDMinor = Cat({
    Tag("chrd"), U8(1),  Str("Minor"), Str("m,min,-"), U8(0),  U8(0), // kind, degree mode
    I16(-1),     I16(2),                                              // bass, root
    U8(0),       U8(0),                                               // alterations
    I32(-1),     I32(0), I32(0),                                      // octave, start, length
    U8(1),       U8(0),                                               // valid, reserved
    Str(""),                                                          // voicing pattern
    I32(3),      I16(0), I16(3),       I16(7),         I32(1), U8(0), // voicing table: its terminator
    I32(-10),                                                         // saved octave
    I32(1),      U8(0),                                               // secondary voicing table
    I16(1),                                                           // a fingering follows
    Tag("gfng"), U8(1),  U8(0),        U8(0),          I32(0),        // no positions, no fingers, reserved
});

// A minor: name, valid, root 9, seven intervals, no naming notes.
const Bytes kScaleAMinor = Cat({
    Tag("scal"),
    U8(1),
    Str("Minor"),
    U8(1),
    I16(9),
    I32(7),
    I16(0),
    I16(2),
    I16(3),
    I16(5),
    I16(7),
    I16(8),
    I16(10),
    I16(1),
    I32(0),
});

Bytes EmptyNoteList(int32_t length)
{
    return Cat({Tag("nlst"), U8(1), I32(length), I32(0), I16(0)});
}

// A plain definition without notes, comment or curves.
Bytes PlainDefinition(std::string_view name, std::string_view category, int32_t length)
{
    return Cat({Tag("PDef"), U8(2), Str(name), Str(category), I32(length), I32(0), EmptyNoteList(length),
                I16(1), Str("")});
}

// A stored controller without parameters whose name nobody registered.
Bytes UnknownController(std::string_view name)
{
    return Cat({controller_test::ControllerHead(name), I32(0), controller_test::kControllerTail});
}

// The groove chunk has its own fixture in the groove tests; here it is only carried along.
Bytes DefaultGroove()
{
    PBuffer out;
    GrooveSettings().Flatten(&out);
    return WrittenBytes(out);
}

// ---- the instance chunks

Bytes InstanceHead(std::initializer_list<int64_t> fields)
{
    Bytes bytes = Cat({Tag("phrs"), U8(1)});
    for (int64_t field : fields)
        bytes = Cat({bytes, I32(field)});
    return bytes;
}

// A ghost of instance 3: no definition, one variation nobody knows, no rhythm map, an empty history, the
// definition's name in the trailer.
struct GhostFixture
{
    Bytes beforeHistory = Cat({
        InstanceHead({
            2048, 512, 0,          0,          // start, length, reserved
            -5,   1,                           // transposition, mode "notes"
            7,    3,                           // id, source id
            11,   12,  0x12345678, 0x00010203, // controller set, articulation set, hash, articulation
            4,                                 // setting_a
            0x81, -2,                          // magnet: average follows the envelope, at -2
            1,    0,   0,                      // muted, reserved
            2,    1,   0,                      // lock upward, inhibit copying variations, reserved
            5,    0,   0,                      // voicing kind, own voicing, duplicate phrase notes
        }),
        Str("Drop2@0,1,2"), I32(1), I32(1), // own chord, own scale
        kChordDMinor, kScaleAMinor,
        U8(0), // ghost: no definition
        I32(1), UnknownController("Old Variation"),
        U8(0), // no rhythm map
    });
    Bytes history = Cat({Tag("hist"), U8(1), I32(0)});
    Bytes trailer = Cat({I16(7), I32(0x050102B9), Str("Arp Pattern"), I32(4), I32(9)});

    Bytes All() const { return Cat({beforeHistory, history, trailer}); }
    size_t HistoryEnd() const { return beforeHistory.size() + 5; } // through the "hist" version byte
};

// A generated phrase with two earlier versions, history index 1.
struct GeneratedFixture
{
    Bytes beforeHistory = Cat({
        InstanceHead({
            0, 2048, 0, 0, 12, 2, 21, 0, 0, 0, 0, -1, 3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 2, 1,
        }),
        Str(""),
        I32(0),
        I32(0),
        kChordDMinor,
        kScaleAMinor,
        U8(1),
        Tag("PDef"),
        U8(2),
        Str("Walking Bass"),
        Str("Bass"),
        I32(2048),
        I32(0x100),
        UnknownController("Walking Generator"),
        I16(3),
        EmptyNoteList(2048),
        DefaultGroove(),
        I16(1),
        Str(""),
        I32(0), // no variations
        U8(0),
    });
    Bytes history = Cat({
        Tag("hist"),
        U8(1),
        I32(2),
        I32(1),
        PlainDefinition("Take 1", "Bass", 1024),
        PlainDefinition("Take 2", "Bass", 2048),
    });
    Bytes trailer = Cat({I16(5), I32(0x80), I32(6), I32(42)});

    Bytes All() const { return Cat({beforeHistory, history, trailer}); }
    size_t HistoryEnd() const { return beforeHistory.size() + 5; }
};

void ExpectDMinorAMinor(const PhraseInstance& instance)
{
    EXPECT_EQ(instance.own_chord->name.View(), "Minor");
    EXPECT_EQ(instance.own_chord->root, 2);
    ASSERT_EQ(instance.own_chord->intervals.Count(), 3);
    EXPECT_EQ(instance.own_chord->intervals[1], 3);
    EXPECT_EQ(instance.own_scale->name.View(), "Minor");
    EXPECT_EQ(instance.own_scale->root, 9);
}
} // namespace

TEST(PhraseInstanceGolden, GhostReadsItsFieldsAndWritesTheSameBytes)
{
    const Bytes golden = GhostFixture().All();
    PBuffer in = View(golden);
    PhraseInstance instance;
    ASSERT_EQ(instance.Unflatten(&in), 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(golden.size()));

    EXPECT_EQ(instance.start, 2048);
    EXPECT_EQ(instance.length, 512);
    EXPECT_EQ(instance.transpose_amount, -5);
    EXPECT_EQ(instance.transpose_mode, PhraseInstance::kTransposeNotes);
    EXPECT_EQ(instance.id, 7);
    EXPECT_EQ(instance.link_id, 3);
    EXPECT_EQ(instance.source, nullptr);
    EXPECT_TRUE(instance.IsGhost());
    EXPECT_EQ(instance.controller_set, 11);
    EXPECT_EQ(instance.articulation_set, 12);
    EXPECT_EQ(instance.articulation_hash, 0x12345678);
    EXPECT_EQ(instance.phrase_articulation, 0x00010203);
    EXPECT_EQ(instance.setting_a, 4);
    EXPECT_EQ(instance.magnet_mode, PhraseInstance::kMagnetEnvelopeAverage);
    EXPECT_EQ(instance.magnet_transpose, -2);
    EXPECT_EQ(instance.muted, 1);
    EXPECT_EQ(instance.lock_to_scale, PhraseInstance::kLockUpward);
    EXPECT_EQ(instance.inhibit_copying_variations, 1);
    EXPECT_EQ(instance.voicing_kind, 5);
    EXPECT_EQ(instance.voicing_source, PhraseInstance::kVoicingOwn);
    EXPECT_EQ(instance.voicing_apply_on_chord, 0);
    EXPECT_EQ(instance.voicing_name.View(), "Drop2@0,1,2");
    EXPECT_EQ(instance.use_own_chord, 1);
    EXPECT_EQ(instance.use_own_scale, 1);
    ExpectDMinorAMinor(instance);

    // No notes until the song links the ghost to its source.
    EXPECT_EQ(instance.definition.notes.CountEvents(), 0);
    EXPECT_EQ(instance.definition.name.View(), "Arp Pattern");
    ASSERT_EQ(instance.GetVariationCount(), 1);
    EXPECT_TRUE(instance.GetVariation(0)->IsMissing());
    EXPECT_EQ(instance.GetVariation(0)->name.View(), "Old Variation");
    EXPECT_EQ(instance.rhythm_map.CountEvents(), 0);
    EXPECT_EQ(instance.CountHistory(), 0);
    EXPECT_EQ(instance.flags, 0x050102B9u);
    EXPECT_EQ(instance.forward_source, 4);
    EXPECT_EQ(instance.chord_editor_value, 9);

    EXPECT_EQ(FlattenOf(instance), golden);
}

TEST(PhraseInstanceGolden, GeneratedPhraseKeepsItsHistory)
{
    const Bytes golden = GeneratedFixture().All();
    PBuffer in = View(golden);
    PhraseInstance instance;
    ASSERT_EQ(instance.Unflatten(&in), 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(golden.size()));

    EXPECT_EQ(instance.length, 2048);
    EXPECT_EQ(instance.transpose_amount, 12);
    EXPECT_EQ(instance.id, 21);
    EXPECT_EQ(instance.link_id, 0);
    EXPECT_FALSE(instance.IsGhost());
    EXPECT_EQ(instance.phrase_articulation, -1);
    EXPECT_EQ(instance.setting_a, 3);
    EXPECT_EQ(instance.magnet_mode, PhraseInstance::kMagnetNearest);
    EXPECT_EQ(instance.lock_to_scale, 1);
    EXPECT_EQ(instance.voicing_source, PhraseInstance::kVoicingTrack);
    EXPECT_EQ(instance.voicing_apply_on_chord, 1);
    EXPECT_EQ(instance.use_own_chord, 0);

    EXPECT_TRUE(instance.definition.IsGenerated());
    EXPECT_EQ(instance.definition.name.View(), "Walking Bass");
    EXPECT_EQ(instance.definition.category.View(), "Bass");
    ASSERT_NE(instance.definition.note_generator, nullptr);
    EXPECT_TRUE(instance.definition.note_generator->IsMissing());
    EXPECT_EQ(instance.edit_notes.length, 2048);
    EXPECT_EQ(instance.GetVariationCount(), 0);

    ASSERT_EQ(instance.CountHistory(), 2);
    EXPECT_EQ(instance.history_index, 1);
    EXPECT_EQ(instance.CopyHistoryAt(0)->name.View(), "Take 1");
    EXPECT_EQ(instance.CopyHistoryAt(1)->length, 2048);
    EXPECT_EQ(instance.CopyHistoryAt(2), nullptr);

    EXPECT_EQ(instance.flags, PhraseInstance::kAutoRegenerate);
    EXPECT_EQ(instance.forward_source, 6);
    EXPECT_EQ(instance.chord_editor_value, 42);

    EXPECT_EQ(FlattenOf(instance), golden);
}

// Every prefix is read within its bytes: one that stops before the "hist" version byte lacks the history
// chunk and is refused, one that reaches it reads.
TEST(PhraseInstanceChunk, EveryPrefixReadsOrFailsWithinItsBytes)
{
    const GhostFixture ghost;
    const GeneratedFixture generated;
    const struct
    {
        const char* name;
        Bytes bytes;
        size_t historyEnd;
    } cases[] = {
        {"ghost", ghost.All(), ghost.HistoryEnd()},
        {"generated", generated.All(), generated.HistoryEnd()},
    };
    for (const auto& c : cases)
    {
        for (size_t size = 0; size <= c.bytes.size(); ++size)
        {
            // A copy of exactly that size, so a sanitizer sees any read past it.
            const Bytes prefix(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(size));
            PBuffer in = View(prefix);
            PhraseInstance instance;
            const int32_t expected = size >= c.historyEnd ? 0 : -1;
            EXPECT_EQ(instance.Unflatten(&in), expected) << c.name << " cut at " << size;
            EXPECT_LE(in.Length(), static_cast<int32_t>(size));
        }
    }
}

TEST(PhraseInstanceChunk, EndingAfterTheHistoryVersionGivesNoHistoryAndNoFlags)
{
    const GeneratedFixture fixture;
    const Bytes all = fixture.All();
    const Bytes bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(fixture.HistoryEnd()));
    PBuffer in = View(bytes);
    PhraseInstance instance;
    ASSERT_EQ(instance.Unflatten(&in), 0);
    EXPECT_EQ(instance.CountHistory(), 0);
    EXPECT_EQ(instance.flags, 0u);
    EXPECT_EQ(instance.forward_source, 0);
    EXPECT_TRUE(instance.definition.IsGenerated());
}

TEST(PhraseInstanceChunk, RefusesAMissingOrForeignHistoryChunk)
{
    const GhostFixture fixture;
    const struct
    {
        const char* name;
        Bytes history;
    } cases[] = {
        {"absent", {}},
        {"other tag", Cat({Tag("hisT"), U8(1), I32(0)})},
        {"version 2", Cat({Tag("hist"), U8(2), I32(0)})},
        {"version 0", Cat({Tag("hist"), U8(0), I32(0)})},
        {"tag only", Tag("hist")},
        {"definition in its place", PlainDefinition("x", "", 0)},
    };
    for (const auto& c : cases)
    {
        const Bytes bytes = Cat({fixture.beforeHistory, c.history});
        PBuffer in = View(bytes);
        PhraseInstance instance;
        EXPECT_EQ(instance.Unflatten(&in), -1) << c.name;
    }
}

// The composition and track readers make their instances with ReadNew, which skips the defaults the chunk
// replaces: it must give what a default instance reading the chunk gives, a scale the chunk cannot give
// included (C major then), and refuse what Unflatten refuses.
TEST(PhraseInstanceChunk, ReadNewGivesWhatADefaultInstanceReads)
{
    const Bytes ghost = GhostFixture().All();
    // A scale chunk of a version no reader knows, cut after that byte: the rest of the phrase still reads.
    Bytes foreignScale = ghost;
    const auto scale =
        std::search(foreignScale.begin(), foreignScale.end(), kScaleAMinor.begin(), kScaleAMinor.end());
    ASSERT_NE(scale, foreignScale.end());
    const Bytes unknownScale = Cat({Tag("scal"), U8(9)});
    const auto at = foreignScale.erase(scale, scale + static_cast<std::ptrdiff_t>(kScaleAMinor.size()));
    foreignScale.insert(at, unknownScale.begin(), unknownScale.end());
    Bytes wrongVersion = ghost;
    wrongVersion[4] = 2;
    const struct
    {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"ghost", ghost},
        {"generated", GeneratedFixture().All()},
        {"unknown scale", foreignScale},
        {"wrong version", wrongVersion},
    };
    for (const auto& c : cases)
    {
        PBuffer first = View(c.bytes);
        PhraseInstance expected;
        const int32_t result = expected.Unflatten(&first);
        PBuffer second = View(c.bytes);
        const std::unique_ptr<PhraseInstance> read = PhraseInstance::ReadNew(&second, nullptr);
        ASSERT_EQ(read != nullptr, result == 0) << c.name;
        EXPECT_EQ(result, c.bytes == wrongVersion ? -1 : 0) << c.name;
        if (read == nullptr) continue;
        EXPECT_EQ(FlattenOf(*read), FlattenOf(expected)) << c.name;
        EXPECT_EQ(read->own_scale->name.View(), expected.own_scale->name.View()) << c.name;
        EXPECT_EQ(read->voicing_apply_on_chord, expected.voicing_apply_on_chord) << c.name;
        EXPECT_EQ(read->lock_to_scale, expected.lock_to_scale) << c.name;
    }
}

// A phrase that never had a chord or scale of its own writes the major ones; read back, it holds none (a long
// song's thousands of phrases would otherwise hold some 2.5 KB each), and writes the same bytes again. Own
// ones read back held, and an instance that holds one already keeps it where it is.
TEST(PhraseInstanceChunk, OnlyAChordOrScaleOfItsOwnIsHeldOnceRead)
{
    PhraseInstance plain;
    PhraseInstance own;
    own.own_chord->SetTriad(2, true);
    own.own_scale->SetMajorOrMinor(9, true);
    for (const PhraseInstance* written : {&plain, &own})
    {
        const Bytes bytes = FlattenOf(*written);
        PBuffer in = View(bytes);
        const std::unique_ptr<PhraseInstance> read = PhraseInstance::ReadNew(&in, nullptr);
        ASSERT_NE(read, nullptr);
        const bool held = written == &own;
        EXPECT_EQ(read->own_chord.IsHeld(), held);
        EXPECT_EQ(read->own_scale.IsHeld(), held);
        EXPECT_EQ(read->own_chord.Get().root, written->own_chord.Get().root);
        EXPECT_EQ(read->own_scale.Get().name.View(), written->own_scale.Get().name.View());
        EXPECT_EQ(FlattenOf(*read), bytes);
    }

    PhraseInstance holding;
    holding.own_chord->SetTriad(5, false);
    const BasicChord* address = &holding.own_chord.Get();
    const Bytes bytes = FlattenOf(plain);
    PBuffer in = View(bytes);
    ASSERT_EQ(holding.Unflatten(&in), 0);
    EXPECT_EQ(&holding.own_chord.Get(), address);
    EXPECT_EQ(holding.own_chord->root, 0);
    EXPECT_FALSE(holding.own_scale.IsHeld());
}

TEST(PhraseInstanceChunk, RefusesAWrongTagOrVersion)
{
    Bytes bytes = GhostFixture().All();
    for (const auto& [offset, value] : {std::pair{0, 0x74}, std::pair{4, 2}, std::pair{4, 0}})
    {
        Bytes damaged = bytes;
        damaged[static_cast<size_t>(offset)] = static_cast<uint8_t>(value);
        PBuffer in = View(damaged);
        PhraseInstance instance;
        EXPECT_EQ(instance.Unflatten(&in), -1) << offset;
    }
    PhraseInstance instance;
    EXPECT_EQ(instance.Unflatten(nullptr), -1);
}

TEST(PhraseInstanceChunk, AFailingHistoryEntryIsSkipped)
{
    GeneratedFixture fixture;
    // The first entry has a version no reader accepts: it is refused after its tag and version byte, and the
    // next one is read from there.
    fixture.history = Cat({
        Tag("hist"),
        U8(1),
        I32(2),
        I32(0),
        Tag("PDef"),
        U8(3),
        PlainDefinition("Take 2", "Bass", 2048),
    });
    const Bytes bytes = fixture.All();
    PBuffer in = View(bytes);
    PhraseInstance instance;
    ASSERT_EQ(instance.Unflatten(&in), 0);
    ASSERT_EQ(instance.CountHistory(), 1);
    EXPECT_EQ(instance.CopyHistoryAt(0)->name.View(), "Take 2");
    EXPECT_EQ(instance.flags, PhraseInstance::kAutoRegenerate);
}

TEST(PhraseInstanceChunk, RefusesCountsBeyondTheData)
{
    {
        GhostFixture fixture;
        const Bytes variationCount = I32(1);
        // Replace the variation count (and its chunk) by a count no data could hold.
        const Bytes head = Cat({
            Bytes(fixture.beforeHistory.begin(),
                  fixture.beforeHistory.end() -
                      static_cast<std::ptrdiff_t>(variationCount.size() +
                                                  UnknownController("Old Variation").size() + 1)),
            I32(std::numeric_limits<int32_t>::max()),
        });
        const Bytes bytes = Cat({head, U8(0), fixture.history, fixture.trailer});
        PBuffer in = View(bytes);
        PhraseInstance instance;
        EXPECT_EQ(instance.Unflatten(&in), -1);
    }
    {
        GeneratedFixture fixture;
        fixture.history = Cat({Tag("hist"), U8(1), I32(0x10000000), I32(0), PlainDefinition("Take", "", 0)});
        const Bytes bytes = fixture.All();
        PBuffer in = View(bytes);
        PhraseInstance instance;
        EXPECT_EQ(instance.Unflatten(&in), -1);
    }
    {
        // A negative history count holds no entries.
        GeneratedFixture fixture;
        fixture.history = Cat({Tag("hist"), U8(1), I32(-4)});
        const Bytes bytes = fixture.All();
        PBuffer in = View(bytes);
        PhraseInstance instance;
        EXPECT_EQ(instance.Unflatten(&in), 0);
        EXPECT_EQ(instance.CountHistory(), 0);
    }
}

TEST(PhraseInstanceChunk, ARefusedDefinitionOrVariationRefusesTheInstance)
{
    const GhostFixture ghost;
    const Bytes badVariation = Cat({
        Bytes(ghost.beforeHistory.begin(),
              ghost.beforeHistory.end() -
                  static_cast<std::ptrdiff_t>(4 + UnknownController("Old Variation").size() + 1)),
        I32(1),
        Tag("ctrl"),
        U8(9),
        Str("Old Variation"), // a version no reader knows
        U8(0),
        ghost.history,
        ghost.trailer,
    });
    PBuffer in = View(badVariation);
    PhraseInstance instance;
    EXPECT_EQ(instance.Unflatten(&in), -1);

    const Bytes badDefinition = Cat({
        InstanceHead({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        Str(""),
        I32(0),
        I32(0),
        kChordDMinor,
        kScaleAMinor,
        U8(1),
        Tag("PDef"),
        U8(7),
    });
    PBuffer in2 = View(badDefinition);
    PhraseInstance other;
    EXPECT_EQ(other.Unflatten(&in2), -1);
}
} // namespace phrase_instance_chunk_test
