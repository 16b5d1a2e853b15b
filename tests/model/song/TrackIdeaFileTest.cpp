// Track idea settings as ".vqIDEA" files, through the clipboard and inside the track chunk: what is written,
// what reads back, and that damaged or hostile input leaves the track exactly as it was.
#include "TrackTestSupport.h"

#include "framework/PBuffer.h"
#include "model/controller/ControllerTemplates.h"
#include "model/song/TrackIdeaFile.h"
#include "model/song/TrackIdeaSettings.h"
#include "tests/model/controller/ControllerTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace track_idea_file_test
{
namespace
{
using Bytes = std::vector<uint8_t>;

Bytes IdeaBytes(const Track& track)
{
    PBuffer out;
    FlattenIdeaSettings(track, out);
    return Bytes(out.Data(), out.Data() + out.Length());
}

Bytes FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int32_t Int32At(const Bytes& bytes, size_t at)
{
    return static_cast<int32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                (uint32_t{bytes[at + 3]} << 24));
}

class TrackIdeaFileTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        controller_templates::Register(TemplateKind::Variation, "Test Variation",
                                       [] { return controller_test::MakeTestVariation(); });
        track_idea::ClearClipboard();
        BuildSong(4);
        ASSERT_TRUE(folder.Ok());
    }
    void TearDown() override
    {
        controller_templates::Unregister(TemplateKind::Variation, "Test Variation");
        controller_templates::Unregister(TemplateKind::Variation, "Gone Variation");
        track_idea::ClearClipboard();
        TrackTest::TearDown();
    }

    // Every field off its default, one entry in each list.
    Track* FullTrack()
    {
        Track* t = AddTrack();
        t->ideaEnabled = 0;
        t->ideaPhraseCount = 3;
        t->ideaArrangement = 5;
        t->ideaRhythmCount = 2;
        t->ideaVariationCount = 4;
        t->ideaVariationsPerPhrase = 0.75f;
        t->ideaMagnet = 2;
        t->ideaLock = 1;
        t->ideaCustomOrder = "A B A C";
        t->ideaBindVariations = 0;
        t->ideaRhythmUse = 2;
        t->ideaVariationsInOrder = 0;
        t->ideaRandomVariations = 1;
        t->ideaRandomPhrases = 0;
        t->ideaRemoveUsed = 1;
        t->algo = 2;
        t->rulename = "Pop Rules";
        t->chrdpos = 1;
        t->allow23and6 = 1;
        t->allowdom7 = 1;
        t->allow6th7th = 0;
        t->expectedness = 40;
        t->startwith = 2;
        t->endwith = 3;
        t->ideaPhrases.AddItem(MakePhrase("Verse idea", 2048).release());
        auto rhythm = std::make_unique<PhraseDef>();
        rhythm->name = "Clave";
        t->ideaRhythms.AddItem(rhythm.release());
        t->ideaVariations.AddItem(controller_test::MakeTestVariation().release());
        return t;
    }

    ScratchFolder folder;
};

TEST_F(TrackIdeaFileTest, SavedFileAndCompositionReadBackEqual)
{
    Track* original = FullTrack();
    const Bytes expected = IdeaBytes(*original);

    std::string error;
    const std::string saved = track_idea::Save(*original, folder / "Verse", &error);
    ASSERT_EQ(saved, folder / "Verse.vqIDEA") << error;
    const Bytes file = FileBytes(saved);
    EXPECT_EQ(file, expected);
    EXPECT_EQ(file.size() % 4, 0u);
    EXPECT_EQ(Int32At(file, 0), static_cast<int32_t>(file.size()));
    EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 8), (Bytes{'t', 'r', 'k', 'i'}));

    Track* fromFile = AddTrack();
    PBuffer bytes;
    ASSERT_TRUE(track_idea::ReadFile(saved, bytes, &error)) << error;
    const track_idea::ApplyResult applied = track_idea::Apply(*fromFile, bytes.Data(), bytes.Capacity());
    ASSERT_TRUE(applied.Ok()) << applied.error;
    EXPECT_EQ(IdeaBytes(*fromFile), expected);
    EXPECT_STREQ(fromFile->ideaCustomOrder.String(), "A B A C");
    ASSERT_EQ(fromFile->ideaPhrases.CountItems(), 1);
    EXPECT_EQ(fromFile->ideaPhrases.ItemAt(0)->track, fromFile);

    PBuffer composition;
    original->Flatten(composition);
    Track* fromComposition = AddTrack();
    PBuffer reading = composition.ReadingView();
    ASSERT_EQ(fromComposition->Unflatten(reading), 0);
    EXPECT_EQ(IdeaBytes(*fromComposition), expected);
}

TEST_F(TrackIdeaFileTest, ExtensionIsAppendedUnlessExactlyThere)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/x/Idea", "/x/Idea.vqIDEA"},
        {"/x/Idea.vqIDEA", "/x/Idea.vqIDEA"},
        {"/x/Idea.vqidea", "/x/Idea.vqidea.vqIDEA"},
        {"/x/Idea.VQIDEA", "/x/Idea.VQIDEA.vqIDEA"},
        {"/x/Idea.txt", "/x/Idea.txt.vqIDEA"},
        {"vqIDEA", "vqIDEA.vqIDEA"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(track_idea::WithExtension(path), expected) << path;
}

TEST_F(TrackIdeaFileTest, EmptyListsLoadAsEmptyLists)
{
    Track* empty = AddTrack();
    std::string error;
    const std::string saved = track_idea::Save(*empty, folder / "Empty.vqIDEA", &error);
    ASSERT_FALSE(saved.empty()) << error;

    Track* full = FullTrack();
    PBuffer bytes;
    ASSERT_TRUE(track_idea::ReadFile(saved, bytes, &error));
    const track_idea::ApplyResult applied = track_idea::Apply(*full, bytes.Data(), bytes.Capacity());
    ASSERT_TRUE(applied.Ok());
    EXPECT_EQ(full->ideaPhrases.CountItems(), 0);
    EXPECT_EQ(full->ideaRhythms.CountItems(), 0);
    EXPECT_EQ(full->ideaVariations.CountItems(), 0);
    // What the track lost is handed back, for the panels that still show it.
    EXPECT_EQ(applied.dropped.phrases.size(), 1u);
    EXPECT_EQ(applied.dropped.rhythms.size(), 1u);
    EXPECT_EQ(applied.dropped.variations.size(), 1u);
}

TEST_F(TrackIdeaFileTest, PasteNeedsACopyAndGivesEachTrackItsOwnEntries)
{
    Track* first = AddTrack();
    EXPECT_EQ(track_idea::Paste(*first).error, "Nothing to paste");

    Track* original = FullTrack();
    track_idea::Copy(*original);
    Track* second = AddTrack();
    ASSERT_TRUE(track_idea::Paste(*first).Ok());
    ASSERT_TRUE(track_idea::Paste(*second).Ok());
    EXPECT_EQ(IdeaBytes(*first), IdeaBytes(*original));
    EXPECT_EQ(IdeaBytes(*second), IdeaBytes(*original));
    ASSERT_EQ(first->ideaPhrases.CountItems(), 1);
    ASSERT_EQ(second->ideaPhrases.CountItems(), 1);
    EXPECT_NE(first->ideaPhrases.ItemAt(0), second->ideaPhrases.ItemAt(0));
    EXPECT_NE(first->ideaRhythms.ItemAt(0), second->ideaRhythms.ItemAt(0));
    EXPECT_NE(first->ideaVariations.ItemAt(0), second->ideaVariations.ItemAt(0));
    EXPECT_EQ(first->ideaPhrases.ItemAt(0)->track, first);
    first->ideaRhythms.ItemAt(0)->name = "Changed";
    EXPECT_STREQ(second->ideaRhythms.ItemAt(0)->name.String(), "Clave");
}

TEST_F(TrackIdeaFileTest, ClearKeepsTheCustomOrder)
{
    Track* t = FullTrack();
    DroppedIdeaEntries dropped;
    ClearIdeaSettings(*t, &dropped);
    EXPECT_STREQ(t->ideaCustomOrder.String(), "A B A C");
    EXPECT_EQ(t->ideaArrangement, 0);
    EXPECT_EQ(t->ideaPhrases.CountItems(), 0);
    EXPECT_EQ(dropped.phrases.size(), 1u);
    // Everything else is a new track's.
    Track* fresh = AddTrack();
    fresh->ideaCustomOrder = "A B A C";
    EXPECT_EQ(IdeaBytes(*t), IdeaBytes(*fresh));
}

TEST_F(TrackIdeaFileTest, AVariationTheLibraryLacksIsLeftOutAndNamed)
{
    Track* original = FullTrack();
    original->ideaVariations.AddItem(controller_test::MakeTestVariation("Gone Variation").release());
    track_idea::Copy(*original);
    Track* target = AddTrack();
    const track_idea::ApplyResult pasted = track_idea::Paste(*target);
    ASSERT_TRUE(pasted.Ok());
    EXPECT_EQ(pasted.skippedVariations, (std::vector<std::string>{"Gone Variation"}));
    EXPECT_EQ(pasted.Message(), "Variations not found and left out: 'Gone Variation'");
    ASSERT_EQ(target->ideaVariations.CountItems(), 1);
    EXPECT_STREQ(target->ideaVariations.ItemAt(0)->name.String(), "Test Variation");
    EXPECT_EQ(target->ideaPhraseCount, 3);
}

TEST_F(TrackIdeaFileTest, HostileFilesLeaveTheTrackAsItWas)
{
    Track* source = FullTrack();
    const Bytes good = IdeaBytes(*source);
    Bytes wrongVersion = good;
    wrongVersion[8] = 2;
    Bytes wrongTag = good;
    wrongTag[4] = 'x';
    // The three list counts follow the reserved text; the phrase count is the first of them.
    const std::string order = "Pop Rules";
    const auto rules = std::search(good.begin(), good.end(), order.begin(), order.end());
    ASSERT_NE(rules, good.end());
    const size_t counts = static_cast<size_t>(rules - good.begin()) + order.size() + 1 + 28 + 24 + 1;
    ASSERT_EQ(Int32At(good, counts), 1);
    Bytes oversized = good;
    oversized[counts + 3] = 0x10;
    Bytes brokenPhrase = good;
    brokenPhrase[counts + 12 + 4] ^= 0x55; // the phrase record's version
    const Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));

    const std::pair<const char*, Bytes> files[] = {
        {"zero length", {}},
        {"truncated", truncated},
        {"oversized count", oversized},
        {"wrong version", wrongVersion},
        {"wrong tag", wrongTag},
        {"a record that fails", brokenPhrase},
    };
    std::vector<std::pair<std::string, std::string>> paths;
    for (const auto& [label, bytes] : files)
    {
        paths.emplace_back(label, folder / (std::string(label) + ".vqIDEA"));
        WriteBytes(paths.back().second, bytes);
    }
    ASSERT_EQ(::mkfifo((folder / "pipe.vqIDEA").c_str(), 0600), 0);
    paths.emplace_back("a named pipe", folder / "pipe.vqIDEA");
    std::filesystem::create_directory(folder / "folder.vqIDEA");
    paths.emplace_back("a folder", folder / "folder.vqIDEA");
    paths.emplace_back("a missing file", folder / "missing.vqIDEA");
    {
        std::ofstream big(folder / "big.vqIDEA", std::ios::binary);
        big.seekp(track_idea::kMaxFileSize);
        big.put('\0');
    }
    paths.emplace_back("a file past the size cap", folder / "big.vqIDEA");

    Track* target = FullTrack();
    target->ideaCustomOrder = "Z";
    const Bytes before = IdeaBytes(*target);
    const PhraseInstance* phrase = target->ideaPhrases.ItemAt(0);
    for (const auto& [label, path] : paths)
    {
        SCOPED_TRACE(label);
        PBuffer bytes;
        std::string error;
        if (track_idea::ReadFile(path, bytes, &error))
        {
            const track_idea::ApplyResult applied =
                track_idea::Apply(*target, bytes.Data(), bytes.Capacity());
            EXPECT_EQ(applied.error, "Not a track idea file");
            EXPECT_TRUE(applied.dropped.phrases.empty());
        }
        else
        {
            EXPECT_FALSE(error.empty());
        }
        EXPECT_EQ(IdeaBytes(*target), before);
        EXPECT_EQ(target->ideaPhrases.ItemAt(0), phrase);
    }
}

TEST_F(TrackIdeaFileTest, ASaveThatCannotBeWrittenSaysWhy)
{
    Track* t = FullTrack();
    std::string error;
    EXPECT_EQ(track_idea::Save(*t, folder / "no-such-folder/Idea", &error), "");
    EXPECT_NE(error.find("no-such-folder/Idea.vqIDEA"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(folder / "no-such-folder"));
}
} // namespace
} // namespace track_idea_file_test
