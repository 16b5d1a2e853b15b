#include "model/phrase/PhraseChordDetection.h"

#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "theory/ChordDB.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace phrase_chord_detection_test
{

namespace
{

std::filesystem::path SourceTree()
{
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0) return source;
    return std::filesystem::absolute(
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path());
}

struct Note
{
    int start;
    int length;
    int pitch;
};

// A chord found, as the tables compare it: the first short name ("" for the plain major chord), root,
// bass, start and length in ticks.
struct Found
{
    std::string name;
    int root;
    int bass;
    int start;
    int length;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f)
{
    return out << "{\"" << f.name << "\" root " << f.root << " bass " << f.bass << " @" << f.start << "+"
               << f.length << "}";
}

std::string FirstShortName(const BasicChord& chord)
{
    const std::string all = chord.shortNames.String() ? chord.shortNames.String() : "";
    return all.substr(0, all.find(','));
}

class PhraseChordDetection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string file = (SourceTree() / "data" / "Chords" / "DefaultChords.vqCHRD").string();
        ASSERT_EQ(db.LoadListFile(nullptr, file.c_str(), 0), 0);
    }

    static void Fill(PhraseInstance& instance, const std::vector<Note>& notes, int start, int length)
    {
        instance.start = start;
        instance.length = length;
        PhraseNoteList list(PhraseNoteList::kEmpty);
        list.length = length;
        for (const Note& n : notes)
            list.AddEventCopy(PhraseNoteEvent(n.start, n.length, n.pitch, -1));
        instance.definition.notes = list;
    }

    std::vector<Found> Detect(const std::vector<Note>& notes, int length, uint32_t signature = 1028,
                              int bassLimit = 40, int start = 0, TObjectList<BasicChord*>* keep = nullptr)
    {
        PhraseInstance instance;
        Fill(instance, notes, start, length);
        TObjectList<BasicChord*> chords;
        TObjectList<BasicChord*>& out = keep ? *keep : chords;
        DetectChordProgression(instance, signature, 0, &db, &out, bassLimit);
        std::vector<Found> found;
        for (const BasicChord* c : out)
            found.push_back({FirstShortName(*c), c->root, c->bass, c->start, c->length});
        return found;
    }

    ChordDB db;
};

// C4 E4 G4 and friends.
constexpr int C4 = 60, D4 = 62, E4 = 64, F4 = 65, G4 = 67, A4 = 69, B4 = 71, C5 = 72;
constexpr int C2 = 36, E3 = 52, G3 = 55, A3 = 57, B3 = 59, D3 = 50, F3 = 53;

struct Voicing
{
    const char* label;
    std::vector<Note> notes;
    int length;
    int bassLimit;
    std::vector<Found> chords;
};

std::vector<Voicing> Voicings()
{
    return {
        {"a C major triad", {{0, 1024, C4}, {0, 1024, E4}, {0, 1024, G4}}, 1024, 40, {{"", 0, -1, 0, 1024}}},
        {"an A minor triad",
         {{0, 1024, A3}, {0, 1024, C4}, {0, 1024, E4}},
         1024,
         40,
         {{"m", 9, -1, 0, 1024}}},
        {"first inversion of C major",
         {{0, 1024, E3}, {0, 1024, G3}, {0, 1024, C4}},
         1024,
         40,
         {{"", 0, -1, 0, 1024}}},
        {"second inversion of F major",
         {{0, 1024, C4}, {0, 1024, F4}, {0, 1024, A4}},
         1024,
         40,
         {{"", 5, -1, 0, 1024}}},
        {"a dominant seventh",
         {{0, 1024, G3}, {0, 1024, B3}, {0, 1024, D4}, {0, 1024, F4}},
         1024,
         40,
         {{"7", 7, -1, 0, 1024}}},
        {"a major seventh",
         {{0, 1024, C4}, {0, 1024, E4}, {0, 1024, G4}, {0, 1024, B4}},
         1024,
         40,
         {{"maj7", 0, -1, 0, 1024}}},
        {"a low C alone under E and G is a slash bass",
         {{0, 1024, C2}, {0, 1024, E4}, {0, 1024, G4}},
         1024,
         48,
         {{"", 0, 0, 0, 1024}}},
        {"a passing note on the second beat splits the bar",
         {{0, 1024, C4}, {0, 1024, E4}, {0, 1024, G4}, {256, 128, D4}},
         1024,
         40,
         {{"", 0, -1, 0, 256}, {"add9", 0, -1, 256, 768}}},
        {"an arpeggiated bar",
         {{0, 256, C4}, {256, 256, E4}, {512, 256, G4}, {768, 256, C5}},
         1024,
         40,
         {{"", 0, -1, 0, 1024}}},
        {"two chords in one bar",
         {{0, 512, C4}, {0, 512, E4}, {0, 512, G4}, {512, 512, G3}, {512, 512, B3}, {512, 512, D4}},
         1024,
         40,
         {{"", 0, -1, 0, 512}, {"", 7, -1, 512, 512}}},
        {"a chord per bar, the same chord joined",
         {{0, 1024, F3},
          {0, 1024, A3},
          {0, 1024, C4},
          {1024, 1024, F3},
          {1024, 1024, A3},
          {1024, 1024, C4},
          {2048, 1024, D3},
          {2048, 1024, F3},
          {2048, 1024, A3}},
         3072,
         40,
         {{"", 5, -1, 0, 2048}, {"m", 2, -1, 2048, 1024}}},
    };
}

// The pitch classes that sounded in [from, to), the lowest note's first.
std::vector<int> Sounded(const std::vector<Note>& notes, int from, int to)
{
    int lowest = 128;
    bool present[12] = {};
    for (const Note& n : notes)
        if (n.start < to && n.start + n.length > from)
        {
            present[n.pitch % 12] = true;
            lowest = std::min(lowest, n.pitch);
        }
    std::vector<int> out;
    if (lowest < 128) out.push_back(lowest % 12);
    for (int pc = 0; pc < 12; ++pc)
        if (present[pc] && (out.empty() || pc != out.front())) out.push_back(pc);
    return out;
}

std::string Json(const std::vector<int>& values)
{
    std::string text;
    for (const int v : values)
        text += (text.empty() ? "" : ",") + std::to_string(v);
    return "[" + text + "]";
}

TEST_F(PhraseChordDetection, VoicingsGiveSegmentsAndNames)
{
    for (const Voicing& v : Voicings())
        EXPECT_EQ(Detect(v.notes, v.length, 1028, v.bassLimit), v.chords) << v.label;
}

TEST_F(PhraseChordDetection, AgreeWithAnOutsideImplementation)
{
    const std::filesystem::path source = SourceTree();
    const std::filesystem::path script = source / "tests" / "model" / "phrase" / "check_chord_facts.mjs";
    const std::filesystem::path tonal = source / ".deps" / "node" / "node_modules" / "tonal";
    if (std::system("node --version > /dev/null 2>&1") != 0 || !std::filesystem::exists(tonal))
    {
        // The bootstrap installs both, so in CI a missing one is a fault, not a reason to skip.
        if (std::getenv("CI") != nullptr) FAIL() << "node or the tonal package is missing at " << tonal;
        GTEST_SKIP() << "node or the tonal package is not installed";
    }
    std::string facts;
    for (const Voicing& v : Voicings())
    {
        TObjectList<BasicChord*> chords;
        Detect(v.notes, v.length, 1028, v.bassLimit, 0, &chords);
        for (const BasicChord* c : chords)
        {
            std::vector<int> pcs;
            for (int i = 0; i < c->intervals.Count(); ++i)
                pcs.push_back((c->root + c->intervals[i]) % 12);
            facts += std::string(facts.empty() ? "" : ",\n") + "{\"label\":\"" + v.label + " @" +
                     std::to_string(c->start) + "\",\"name\":\"" + c->name.String() +
                     "\",\"root\":" + std::to_string(c->root) + ",\"pcs\":" + Json(pcs) +
                     ",\"sounded\":" + Json(Sounded(v.notes, c->start, c->start + c->length)) + "}";
        }
    }
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vq_chord_facts_" + std::to_string(::getpid()) + ".json");
    {
        std::ofstream out(file);
        out << "[\n" << facts << "\n]\n";
    }
    const std::string command = "node " + script.string() + " " + file.string() + " " + tonal.string();
    const int status = std::system(command.c_str());
    std::filesystem::remove(file);
    EXPECT_EQ(status, 0) << command;
}

TEST_F(PhraseChordDetection, SignatureAndOffset)
{
    // 6/8: a beat is 128 ticks and a bar holds six of them.
    EXPECT_EQ(
        Detect({{0, 768, C4}, {0, 768, E4}, {0, 768, G4}, {768, 768, G3}, {768, 768, B3}, {768, 768, D4}},
               1536, 0x0806),
        (std::vector<Found>{{"", 0, -1, 0, 768}, {"", 7, -1, 768, 768}}));
    // An instance 200 ticks after a beat line: the first chord starts 128 ticks later and is 128 shorter.
    EXPECT_EQ(Detect({{0, 1024, C4}, {0, 1024, E4}, {0, 1024, G4}}, 1024, 1028, 40, 200),
              (std::vector<Found>{{"", 0, -1, 128, 1152}}));
}

} // namespace
} // namespace phrase_chord_detection_test
