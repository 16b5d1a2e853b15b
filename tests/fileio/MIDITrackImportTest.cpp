/*
 * Builds small MIDI files in memory byte by byte, loads them through MidiImportContext and checks
 * the records, notes, statistics and messages that come out. The byte helpers make single events,
 * Join strings them into a track chunk, and SMFImage wraps the chunks into a file. Loaded then
 * runs the two steps in their required order, reading first and Finish second, and keeps the
 * context alive for the checks. Note starts and lengths are in file ticks, while the ends of
 * records and the grid positions of signatures are in model ticks, 256 to a quarter. The last test
 * does without Loaded and reads files written by notation programs from disk.
 */
#include "fileio/MIDITrackImport.h"
#include "tests/fileio/NotationPrograms.h"
#include "tests/fileio/SMFTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace midi_track_import_test
{

namespace
{
using Bytes = std::vector<uint8_t>;

// Appends the parts in the order given. Delta times count from the previous event, so moving a
// part also moves everything after it.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}
// The delta is written as a single byte, which holds for 0 to 127 only: from 128 on the top bit
// would tell the reader that another byte follows. Longer gaps need several events or hand-written
// bytes. The channel counts from 0, so 9 gives status 0x99, and velocity 0 makes the event a
// note-off.
Bytes On(int delta, int channel, int key, int velocity = 100)
{
    return {static_cast<uint8_t>(delta), static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key),
            static_cast<uint8_t>(velocity)};
}
// A real note-off with status 0x80, under the same limit of 127 for the delta. The tests that want
// the other way of ending a note use On with velocity 0.
Bytes Off(int delta, int channel, int key)
{
    return {static_cast<uint8_t>(delta), static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0};
}
// A text meta event at delta 0. Type 3 is a track name and type 4 an instrument name.
Bytes Name(const std::string& text, int type = 3)
{
    Bytes out = {0x00, 0xFF, static_cast<uint8_t>(type)};
    // The length is a variable-length number of one or two bytes, enough for texts of up to 16383
    // characters. For 200 characters, 200 >> 7 is 1 and gives 0x81, then 200 & 0x7F is 72 and
    // gives 0x48; the reader gets 1 × 128 + 72 back.
    if (text.size() >= 128) out.push_back(static_cast<uint8_t>(0x80 | text.size() >> 7));
    out.push_back(static_cast<uint8_t>(text.size() & 0x7F));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// Owns the context that data() and record() refer into, so a reference taken from it is good only
// as long as the Loaded object lives.
struct Loaded
{
    MidiImportContext context;
    PString result;
    PString warnings;

    explicit Loaded(const Bytes& file, bool finish = true)
    {
        // The constructor asserts nothing. Errors stay in result and remarks in warnings, so that
        // tests of damaged files can look at both.
        context.LoadMIDIBytes(result, file.data(), file.size(), "test.mid", warnings);
        // Runs even when reading reported an error, so partial data goes through the same
        // finishing step as a complete file.
        if (finish) context.data.Finish();
    }
    MidiImportData& data() { return context.data; }
    // Checked access: a wrong index throws and fails the test instead of reading past the vector.
    MIDITrackInfo& record(size_t i) { return *context.data.records.at(i); }
};

TEST(MIDITrackImport, RecordsPerTrackChunkAndChannel)
{
    // One chunk on channels 1 and 10 (0 and 9 as the file counts them).
    Loaded mixed(SMFImage(0, 96, {Join({On(0, 0, 60), On(0, 9, 36), Off(96, 0, 60), Off(0, 9, 36)})}));
    ASSERT_EQ(mixed.result.View(), "");
    // Both notes share one chunk, so it is the channel alone that splits them into two records.
    ASSERT_EQ(mixed.data().records.size(), 2u);
    EXPECT_EQ(mixed.record(0).kindText, "Monophonic");
    EXPECT_EQ(mixed.record(1).kindText, "Percussion");
    EXPECT_EQ(mixed.record(1).analyse, 0);
    // Channel 9 in the file's count is the percussion channel. Its record is kept, but neither
    // analysed nor converted.
    EXPECT_EQ(mixed.record(1).convert, 0);
    EXPECT_EQ(mixed.record(0).analyse, 1);

    // Two chunks of the same name on one channel stay two records. A chunk that goes back to a channel after
    // another returns to the first record of that channel and name: here the first chunk's.
    Loaded same(SMFImage(1, 96,
                         {Join({Name("Piano"), On(0, 0, 60), Off(96, 0, 60)}),
                          Join({Name("Piano"), On(0, 0, 64), Off(96, 0, 64), On(0, 1, 40), Off(96, 1, 40),
                                On(0, 0, 67), Off(96, 0, 67)})}));
    // The three are the first chunk on channel 0, the second chunk on channel 0 and the second
    // chunk on channel 1.
    ASSERT_EQ(same.data().records.size(), 3u);
    // Key 60 comes from the first chunk. Key 67 is from the second, but it follows the switch to
    // channel 1 and so lands here; record 1 is left with key 64 alone.
    EXPECT_EQ(same.record(0).notes.Notes().size(), 2u);
    EXPECT_EQ(same.record(1).notes.Notes().size(), 1u);
    EXPECT_EQ(same.record(1).name.View(), "Piano");
    EXPECT_EQ(same.record(2).channel, 1);

    // An instrument name renames a record that has none.
    Loaded instrument(SMFImage(0, 96, {Join({On(0, 2, 60), Off(96, 2, 60), Name("Flute", 4)})}));
    // The name event comes after the notes, so a record can still be named once it has been
    // filled.
    EXPECT_EQ(instrument.record(0).name.View(), "Flute");
}

TEST(MIDITrackImport, NotesPairOldestFirst)
{
    struct Case
    {
        const char* what;
        int division;
        Bytes events;
        std::vector<std::pair<int64_t, int32_t>> notes; // start, length
    };
    // In the first case the notes start at 0 and 10 and the ends come at 20 and 30. Oldest first
    // gives lengths 20 and 20; newest first would give 30 and 10. A model tick is 0.375 file ticks
    // at 96 and 1.875 at 480, hence the shortest lengths of 1 and 2. That minimum also keeps a
    // closed note apart from one never closed, whose length is 0.
    const Case cases[] = {
        {"velocity-0 note-on closes the oldest open note of its pitch",
         96,
         Join({On(0, 0, 60), On(10, 0, 60), On(10, 0, 60, 0), On(10, 0, 60, 0)}),
         {{0, 20}, {10, 20}}},
        {"overlapping notes of one pitch close in the order they started",
         96,
         Join({On(0, 0, 62), On(48, 0, 62), Off(48, 0, 62), Off(48, 0, 62)}),
         {{0, 96}, {48, 96}}},
        {"a note closed where it started lasts one model tick: 1 file tick at 96",
         96,
         Join({On(0, 0, 60), Off(0, 0, 60)}),
         {{0, 1}}},
        {"… and 2 file ticks at 480", 480, Join({On(0, 0, 60), Off(0, 0, 60)}), {{0, 2}}},
        {"a note-off without an open note is ignored; a note never closed keeps length 0",
         96,
         Join({Off(0, 0, 61), On(0, 0, 60)}),
         {{0, 0}}},
    };
    for (const Case& c : cases)
    {
        Loaded file(SMFImage(0, c.division, {c.events}));
        // Also holds for the case with a stray note-off: it adds no record of its own.
        ASSERT_EQ(file.data().records.size(), 1u) << c.what;
        std::vector<std::pair<int64_t, int32_t>> got;
        for (const MIDIImportNote& note : file.record(0).notes.Notes())
            got.emplace_back(note.start, note.length);
        EXPECT_EQ(got, c.notes) << c.what;
    }
}

TEST(MIDITrackImport, Classification)
{
    // Quarter notes at 96 with a whole quarter of overlap once, then twice.
    const Bytes once =
        Join({On(0, 0, 60), On(96, 0, 62), Off(96, 0, 60), Off(0, 0, 62), On(0, 0, 64), Off(96, 0, 64)});
    // Key 60 sounds from 0 to 192, 62 from 96 to 288 and 64 from 192 to 384, so there are two
    // overlaps of 96 ticks. In the list above 62 already ends at 192, where 64 starts, and only
    // the first overlap remains.
    const Bytes twice =
        Join({On(0, 0, 60), On(96, 0, 62), Off(96, 0, 60), On(0, 0, 64), Off(96, 0, 62), Off(96, 0, 64)});
    // Three hits and no note-off, on channel 3, so the verdict can't come from the channel number.
    const Bytes drums = Join({On(0, 3, 36), On(48, 3, 38), On(48, 3, 36)});
    struct Case
    {
        const char* what;
        Bytes events;
        const char* kind;
        int flags;
    };
    const Case cases[] = {
        {"one large overlap is tolerated", once, "Monophonic", 1},
        {"a second makes the track polyphonic", twice, "Polyphonic", 2},
        {"a drum track without note-offs off channel 10", drums, "Probably percussion", 5},
    };
    for (const Case& c : cases)
    {
        Loaded file(SMFImage(0, 96, {c.events}));
        ASSERT_EQ(file.data().records.size(), 1u) << c.what;
        EXPECT_EQ(file.record(0).kindText, c.kind) << c.what;
        EXPECT_EQ(file.record(0).kindFlags, c.flags) << c.what;
    }
    Loaded drum(SMFImage(0, 96, {drums}));
    // A track that is only probably percussion is left out of analysis just like one on the
    // percussion channel.
    EXPECT_EQ(drum.record(0).analyse, 0);
    Loaded lone(SMFImage(0, 96, {On(0, 3, 36)}));
    EXPECT_EQ(lone.record(0).onsetDensity, 0.0f) << "a lone note of length 0 at tick 0: 0, not NaN";

    Loaded stats(SMFImage(0, 96, {once}));
    const MIDITrackInfo& r = stats.record(0);
    EXPECT_EQ(r.distinctPitches, 3);
    EXPECT_EQ(r.lowestPitch, 60);
    EXPECT_EQ(r.highestPitch, 64);
    EXPECT_EQ(r.firstBeat, 0);
    // 288 file ticks × 256 / 96 = 768 model ticks.
    EXPECT_EQ(r.end, 3 * 256);
    // In quarters: 384 file ticks over three notes are 128 each, or 1.33 quarters.
    EXPECT_FLOAT_EQ(r.averageLength, (192.0f + 96.0f + 96.0f) / (3 * 96.0f));
    // Onsets per quarter: three notes in 288 / 96 = 3 quarters give 1.
    EXPECT_FLOAT_EQ(r.onsetDensity, 3.0f * 96 / 288);
    // The same moment in both units: fileLength counts file ticks, end counts model ticks.
    EXPECT_EQ(stats.data().fileLength, 288);
    EXPECT_EQ(stats.data().end, 3 * 256);
}

TEST(MIDITrackImport, ControllersProgramsTempoKeyAndSignatures)
{
    // Tempo is stored as microseconds per quarter: 0x07A120 is 500000 and 0x0927C0 is 600000. A
    // signature's second byte is a power of two, so 3, 2 reads as 3/4.
    Bytes events = Join({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, // 120 BPM
                         {0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0}, // 100 BPM: the later one wins
                         {0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08},
                         {0x00, 0xC0, 0x05, 0x00, 0xC0, 0x05, 0x00, 0xC0, 0x06, 0x00, 0xC0, 0x07},
                         On(0, 0, 60)});
    // Six controllers go in and only number 7 is expected to come out; the pitch bend added after
    // them is kept as well.
    for (int controller : {7, 0, 32, 40, 100, 121})
        events.insert(events.end(), {0x00, 0xB0, static_cast<uint8_t>(controller), 0x40});
    events.insert(events.end(), {0x00, 0xE0, 0x00, 0x50});
    events.insert(events.end(), {0x64, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08}); // 6/8 at file tick 100
    // The note ends 100 ticks after the second signature, at tick 200, which gives both signatures
    // exactly 100 ticks.
    events = Join({events, Off(100, 0, 60)});
    Loaded file(SMFImage(0, 96, {events}));
    ASSERT_EQ(file.result.View(), "");
    EXPECT_FLOAT_EQ(file.data().tempo, 100.0f);
    const std::vector<MidiControllerEvent>& controllers = file.record(0).controllers;
    ASSERT_EQ(controllers.size(), 2u);
    EXPECT_EQ(controllers[0].data1, 7);
    // Pitch bends share the list with controllers, so the status byte has to be checked before
    // data1 is taken for a controller number.
    EXPECT_EQ(controllers[1].status, 0xE0);
    EXPECT_EQ(controllers[1].data2, 0x50);
    // The first program stays, unlike the tempo, where the last one does. The programs 6 and 7
    // that follow lead to a single line of warning.
    EXPECT_EQ(file.record(0).program, 5);
    EXPECT_EQ(file.warnings.View(), "Multiple program changes in channel #0!\n");

    ASSERT_EQ(file.data().signatures.size(), 2u);
    const MidiSignatureChange& late = file.data().signatures[1];
    EXPECT_EQ(late.tick, 100);
    EXPECT_EQ(late.gridTick, 256) << "100 × 256 / 96 = 266, on the grid of 64: 256";
    EXPECT_EQ(late.numerator, 6);
    EXPECT_EQ(late.denominator, 8);
    int numerator = 0, denominator = 0;
    file.data().GetMainTimeSignature(numerator, denominator);
    EXPECT_EQ(numerator, 3) << "3/4 and 6/8 cover 100 ticks each: the earliest wins the tie";
    // Here 3/4 lasts 0x10 = 16 ticks and 6/8 the remaining 100, so the time covered decides and
    // not the position.
    Loaded longer(SMFImage(0, 96,
                           {Join({{0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08},
                                  On(0, 0, 60),
                                  {0x10, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08},
                                  Off(100, 0, 60)})}));
    longer.data().GetMainTimeSignature(numerator, denominator);
    EXPECT_EQ(numerator, 6);
    EXPECT_EQ(denominator, 8);
}

TEST(MIDITrackImport, KeySignaturesAreSigned)
{
    struct Case
    {
        int sharps, minor, root, mode;
    };
    // Roots are semitones above C. Each sharp adds a fifth of 7 semitones and a minor key 9 more,
    // all modulo 12: -2 major is -14, or 10, and 3 minor is 21 + 9 = 30, or 6. A count outside -7
    // to 7 leaves both values at -1, meaning no key.
    const Case cases[] = {
        {-2, 0, 10, 0},  // B flat major
        {3, 1, 6, 1},    // F sharp minor
        {-1, 0, 5, 0},   // F major: one flat, not A
        {0, 1, 9, 1},    // A minor
        {-7, 0, 11, 0},  // C flat major sounds as B
        {-8, 0, -1, -1}, // no key has eight flats: ignored
        {9, 0, -1, -1},
    };
    for (const Case& c : cases)
    {
        // The cast stores -2 as 0xFE. Read without its sign it would be 254 sharps.
        Loaded file(SMFImage(
            0, 96,
            {Join({{0x00, 0xFF, 0x59, 0x02, static_cast<uint8_t>(c.sharps), static_cast<uint8_t>(c.minor)},
                   On(0, 0, 60),
                   Off(96, 0, 60)})}));
        EXPECT_EQ(file.data().keyRoot, c.root) << c.sharps;
        EXPECT_EQ(file.data().keyMode, c.mode) << c.sharps;
    }
}

TEST(MIDITrackImport, EmptyRecordsAndResults)
{
    // A tempo-map chunk with a controller makes an empty first record: removed. An empty record between two
    // full ones stays and reads "Empty".
    Loaded front(SMFImage(1, 96,
                          {Bytes{0x00, 0xB0, 0x07, 0x40}, Join({On(0, 0, 60), Off(96, 0, 60)}),
                           Bytes{0x00, 0xB1, 0x07, 0x40}, Join({On(0, 2, 60), Off(96, 2, 60)})}));
    ASSERT_EQ(front.result.View(), "");
    // Four chunks give three records, since the empty one in front is dropped. Indices therefore
    // count from the first record that holds notes.
    ASSERT_EQ(front.data().records.size(), 3u);
    EXPECT_EQ(front.record(1).kindText, "Empty");
    // The empty record keeps its place in the list but is not marked for import.
    EXPECT_EQ(front.record(1).import, 0);

    Loaded controllersOnly(SMFImage(0, 96, {Bytes{0x00, 0xB0, 0x07, 0x40}}));
    EXPECT_EQ(controllersOnly.result.View(), "");
    // A file with controllers and no notes is no error, yet it leaves no records, so an empty
    // result text doesn't promise a record 0.
    EXPECT_TRUE(controllersOnly.data().records.empty());

    // The chunk holds nothing but an end-of-track event, and this does count as an error.
    Loaded nothing(SMFImage(0, 96, {Bytes{0x00, 0xFF, 0x2F, 0x00}}));
    EXPECT_EQ(nothing.result.View(), "Invalid or empty MIDI file.");

    // Reader errors are the result; what was read stays.
    Loaded damaged(SMFImage(0, 96, {Join({On(0, 0, 60), Off(96, 0, 60), {0x00, 0x90, 0x3C}})}));
    // The last note-on lacks its velocity byte. The note before it was complete and keeps its
    // record.
    EXPECT_EQ(damaged.result.View(), "message cut short by the end of its track chunk\n");
    EXPECT_EQ(damaged.data().records.size(), 1u);

    MidiImportContext context;
    PString result, warnings;
    context.LoadMIDIFile(result, "/nonexistent/folder/file.mid", warnings);
    EXPECT_EQ(result.View(), "The requested MIDI file could not be opened.");
    // The path is stored even when the file can't be opened.
    EXPECT_EQ(context.midipath.View(), "/nonexistent/folder/file.mid");
}

// Crafted files each give an error or a partial import; none crashes or hangs (the sanitizer pass runs this).
TEST(MIDITrackImport, HostileFiles)
{
    Bytes manyOns;
    // All notes start at tick 0 and none is closed. The keys cycle through 128 values, so up to
    // 7813 open notes pile up on one pitch.
    for (int i = 0; i < 1'000'000; ++i)
        manyOns.insert(manyOns.end(), {0x00, 0x90, static_cast<uint8_t>(i % 128), 0x40});
    Bytes smpte = SMFImage(0, 0, {Join({On(0, 0, 60), Off(50, 0, 60)})});
    // The division field follows the 4-byte tag, the 4-byte length, the format and the track
    // count, hence offset 12. 0xE7 is -25 as a signed byte, and the set top bit marks a division
    // in frames.
    smpte[12] = 0xE7; // 25 frames per second
    smpte[13] = 40;   // 40 ticks each: 1000 ticks a second, 500 a quarter at 120 BPM
    struct Case
    {
        const char* what;
        Bytes file;
        const char* result; // exact text, or null for "not empty"
        size_t records;
    };
    // The rows give the exact message and the number of records left. Where reading stops halfway,
    // the count of 1 shows that the notes before the damage survive. The checks below the loop
    // pick rows 6 and 7 by index, so new rows belong at the end.
    const Case cases[] = {
        {"division 0", SMFImage(0, 0, {Join({On(0, 0, 60), Off(96, 0, 60)})}),
         "The requested MIDI file could not be opened.", 0},
        {"SMPTE division", smpte, "", 1},
        {"a five-byte delta time",
         SMFImage(0, 96,
                  {Join({On(0, 0, 60), Off(96, 0, 60), {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40}})}),
         "variable-length number longer than four bytes\n", 1},
        {"a meta length past the chunk",
         SMFImage(0, 96, {Join({On(0, 0, 60), {0x00, 0xFF, 0x01, 0x7F, 'a'}})}),
         "event longer than its track chunk\n", 1},
        {"a million note-ons without offs", SMFImage(0, 96, {manyOns}), "", 1},
        {"a key signature of -8",
         SMFImage(0, 96, {Join({{0x00, 0xFF, 0x59, 0x02, 0xF8, 0x00}, On(0, 0, 60)})}), "", 1},
        {"a time-signature power of 40",
         SMFImage(0, 96, {Join({{0x00, 0xFF, 0x58, 0x04, 0x04, 0x28, 0x18, 0x08}, On(0, 0, 60)})}), "", 1},
        {"a zero-length lone note", SMFImage(0, 96, {Join({On(0, 0, 60), Off(0, 0, 60)})}), "", 1},
        {"a name longer than its buffer",
         SMFImage(0, 96, {Join({Name(std::string(200, 'n')), On(0, 0, 60)})}), "", 1},
    };
    for (const Case& c : cases)
    {
        Loaded file(c.file);
        EXPECT_EQ(file.result.View(), c.result) << c.what;
        EXPECT_EQ(file.data().records.size(), c.records) << c.what;
        for (const auto& record : file.data().records)
        {
            EXPECT_LT(record->name.Length(), MidiImportData::kNameCapacity) << c.what;
            // NaN is the one value that doesn't equal itself, so this comparison fails for it
            // alone.
            EXPECT_EQ(record->onsetDensity, record->onsetDensity) << c.what << ": not NaN";
        }
    }
    Loaded smpteFile(smpte);
    EXPECT_EQ(smpteFile.data().division, 500);
    EXPECT_NE(smpteFile.warnings.View().find("SMPTE"), std::string_view::npos);
    // Lengths stay in file ticks under an SMPTE division too; only the ticks per quarter are
    // derived.
    EXPECT_EQ(smpteFile.record(0).notes.Notes()[0].length, 50);

    Loaded power(cases[6].file);
    ASSERT_EQ(power.data().signatures.size(), 1u);
    // 2 to the power of 40 doesn't fit an int. The signature is kept with denominator 0, so code
    // that divides by it has to check first.
    EXPECT_EQ(power.data().signatures[0].denominator, 0);
    Loaded lone(cases[7].file);
    EXPECT_EQ(lone.record(0).notes.Notes()[0].length, 1);
    // A single file tick of sound still gives the record an end of one whole quarter.
    EXPECT_EQ(lone.record(0).end, 256);
}

// Files other programs wrote from our own scores: what the score says comes back.
TEST(MIDITrackImport, FilesFromNotationPrograms)
{
    struct Case
    {
        const char* program;
        const char* source;
        float tempo;
        int numerator, denominator;
        int keyRoot, keyMode;
        int notes; // melody notes of the first record with notes
    };
    const Case cases[] = {
        // Dotted quarter = 100 is 150 quarters a minute; two sharps, major.
        {"abc2midi", "Jig.abc", 150.0f, 6, 8, 2, 0, 20},
        // One flat: F major, not A.
        {"lilypond", "Waltz.ly", 90.0f, 3, 4, 5, 0, 12},
        // MuseScore writes an E minor key signature (one sharp) with the major flag: the file says G.
        {"mscore3", "March.mscx", 100.0f, 4, 4, 7, 0, 62},
    };
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    int ran = 0;
    for (const Case& c : cases)
    {
        std::string why;
        // An empty path means that the program couldn't produce the file, and why then holds the
        // reason. That row is skipped without failing the others.
        const std::string path = notation_programs::Generate(c.program, c.source, folder, &why);
        if (path.empty())
        {
            std::printf("skipped %s: %s\n", c.source, why.c_str());
            continue;
        }
        ++ran;
        MidiImportContext context;
        PString result, warnings;
        context.LoadMIDIFile(result, path.c_str(), warnings);
        // Without Loaded the test has to call Finish itself, before it looks at the records.
        context.data.Finish();
        EXPECT_EQ(result.View(), "") << c.source;
        // Files store whole microseconds per quarter, so 90 BPM becomes 666667 and reads back as
        // 89.99996.
        EXPECT_NEAR(context.data.tempo, c.tempo, 0.01f) << c.source;
        int numerator = 0, denominator = 0;
        context.data.GetMainTimeSignature(numerator, denominator);
        EXPECT_EQ(numerator, c.numerator) << c.source;
        EXPECT_EQ(denominator, c.denominator) << c.source;
        EXPECT_EQ(context.data.keyRoot, c.keyRoot) << c.source;
        EXPECT_EQ(context.data.keyMode, c.keyMode) << c.source;
        ASSERT_FALSE(context.data.records.empty()) << c.source;
        EXPECT_EQ(static_cast<int>(context.data.records[0]->notes.Notes().size()), c.notes) << c.source;
        // The note count doubles as the mark of the one polyphonic score. Another row with 62
        // notes would be expected to be polyphonic too.
        EXPECT_EQ(context.data.records[0]->kindText, c.notes == 62 ? "Polyphonic" : "Monophonic") << c.source;
    }
    // One program that ran is enough for a real result; the test counts as skipped only when none
    // did.
    if (ran == 0) GTEST_SKIP() << "no notation program could run here";
}

} // namespace
} // namespace midi_track_import_test
