#include "fileio/MIDIFileImport.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/fileio/SMFTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes Events(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}
Bytes NoteOn(int delta, int channel, int key, int velocity = 100)
{
    return {static_cast<uint8_t>(delta), static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key),
            static_cast<uint8_t>(velocity)};
}
Bytes NoteOff(int delta, int channel, int key)
{
    return {static_cast<uint8_t>(delta), static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0};
}
Bytes TrackName(const std::string& text)
{
    Bytes out = {0x00, 0xFF, 0x03, static_cast<uint8_t>(text.size())};
    for (char c : text)
        out.push_back(static_cast<uint8_t>(c));
    return out;
}

std::unique_ptr<MIDIFileImport> Import(const Bytes& file)
{
    auto import = std::make_unique<MIDIFileImport>();
    import->LoadBytes(file.data(), file.size());
    return import;
}

TEST(MIDIFileImport, TrackInfosPerFileTrackAndChannel)
{
    // Format 1: two named tracks on channel 0 give two track infos.
    auto named = Import(SMFImage(1, 96,
                                 {Events({TrackName("Piano"), NoteOn(0, 0, 60), NoteOff(96, 0, 60)}),
                                  Events({TrackName("Bass"), NoteOn(0, 0, 36), NoteOff(96, 0, 36)})}));
    ASSERT_EQ(named->tracks.size(), 2u);
    EXPECT_EQ(named->tracks[0]->name.View(), "Piano");
    EXPECT_EQ(named->tracks[1]->name.View(), "Bass");
    // Format 0 with channels 0 and 9: two infos named "Track".
    auto mixed = Import(SMFImage(0, 96,
                                 {Events({NoteOn(0, 0, 60), NoteOn(0, 9, 36), NoteOff(96, 0, 60),
                                          NoteOff(0, 9, 36), NoteOn(0, 0, 62), NoteOff(96, 0, 62)})}));
    ASSERT_EQ(mixed->tracks.size(), 2u);
    EXPECT_EQ(mixed->tracks[0]->name.View(), "Track");
    EXPECT_EQ(mixed->tracks[0]->notes.Notes().size(), 2u) << "format 0 finds the channel's info by channel";
    mixed->AnalyseTracks();
    EXPECT_EQ(mixed->tracks[1]->kind.View(), "Percussion");
}

TEST(MIDIFileImport, AnUnnamedTrackAlternatingChannelsGivesOneTrackInfoPerChannel)
{
    Bytes events;
    for (int i = 0; i < 8; ++i)
        events = Events({events, NoteOn(0, i % 2, 60 + i), NoteOff(96, i % 2, 60 + i)});
    for (int format : {0, 1})
    {
        auto file = Import(SMFImage(format, 96, {events}));
        ASSERT_EQ(file->tracks.size(), 2u) << "format " << format;
        for (int channel : {0, 1})
        {
            EXPECT_EQ(file->tracks[static_cast<size_t>(channel)]->channel, channel);
            EXPECT_EQ(file->tracks[static_cast<size_t>(channel)]->notes.Notes().size(), 4u);
        }
    }
}

// A file cut anywhere, or with bytes after its last chunk that are no chunk, is refused with the reader's
// text: the second reader must not hand on part of a file as if it were whole.
TEST(MIDIFileImport, CutFilesAndAppendedGarbageAreRefused)
{
    const Bytes whole = SMFImage(1, 96,
                                 {Events({TrackName("Piano"), NoteOn(0, 0, 60), NoteOff(96, 0, 60),
                                          NoteOn(0, 0, 64), NoteOff(96, 0, 64)}),
                                  Events({TrackName("Bass"), NoteOn(0, 1, 36), NoteOff(120, 1, 36)})});
    ASSERT_TRUE(Import(whole)->IsValid()) << Import(whole)->errors.String();
    for (int k = 1; k <= 16; ++k)
    {
        const size_t at = whole.size() * static_cast<size_t>(k) / 17;
        const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(at));
        auto file = Import(cut);
        EXPECT_FALSE(file->IsValid()) << "cut at " << at << " of " << whole.size();
        EXPECT_FALSE(file->errors.IsEmpty()) << "cut at " << at;
    }
    for (const Bytes& garbage :
         {Bytes{0x00}, Bytes{'M', 'T', 'r'}, Bytes{0xDE, 0xAD, 0xBE, 0xEF, 0x7F, 0xFF, 0xFF, 0xFF},
          Bytes{'M', 'T', 'r', 'k', 0x00, 0x00, 0x00, 0x10, 0x00, 0x90}})
    {
        const Bytes appended = Events({whole, garbage});
        auto file = Import(appended);
        EXPECT_FALSE(file->IsValid()) << garbage.size() << " bytes appended";
        EXPECT_FALSE(file->errors.IsEmpty());
    }
}

TEST(MIDIFileImport, NotesAndClassification)
{
    struct Case
    {
        const char* what;
        int division;
        Bytes events;
        std::vector<std::pair<int64_t, int32_t>> notes;
        const char* kind;
    };
    const Case cases[] = {
        {"equal pitches pair first with first",
         96,
         Events({NoteOn(0, 0, 60), NoteOn(10, 0, 60), NoteOff(10, 0, 60), NoteOff(10, 0, 60)}),
         {{0, 20}, {10, 20}},
         "Monophonic"},
        {"a note-off at its note-on's tick at 480 lasts 2",
         480,
         Events({NoteOn(0, 0, 60), NoteOff(0, 0, 60)}),
         {{0, 2}},
         "Monophonic"},
        {"notes never ended on channel 3",
         96,
         Events({NoteOn(0, 3, 36), NoteOn(48, 3, 38)}),
         {{0, 0}, {48, 0}},
         "Probably percussion"},
        {"one overlap of more than three quarters of a beat",
         96,
         Events({NoteOn(0, 0, 60), NoteOn(96, 0, 62), NoteOff(96, 0, 60), NoteOff(0, 0, 62)}),
         {{0, 192}, {96, 96}},
         "Monophonic"},
        {"two such overlaps",
         96,
         Events({NoteOn(0, 0, 60), NoteOn(96, 0, 62), NoteOff(96, 0, 60), NoteOn(0, 0, 64),
                 NoteOff(96, 0, 62), NoteOff(96, 0, 64)}),
         {{0, 192}, {96, 192}, {192, 192}},
         "Polyphonic"},
    };
    for (const Case& c : cases)
    {
        auto import = Import(SMFImage(0, c.division, {c.events}));
        ASSERT_EQ(import->tracks.size(), 1u) << c.what;
        import->AnalyseTracks();
        std::vector<std::pair<int64_t, int32_t>> got;
        for (const MIDIImportNote& note : import->tracks[0]->notes.Notes())
            got.emplace_back(note.start, note.length);
        EXPECT_EQ(got, c.notes) << c.what;
        EXPECT_EQ(import->tracks[0]->kind.View(), c.kind) << c.what;
    }
}

TEST(MIDIFileImport, HeaderTempoSignatureAndErrors)
{
    auto file = Import(SMFImage(0, 96,
                                {Events({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
                                         {0x00, 0xFF, 0x58, 0x04, 0x03, 0x28, 0x18, 0x08},
                                         {0x00, 0xC0, 0x05, 0x00, 0xC0, 0x06},
                                         {0x00, 0xFF, 0x06, 0x02, 'A', '1'},
                                         NoteOn(0, 0, 60),
                                         NoteOff(96, 0, 60)})}));
    EXPECT_FLOAT_EQ(file->tempo, 120.0f);
    EXPECT_EQ(file->numerator, 3);
    EXPECT_EQ(file->denominator, 0) << "a power of 40 gives 0, with no shift past the width";
    EXPECT_EQ(file->tracks[0]->program, 5);
    EXPECT_EQ(file->tracks[0]->multiplePrograms, 1);
    EXPECT_EQ(file->errors.View(), "Multiple program changes in channel #0!\n");
    ASSERT_EQ(file->markers.size(), 1u);
    EXPECT_EQ(file->markers[0].text.View(), "A1");
    EXPECT_TRUE(file->IsValid());

    // Division 0 and an unreadable path leave the import invalid (the path named); the conversions refuse it.
    auto zero = Import(SMFImage(0, 0, {Events({NoteOn(0, 0, 60), NoteOff(96, 0, 60)})}));
    EXPECT_FALSE(zero->IsValid());
    EXPECT_EQ(zero->Convert(), nullptr);
    MIDIFileImport missing("/nonexistent/file.mid");
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.errors.View(), "\"/nonexistent/file.mid\" could not be opened\n");
}

TEST(MIDIFileImport, PlainConversion)
{
    auto import = Import(
        SMFImage(1, 480,
                 {Events({{0x00, 0xFF, 0x51, 0x03, 0x01, 0x5C, 0xA0}}), // 89,250 µs: 672 BPM, outside 10-600
                  Events({TrackName("Lead"),
                          {0x00, 0xC0, 0x49},
                          NoteOn(0, 0, 72, 90),
                          NoteOff(120, 0, 72),
                          {0x83, 0x60, 0x90, 0x40, 0x50},
                          {0x81, 0x70, 0x80, 0x40, 0x00}}),
                  Events({NoteOn(0, 1, 48)})}));
    ASSERT_TRUE(import->IsValid());
    std::unique_ptr<Song> song(import->Convert());
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->name.View(), "Imported");
    EXPECT_FLOAT_EQ(song->rootFragment->tempo, 120.0f);
    EXPECT_EQ(song->rootFragment->signature.numerator, 4);
    // The last note ends at file tick 600 + 240 = 840: two whole quarters of 480 → 512 ticks.
    const int32_t length = 512;
    ASSERT_EQ(song->tracks.CountItems(), 2);
    Track* lead = song->GetTrack(0);
    EXPECT_STREQ(lead->GetName().String(), "Lead");
    EXPECT_EQ(lead->channel, 0);
    EXPECT_EQ(import->tracks[0]->track, lead);
    ASSERT_EQ(lead->phrases.CountItems(), 1);
    const PhraseInstance& phrase = *lead->phrases.ItemAt(0);
    EXPECT_EQ(phrase.length, length);
    EXPECT_EQ(phrase.definition.name.View(), "midi");
    const PhraseNoteList& notes = phrase.definition.notes;
    ASSERT_EQ(notes.CountEvents(), 2);
    EXPECT_EQ(notes.EventAt(0).start, 0);
    EXPECT_EQ(notes.EventAt(0).length, 64);
    EXPECT_EQ(notes.EventAt(0).note_rendered, 72);
    EXPECT_EQ(notes.EventAt(0).level, 90);
    EXPECT_EQ(notes.EventAt(0).flags, 0xC000u);
    EXPECT_EQ(notes.EventAt(1).start, 320);
    EXPECT_EQ(notes.EventAt(1).length, 128);
    // A note without note-off stays, with length 0.
    EXPECT_EQ(song->GetTrack(1)->phrases.ItemAt(0)->definition.notes.EventAt(0).length, 0);
}

} // namespace
