// The composition inspector: its recent list (one entry per file, the newest last, bounded by "num_recent",
// kept across a restart, damaged entries dropped), which recent paths can be opened, and its actions list.
#include "editor/inspectors/UICompositionInspector.h"

#include "editor/TESKEditor.h"
#include "fileio/MidiImportSettings.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
// Reads one column of the stored list. Fields are parallel arrays inside the "Recents" message, so
// index i of "path", "info" and "info2" belongs to the same file. The loop ends at the first index
// FindString refuses, so a field that isn't there gives an empty vector.
std::vector<std::string> RecentField(const Context& inspector, const char* field)
{
    PMessage recents;
    inspector.EffectiveState()->FindMessage("Recents", &recents);
    std::vector<std::string> out;
    const char* text = nullptr;
    for (int i = 0; recents.FindString(field, &text, i) == 0; ++i)
        out.emplace_back(text);
    return out;
}

// An inspector made in a test body is destroyed before these two members, so a second inspector
// built on the same pair stands for the program started again.
class CompositionInspectorTest : public ::testing::Test
{
protected:
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Context top{nullptr, "app", 1};
};
} // namespace

TEST_F(CompositionInspectorTest, SavingTwiceKeepsOneEntryAndTheListKeepsTheNewest)
{
    UICompositionInspector inspector(&top, &editor);
    // Constructing the inspector is enough to set the hook. The assertion stops the test here
    // because the next line calls through it.
    ASSERT_TRUE(editor.recentCompositionHook) << "the file commands report to the inspector";
    editor.recentCompositionHook("/songs/a.vqCOMP", 3);
    inspector.AddRecentComposition("/songs/b.vqCOMP", 1);
    // The path is already stored, so its entry moves to the end and takes the new count: a(3),
    // b(1), then a(5) leaves b, a with "1 track" and "5 tracks".
    editor.recentCompositionHook("/songs/a.vqCOMP", 5);
    EXPECT_EQ(RecentField(inspector, "path"),
              (std::vector<std::string>{"/songs/b.vqCOMP", "/songs/a.vqCOMP"}));
    EXPECT_EQ(RecentField(inspector, "info2"), (std::vector<std::string>{"1 track", "5 tracks"}));

    // The list enters the loop as b, a. Ten more make twelve, two over the limit, so both old
    // entries leave from the front and n0 becomes the first.
    editor.Options().recentCount = 10;
    for (int i = 0; i < 10; ++i)
        inspector.AddRecentComposition(("/songs/n" + std::to_string(i) + ".vqCOMP").c_str(), 0);
    const std::vector<std::string> paths = RecentField(inspector, "path");
    // Fatal on a wrong size, since front() and back() below are undefined on an empty vector.
    ASSERT_EQ(paths.size(), 10u);
    EXPECT_EQ(paths.front(), "/songs/n0.vqCOMP") << "a and b, the oldest, went";
    EXPECT_EQ(paths.back(), "/songs/n9.vqCOMP");
    EXPECT_EQ(RecentField(inspector, "info2").back(), "0 track");

    // A limit below one keeps the file just used.
    editor.Options().recentCount = 0;
    // The new limit is applied by the next add, which trims the ten stored entries down to this
    // one.
    inspector.AddRecentComposition("/songs/last.vqCOMP", 2);
    EXPECT_EQ(RecentField(inspector, "path"), (std::vector<std::string>{"/songs/last.vqCOMP"}));
}

TEST_F(CompositionInspectorTest, TheFileNameAndFolderComeFromThePath)
{
    UICompositionInspector inspector(&top, &editor);
    inspector.AddRecentComposition("C:\\Songs\\a.vqCOMP", 2);
    inspector.AddRecentComposition("D:/x/y.vqCOMP", 2);
    inspector.AddRecentComposition("plain.vqCOMP", 2);
    // The expected name is cut at a backslash only, so the path with forward slashes stays whole
    // here, while the folder in "info3" is cut at either separator. Without a separator the folder
    // is empty and "in " keeps its trailing space.
    EXPECT_EQ(RecentField(inspector, "info"),
              (std::vector<std::string>{"a.vqCOMP", "D:/x/y.vqCOMP", "plain.vqCOMP"}));
    EXPECT_EQ(RecentField(inspector, "info3"), (std::vector<std::string>{"in C:\\Songs", "in D:/x", "in "}));
}

TEST_F(CompositionInspectorTest, RecentsSurviveARestartAndAWrongTypedEntryIsDropped)
{
    {
        UICompositionInspector inspector(&top, &editor);
        inspector.AddRecentComposition("/songs/kept.vqCOMP", 4);
    }
    // Must run between the two scopes: the next inspector sets the hook again.
    EXPECT_FALSE(editor.recentCompositionHook) << "a gone inspector is not called";
    {
        UICompositionInspector again(&top, &editor);
        EXPECT_EQ(RecentField(again, "path"), (std::vector<std::string>{"/songs/kept.vqCOMP"}));
        // A second entry whose date is a text, as a hand-edited settings file may have it.
        PMessage recents;
        again.EffectiveState()->FindMessage("Recents", &recents);
        // Every column gets a value, so the second entry is complete and only the type of its
        // "date" can disqualify it.
        for (const char* field : {"info", "path", "info2", "info3", "date"})
            recents.AddString(field, "broken");
        again.EffectiveState()->RemoveName("Recents");
        again.EffectiveState()->SetMessage("Recents", &recents);
        EXPECT_EQ(UICompositionInspector::CountRecentEntries(recents), 1);
        // Adding rewrites the stored list, and the damaged entry is gone from it afterwards while
        // the valid one keeps its place.
        again.AddRecentComposition("/songs/new.vqCOMP", 1);
        EXPECT_EQ(RecentField(again, "path"),
                  (std::vector<std::string>{"/songs/kept.vqCOMP", "/songs/new.vqCOMP"}));
    }
}

TEST_F(CompositionInspectorTest, OnlyARegularFileOpensFromTheRecentList)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string file = scratch / "song.vqCOMP";
    // The temporary stream closes at the end of the statement, so the file is on disk before it is
    // checked.
    std::ofstream(file) << "x";
    const std::string folder = scratch / "folder.vqCOMP";
    std::filesystem::create_directories(folder);
    const std::string fifo = scratch / "pipe.vqCOMP";
    // Opening a pipe for reading can block until a writer appears, so the answer has to come from
    // the file's type. The assertion makes sure the pipe exists; otherwise it would only repeat
    // the missing-file case.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(UICompositionInspector::CanOpenRecent(file.c_str()));
    for (const std::string& path : {std::string(scratch / "gone.vqCOMP"), folder, fifo, std::string()})
        EXPECT_FALSE(UICompositionInspector::CanOpenRecent(path.c_str())) << path;
    // Tested apart from the loop because a std::string can't be built from a null pointer.
    EXPECT_FALSE(UICompositionInspector::CanOpenRecent(nullptr));
}

TEST_F(CompositionInspectorTest, TheActionsListHoldsTheFileCommandsInOrder)
{
    editor.SetSong(new Song);
    UICompositionInspector inspector(&top, &editor);
    std::unique_ptr<UIElement> list(inspector.CreateCompositionActionsView());
    std::vector<std::string> labels;
    UIButton* phrases = nullptr;
    // The predicate never returns true, so the search visits the whole tree and serves as a walk
    // that gathers labels in order.
    list->FindIf(
        [&](UIElement* element)
        {
            if (auto* button = dynamic_cast<UIButton*>(element))
            {
                labels.emplace_back(button->Label().String());
                if (labels.back() == "Export phrases from selected track as MIDI...") phrases = button;
            }
            return false;
        });
    // Also guards the size() - 2 index below.
    ASSERT_GE(labels.size(), 20u);
    EXPECT_EQ(labels.front(), "New composition");
    EXPECT_EQ(labels[labels.size() - 2], "Export chords as text...");
    // The audio export has its own row, reached from the menu as well as from its shortcut.
    EXPECT_EQ(labels.back(), "Export composition as audio...");
    ASSERT_NE(inspector.recentButton, nullptr);
    EXPECT_TRUE(inspector.recentButton->Label() == "Open recent composition...");
    ASSERT_NE(phrases, nullptr);
    EXPECT_FALSE(phrases->IsEnabled()) << "no track is selected";
    // The view is in no window here, yet the message must still count as handled.
    PMessage ignored(FourCC("open"));
    EXPECT_TRUE(inspector.MessageReceived(&ignored));
}

namespace
{
// The MIDI import page's context, as the inspector finds it: its recent files and the files it is asked to
// open.
class ImportPageStandIn : public MidiImportSettings
{
public:
    using MidiImportSettings::MidiImportSettings;
    // Records the path instead of passing the message to the base class, so no import starts.
    bool MessageReceived(PMessage* message) override
    {
        const char* path = nullptr;
        if (message->what == FourCC("OpRe") && message->FindString("path", &path) == 0)
            opened.emplace_back(path);
        return true;
    }
    std::vector<std::string> opened;
};
} // namespace

// "Import recent MIDI file..." lists the files the MIDI import page keeps, and a choice opens there.
TEST_F(CompositionInspectorTest, TheRecentMIDIFilesAreTheImportPagesAndAChoiceOpensThere)
{
    editor.SetSong(new Song);
    // Created on the editor's bus context before the inspector needs it, and released by the test
    // at the end.
    auto* import = new ImportPageStandIn(editor.GetBusContext());
    import->AddRecent("/music/groove.mid", 3);
    UICompositionInspector inspector(&top, &editor);
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 900, 700), "editor", "Test");
    window->SetRootElement(inspector.CreateCompositionActionsView(), nullptr, true, false);
    window->RunFrame();
    ASSERT_NE(inspector.recentMidiButton, nullptr);

    // Counted before the message, so that exactly one added layer proves the panel opened.
    const int32_t layers = window->CountLayers();
    PMessage open(FourCC("OpMR"));
    inspector.MessageReceived(&open);
    ASSERT_EQ(window->CountLayers(), layers + 1) << "no recent files panel";
    std::vector<std::string> labels;
    // The newest layer has the highest index. "Remove" buttons are skipped, leaving only the file
    // rows.
    window->LayerAt(window->CountLayers() - 1)
        ->element->FindIf(
            [&](UIElement* e)
            {
                if (auto* button = dynamic_cast<UIButton*>(e);
                    button != nullptr && button->Label() != "Remove")
                    labels.emplace_back(button->Label().String());
                return false;
            });
    EXPECT_EQ(labels, std::vector<std::string>{"groove.mid  (3 tracks)"});

    // The choice reaches the inspector as "OMRe" and has to arrive at the import context as "OpRe"
    // with the same path.
    PMessage chosen(FourCC("OMRe"));
    chosen.AddString("path", "/music/groove.mid");
    inspector.MessageReceived(&chosen);
    EXPECT_EQ(import->opened, std::vector<std::string>{"/music/groove.mid"});
    window->Quit();
    import->Release();
}
