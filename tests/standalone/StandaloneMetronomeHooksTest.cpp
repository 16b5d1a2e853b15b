// The standalone program's metronome on a hosted plug-in a real scan listed (our own test VST2 instrument):
// chosen in the metronome's options it plays on an instance of the metronome's own, whose state and gain are
// stored when the inspector goes and given back to a new instance at the next start; another instrument, or
// the inspector's end, lets the instance go.
#include "standalone/StandaloneMetronomeHooks.h"

#include "editor/MenuUsage.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/InstrumentMenus.h"
#include "editor/inspectors/UIInstrumentController.h"
#include "editor/inspectors/UIMetronomeInspector.h"
#include "framework/Context.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "library/InstrumentManager.h"
#include "model/song/Song.h"
#include "standalone/StandaloneInstrumentMenus.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/PluginScanner.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace standalone_metronome_hooks_test
{
namespace
{
namespace fs = std::filesystem;

// Searches the menu depth first and returns the first entry with that label, or null. An entry
// that has a submenu is only entered and never matched by its own label, so asking for a submenu's
// title finds nothing unless a plain entry has the same text.
UIMenuItem* FindItem(const UIPopUp& menu, const std::string& label)
{
    for (UIMenuItem* item : menu.Items())
    {
        if (item->SubMenu() != nullptr)
        {
            // Returns only on a hit. A submenu without the label must not end the search, because
            // later entries may still match.
            if (UIMenuItem* inner = FindItem(*item->SubMenu(), label)) return inner;
        }
        else if (label == item->Label().String())
            return item;
    }
    return nullptr;
}

// Prepares everything a choice in the metronome's options needs: scratch folders, a scanned
// plug-in, the hosting hooks and an editor with a song. Much of this is set through static calls
// that outlast one test, so whatever is installed in the constructor has to be taken back in the
// destructor.
class StandaloneMetronomeHooksTest : public ::testing::Test
{
protected:
    StandaloneMetronomeHooksTest()
    {
        app.Run();
        InstrumentDB::SetReadsHostedPresets(true);
        // The database and the scanner received these paths when the members were built. The
        // folders themselves appear on disk only here, ahead of the scan.
        fs::create_directories(settings);
        fs::create_directories(instrumentFolder);
        fs::create_directories(modules);
        // The plug-in is scanned from a copy in the scratch folder, so the listed path belongs to
        // this test and the destructor can remove exactly that entry.
        fs::copy(VQ_TEST_VST2, vst2);
        scanner.SetDescribeInChild(false);
        PluginScanner::Counters counters;
        // Puts the plug-in among the available instruments. Without this the options' menu has no
        // "VQ Test VST2" to choose.
        scanner.ScanVST2PluginFile(vst2, &counters);
        MenuUsage::Process().Clear();
        HostedInstruments::Get()->InstallInstanceLoader();
        InstallStandaloneInstrumentMenus();
        InstallStandaloneMetronomeHooks();
        editor.SetSong(new Song);
    }
    // The body runs before the members are destroyed, so the hooks are gone while the editor,
    // scanner and database they may work with still exist.
    ~StandaloneMetronomeHooksTest() override
    {
        // An empty set of hooks takes out the installed ones, so a later test in the same process
        // starts without them.
        UIMetronomeInspectorBase::SetHostedInstrumentHooks({});
        UIInstrumentController::SetHostingHooks({});
        SetHostedInstrumentSections({});
        InstrumentManager::Get()->SetInstanceLoader(nullptr);
        InstrumentManager::Get()->SetUseCounter(nullptr);
        InstrumentManager::Get()->SetUseReleaser(nullptr);
        InstrumentManager::Get()->RemoveAvailable(vst2.c_str());
        MenuUsage::Process().Clear();
        InstrumentDB::SetReadsHostedPresets(false);
        app.Quit();
    }
    // The options' selector picks the entry of that label.
    static void Choose(UIMetronomeInspector& metronome, const std::string& label)
    {
        UIInstrumentController* controller = metronome.instrumentController;
        // A fatal assertion leaves only this helper, not the test that called it. Callers
        // therefore wrap the call in ASSERT_NO_FATAL_FAILURE and build the properties view first.
        ASSERT_NE(controller, nullptr);
        UIMenuItem* item = FindItem(*controller->instrumentMenu->GetPopUp(), label);
        ASSERT_NE(item, nullptr) << label;
        // Calls the controller's handler directly with the entry found, so no menu has to be
        // opened.
        controller->InstrumentChosen(item);
    }
    PMessage StoredState()
    {
        // Stays empty when the context has no "Metronome" state. The test then stops at its first
        // FindData.
        PMessage state;
        top.EffectiveState()->FindMessage("Metronome", &state);
        return state;
    }

    // The order of these members matters. The scratch folder comes first because the paths are
    // derived from it, and the environment variable is set before the application is built.
    // Destruction runs the other way round, so the folder goes last.
    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    PApplication app{"", false};
    const std::string settings = scratch / "data/Settings";
    const std::string instrumentFolder = scratch / "data/Instruments";
    const std::string modules = scratch / "modules";
    const std::string vst2 = modules + "/vq_test_vst2.so";
    InstrumentDB database{instrumentFolder.c_str()};
    PluginScanner scanner{settings, scratch / "data"};
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    // Both inspectors are created under this context, and it outlives them. It carries the state
    // from the first to the second, as the settings would between two starts.
    Context top{nullptr, "app", 1};
};

// Ending the first inspector plays the part of quitting the program, and creating a second on the
// same context plays the next start.
TEST_F(StandaloneMetronomeHooksTest, APluginChosenInTheOptionsKeepsItsStateAndGainForTheNextStart)
{
    HostedInstruments* hosted = HostedInstruments::Get();
    // Taken as a baseline, so instances loaded elsewhere in the process don't disturb the counts.
    const int32_t loadedBefore = hosted->CountLoaded();
    // The test instrument's state is its 16-byte chunk.
    const std::vector<uint8_t> tuned = {'T', 'V', 'S', 'T', 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
    {
        // Lives only in this block. Its destructor is what stores the state and gain and releases
        // the instance, so the checks on both follow the closing brace.
        UIMetronomeInspector metronome(&top, &editor);
        EXPECT_EQ(metronome.instrument.pluginInstance, 0u) << "no click font: no instrument at the start";
        // Declared after the inspector and so destroyed before it.
        std::unique_ptr<UIElement> options(metronome.PrepareMetronomePropertiesView());
        ASSERT_NO_FATAL_FAILURE(Choose(metronome, "VQ Test VST2"));
        const instrument_id instance = metronome.instrument.pluginInstance;
        ASSERT_NE(instance, 0u);
        EXPECT_EQ(metronome.instrument.kind, InstrumentKind::kVSTInstrument);
        EXPECT_EQ(hosted->CountLoaded(), loadedBefore + 1);
        // Changed after the plug-in was chosen, so the stored bytes can match only if they were
        // read from the instance when the inspector went.
        hosted->SetInstanceState(instance, tuned.data(), static_cast<int32_t>(tuned.size()));
        hosted->SetGain(instance, 0.5f);
    }
    EXPECT_EQ(hosted->CountLoaded(), loadedBefore) << "the inspector let its instance go";
    PMessage stored = StoredState();
    const void* data = nullptr;
    uint32_t size = 0;
    // Must succeed before the bytes are compared, because the pointer and the size are null and 0
    // until then.
    ASSERT_EQ(stored.FindData("metronomestate", &data, &size), 0);
    EXPECT_EQ(
        std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size),
        tuned);
    // The default of -1 shows a missing gain, and 0.5 is exact in binary, so plain equality will
    // do.
    EXPECT_EQ(stored.GetFloat("metronomegain", -1), 0.5f);

    // The next start plays the plug-in again, on a new instance with the stored state and gain.
    UIMetronomeInspector again(&top, &editor);
    const instrument_id restored = again.instrument.pluginInstance;
    // The checks that follow ask about this instance, so they make sense only with a real id.
    ASSERT_NE(restored, 0u) << "the stored plug-in got no instance";
    EXPECT_EQ(again.instrument.kind, InstrumentKind::kVSTInstrument);
    EXPECT_EQ(hosted->GetInstanceState(restored), tuned);
    EXPECT_EQ(hosted->GetGain(restored), 0.5f);

    // Another instrument: the plug-in's instance goes at once.
    std::unique_ptr<UIElement> options(again.PrepareMetronomePropertiesView());
    ASSERT_NO_FATAL_FAILURE(Choose(again, "Plug-in Host"));
    EXPECT_EQ(again.instrument.kind, InstrumentKind::kMIDI);
    // The second inspector is still alive here, so the drop in the count comes from the new choice
    // and not from its destructor.
    EXPECT_EQ(hosted->CountLoaded(), loadedBefore);
}
} // namespace
} // namespace standalone_metronome_hooks_test
