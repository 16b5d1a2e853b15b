// The rules editor page in the editor's built window, whose thread makes the edits: what the user changes
// reaches the set's file on its own, soon after, with no save of the library and without its end, which a
// host that ends its process with the plug-in still loaded never reaches.
#include "editor/EditorShutdown.h"
#include "editor/TESKEditor.h"
#include "editor/rules/ProgressionRulesEditorContext.h"
#include "editor/rules/RuleSetEditing.h"
#include "editor/rules/RuleSetSaving.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "library/DatabaseRecord.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/ScratchFolder.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "theory/progression/ChordProgressionRuleFile.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace rules_page_saving_test
{
namespace
{
// The rules a file holds as the library reads it back, one "kind cur>next weight" text each, sorted.
std::vector<std::string> RulesInFile(const std::string& path)
{
    // A file that can't be read gives an empty list rather than a failure, so a check that waits
    // for a number of rules just tries again.
    PBuffer file;
    if (file.ReadFile(path.c_str()) != 0) return {};
    PBuffer raw;
    std::string text;
    // Text that doesn't unpack is taken as it stands, so both packed and plain files can be read.
    // The unpacked length comes from Capacity, the plain one from Length.
    if (raw.Decompress(file) == 0)
        text.assign(reinterpret_cast<const char*>(raw.Data()), static_cast<size_t>(raw.Capacity()));
    else
        text.assign(reinterpret_cast<const char*>(file.Data()), static_cast<size_t>(file.Length()));
    ChordProgressionRule set;
    rule_file::ReadRules(text, set, nullptr);
    std::vector<std::string> rules;
    auto add = [&](const char* kind, const TObjectList<cprule*>& list)
    {
        // The cast cuts off the fraction, so the small addition lifts a product that lands just
        // under a whole number: 14.9999 becomes 15.0009 and prints 15, not 14. A start rule has an
        // empty cur, hence "start >I 100".
        for (const cprule* rule : list)
            rules.push_back(std::string(kind) + " " + rule->cur + ">" + rule->next + " " +
                            std::to_string(static_cast<int>(rule->weight * 100 + 0.001f)));
    };
    add("start", set.start_rules);
    add("trans", set.transition_rules);
    add("end", set.end_rules);
    // Sorting makes the result independent of the order in the file. It also puts "trans" after
    // "end" and "start", so the last entry is a transition whenever the set has one.
    std::sort(rules.begin(), rules.end());
    return rules;
}

// Searches depth first for a label whose whole text equals the given one; a part of the text
// doesn't count. A null element holds nothing, so a layer without an element can be passed in.
bool HoldsText(UIElement* element, const std::string& text)
{
    if (element == nullptr) return false;
    if (auto* label = dynamic_cast<UIString*>(element); label != nullptr && label->GetText().View() == text)
        return true;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (HoldsText(element->ChildAt(i), text)) return true;
    return false;
}

// Starts each test with one saved set shown on the page of a built editor. The tests touch the
// page and its rules only through OnWindow, and look at the file from their own thread.
class RulesPageSaving : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        // Everything built below finds this platform as the current one. TearDown clears it again,
        // because the platform is a member and goes away with the fixture.
        Platform::SetCurrent(&platform);
        application = std::make_unique<PApplication>("", false);
        ASSERT_EQ(application->ChooseDataFolder(), 0);
        application->Settings().SetInt32("updchkint", 0);
        library = std::make_unique<ChordProgressionRuleDB>((scratch / "rules").c_str());
        auto* set = new ChordProgressionRule;
        set->name = "Pop";
        set->AddStartRule("I", 1);
        set->AddTransitionRule("I", "V", 1);
        library->AddRuleSet(set);
        // Written once as the program's last run left it: from here on only an edit writes it again.
        ASSERT_GE(library->Save(), 0);
        // The baseline both tests build on: two rules, with weight 1 read back as 100.
        ASSERT_EQ(RulesInFile(file), (std::vector<std::string>{"start >I 100", "trans I>V 100"}));

        editor = new TESKEditor(nullptr, nullptr, nullptr, nullptr);
        // The page is registered before the window is built, and looked up only after that.
        RegisterRulesEditorPage(*editor);
        editor->BuildEditorWindow();
        window = editor->GetWindow();
        ASSERT_NE(window, nullptr);
        page = ProgressionRulesEditorContext::Of(*editor);
        ASSERT_NE(page, nullptr);
        OnWindow(
            [&]
            {
                PMessage show(FourCC("rul2"));
                show.AddString("rulename", "Pop");
                ruleseditor_message_handler(page, &show);
            });
    }
    void TearDown() override
    {
        // A failed ASSERT in SetUp still leads here, possibly before the editor exists. The editor
        // shuts down while the platform, application and library it was built on are still there.
        if (editor != nullptr) ShutDownEditor(editor);
        Platform::SetCurrent(nullptr);
    }

    // Runs on the window's thread, as the user's clicks do, and waits for it.
    void OnWindow(const std::function<void()>& job)
    {
        // The posted lambda holds references to job and done, which stay valid only because this
        // call blocks until set_value. Call it from the test's thread: a job that called it again
        // would wait for the thread it occupies.
        std::promise<void> done;
        window->PostLambda(
            [&](PMessage*, void*)
            {
                job();
                done.set_value();
                return true;
            });
        done.get_future().get();
    }
    // Polls until done, with a generous limit for a loaded machine.
    static bool Eventually(const std::function<bool()>& done)
    {
        // The condition is tried before the clock is looked at, so one that already holds costs no
        // sleep. A steady clock keeps the limit unaffected by changes of the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // The start row's add button pressed, and the new chord named as its name editor names it.
    void AddStartChord(const char* name)
    {
        OnWindow(
            [&]
            {
                // The first row holds the start chords, and its last child is the add button. The
                // button's handler gets the button's own message.
                UIElement* row = page->RulesView()->ChildAt(0);
                auto* add = dynamic_cast<UIButton*>(row->ChildAt(row->CountChildren() - 1));
                // A failed ASSERT leaves only this lambda: OnWindow still gets its signal and the
                // test goes on to its next check.
                ASSERT_NE(add, nullptr);
                rule_add_button_handler(add, add->Message());
                // The new rule is recognised by its placeholder name; if several had it, the last
                // would be taken. A null result from RenameChord counts as success.
                cprule* added = nullptr;
                for (cprule* rule : page->ShownSet()->start_rules)
                    if (std::string(rule->next) == rule_editing::kUnnamedChord) added = rule;
                ASSERT_NE(added, nullptr);
                EXPECT_EQ(page->RenameChord(added, false, name), nullptr);
            });
    }
    bool MarkedChanged()
    {
        // The flag is read on the thread that makes the edits, so the look can't fall in the
        // middle of one. A missing record counts as unchanged.
        bool changed = false;
        OnWindow(
            [&]
            {
                DatabaseRecord* record = library->FindRecord("Pop");
                changed = record != nullptr && record->HasFlag(record_flag::kChanged);
            });
        return changed;
    }
    bool WindowShows(const std::string& text)
    {
        bool shown = false;
        OnWindow(
            [&]
            {
                for (int i = 0; i < window->CountLayers(); ++i)
                    shown = shown || HoldsText(window->LayerAt(i)->element, text);
            });
        return shown;
    }

    // Members are built in this order and destroyed in reverse: root and file take their paths
    // from scratch, and the library goes before the application, which goes before the platform.
    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    HeadlessPlatform platform;
    std::unique_ptr<PApplication> application;
    std::unique_ptr<ChordProgressionRuleDB> library;
    // Plain pointers: TearDown hands the editor to ShutDownEditor, and the window and page are
    // borrowed from it.
    TESKEditor* editor = nullptr;
    UIWindowBase* window = nullptr;
    ProgressionRulesEditorContext* page = nullptr;
    const std::string file = scratch / "rules/Pop.vqCPRL";
};

TEST_F(RulesPageSaving, AnEditAndADraggedWeightReachTheSetsFileWithoutALibrarySave)
{
    AddStartChord("VIm");
    // Three rules are the two of the baseline and the new chord; the full comparison below then
    // checks its name and its starting weight of 50.
    EXPECT_TRUE(Eventually([&] { return RulesInFile(file).size() == 3; }))
        << "the edit never reached the file";
    EXPECT_EQ(RulesInFile(file),
              (std::vector<std::string>{"start >I 100", "start >VIm 50", "trans I>V 100"}));
    // Polled rather than read once, since the file may be complete a moment before the mark is
    // cleared.
    EXPECT_TRUE(Eventually([&] { return !MarkedChanged(); }));

    // A weight slider dragged: every step marks the set, and the file ends at the step the drag ended on.
    OnWindow(
        [&]
        {
            // Seventeen steps run in one job, from 19 down to 3. One step is a twentieth of the
            // full weight, so the last gives 0.15, which reads back as 15.
            cprule* rule = page->ShownSet()->transition_rules.ItemAt(0);
            for (int step = 19; step >= 3; --step)
                page->SetWeight(rule, static_cast<float>(step));
        });
    EXPECT_TRUE(Eventually([&] { return RulesInFile(file).back() == "trans I>V 15"; }))
        << RulesInFile(file).back();
}

TEST_F(RulesPageSaving, ASaveThatFailsSaysSoKeepsTheEditAndTheNextEditWritesBoth)
{
    // The read-only mode makes the save fail, while RulesInFile can still read the old contents.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    AddStartChord("VIm");
    EXPECT_TRUE(Eventually([&] { return WindowShows(kRuleSaveFailedText); })) << "the failure was not shown";
    EXPECT_TRUE(MarkedChanged()) << "a set whose save failed must be saved again";
    EXPECT_EQ(RulesInFile(file), (std::vector<std::string>{"start >I 100", "trans I>V 100"}))
        << "the old file stays whole";

    // Making the file writable is followed by a second edit, and both chords must then be in it:
    // two baseline rules, VIm and IV. Sorting lists IV first although it was added last.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    AddStartChord("IV");
    EXPECT_TRUE(Eventually([&] { return RulesInFile(file).size() == 4; }));
    EXPECT_EQ(RulesInFile(file),
              (std::vector<std::string>{"start >I 100", "start >IV 50", "start >VIm 50", "trans I>V 100"}));
}
} // namespace
} // namespace rules_page_saving_test
