// The melody editor settings' "Melo" chunk: round trips, chunks of every older version written from their
// field lists, the four-bit motive limit and hostile chunks; and what copies take.
#include "generate/generators/MelodyEditorSettings.h"

#include "framework/PBuffer.h"
#include "tests/generate/PitchGeneratorFixture.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Copies the written part of the buffer, Length() bytes from Data(), into a vector. The bytes then
// outlive the PBuffer, compare with ==, and can be patched to build damaged chunks.
std::vector<uint8_t> StoredBytes(const PBuffer& buffer)
{
    return {buffer.Data(), buffer.Data() + buffer.Length()};
}

// The tests compare settings through these bytes, so two objects count as equal when they store
// alike; state outside the chunk needs its own checks. EXPECT is used because ASSERT returns
// without a value and does not compile in a function that returns one. After a failed Flatten the
// test is marked failed but still goes on with whatever was written.
std::vector<uint8_t> Stored(const MelodyEditorSettings& settings)
{
    PBuffer out;
    EXPECT_EQ(settings.Flatten(&out), 0);
    return StoredBytes(out);
}

// Hands back Unflatten's own result, 0 for an accepted chunk and -1 for a refused one. The buffer
// lives only for this call, so the caller's vector has to last no longer than that. Whatever the
// settings held before stays visible to the caller, which the refusal tests rely on.
int32_t ReadInto(MelodyEditorSettings& settings, const std::vector<uint8_t>& bytes)
{
    PBuffer in = PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
    return settings.Unflatten(&in);
}

// Builds notes end to end, 128 ticks each, in a list whose length is always 512. Four notes fill
// it; Motive(5) puts its last note at 512 to 640, past the list's length, and the round trip still
// expects all five back. Pitches run 0 to 4 and then repeat.
std::unique_ptr<NoteListWithOptions> Motive(int notes)
{
    auto list = std::make_unique<NoteList>(512);
    for (int i = 0; i < notes; ++i)
    {
        BasicNote note;
        note.start = i * 128;
        note.length = 128;
        note.note = i % 5;
        note.velocity = 0.8f;
        list->AddNote(note);
    }
    return std::make_unique<NoteListWithOptions>(std::move(list));
}

// Settings with two motives and two sections, the shared starting point for most tests here.
// Several of them count on those sizes, so adding a motive or section changes the expected counts,
// the total length of 512 + 1024 and the loop that fills up to fifteen motives.
MelodyEditorSettings Rich()
{
    MelodyEditorSettings settings;
    settings.rng = {0xAAAA, 0xBBBB};
    settings.signature_numerator = 3;
    settings.signature_denominator = 4;
    settings.rhythm_feel = 2;
    settings.octave_offset = -1;
    settings.p_transpose_notes = 0.9f;
    settings.leap_down_weights[7] = 0.33f;
    settings.velocity_range = 0.25f;
    settings.motives.push_back(Motive(3));
    settings.motives.push_back(Motive(5));
    settings.motives[1]->melody.steps = 0.9f;
    MelodyEditorSettings::MelodySegment first;
    first.length = 512;
    first.flags = 3;
    first.contour = 0.5f;
    first.caesura_start = 256;
    // The returned reference allows the seed to be set in place. The two variations are added in
    // the opposite order to the one they end up in: RhythmDisplacement comes second here but is
    // expected at index 0 after reading.
    first.GetOrAddVariation(MelodyVariationType::LeadInNotes, 1, 2, 3).seed = {5, 6};
    first.GetOrAddVariation(MelodyVariationType::RhythmDisplacement, 4, 5, 6).seed = {7, 8};
    MelodyEditorSettings::MelodySegment second;
    // Sections number motives from 1, so 2 means motives[1], and 0 stands for a silent section.
    // The length is left at its default of 1024, which the total length check uses.
    second.motive = 2;
    second.rhythm = 0;
    second.transpose = -2;
    settings.segments = {first, second};
    return settings;
}

// A chunk of an older version from the field list: rng as given (two int32 for versions 1-3), no weight or
// probability blocks before version 3, no p_transpose_notes before 5, no tail before 6. One section with one
// variation, no motives.
std::vector<uint8_t> LegacyMelo(int32_t version, uint32_t seedX, uint32_t seedY)
{
    PBuffer out;
    // Integers are stored low byte first, so this tag appears in the chunk as the characters
    // "oleM". The version follows at byte 4, where a later test overwrites it.
    out.AddInt32(0x4D656C6F);
    out.AddInt32(version);
    out.AddInt32(1);    // rhythm feel
    out.AddFloat(0.3f); // density min
    out.AddFloat(0.8f); // density max
    for (int i = 0; i < 3; ++i)
        out.AddInt32(0); // method, randomness (0.0 bits), octave offset
    for (int i = 0; i < 6; ++i)
        out.AddFloat(0.5f);
    out.AddInt32(1);  // after leap
    out.AddInt32(5);  // start notes
    out.AddInt32(50); // range low
    out.AddInt32(70); // range high
    out.AddInt32(-3);
    out.AddInt32(4);
    out.AddInt32(0);
    out.AddFloat(0.9f); // velocity
    out.AddInt32(256);
    out.AddInt32(0);
    out.AddInt32(0);
    // Up to version 3 the two seed words take 8 bytes, from version 4 on 16. A wrong width here
    // would shift every later field by 8 bytes, so the checks on scale size and sections also
    // guard this branch.
    if (version <= 3)
    {
        out.AddUInt32(seedX);
        out.AddUInt32(seedY);
    }
    else
    {
        out.AddUInt64(seedX);
        out.AddUInt64(seedY);
    }
    // The time signature is packed into one word, numerator in the lowest byte and denominator in
    // the next. 6 + 2048 + 16777216 gives 16779270, and the test expects 6 and 8 back.
    out.AddUInt32(6 | (8 << 8) | (1u << 24)); // 6/8
    out.AddInt32(3);
    out.AddInt32(4);
    // Reads back as scale_size.
    out.AddInt32(7);
    out.AddInt32(0);
    if (version >= 3)
    {
        // All 34 weights share one value, so the test can tell that the block was read instead of
        // defaulted, but not whether the three tables inside it are in the right order.
        for (int i = 0; i < 12 + 11 + 11; ++i)
            out.AddFloat(0.125f);
        // The probabilities use 0.5 where the weights use 0.125, so a reader that stops the weight
        // block too early or too late finds the wrong number in p_vertical_offset.
        for (int i = 0; i < 12; ++i)
            out.AddFloat(0.5f);
        if (version >= 5) out.AddFloat(0.75f);
    }
    out.AddInt32(0); // motives
    out.AddInt32(1); // one section
    // The nine integers that open the section. The test looks for 768 as its length and 2 as its
    // transpose, values that differ from their neighbours so that a shift by one field shows.
    for (int32_t value : {1, 1, 768, 0, 2, 0, -1, -1, 1})
        out.AddInt32(value);
    out.AddFloat(0.5f); // contour (skipped by version 1)
    for (int i = 0; i < 3; ++i)
        out.AddInt32(0);
    out.AddInt32(1);
    // The 7 has to come back as param3. With 9, 8 and 7 in a row, a reader that is off by one
    // field picks up a different number.
    for (int32_t value : {600, 1, 9, 8, 7, 0, 0})
        out.AddInt32(value);
    // The variation's seed follows the same width rule as the main one above, and is checked with
    // the same pair of words, 1 and 2.
    if (version <= 3)
    {
        out.AddUInt32(1);
        out.AddUInt32(2);
    }
    else
    {
        out.AddUInt64(1);
        out.AddUInt64(2);
    }
    // The tail of version 6 is a float, two 64-bit seed words and a 16-bit value, 4 + 16 + 2 = 22
    // bytes. The tests that count back from the end of a chunk use this same size.
    if (version == 6)
    {
        out.AddFloat(0.1f);
        out.AddUInt64(3);
        out.AddUInt64(4);
        out.AddInt16(0);
    }
    return StoredBytes(out);
}
} // namespace

TEST(MelodyEditorSettingsChunk, DefaultsAndARichMelodyRoundTrip)
{
    const MelodyEditorSettings fresh;
    MelodyEditorSettings read;
    // Cleared before reading so that the defaults found afterwards must come from the chunk.
    // Without this, a reader that skipped these fields would still pass, because a new object
    // already holds the same values.
    read.p_vertical_offset = 0.0f;
    read.scale_note_weights.fill(0.0f);
    const std::vector<uint8_t> freshBytes = Stored(fresh);
    EXPECT_EQ(std::string(freshBytes.begin(), freshBytes.begin() + 4), "oleM");
    ASSERT_EQ(ReadInto(read, freshBytes), 0);
    EXPECT_EQ(read.scale_note_weights, fresh.scale_note_weights);
    EXPECT_EQ(read.leap_up_weights, fresh.leap_up_weights);
    EXPECT_EQ(read.leap_down_weights, fresh.leap_down_weights);
    EXPECT_FLOAT_EQ(read.p_vertical_offset, 0.4f);
    EXPECT_EQ(read.start_notes, 21);
    // Storing what was read must give the same bytes, which covers the stored fields that have no
    // check of their own.
    EXPECT_EQ(Stored(read), freshBytes);

    const MelodyEditorSettings rich = Rich();
    const std::vector<uint8_t> richBytes = Stored(rich);
    MelodyEditorSettings richRead;
    // Set on the target and not on the source. It has to survive the read, which shows that
    // Unflatten leaves fields outside the chunk alone.
    richRead.chord_options = 16;
    ASSERT_EQ(ReadInto(richRead, richBytes), 0);
    EXPECT_EQ(Stored(richRead), richBytes);
    ASSERT_EQ(richRead.motives.size(), 2u);
    EXPECT_EQ(richRead.motives[1]->notes->CountNotes(), 5);
    EXPECT_FLOAT_EQ(richRead.motives[1]->melody.steps, 0.9f);
    ASSERT_EQ(richRead.segments.size(), 2u);
    EXPECT_EQ(richRead.segments[0].variations.size(), 2u);
    EXPECT_EQ(richRead.segments[0].variations[0].type, MelodyVariationType::RhythmDisplacement)
        << "kept sorted by type";
    EXPECT_EQ(richRead.segments[1].transpose, -2);
    EXPECT_EQ(richRead.signature_numerator, 3);
    EXPECT_EQ(richRead.rng, rich.rng);
    EXPECT_EQ(richRead.chord_options, 16) << "runtime state is not stored";
    EXPECT_EQ(richRead.GetMelodyLength(), 512 + 1024);
}

TEST(MelodyEditorSettingsChunk, OlderVersionsFromTheirFieldLists)
{
    for (int32_t version = 1; version <= 6; ++version)
    {
        // Adds the version number to any failure inside the loop, since the same expectations run
        // six times.
        SCOPED_TRACE(version);
        MelodyEditorSettings settings;
        ASSERT_EQ(ReadInto(settings, LegacyMelo(version, 1, 2)), 0);
        EXPECT_EQ(settings.rhythm_feel, 1);
        EXPECT_EQ(settings.note_range_high, 70);
        EXPECT_EQ(settings.signature_numerator, 6);
        EXPECT_EQ(settings.signature_denominator, 8);
        EXPECT_EQ(settings.scale_size, 7);
        // Old seeds are widened by joining the two 32-bit words, first as the high half and second
        // as the low half, and using the result for both 64-bit words. With 1 and 2 that is 2^32 +
        // 2 twice. From version 4 the words are taken as they stand.
        if (version <= 3)
            EXPECT_EQ(settings.rng, (RandomState{(1ull << 32) + 2, (1ull << 32) + 2}));
        else
            EXPECT_EQ(settings.rng, (RandomState{1, 2}));
        // Fields a version did not have yet must keep the defaults of a new object, so old chunks
        // read as if nobody had changed them. Here that is the weight tables and 0.4 for
        // p_vertical_offset.
        if (version <= 2)
        {
            EXPECT_EQ(settings.scale_note_weights, MelodyEditorSettings().scale_note_weights);
            EXPECT_FLOAT_EQ(settings.p_vertical_offset, 0.4f);
        }
        else
        {
            EXPECT_FLOAT_EQ(settings.scale_note_weights[0], 0.125f);
            EXPECT_FLOAT_EQ(settings.p_vertical_offset, 0.5f);
        }
        EXPECT_FLOAT_EQ(settings.p_transpose_notes, version >= 5 ? 0.75f : 0.2f);
        ASSERT_EQ(settings.segments.size(), 1u);
        const auto& segment = settings.segments[0];
        EXPECT_EQ(segment.length, 768);
        EXPECT_EQ(segment.transpose, 2);
        // The contour is in the bytes of every version, but version 1 must step over it and end up
        // with 1.0. The variation that follows only reads correctly if those four bytes were
        // really consumed.
        EXPECT_FLOAT_EQ(segment.contour, version == 1 ? 1.0f : 0.5f);
        ASSERT_EQ(segment.variations.size(), 1u);
        EXPECT_EQ(segment.variations[0].type, MelodyVariationType::SplitLongNotes);
        EXPECT_EQ(segment.variations[0].param3, 7);
        if (version <= 3)
            EXPECT_EQ(segment.variations[0].seed, (RandomState{(1ull << 32) + 2, (1ull << 32) + 2}));
        else
            EXPECT_EQ(segment.variations[0].seed, (RandomState{1, 2}));
        // Before version 6 there is no tail, so the range stays 0 and the velocity seed keeps its
        // fixed default.
        EXPECT_FLOAT_EQ(settings.velocity_range, version == 6 ? 0.1f : 0.0f);
        EXPECT_EQ(settings.velocity_seed.s0, version == 6 ? 3u : 0x123456789ABCDEF0ull);
    }
}

TEST(MelodyEditorSettingsChunk, MotiveLimitAndHostileChunks)
{
    // Sixteen motives do not fit four bits: refused on write, capped on read.
    MelodyEditorSettings many = Rich();
    // Rich() brings two motives and the loop adds thirteen. Fifteen is the largest number four
    // bits can hold, so this is the fullest settings object that can still be stored.
    while (many.motives.size() < 15)
        many.motives.push_back(Motive(1));
    const std::vector<uint8_t> fifteen = Stored(many);
    many.motives.push_back(Motive(2));
    PBuffer refused;
    EXPECT_EQ(many.Flatten(&refused), -1);
    // The refusal must come before the first byte is written; a caller would otherwise be left
    // with half a chunk in its buffer.
    EXPECT_EQ(refused.Length(), 0);

    // The fifteen-motive chunk with a sixteenth motive spliced in after the fifteenth.
    std::vector<uint8_t> sixteen = fifteen;
    PBuffer extra;
    FlattenMotives({}, &extra);
    std::vector<std::unique_ptr<NoteListWithOptions>> one;
    one.push_back(Motive(4));
    FlattenMotives(one, &extra);
    const std::vector<uint8_t> extraBytes = StoredBytes(extra);
    PBuffer probe;
    // A copy of the same settings, so the fixed fields in front of the motive count take the same
    // number of bytes as in the fifteen-motive chunk. Clearing motives and sections leaves just
    // the two counts and the tail behind them, whose sizes are known.
    MelodyEditorSettings withoutMotives = many;
    withoutMotives.motives.clear();
    withoutMotives.segments.clear();
    // Where the motive count sits: after the fixed fields, which the settings without motives end with
    // (segment count, tail: 4 + 4 + 16 + 2 bytes).
    const size_t countAt = Stored(withoutMotives).size() - (4 + 4 + 16 + 2) - 4;
    // Guards the offset before the byte is overwritten. The count is stored low byte first and
    // both 15 and 16 fit in one byte, so changing this byte alone raises the count.
    ASSERT_EQ(sixteen[countAt], 15);
    sixteen[countAt] = 16;
    size_t afterMotives = fifteen.size();
    {
        // The motives end where the section count begins: find it by reading the fifteen-motive chunk.
        MelodyEditorSettings probeRead;
        PBuffer in = PBuffer::Borrow(fifteen.data(), static_cast<int32_t>(fifteen.size()));
        ASSERT_EQ(probeRead.Unflatten(&in), 0);
        PBuffer tail;
        // With the motives gone, everything after the count in this chunk is the sections and the
        // tail, byte for byte as long as in the full chunk. If that part is S bytes, the fifteen
        // motives end S bytes before the end of the full chunk.
        MelodyEditorSettings sectionsOnly = probeRead;
        sectionsOnly.motives.clear();
        afterMotives = fifteen.size() - (Stored(sectionsOnly).size() - countAt - 4);
    }
    sixteen.insert(sixteen.begin() + static_cast<std::ptrdiff_t>(afterMotives), extraBytes.begin(),
                   extraBytes.end());
    MelodyEditorSettings capped;
    ASSERT_EQ(ReadInto(capped, sixteen), 0);
    // The sixteenth motive is dropped but its bytes still have to be read past. If they were not,
    // they would be taken for the section count and the check on the two sections would fail.
    EXPECT_EQ(capped.motives.size(), 15u);
    EXPECT_EQ(capped.segments.size(), 2u) << "the sections after the dropped motive still read";

    // Every cut of a rich chunk reads without fault; a wrong tag or version is refused and changes nothing.
    const std::vector<uint8_t> rich = Stored(Rich());
    // Starts at 8 so the tag and version are whole and the cut always falls in the fields behind
    // them. Steps of 3 move the cut through all four positions within a 4-byte field (8, 11, 14,
    // 17) instead of always hitting a boundary.
    for (size_t cut = 8; cut < rich.size(); cut += 3)
    {
        MelodyEditorSettings settings;
        PBuffer in = PBuffer::Borrow(rich.data(), static_cast<int32_t>(cut));
        const int32_t result = settings.Unflatten(&in);
        EXPECT_TRUE(result == 0 || result == -1) << cut;
        // A shortened chunk may give fewer motives than the two that were written, but never more.
        EXPECT_LE(settings.motives.size(), 2u);
    }
    // The nearest values outside the supported versions 1 to 6, one on each side.
    for (int32_t version : {0, 7})
    {
        std::vector<uint8_t> bad = rich;
        // Byte 4 is the low byte of the version and the bytes above it are already 0, so this sets
        // the whole number.
        bad[4] = static_cast<uint8_t>(version);
        MelodyEditorSettings kept = Rich();
        EXPECT_EQ(ReadInto(kept, bad), -1);
        EXPECT_EQ(kept.motives.size(), 2u);
    }

    // Huge section and variation counts over a short tail end with the data.
    MelodyEditorSettings plain;
    plain.rng = {1, 1};
    std::vector<uint8_t> hostile = Stored(plain);
    // The section count is the last field before the 22-byte tail, because these settings have no
    // sections.
    const size_t sectionCountAt = hostile.size() - (4 + 16 + 2) - 4;
    // The highest byte of the count. It turns 0 into 0x7F000000, about 2.1 billion and still
    // positive, so a check for negative counts does not catch it. The read has to stop when the
    // data runs out, before anything is sized by that count.
    hostile[sectionCountAt + 3] = 0x7F;
    MelodyEditorSettings hostileRead;
    EXPECT_EQ(ReadInto(hostileRead, hostile), 0);
    EXPECT_TRUE(hostileRead.segments.empty()) << "22 bytes hold no section";
}

// Values that reach the renderer's conversions to pitches and levels: one that is no number refuses the chunk
// and leaves the settings as they were; one past its range reads as its end, renders, and writes back to a
// chunk that reads the same.
TEST(MelodyEditorSettingsChunk, StoredValuesAreNumbersWithinTheirRange)
{
    using Damage = void (*)(MelodyEditorSettings&, float);
    // Each row names a value, a way to write it, a way to read it and the ends it must be held to.
    // Lambdas without captures convert to plain function pointers, which keeps the table simple. A
    // new float field is covered by adding a row.
    const struct
    {
        const char* what;
        Damage damage;
        float (*read)(const MelodyEditorSettings&);
        float low;
        float high;
    } kFields[] = {
        {"contour", [](MelodyEditorSettings& s, float v) { s.segments[0].contour = v; },
         [](const MelodyEditorSettings& s) { return s.segments[0].contour; }, -64.0f, 64.0f},
        {"note velocity",
         [](MelodyEditorSettings& s, float v) { s.motives[0]->notes->notes.ItemAt(1)->velocity = v; },
         [](const MelodyEditorSettings& s) { return s.motives[0]->notes->notes.ItemAt(1)->velocity; }, 0.0f,
         1.0f},
        {"velocity", [](MelodyEditorSettings& s, float v) { s.velocity = v; },
         [](const MelodyEditorSettings& s) { return s.velocity; }, 0.0f, 1.0f},
        {"probability", [](MelodyEditorSettings& s, float v) { s.p_contour = v; },
         [](const MelodyEditorSettings& s) { return s.p_contour; }, 0.0f, 1.0f},
        {"leap weight", [](MelodyEditorSettings& s, float v) { s.leap_up_weights[2] = v; },
         [](const MelodyEditorSettings& s) { return s.leap_up_weights[2]; }, 0.0f, 1000.0f},
    };
    for (const auto& field : kFields)
    {
        for (float bad : {std::nanf(""), INFINITY, -INFINITY})
        {
            // Damage goes through the normal writer. Stored() expects it to succeed, so Flatten
            // passes such values on unchecked and the whole burden lies on Unflatten.
            MelodyEditorSettings damaged = Rich();
            field.damage(damaged, bad);
            MelodyEditorSettings kept = Rich();
            // Marks the target. The refusal may come late in the chunk, as for a contour in the
            // sections, and fields read before that point must not have been copied into the
            // settings.
            kept.velocity = 0.5f;
            EXPECT_EQ(ReadInto(kept, Stored(damaged)), -1) << field.what << " " << bad;
            EXPECT_EQ(kept.velocity, 0.5f) << "a refused chunk changes nothing";
            EXPECT_EQ(kept.motives.size(), 2u);
        }
        // Infinity is refused above, but these are finite numbers, so they are accepted and moved
        // to the nearest end of the range: 1e30 becomes 64 for the contour and 1 for a velocity.
        for (float huge : {1e30f, -1e30f})
        {
            MelodyEditorSettings damaged = Rich();
            field.damage(damaged, huge);
            MelodyEditorSettings read;
            ASSERT_EQ(ReadInto(read, Stored(damaged)), 0) << field.what << " " << huge;
            EXPECT_EQ(field.read(read), huge > 0 ? field.high : field.low) << field.what << " " << huge;
            PhraseNoteList events(PhraseNoteList::kEmpty);
            // Nothing is asserted about the events; the point is that rendering with the limited
            // values completes.
            read.RenderToEvents(events);
            const std::vector<uint8_t> written = Stored(read);
            MelodyEditorSettings again;
            ASSERT_EQ(ReadInto(again, written), 0) << field.what;
            // Values already held to their range must pass a second read unchanged, so the bytes
            // settle after one round.
            EXPECT_EQ(Stored(again), written) << field.what;
        }
    }
}

TEST(MelodyEditorSettingsCopies, TakeTheStoredStateOnly)
{
    MelodyEditorSettings source = Rich();
    // These three fields are not in the chunk. Each is given a value that a new object does not
    // have, so copying one by mistake shows up.
    source.chord_options = 16;
    source.assignment_mode = 2;
    source.use_global_chords = true;
    MelodyEditorSettings copy;
    // Assignment to an existing object, not construction from one, so this runs the assignment
    // operator.
    copy = source;
    EXPECT_EQ(copy.motives.size(), 2u);
    // The note lists must be separate objects. With a shared list, editing the copy's motive would
    // change the source as well.
    EXPECT_NE(copy.motives[0]->notes.get(), source.motives[0]->notes.get());
    EXPECT_EQ(copy.segments.size(), 2u);
    EXPECT_EQ(copy.rng, source.rng);
    EXPECT_EQ(copy.chord_options, 13);
    EXPECT_EQ(copy.assignment_mode, 0);
    EXPECT_FALSE(copy.use_global_chords);
    EXPECT_EQ(Stored(copy), Stored(source));

    MelodyEditorSettings::MelodySegment segment;
    auto& added = segment.GetOrAddVariation(MelodyVariationType::Simplify, 1, 0, 0);
    added.param2 = 9;
    // The arguments matter only when a variation of that type is added. One exists already, so 5,
    // 5, 5 are ignored and param2 keeps the 9 set through the reference.
    EXPECT_EQ(segment.GetOrAddVariation(MelodyVariationType::Simplify, 5, 5, 5).param2, 9)
        << "found, not added";
    EXPECT_EQ(segment.variations.size(), 1u);
    EXPECT_EQ(segment.FindVariationByType(MelodyVariationType::LeadInNotes), nullptr);
}

TEST(MelodyEditorSettingsEdits, ScaleRangeAndDuplicatedSections)
{
    // Octaves count from the root at or above middle C. C major: 48 is the root an octave below (-7), 72 an
    // octave above (7). A minor (root A4 = 69): 48 is C3, the third degree above A2, two octaves down:
    // 2 - 14 = -12.
    MelodyEditorSettings settings = Rich();
    // Set on the settings but not on the sections, so the loop below shows that UpdateFromScale
    // also hands velocity and note length mode down to each section.
    settings.velocity = 0.6f;
    settings.note_length_mode = -1;
    const Scale major("Major", 0, nullptr);
    settings.UpdateFromScale(&major);
    EXPECT_EQ(settings.degree_low, -7);
    EXPECT_EQ(settings.degree_high, 7);
    EXPECT_EQ(settings.scale_size, 7);
    for (const auto& segment : settings.segments)
    {
        EXPECT_EQ(segment.scale_size, 7);
        EXPECT_EQ(segment.note_length_mode, -1);
        EXPECT_FLOAT_EQ(segment.velocity, 0.6f);
    }
    Scale minor("Minor", 0, nullptr);
    minor.root = 9;
    // The degree table is rebuilt once the root has been changed by hand, before the scale is
    // used.
    minor.UpdateDegreeTable();
    settings.UpdateFromScale(&minor);
    EXPECT_EQ(settings.degree_low, -12);
    // Changing the lowest note makes the stored degree out of date, so a recalculation would show.
    // Without a scale there is nothing to count degrees in, and -12 has to remain.
    settings.note_range_low = 30;
    settings.UpdateFromScale(nullptr);
    EXPECT_EQ(settings.degree_low, -12) << "without a scale the range stays";

    // The result is the index of the copy, placed right after its original; the old second section
    // moves to index 2. With false, as further down, the result is the index that was passed in.
    // An index outside the list gives -1.
    ASSERT_EQ(settings.DuplicateSegment(0, true), 1);
    ASSERT_EQ(settings.segments.size(), 3u);
    EXPECT_EQ(settings.segments[1].length, 512);
    EXPECT_EQ(settings.segments[1].variations.size(), 2u);
    EXPECT_EQ(settings.segments[2].motive, 2);
    EXPECT_EQ(settings.DuplicateSegment(2, false), 2);
    EXPECT_EQ(settings.segments[3].motive, 2);
    EXPECT_EQ(settings.GetMelodyLength(), 512 * 2 + 1024 * 2);
    EXPECT_EQ(settings.DuplicateSegment(9, true), -1);
}

TEST(MelodyEditorSettingsEdits, SplittingASectionSplitsItsMotive)
{
    // A motive of 1024 ticks: notes at 0 (256), 384 (256, crossing the split at 512), 512 and 768.
    MelodyEditorSettings settings;
    auto list = std::make_unique<NoteList>(1024);
    for (const auto& [start, length, note] :
         std::vector<std::tuple<int, int, int>>{{0, 256, 0}, {384, 256, 1}, {512, 128, 2}, {768, 256, 3}})
    {
        BasicNote added;
        added.start = start;
        added.length = length;
        added.note = note;
        list->AddNote(added);
    }
    settings.motives.push_back(std::make_unique<NoteListWithOptions>(std::move(list)));
    MelodyEditorSettings::MelodySegment section;
    section.transpose = 3;
    settings.segments.push_back(section);

    // True means only that nothing went wrong. A position at either end of the section leaves no
    // part to split off, which is why the motive count is checked as well.
    EXPECT_TRUE(settings.SplitSegment(0, 0)) << "outside the section: nothing to do";
    EXPECT_TRUE(settings.SplitSegment(0, 1024));
    EXPECT_EQ(settings.motives.size(), 1u);

    ASSERT_TRUE(settings.SplitSegment(0, 512));
    ASSERT_EQ(settings.motives.size(), 2u);
    ASSERT_EQ(settings.segments.size(), 2u);
    auto notesOf = [](const NoteList& list)
    {
        std::vector<std::tuple<int, int, int>> out;
        for (int i = 0; i < list.CountNotes(); ++i)
            out.emplace_back(list.notes.ItemAt(i)->start, list.notes.ItemAt(i)->length,
                             list.notes.ItemAt(i)->note);
        return out;
    };
    // The note at 384 lasts until 640 and is cut at 512. Its first 128 ticks stay here, and the
    // other 128 open the second motive as a note of the same pitch.
    EXPECT_EQ(notesOf(*settings.motives[0]->notes),
              (std::vector<std::tuple<int, int, int>>{{0, 256, 0}, {384, 128, 1}}));
    EXPECT_EQ(settings.motives[0]->notes->length, 512);
    // Starts are counted from the split, so 512 becomes 0 and 768 becomes 256. Two notes now start
    // at 0, the carried one ahead of the one that began there.
    EXPECT_EQ(notesOf(*settings.motives[1]->notes),
              (std::vector<std::tuple<int, int, int>>{{0, 128, 1}, {0, 128, 2}, {256, 256, 3}}));
    EXPECT_EQ(settings.motives[1]->notes->length, 512);
    EXPECT_EQ(settings.segments[0].length, 512);
    EXPECT_EQ(settings.segments[1].length, 512);
    EXPECT_EQ(settings.segments[1].motive, 2);
    EXPECT_EQ(settings.segments[1].rhythm, 2);
    EXPECT_EQ(settings.segments[1].transpose, 3) << "the new section is a copy";

    // Eight motives: refused; a silent section: refused.
    while (settings.motives.size() < 8)
        settings.motives.push_back(std::make_unique<NoteListWithOptions>(std::make_unique<NoteList>(256)));
    // 256 lies inside the 512-tick section, so only the number of motives can cause the refusal.
    // The limit for splitting is eight, lower than the fifteen a chunk can hold.
    EXPECT_FALSE(settings.SplitSegment(0, 256));
    // Back to two motives, so that the next refusal can only come from the silent section.
    settings.motives.resize(2);
    settings.segments[0].motive = 0;
    EXPECT_FALSE(settings.SplitSegment(0, 256));
    EXPECT_EQ(settings.segments.size(), 2u);
}

namespace
{
// Adds nothing to the shared fixture; it only gives the test a suite name of its own.
class MelodyGlobalChords : public pitch_generator_test::PitchGeneratorFixture
{
};
} // namespace

TEST_F(MelodyGlobalChords, ChordsBecomeSortedDegreesUnderTheScale)
{
    // C major under C - G7 - D: C E G is I III V; G7 (G B D F) is V VII II IV, root V; D's F# is IV raised.
    ChordProgression progression;
    for (const auto& [name, length] :
         std::vector<std::pair<const char*, int>>{{"C", 1024}, {"G7", 512}, {"D", 256}})
    {
        BasicChord chord(name);
        chord.length = length;
        // The chords end up in the order they are inserted here. Their starts follow from the
        // lengths before them: 0, 1024, then 1024 + 512 = 1536.
        progression.InsertChord(chord, -1);
    }
    Scale major;
    major.SetFromText("C Major");
    MelodyEditorSettings settings;
    settings.SetGlobalChords(true, progression, major);
    EXPECT_TRUE(settings.use_global_chords);
    ASSERT_EQ(settings.global_chords.size(), 3u);
    auto pairs = [](const GlobalChordEntry& entry)
    {
        std::vector<std::pair<int, int>> out;
        for (const auto& note : entry.notes)
            out.emplace_back(note.degree, note.offset);
        return out;
    };
    const auto& c = settings.global_chords[0];
    EXPECT_EQ(c.start, 0);
    EXPECT_EQ(c.length, 1024);
    EXPECT_EQ(pairs(c), (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}, {4, 0}}));
    const auto& g7 = settings.global_chords[1];
    EXPECT_EQ(g7.start, 1024);
    // The notes are sorted by degree, so the root is not always the first of them. For G7 the
    // sorted list begins with degree 1 while the root is degree 4, and it has to be kept
    // separately.
    EXPECT_EQ((std::pair<int, int>{g7.root.degree, g7.root.offset}), (std::pair<int, int>{4, 0}));
    EXPECT_EQ(pairs(g7), (std::vector<std::pair<int, int>>{{1, 0}, {3, 0}, {4, 0}, {6, 0}}));
    const auto& d = settings.global_chords[2];
    EXPECT_EQ(d.start, 1536);
    // Degrees count from 0. F sharp is no note of C major, so it is stored as degree 3 (F) with an
    // offset of one semitone; D and A are degrees 1 and 5 with no offset.
    EXPECT_EQ(pairs(d), (std::vector<std::pair<int, int>>{{1, 0}, {3, 1}, {5, 0}}));

    // Switching off also empties the list, so no entries from the earlier progression remain.
    settings.SetGlobalChords(false, ChordProgression(), major);
    EXPECT_FALSE(settings.use_global_chords);
    EXPECT_TRUE(settings.global_chords.empty());
}
