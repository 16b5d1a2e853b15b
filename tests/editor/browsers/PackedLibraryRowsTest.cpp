// The four libraries kept in packed files (phrases, rhythms, envelopes, track templates), in their browsers
// with every group open: the rows, groups and order are those the files give when read by an outside reader,
// packed_library_rows.py, written from the library file format alone. Once over the libraries the program
// ships and once over a small library written here through the program's own saving, with awkward names.
#include "editor/TESKEditor.h"
#include "editor/browsers/UICurveDB.h"
#include "editor/browsers/UIPhraseDB.h"
#include "editor/browsers/UITrackTemplateDB.h"
#include "framework/Context.h"
#include "framework/PFormattedText.h"
#include "generate/generators/PhraseDB.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "model/song/TrackTemplateDB.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The outside reader's rows for the library folder; a reader that fails gives its complaint as the last row.
std::vector<std::string> RowsThePackedFilesGive(const char* kind, const fs::path& folder)
{
    const fs::path script = fs::path(__FILE__).parent_path() / "packed_library_rows.py";
    const std::string command =
        "/usr/bin/python3 -I '" + script.string() + "' " + kind + " '" + folder.string() + "' 2>&1";
    std::vector<std::string> rows;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {"cannot start the reader"};
    std::string text;
    char buffer[4096];
    for (size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, got);
    const int status = ::pclose(pipe);
    for (size_t start = 0; start < text.size();)
    {
        const size_t end = text.find('\n', start);
        rows.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) rows.push_back("the reader failed");
    return rows;
}

// The browser's rows as the reader writes them: two blanks a level, a group row by its label in brackets.
std::vector<std::string> RowsThePackedBrowserLists(DatabaseUI* model)
{
    model->ExpandAll();
    std::vector<std::string> rows;
    for (const UIListItem* row : model->List()->items)
    {
        const std::string text = static_cast<const UIStringItem*>(row)->TextBlock()->Text().String();
        rows.push_back(std::string(2 * static_cast<size_t>(row->level), ' ') +
                       (row->data == nullptr ? "[" + text + "]" : text));
    }
    return rows;
}

std::unique_ptr<PhraseDef> PackedRowsPhrase(const char* name, int32_t length)
{
    auto def = std::make_unique<PhraseDef>();
    def->name = name;
    def->length = length;
    def->notes.Clear(length);
    for (int32_t start = 0; start < length; start += 256)
        def->notes.AddEvent(PhraseNoteEvent(start, 128, 60, 100));
    return def;
}

bool HasRow(const std::vector<std::string>& rows, const std::string& row)
{
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}
} // namespace

class PackedLibraryRowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        window = new UIKitWindow(&platform, PRect(0, 0, 320, 480), "packedrows", "Packed libraries");
    }
    void TearDown() override { window->Quit(); }

    // A copy of a library folder of the shipped data, so that nothing the libraries write back lands there.
    fs::path Shipped(const char* name)
    {
        const fs::path copy = fs::path(scratch.Path()) / "shipped" / name;
        fs::create_directories(copy.parent_path());
        fs::copy(fs::path(VQ_BUNDLED_DATA_DIR) / name, copy, fs::copy_options::recursive);
        return copy;
    }
    // A fixture library's folder, holding an empty group folder the browser must not show.
    fs::path Fixture(const char* name)
    {
        const fs::path folder = fs::path(scratch.Path()) / "fixture" / name;
        fs::create_directories(folder / "Leer");
        return folder;
    }

    // Each library loaded from its folder as the program's start-up does, in its browser; the rows listed.
    std::vector<std::string> PhraseRows(const fs::path& folder)
    {
        PhraseDB phrases(folder.c_str());
        phrases.LoadFolder(folder.c_str(), PhraseDB::kFileMask, load_flag::kBinary);
        auto* browser = new UIPhraseDB(&parent, &phrases, &editor);
        // The built-in generators are no file's: hidden by their kind.
        browser->ChooseKind(1);
        EXPECT_EQ(browser->KindMask(), 6);
        return Listed(browser, phrases);
    }
    std::vector<std::string> RhythmRows(const fs::path& folder)
    {
        RhythmDB rhythms(folder.c_str());
        rhythms.LoadFolder(folder.c_str(), RhythmDB::kFileMask, load_flag::kBinary);
        return Listed(new UIRhythmDB(&parent, &rhythms, &editor), rhythms);
    }
    std::vector<std::string> CurveRows(const fs::path& folder)
    {
        MIDICCCurvePresetDB presets(folder.c_str());
        return Listed(new UICurveDB(&parent, &presets, &editor), presets);
    }
    std::vector<std::string> TemplateRows(const fs::path& folder)
    {
        TrackTemplateDB templates(folder.c_str());
        return Listed(new UITrackTemplateDB(&parent, &templates, &editor), templates);
    }
    std::vector<std::string> Listed(LibraryBrowser* browser, Database2& library)
    {
        window->SetRootElement(browser->Panel(), nullptr, true, false);
        window->RecalculateLayout2(true);
        std::vector<std::string> rows = RowsThePackedBrowserLists(browser->ListModel());
        window->SetRootElement(nullptr, nullptr, true, false);
        browser->Release();
        library.SetBrowserModel(nullptr);
        return rows;
    }

    ThemeScope theme{"Dark V5"};
    TheorySettingsForTest settings;
    ScratchFolder scratch;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Context parent{nullptr, "packed library browsers parent"};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
};

// The libraries the program ships: every phrase, rhythm, envelope and track template its files hold, under
// the groups and in the order the files give.
TEST_F(PackedLibraryRowsTest, ShippedLibrariesListWhatTheirFilesHold)
{
    const fs::path phrases = Shipped("FactoryPhrases");
    const std::vector<std::string> phraseRows = RowsThePackedFilesGive("phrases", phrases);
    EXPECT_GT(phraseRows.size(), 30u);
    EXPECT_TRUE(HasRow(phraseRows, "  Waltz Chords  [c:00340000](3/4)"));
    EXPECT_EQ(PhraseRows(phrases), phraseRows);

    const fs::path rhythms = Shipped("FactoryRhythms");
    const std::vector<std::string> rhythmRows = RowsThePackedFilesGive("rhythms", rhythms);
    EXPECT_GT(rhythmRows.size(), 30u);
    EXPECT_TRUE(HasRow(rhythmRows, "[6/8]")) << "its folder is 6^8";
    EXPECT_EQ(RhythmRows(rhythms), rhythmRows);

    const fs::path curves = Shipped(MIDICCCurvePreset::kFolderName);
    const std::vector<std::string> curveRows = RowsThePackedFilesGive("curves", curves);
    EXPECT_EQ(curveRows.size(), 10u);
    EXPECT_EQ(CurveRows(curves), curveRows);

    const fs::path templates = Shipped(TrackTemplateDB::kFolderName);
    const std::vector<std::string> templateRows = RowsThePackedFilesGive("templates", templates);
    EXPECT_EQ(templateRows, (std::vector<std::string>{"Bass", "Drums", "Piano", "Rhythm Guitar", "Strings"}));
    EXPECT_EQ(TemplateRows(templates), templateRows);
}

// Phrases and rhythms saved by their libraries under awkward names, loaded again: letters beyond ASCII, one
// name in two groups, a group holding a '/' and one a ':' (written into folder names with stand-ins), a
// nested group, a record without a group and an empty group folder.
TEST_F(PackedLibraryRowsTest, SavedPhrasesAndRhythmsListWhatTheirFilesHold)
{
    const fs::path phraseFolder = Fixture("Phrases");
    {
        PhraseDB phrases(phraseFolder.c_str());
        phrases.AddPhraseDef(false, PackedRowsPhrase("Hook", 1024), "Mine", false);
        phrases.AddPhraseDef(false, PackedRowsPhrase("Hook", 512), "Küche", false);
        phrases.AddPhraseDef(false, PackedRowsPhrase("Señal (3-4)", 768), "Intro: Fast", false);
        phrases.AddPhraseDef(false, PackedRowsPhrase("Ölgemälde", 384), "Küche\\Tief", false);
        phrases.AddPhraseDef(false, PackedRowsPhrase("Loose", 256), "", false);
        phrases.AddPhraseDef(false, PackedRowsPhrase("Walzer", 768), "3/4", false);
        ASSERT_GE(phrases.Save(), 0);
    }
    const std::vector<std::string> phraseRows = RowsThePackedFilesGive("phrases", phraseFolder);
    EXPECT_TRUE(HasRow(phraseRows, "  Señal (3/4)  [c:00340000](3/4)"))
        << "the name's fraction as the library shows it";
    EXPECT_TRUE(HasRow(phraseRows, "[Intro: Fast]"));
    EXPECT_TRUE(HasRow(phraseRows, "    Ölgemälde  [c:00340000](3/8)"));
    EXPECT_EQ(phraseRows.size(), 11u);
    EXPECT_EQ(PhraseRows(phraseFolder), phraseRows);

    const fs::path rhythmFolder = Fixture("Rhythms");
    {
        RhythmDB rhythms(rhythmFolder.c_str());
        ASSERT_TRUE(rhythms.AddRhythm(PackedRowsPhrase("Clave 3-2", 2048), "Latin", false));
        ASSERT_TRUE(rhythms.AddRhythm(PackedRowsPhrase("Clave 3-2", 2048), "Cubana ñ", false));
        ASSERT_TRUE(rhythms.AddRhythm(PackedRowsPhrase("Vals criollo", 768), "3/4", false));
        ASSERT_TRUE(rhythms.AddRhythm(PackedRowsPhrase("Bare", 512), "", false));
        ASSERT_TRUE(rhythms.AddRhythm(PackedRowsPhrase("Früh *Puls*", 1024), "Ärger <Groß>", false));
        ASSERT_GE(rhythms.Save(), 0);
    }
    const std::vector<std::string> rhythmRows = RowsThePackedFilesGive("rhythms", rhythmFolder);
    EXPECT_TRUE(HasRow(rhythmRows, "  Clave 3-2  [c:00340000](8/4)")) << "a rhythm's name keeps its dash";
    EXPECT_TRUE(HasRow(rhythmRows, "[Ärger <Groß>]"));
    EXPECT_EQ(rhythmRows.size(), 9u);
    EXPECT_EQ(RhythmRows(rhythmFolder), rhythmRows);
}

// Envelopes and track templates saved by their libraries under awkward names, loaded again.
TEST_F(PackedLibraryRowsTest, SavedEnvelopesAndTemplatesListWhatTheirFilesHold)
{
    const fs::path curveFolder = Fixture(MIDICCCurvePreset::kFolderName);
    {
        MIDICCCurvePresetDB presets(curveFolder.c_str());
        const auto add = [&](const char* name, const char* group)
        {
            auto* preset = new MIDICCCurvePreset;
            preset->curve.SetController(11);
            preset->curve.AddPoint(0, 0.2f);
            preset->curve.AddPoint(700, 0.9f);
            ASSERT_GE(presets.AddPreset(preset, group, name), 0) << name;
        };
        add("Swell", "Dynamik ä");
        add("Swell", "Pads");
        add("Anstieg: langsam", "Pads");
        add("Ohne Gruppe", "");
        add("Zittern", "Mod/Vib");
    }
    const std::vector<std::string> curveRows = RowsThePackedFilesGive("curves", curveFolder);
    EXPECT_TRUE(HasRow(curveRows, "  Anstieg: langsam")) << "its file has a stand-in for the ':'";
    EXPECT_TRUE(HasRow(curveRows, "[Mod/Vib]"));
    EXPECT_EQ(curveRows.size(), 8u);
    EXPECT_EQ(CurveRows(curveFolder), curveRows);

    const fs::path templateFolder = Fixture(TrackTemplateDB::kFolderName);
    {
        TrackTemplateDB templates(templateFolder.c_str());
        Song song;
        const auto save = [&](const char* name, const char* group)
        {
            auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
            track->SetName(name);
            song.AddTrack(track);
            ASSERT_GE(templates.SaveTrack(track, name, group), 0) << name;
        };
        save("Grand Piano", "Keys");
        save("Grand Piano", "Tasten ü");
        save("Cembalo für Bach", "Tasten ü");
        save("Pad", "");
        save("Finger Bass", "Bass/Picked");
    }
    const std::vector<std::string> templateRows = RowsThePackedFilesGive("templates", templateFolder);
    EXPECT_TRUE(HasRow(templateRows, "[Bass/Picked]"));
    EXPECT_TRUE(HasRow(templateRows, "  Cembalo für Bach"));
    EXPECT_EQ(templateRows.size(), 8u);
    EXPECT_EQ(TemplateRows(templateFolder), templateRows);
}
