#include "editor/inspectors/PhraseClipboard.h"

#include "framework/PBuffer.h"
#include "model/phrase/PhraseInstance.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace
{
// A plain phrase of one note per quarter, named, at start.
std::unique_ptr<PhraseInstance> ClipboardPhrase(const char* name, int32_t start, int32_t length, int notes)
{
    auto phrase = std::make_unique<PhraseInstance>();
    phrase->definition.name = name;
    phrase->definition.notes.Clear(length);
    for (int i = 0; i < notes; ++i)
        phrase->definition.notes.AddEvent(PhraseNoteEvent(i * 256, 128, 60 + i, 100));
    phrase->definition.length = length;
    phrase->start = start;
    phrase->length = length;
    return phrase;
}

// A ghost of source: its own definition holds only the name, as a ghost read from a composition does.
std::unique_ptr<PhraseInstance> ClipboardGhost(PhraseInstance& source, int32_t start)
{
    auto ghost = std::make_unique<PhraseInstance>();
    ghost->definition.name = source.definition.name;
    ghost->source = &source;
    ghost->start = start;
    ghost->length = source.length;
    return ghost;
}

int ClipboardNoteCount(const PhraseInstance& phrase)
{
    return phrase.definition.notes.CountEvents();
}

class PhraseClipboardTest : public ::testing::Test
{
protected:
    std::unique_ptr<PhraseInstance> riff = ClipboardPhrase("Riff", 1024, 1024, 3);
    std::unique_ptr<PhraseInstance> ghost = ClipboardGhost(*riff, 2048);
    std::unique_ptr<PhraseInstance> other = ClipboardPhrase("Other", 4096, 512, 2);
    PhraseClipboard clipboard;
    ScratchFolder scratch;
};
} // namespace

// The three orders of a ghost and its source: the pasted ghost follows the pasted source only when the source
// comes first; otherwise (and without its source) it pastes with the source's notes as a phrase of its own.
TEST_F(PhraseClipboardTest, GhostLinksFollowTheSelectionOrder)
{
    clipboard.CopySelection({riff.get(), ghost.get()});
    ASSERT_EQ(clipboard.Count(), 2);
    EXPECT_EQ(clipboard.At(1).link, 0);
    EXPECT_EQ(clipboard.At(1).phrase->source, clipboard.At(0).phrase.get());
    EXPECT_EQ(clipboard.At(1).copiedFrom, ghost.get());
    auto copies = clipboard.MakePasteCopies();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0]->source, nullptr);
    EXPECT_EQ(copies[1]->source, copies[0].get());

    clipboard.CopySelection({ghost.get(), riff.get()});
    EXPECT_EQ(clipboard.At(0).link, 1);
    copies = clipboard.MakePasteCopies();
    EXPECT_EQ(copies[0]->source, nullptr);
    EXPECT_EQ(ClipboardNoteCount(*copies[0]), 3);
    EXPECT_EQ(copies[1]->source, nullptr);

    clipboard.CopySelection({ghost.get()});
    ASSERT_EQ(clipboard.Count(), 1);
    EXPECT_EQ(clipboard.At(0).link, -1);
    EXPECT_EQ(clipboard.At(0).phrase->source, nullptr);
    EXPECT_EQ(ClipboardNoteCount(*clipboard.At(0).phrase), 3);
    EXPECT_EQ(clipboard.At(0).phrase->start, 2048);

    // An empty selection empties the clipboard.
    clipboard.CopySelection({});
    EXPECT_TRUE(clipboard.IsEmpty());
}

TEST_F(PhraseClipboardTest, PositionsBecomeRelativeToTheEarliestEntryOnce)
{
    auto second = ClipboardPhrase("Second", 2048, 512, 1);
    clipboard.CopySelection({second.get(), riff.get()});
    EXPECT_EQ(clipboard.MakePositionsRelative(), 1536);
    EXPECT_EQ(clipboard.At(0).phrase->start, 1024);
    EXPECT_EQ(clipboard.At(1).phrase->start, 0);
    // Later pastes start from 0 again.
    EXPECT_EQ(clipboard.MakePositionsRelative(), 1536);
    EXPECT_EQ(clipboard.At(1).phrase->start, 0);
}

TEST_F(PhraseClipboardTest, CopyOneTakesNoCopiedFromPhraseAndLeavesTheSourceAlone)
{
    clipboard.CopySelection({riff.get(), other.get()});
    clipboard.CopyOne(*ghost);
    ASSERT_EQ(clipboard.Count(), 1);
    EXPECT_EQ(clipboard.At(0).copiedFrom, nullptr);
    EXPECT_EQ(clipboard.At(0).phrase->source, nullptr);
    EXPECT_EQ(ClipboardNoteCount(*clipboard.At(0).phrase), 3);
    EXPECT_EQ(ghost->source, riff.get());
}

// What one running copy writes, another reads: the phrases, their places and the links among them.
TEST_F(PhraseClipboardTest, TheFileCarriesPhrasesAndLinks)
{
    ASSERT_TRUE(scratch.Ok());
    const std::string path = PhraseClipboard::FilePath(scratch.Path());
    EXPECT_EQ(path, scratch.Path() + "/Settings/clipboardphr");
    clipboard.CopySelection({riff.get(), ghost.get(), other.get()});
    ASSERT_TRUE(clipboard.WriteFile(path));
    EXPECT_TRUE(PhraseClipboard::FilePresent(path));
    // Nothing but the file's chunks is left behind in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch / "Settings"),
                            std::filesystem::directory_iterator()),
              1);

    PhraseClipboard reader;
    ASSERT_TRUE(reader.ReadFile(path));
    ASSERT_EQ(reader.Count(), 3);
    EXPECT_EQ(std::string(reader.At(0).phrase->definition.name.String()), "Riff");
    EXPECT_EQ(reader.At(0).phrase->start, 1024);
    EXPECT_EQ(ClipboardNoteCount(*reader.At(0).phrase), 3);
    EXPECT_EQ(reader.At(1).link, 0);
    EXPECT_EQ(reader.At(1).phrase->source, reader.At(0).phrase.get());
    EXPECT_EQ(reader.At(1).phrase->start, 2048);
    EXPECT_EQ(reader.At(2).link, -1);
    EXPECT_EQ(std::string(reader.At(2).phrase->definition.name.String()), "Other");
    for (int32_t i = 0; i < reader.Count(); ++i)
        EXPECT_EQ(reader.At(i).phrase->id, 0);
    const auto copies = reader.MakePasteCopies();
    EXPECT_EQ(copies[1]->source, copies[0].get());
}

// Missing, empty and oversized files are ignored and keep the clipboard; a damaged one is read up to the
// first chunk that does not read.
TEST_F(PhraseClipboardTest, FilesThatAreNotPresentOrDamagedKeepWhatReads)
{
    ASSERT_TRUE(scratch.Ok());
    const std::string path = scratch / "clipboardphr";
    clipboard.CopySelection({other.get()});
    EXPECT_FALSE(clipboard.ReadFile(path));
    EXPECT_EQ(clipboard.Count(), 1);

    {
        std::ofstream empty(path, std::ios::binary);
    }
    EXPECT_FALSE(PhraseClipboard::FilePresent(path));
    EXPECT_FALSE(clipboard.ReadFile(path));
    EXPECT_EQ(clipboard.Count(), 1);

    std::filesystem::resize_file(path, static_cast<uintmax_t>(PhraseClipboard::kMaxFileSize));
    EXPECT_FALSE(PhraseClipboard::FilePresent(path));
    EXPECT_FALSE(clipboard.ReadFile(path));
    EXPECT_EQ(clipboard.Count(), 1);
    std::filesystem::resize_file(path, static_cast<uintmax_t>(PhraseClipboard::kMaxFileSize - 1));
    EXPECT_TRUE(PhraseClipboard::FilePresent(path));
    // Bytes that are no phrase: the clipboard is emptied and nothing is read.
    const std::vector<uint8_t> zeros(64, 0);
    clipboard.ReadBytes(zeros.data(), static_cast<int64_t>(zeros.size()));
    EXPECT_EQ(clipboard.Count(), 0);

    PhraseClipboard writer;
    writer.CopySelection({riff.get(), other.get()});
    ASSERT_TRUE(writer.WriteFile(path));
    const auto whole = std::filesystem::file_size(path);
    PBuffer first;
    riff->Flatten(&first);
    // Cut inside the second chunk.
    std::filesystem::resize_file(path, static_cast<uintmax_t>(first.Length()) + (whole - first.Length()) / 2);
    ASSERT_TRUE(clipboard.ReadFile(path));
    ASSERT_EQ(clipboard.Count(), 1);
    EXPECT_EQ(std::string(clipboard.At(0).phrase->definition.name.String()), "Riff");
}

// Links resolve inside the file only: an id that names no entry, or an entry naming itself, links nothing.
TEST_F(PhraseClipboardTest, LinksNameEntriesOfTheFileOnly)
{
    PBuffer bytes;
    auto lost = ClipboardPhrase("Lost", 0, 256, 1);
    lost->id = 1;
    lost->link_id = 99;
    lost->Flatten(&bytes);
    auto self = ClipboardPhrase("Self", 256, 256, 1);
    self->id = 2;
    self->link_id = 2;
    self->Flatten(&bytes);
    clipboard.ReadBytes(bytes.Data(), bytes.Length());
    ASSERT_EQ(clipboard.Count(), 2);
    for (int32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(clipboard.At(i).link, -1);
        EXPECT_EQ(clipboard.At(i).phrase->source, nullptr);
        EXPECT_EQ(clipboard.At(i).phrase->link_id, 0);
    }
}
