// The whole composition a busy MIDI file becomes through the import page, held line by line against a kept
// text: every part and chord slot, every track, every phrase with its id and its notes as written, rendered
// and shown for editing, and the exported file. Work on the speed of the conversion, the phrase detection or
// the rendering must leave all of it as it was. A change meant to alter the result rewrites the text with
//     VQ_UPDATE_GOLDEN=1 (and VQ_SOURCE_DIR=<repo> when the test binary is started by hand)
// and the difference is read in review.
#include "fileio/MIDITrackImport.h"
#include "fileio/PhraseDetection.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/fileio/MIDIEventBuilder.h"
#include "tests/fileio/SMFTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/ChordDB.h"
#include "theory/ScaleDB.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace midi_import_golden_test
{
namespace
{
using midi_event_builder::TrackBytes;

// At 96 per quarter, a bar of 4/4 is 384 file ticks.
constexpr uint32_t kGoldenQuarter = 96;

// Two draws never share one call's arguments: compilers evaluate arguments in different orders, and the file
// (with the kept text made from it) must be the same whichever compiled the test.
struct GoldenImportRandom
{
    uint32_t seed;
    uint32_t Next() { return seed = seed * 1664525u + 1013904223u; }
    uint32_t Below(uint32_t n) { return Next() / 65536u % n; }
};

void GoldenNote(TrackBytes& track, uint32_t at, uint32_t length, int key, int velocity, int channel)
{
    track.events.push_back(
        {at,
         {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)}});
    track.events.push_back(
        {at + length, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0}});
}

// A melodic track of `bars` bars: stretches of played bars with rests between them, chords over a root
// walking through a key, notes a few ticks before the beat, held notes across bar lines, a few same-pitch
// overlaps, controller and bend events.
TrackBytes GoldenMelodicTrack(uint32_t seed, int channel, int bars, const char* name)
{
    GoldenImportRandom random{seed};
    TrackBytes track;
    if (name != nullptr)
        track.Meta(0, 3, midi_event_builder::Bytes(name, name + std::char_traits<char>::length(name)));
    static const int kDegrees[] = {0, 2, 4, 5, 7, 9, 11};
    const uint32_t bar = 4 * kGoldenQuarter;
    for (int b = 0; b < bars; ++b)
    {
        if (random.Below(6) == 0) continue; // a bar of rest
        const int root = 48 + kDegrees[random.Below(7)];
        const uint32_t barStart = static_cast<uint32_t>(b) * bar;
        const int kind = static_cast<int>(random.Below(4));
        if (kind == 0)
        {
            // A held triad over the bar, sometimes tied into the next one.
            const uint32_t length = random.Below(3) == 0 ? bar + kGoldenQuarter * 2 : bar - 4;
            for (int third : {0, 4, 7})
                GoldenNote(track, barStart, length, root + third, 50 + static_cast<int>(random.Below(60)),
                           channel);
        }
        else
        {
            for (uint32_t at = barStart; at < barStart + bar;)
            {
                const uint32_t step = kGoldenQuarter / 2 * (1 + random.Below(3));
                // Some notes a little before their beat, some well before it.
                const uint32_t early = random.Below(5) == 0 ? 1 + random.Below(12) : 0;
                const uint32_t start = at > early ? at - early : at;
                const uint32_t length = random.Below(8) == 0 ? 0 : step - random.Below(step / 2);
                const int velocity = 1 + static_cast<int>(random.Below(127));
                const int pitch = root + 12 + kDegrees[random.Below(7)];
                GoldenNote(track, start, length, pitch, velocity, channel);
                if (random.Below(10) == 0) // the same pitch again under it
                    GoldenNote(track, start, length * 2 + 1, root, 90, channel);
                at += step;
            }
        }
        if (random.Below(3) == 0) track.Controller(barStart, 7, static_cast<int>(random.Below(128)), channel);
        if (random.Below(4) == 0)
        {
            const int high = static_cast<int>(random.Below(128));
            const int low = static_cast<int>(random.Below(128));
            track.Bend(barStart + kGoldenQuarter, low, high, channel);
        }
    }
    return track;
}

TrackBytes GoldenDrumTrack(int bars)
{
    TrackBytes track;
    track.Meta(0, 3, {'D', 'r', 'u', 'm', 's'});
    for (int b = 0; b < bars; ++b)
        for (uint32_t beat = 0; beat < 4; ++beat)
        {
            const uint32_t at = static_cast<uint32_t>(b) * 4 * kGoldenQuarter + beat * kGoldenQuarter;
            GoldenNote(track, at, 20, beat % 2 == 0 ? 36 : 38, 100, 9);
            GoldenNote(track, at + kGoldenQuarter / 2, 10, 42, 70 + static_cast<int>(beat), 9);
        }
    return track;
}

// 4/4 at 100 BPM, 3/4 from bar 21 to bar 29, then 4/4 again: three segments of parts; 44 bars in all.
std::vector<uint8_t> GoldenImportFile()
{
    TrackBytes conductor;
    conductor.Meta(0, 0x51, {0x09, 0x27, 0xC0});
    conductor.Meta(0, 0x58, {4, 2, 24, 8});
    conductor.Meta(20 * 4 * kGoldenQuarter, 0x58, {3, 2, 24, 8});
    conductor.Meta(20 * 4 * kGoldenQuarter + 8 * 3 * kGoldenQuarter, 0x58, {4, 2, 24, 8});
    std::vector<std::vector<uint8_t>> chunks;
    chunks.push_back(conductor.Build());
    chunks.push_back(GoldenMelodicTrack(7, 0, 44, "Piano").Build());
    chunks.push_back(GoldenMelodicTrack(11, 1, 30, nullptr).Build());
    chunks.push_back(GoldenMelodicTrack(13, 2, 44, "Strings").Build());
    chunks.push_back(GoldenDrumTrack(40).Build());
    return SMFImage(1, static_cast<int>(kGoldenQuarter), chunks);
}

// Dense overlapping notes with controllers and bends on three channels, as a large recorded file has them:
// few beat lines free of sounding notes, so the detection's regions grow long.
std::vector<uint8_t> GoldenDenseImportFile()
{
    std::vector<std::vector<uint8_t>> chunks;
    chunks.push_back(TrackBytes().Build());
    for (int channel = 0; channel < 3; ++channel)
    {
        GoldenImportRandom random{101u + static_cast<uint32_t>(channel)};
        TrackBytes track;
        uint32_t at = 0;
        for (int event = 0; event < 1500; ++event)
        {
            const uint32_t kind = random.Below(10);
            if (kind < 8)
            {
                at += random.Below(48);
                const int velocity = 1 + static_cast<int>(random.Below(127));
                const int pitch = 36 + static_cast<int>(random.Below(60));
                const uint32_t length = random.Below(200);
                GoldenNote(track, at, length, pitch, velocity, channel);
            }
            else if (kind == 8)
                track.Controller(at, 7, static_cast<int>(random.Below(128)), channel);
            else
            {
                const int high = static_cast<int>(random.Below(128));
                const int low = static_cast<int>(random.Below(128));
                track.Bend(at + 3, low, high, channel);
            }
        }
        chunks.push_back(track.Build());
    }
    return SMFImage(1, static_cast<int>(kGoldenQuarter), chunks);
}

// FNV-1a over the fields of a note list that the import, the detection and the rendering set.
uint64_t GoldenNoteListHash(const PhraseNoteList& list)
{
    uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](int64_t value)
    {
        for (int i = 0; i < 8; ++i)
        {
            hash ^= static_cast<uint8_t>(value >> (8 * i));
            hash *= 1099511628211ull;
        }
    };
    mix(list.length);
    for (const PhraseNoteEvent& n : list.events)
    {
        mix(n.start);
        mix(n.start_offset);
        mix(n.length);
        mix(static_cast<int64_t>(n.expr * 1'000'000.0f));
        mix(n.flags);
        mix(n.note_rendered);
        mix(n.note_fixed);
        mix(n.note_index);
        mix(n.steps);
        mix(n.semi);
        mix(n.oct);
        mix(n.level);
        mix(n.note_class);
        mix(n.class_index);
    }
    return hash;
}

std::string GoldenFragmentLines(SongFragment* node, int depth)
{
    std::ostringstream out;
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << "level " << node->level << " start "
        << node->start << " length " << node->length << " signature "
        << static_cast<int>(node->signature.numerator) << "/"
        << static_cast<int>(node->signature.denominator);
    if (node->level == 3) out << " chord " << node->chord.root << " set " << node->chord.GetPitchClassSet();
    out << "\n";
    if (node->children)
        for (int i = 0; i < node->children->CountItems(); ++i)
            out << GoldenFragmentLines(node->children->ItemAt(i), depth + 1);
    return out.str();
}

std::string GoldenSongLines(Song& song, const std::string& exportPath)
{
    std::ostringstream out;
    out << "scale " << song.rootFragment->scale.name.String() << " rules "
        << song.rootFragment->ruleSetName.String() << "\n";
    out << GoldenFragmentLines(song.rootFragment, 0);
    for (int t = 0; t < song.tracks.CountItems(); ++t)
    {
        Track* track = song.GetTrack(t);
        out << "track " << t << " '" << track->GetName().String() << "' type " << track->type << " channel "
            << track->channel << " range " << track->lowestNote << "-" << track->highestNote << " phrases "
            << track->phrases.CountItems() << "\n";
        for (int p = 0; p < track->phrases.CountItems(); ++p)
        {
            const PhraseInstance& phrase = *track->phrases.ItemAt(p);
            char hashes[160];
            std::snprintf(hashes, sizeof hashes, "%016llx %016llx %016llx",
                          static_cast<unsigned long long>(GoldenNoteListHash(phrase.definition.notes)),
                          static_cast<unsigned long long>(GoldenNoteListHash(phrase.rendered_notes)),
                          static_cast<unsigned long long>(GoldenNoteListHash(phrase.edit_notes)));
            out << "  '" << phrase.definition.name.String() << "' id " << phrase.id << " start "
                << phrase.start << " length " << phrase.length << " notes "
                << phrase.definition.notes.CountEvents() << "/" << phrase.rendered_notes.CountEvents() << "/"
                << phrase.edit_notes.CountEvents() << " range " << phrase.rendered_lowest << "-"
                << phrase.rendered_highest << " " << hashes << "\n";
        }
    }
    if (song.ExportMIDI(exportPath.c_str(), 0, 0, true) == 0)
    {
        std::ifstream in(exportPath, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        uint64_t hash = 1469598103934665603ull;
        for (char c : bytes)
        {
            hash ^= static_cast<uint8_t>(c);
            hash *= 1099511628211ull;
        }
        char line[80];
        std::snprintf(line, sizeof line, "export %zu bytes %016llx\n", bytes.size(),
                      static_cast<unsigned long long>(hash));
        out << line;
    }
    else
        out << "export failed\n";
    return out.str();
}

std::string GoldenTextPath()
{
    const char* env = std::getenv("VQ_SOURCE_DIR");
    const std::filesystem::path root =
        env != nullptr && *env != '\0'
            ? std::filesystem::path(env)
            : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    return (root / "tests" / "data" / "midiimport" / "ImportedComposition.txt").string();
}

class MIDIImportGoldenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        ASSERT_EQ(scales.LoadListFile(nullptr, DefaultDataFile("Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
        ASSERT_EQ(chords.LoadListFile(nullptr, DefaultDataFile("Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
    }
    void TearDown() override { SetPreferredPhraseBars(1); }

    ScaleDB scales;
    ChordDB chords;
    ScratchFolder scratch;
};

// The page's ways through a file of phrases and rests: its defaults (chord-relative, phrase detection on),
// detection with longer preferred phrases, the other two conversions, and detection off (the line cuts);
// then a dense file with and without detection.
TEST_F(MIDIImportGoldenTest, TheImportedCompositionStaysAsKept)
{
    const std::vector<uint8_t> file = GoldenImportFile();
    const std::vector<uint8_t> dense = GoldenDenseImportFile();
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>& file;
        int detect;
        int phraseBars;
        int convert; // -1: the page's default for every record
    };
    const Case cases[] = {
        {"defaults", file, 1, 1, -1},
        {"detection, two-bar phrases", file, 1, 2, -1},
        {"detection, four-bar phrases, absolute", file, 1, 4, 0},
        {"detection, scale-relative", file, 1, 1, 2},
        {"no detection", file, 0, 1, -1},
        {"dense, defaults", dense, 1, 1, -1},
        {"dense, no detection", dense, 0, 1, -1},
    };
    // The conversion one track after the other, held against the kept text, and side by side on four
    // threads, which must give the same.
    std::string text, sideBySide;
    for (const unsigned threads : {1U, 4U})
        for (const Case& c : cases)
        {
            MidiImportContext context;
            context.conversionThreads = threads;
            PString result, warnings;
            context.LoadMIDIBytes(result, c.file.data(), c.file.size(), "/music/Golden.mid", warnings);
            ASSERT_EQ(result.View(), "") << c.name;
            context.data.Finish();
            context.RunScaleAndChordDetection();
            context.autoDetectPhrases = c.detect;
            if (c.convert >= 0)
                for (auto& record : context.data.records)
                    record->convert = c.convert;
            SetPreferredPhraseBars(c.phraseBars);
            Song* converted = nullptr;
            context.ConvertToComposition(false, &converted);
            std::unique_ptr<Song> song(converted);
            ASSERT_NE(song, nullptr) << c.name;
            (threads == 1 ? text : sideBySide) +=
                std::string("== ") + c.name + "\n" + GoldenSongLines(*song, scratch / "golden.mid");
        }
    EXPECT_EQ(sideBySide, text) << "the tracks converted side by side differ";

    const std::string path = GoldenTextPath();
    const char* update = std::getenv("VQ_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1")
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "cannot read " << path << " (VQ_UPDATE_GOLDEN=1 makes it)";
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (kept == text) return;
    // Name the first line that differs, with the section it is in.
    std::istringstream keptLines(kept), madeLines(text);
    std::string keptLine, madeLine, section;
    for (int number = 1;; ++number)
    {
        const bool moreKept = static_cast<bool>(std::getline(keptLines, keptLine));
        const bool moreMade = static_cast<bool>(std::getline(madeLines, madeLine));
        if (!moreKept && !moreMade) break;
        if (moreMade && madeLine.rfind("== ", 0) == 0) section = madeLine;
        if (moreKept && moreMade && keptLine == madeLine) continue;
        ADD_FAILURE() << section << ", line " << number << ":\n  kept: " << (moreKept ? keptLine : "(end)")
                      << "\n  made: " << (moreMade ? madeLine : "(end)");
        break;
    }
}

} // namespace
} // namespace midi_import_golden_test
