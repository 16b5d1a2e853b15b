// The Chord Rules Editor's changes inside a host: the plug-in object made in the test's process, its view
// open, a rule set edited in its editor as the user edits it. The set's file holds the edit soon after, and
// at once when the host asks for the plug-in's state, all before the host releases the plug-in (which a host
// that ends its process with the plug-in loaded never does).
#include "tests/plugin/InProcessPlugin.h"
#include "tests/plugin/VST3TestHost.h"

#include "editor/TESKEditor.h"
#include "editor/rules/ProgressionRulesEditorContext.h"
#include "editor/rules/RuleSetEditing.h"
#include "editor/rules/RuleSetSaving.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "theory/progression/ChordProgressionRuleFile.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIWindowBase.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace plugin_rules_saving_test
{
namespace
{
using namespace vst3_test_host;

// The start chords a rule file holds, as the library reads it back.
std::vector<std::string> StartChordsInFile(const std::string& path)
{
    PBuffer file;
    if (path.empty() || file.ReadFile(path.c_str()) != 0) return {};
    PBuffer raw;
    std::string text;
    if (raw.Decompress(file) == 0)
        text.assign(reinterpret_cast<const char*>(raw.Data()), static_cast<size_t>(raw.Capacity()));
    else
        text.assign(reinterpret_cast<const char*>(file.Data()), static_cast<size_t>(file.Length()));
    ChordProgressionRule set;
    rule_file::ReadRules(text, set, nullptr);
    std::vector<std::string> chords;
    for (const cprule* rule : set.start_rules)
        chords.emplace_back(rule->next);
    return chords;
}

class PluginRulesSaving : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        plugin.component = owned(in_process_plugin::Create());
        ASSERT_EQ(plugin.component->initialize(&host), kResultOk);
        plugin.processor = FUnknownPtr<IAudioProcessor>(plugin.component);
        plugin.controller = FUnknownPtr<IEditController>(plugin.component);
        ASSERT_TRUE(plugin.Ok());
        view = owned(plugin.controller->createView(ViewType::kEditor));
        ASSERT_TRUE(view);
        ASSERT_EQ(view->attached(nullptr, "X11EmbedWindowID"), kResultTrue);
        platform = dynamic_cast<HeadlessPlatform*>(Platform::Current());
        ASSERT_NE(platform, nullptr);
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                TESKEditor* editor = Editor();
                return editor != nullptr && editor->IsReady() && GetChordProgressionRuleDB() != nullptr &&
                       ProgressionRulesEditorContext::Of(*editor) != nullptr;
            }))
            << "the editor never came up";
    }
    void TearDown() override
    {
        RuleSaveDelay() = kRuleSaveDelay;
        if (view)
        {
            view->removed();
            view = nullptr;
        }
        if (plugin.component) Terminate(plugin);
    }

    TESKEditor* Editor() { return in_process_plugin::EditorOf(plugin.component.get()); }

    // Runs the platform's main-thread jobs, as a host's run loop does, until done or 60 s.
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline) return false;
            platform->PumpPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // On the editor window's thread, as the user's clicks come: "Create new rules", the start row's add
    // button, and the new chord named in its name editor. The path of the set's file.
    std::string NewSetWithStartChord(const char* chord)
    {
        TESKEditor* editor = Editor();
        std::atomic<bool> done{false};
        std::string path;
        editor->GetWindow()->PostLambda(
            [&, editor](PMessage*, void*)
            {
                ProgressionRulesEditorContext* page = ProgressionRulesEditorContext::Of(*editor);
                PMessage create(FourCC("new!"));
                ruleseditor_message_handler(page, &create);
                UIElement* row = page->RulesView()->ChildAt(0);
                auto* add = dynamic_cast<UIButton*>(row->ChildAt(row->CountChildren() - 1));
                if (add != nullptr && page->ShownSet() != nullptr)
                {
                    rule_add_button_handler(add, add->Message());
                    if (page->ShownSet()->start_rules.CountItems() == 1 &&
                        page->RenameChord(page->ShownSet()->start_rules.ItemAt(0), false, chord) == nullptr)
                        path = std::string(GetChordProgressionRuleDB()
                                               ->RuleSetFilePath(page->ShownSet()->name.String())
                                               .View());
                }
                done.store(true);
                return true;
            });
        EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
        EXPECT_FALSE(path.empty()) << "the edit did not go through";
        return path;
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundled{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    NamedHost host{"Test Host"};
    Instance plugin;
    IPtr<IPlugView> view;
    HeadlessPlatform* platform = nullptr;
};

TEST_F(PluginRulesSaving, AnEditReachesTheSetsFileWhileThePluginStaysLoaded)
{
    const std::string path = NewSetWithStartChord("IIm");
    EXPECT_TRUE(PumpUntil([&] { return StartChordsInFile(path) == std::vector<std::string>{"IIm"}; }))
        << "the file of the edited set was not written while the plug-in is loaded";
}

TEST_F(PluginRulesSaving, TheHostsGetStateWritesTheEditAtOnce)
{
    // No save comes of the edit itself in this test's time: only the host's request for the state writes it.
    RuleSaveDelay() = int64_t(3600) * 1000000;
    const std::string path = NewSetWithStartChord("IV");
    ASSERT_TRUE(StartChordsInFile(path).empty());
    tresult result = kResultFalse;
    const std::vector<uint8_t> state = GetState(plugin, &result);
    EXPECT_EQ(result, kResultOk);
    EXPECT_FALSE(state.empty());
    EXPECT_EQ(StartChordsInFile(path), std::vector<std::string>{"IV"});
}
} // namespace
} // namespace plugin_rules_saving_test
