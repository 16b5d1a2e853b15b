// The standalone program's instrument selectors over plug-ins a real scan listed (our own test VST3
// instrument and test VST2 instrument): the VST3 and VST sections of the instrument menu, a new instance
// chosen from them and then listed under "Loaded instances:", a loaded instance shared by a second selector
// and ordering the menu, Edit and Save only for a loaded VST2 plug-in, Save's dialog, a plug-in that cannot
// be loaded (a preview slot's selector then keeps the slot's instrument), the selectors refilled after a
// scan, and a program a VST2 or VST3 plug-in switches to itself shown by every selector playing on it.
#include "standalone/StandaloneInstrumentMenus.h"

#include "editor/MenuUsage.h"
#include "editor/inspectors/InstrumentMenus.h"
#include "editor/inspectors/UIInstrumentController.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "library/InstrumentManager.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/os/PlatformAlert.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/PluginScanner.h"
#include "standalone/hosting/VST2Roster.h"
#include "standalone/hosting/VST3Plugin.h"
#include "standalone/hosting/VST3Roster.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/plugins/TestSynthLog.h"
#include "tests/support/plugins/TestVST2Log.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIKitWindow.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace standalone_instrument_menus_test
{
namespace
{
namespace fs = std::filesystem;

// A composition's context: a track's role code.
constexpr int64_t kSongRole = 0x5151;

// The labels of a menu, a sub-menu as "[label: item, item]", a disabled caption as "(label)", a marked item
// with a leading "*".
std::string Outline(const UIPopUp& menu)
{
    std::string out;
    for (UIMenuItem* item : menu.Items())
    {
        if (!out.empty()) out += " | ";
        if (item->SubMenu() != nullptr)
            out += "[" + std::string(item->Label().String()) + ": " + Outline(*item->SubMenu()) + "]";
        else if (!item->IsSeparator() && !item->IsEnabled())
            out += "(" + std::string(item->Label().String()) + ")";
        else
            out += (item->IsMarked() ? "*" : "") + std::string(item->Label().String());
    }
    return out;
}

UIMenuItem* FindItem(const UIPopUp& menu, const std::string& label)
{
    for (UIMenuItem* item : menu.Items())
    {
        if (item->SubMenu() != nullptr)
        {
            if (UIMenuItem* inner = FindItem(*item->SubMenu(), label)) return inner;
        }
        else if (label == item->Label().String())
            return item;
    }
    return nullptr;
}

class StandaloneInstrumentMenusTest : public ::testing::Test
{
protected:
    StandaloneInstrumentMenusTest()
    {
        app.Run();
        // As the program does: the scans' definition files are plug-in presets.
        InstrumentDB::SetReadsHostedPresets(true);
        fs::create_directories(settings);
        fs::create_directories(instrumentFolder);
        fs::create_directories(modules);
        fs::copy(VQ_TEST_SYNTH_BUNDLE, synth, fs::copy_options::recursive);
        fs::copy(VQ_TEST_VST2, vst2);
        scanner.SetDescribeInChild(false);
        PluginScanner::Counters counters;
        scanner.ScanVST3PluginFile(synth, &counters);
        scanner.ScanVST2PluginFile(vst2, &counters);
        MenuUsage::Process().Clear();
        HostedInstruments::Get()->InstallInstanceLoader();
        InstallStandaloneInstrumentMenus();
    }
    ~StandaloneInstrumentMenusTest() override
    {
        controllers.clear();
        for (Instrument* target : {&first, &second, &third})
            if (target->pluginInstance != 0)
                HostedInstruments::Get()->ReleaseInstance(target->pluginInstance);
        UIInstrumentController::SetHostingHooks({});
        VST2Roster::Get()->SetProgramListener({});
        VST3Roster::Get()->SetProgramListener({});
        SetHostedInstrumentSections({});
        InstrumentManager::Get()->SetInstanceLoader(nullptr);
        InstrumentManager::Get()->SetUseCounter(nullptr);
        InstrumentManager::Get()->SetUseReleaser(nullptr);
        for (const std::string& path : {synth, vst2})
            InstrumentManager::Get()->RemoveAvailable(path.c_str());
        MenuUsage::Process().Clear();
        vq::os::SetAlertHandler(nullptr);
        InstrumentDB::SetReadsHostedPresets(false);
        app.Quit();
    }
    UIInstrumentController& Controller(Instrument& target, int64_t role = kSongRole)
    {
        controllers.push_back(
            std::make_unique<UIInstrumentController>("TRinst", "Instrument:", 0, role, nullptr));
        UIInstrumentController& controller = *controllers.back();
        controller.instrument = &target;
        controller.borrowed = true;
        return controller;
    }
    static std::string Groups(UIInstrumentController& controller)
    {
        return Outline(*controller.instrumentMenu->GetPopUp());
    }
    static void Choose(UIInstrumentController& controller, const std::string& label)
    {
        UIMenuItem* item = FindItem(*controller.instrumentMenu->GetPopUp(), label);
        ASSERT_NE(item, nullptr) << label << " in " << Groups(controller);
        controller.InstrumentChosen(item);
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    PApplication app{"", false};
    const std::string settings = scratch / "data/Settings";
    const std::string instrumentFolder = scratch / "data/Instruments";
    const std::string modules = scratch / "modules";
    const std::string synth = modules + "/VQ Test Synth.vst3";
    const std::string vst2 = modules + "/vq_test_vst2.so";
    InstrumentDB database{instrumentFolder.c_str()};
    PluginScanner scanner{settings, scratch / "data"};
    Instrument first;
    Instrument second;
    Instrument third;
    std::vector<std::unique_ptr<UIInstrumentController>> controllers;
};

TEST_F(StandaloneInstrumentMenusTest, ANewInstanceIsListedAsLoadedSharedAndThenComesFirst)
{
    UIInstrumentController& controller = Controller(first);
    // The plug-ins' own definition files are no MIDI groups; the MIDI instruments are grouped as well.
    EXPECT_EQ(Groups(controller),
              "(VST3 instruments:) | [1 instrument: VQ Test Synth] | - | (VST instruments:) | "
              "[1 instrument: VQ Test VST2] | - | (MIDI (no audio, only MIDI events):) | "
              "[1 instrument: Plug-in Host]");

    Choose(controller, "VQ Test Synth");
    ASSERT_NE(first.pluginInstance, 0u);
    EXPECT_EQ(first.kind, InstrumentKind::kVST3Instrument);
    EXPECT_EQ(std::string(first.file.String()), synth);
    EXPECT_EQ(HostedInstruments::Get()->GetReferenceCount(first.pluginInstance), 1);
    EXPECT_FALSE(MenuUsage::Process().HasItems(InstrumentKind::kVST3Instrument))
        << "a new instance is no pick";
    // Only a loaded VST2 plug-in has the buttons.
    EXPECT_TRUE(controller.editHidden);
    EXPECT_TRUE(controller.saveHidden);

    controller.RebuildInstrumentMenu();
    const std::string loaded = "(Loaded instances:) | [1 instrument: *VQ Test Synth Instance] | - | ";
    EXPECT_EQ(Groups(controller).substr(0, loaded.size()), loaded);

    // A second selector plays on the same instance; the pick orders both sections.
    UIInstrumentController& other = Controller(second);
    Choose(other, "VQ Test Synth Instance");
    EXPECT_EQ(second.pluginInstance, first.pluginInstance);
    EXPECT_EQ(second.kind, InstrumentKind::kVST3Instrument);
    EXPECT_EQ(HostedInstruments::Get()->GetReferenceCount(first.pluginInstance), 2);
    other.RebuildInstrumentMenu();
    const std::string ordered =
        "(Loaded instances:) | *VQ Test Synth Instance | - | (VST3 instruments:) | "
        "VQ Test Synth | - | (VST instruments:) | [1 instrument: VQ Test VST2] | - | ";
    EXPECT_EQ(Groups(other).substr(0, ordered.size()), ordered);
    EXPECT_EQ(std::string(other.instrumentMenu->Label().String()), "VQ Test Synth Instance");
}

// Two tracks of a composition given the plug-in from their selectors play on two instances of it: the rows
// of loaded instances carry the numbers the tracks' headers show, an instance alone in another composition
// carries none, and with the second instance gone the first loses its number in both places.
TEST_F(StandaloneInstrumentMenusTest, LoadedInstancesCarryTheNumbersTheirTracksHeadersShow)
{
    Song song;
    auto* lead = new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false);
    auto* pad = new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false);
    song.tracks.AddItem(lead);
    song.tracks.AddItem(pad);
    lead->SetName("Lead");
    pad->SetName("Pad");
    struct Release
    {
        std::vector<Track*> tracks;
        ~Release()
        {
            for (Track* track : tracks)
                if (track->instrument.pluginInstance != 0)
                    HostedInstruments::Get()->ReleaseInstance(track->instrument.pluginInstance);
            InstrumentManager::Get()->SetInstanceNumberer(nullptr);
        }
    } release{{lead, pad}};
    UIInstrumentController& leadSelector = Controller(lead->instrument, song.ContextKey());
    UIInstrumentController& padSelector = Controller(pad->instrument, song.ContextKey());
    Choose(leadSelector, "VQ Test Synth");
    Choose(padSelector, "VQ Test Synth");
    ASSERT_NE(lead->instrument.pluginInstance, 0u);
    ASSERT_NE(pad->instrument.pluginInstance, 0u);
    ASSERT_NE(lead->instrument.pluginInstance, pad->instrument.pluginInstance);
    // The plug-in in another composition, alone there.
    UIInstrumentController& elsewhere = Controller(first);
    Choose(elsewhere, "VQ Test Synth");
    ASSERT_NE(first.pluginInstance, 0u);

    EXPECT_EQ(std::string(lead->GetLabel().String()), "Lead #1");
    EXPECT_EQ(std::string(pad->GetLabel().String()), "Pad #2");
    leadSelector.RebuildInstrumentMenu();
    const std::string loaded = "(Loaded instances:) | [3 instruments: *VQ Test Synth Instance 1 | "
                               "VQ Test Synth Instance 2 | VQ Test Synth Instance] | - | ";
    EXPECT_EQ(Groups(leadSelector).substr(0, loaded.size()), loaded);

    // The pad's selector picks the lead's instance: the second instance goes, and the numbers with it.
    padSelector.RebuildInstrumentMenu();
    Choose(padSelector, "VQ Test Synth Instance 1");
    EXPECT_EQ(pad->instrument.pluginInstance, lead->instrument.pluginInstance);
    EXPECT_EQ(std::string(lead->GetLabel().String()), "Lead");
    EXPECT_EQ(std::string(pad->GetLabel().String()), "Pad");
    padSelector.RebuildInstrumentMenu();
    const std::string alone = "(Loaded instances:) | *VQ Test Synth Instance | "
                              "[1 other instrument: VQ Test Synth Instance] | - | ";
    EXPECT_EQ(Groups(padSelector).substr(0, alone.size()), alone);
}

TEST_F(StandaloneInstrumentMenusTest, ALoadedVST2PluginShowsEditAndSaveAndSaveAsksForAName)
{
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 900, 700), "editor", "Test");
    UIInstrumentController& controller = Controller(first);
    // The window owns the selector from here.
    window->SetRootElement(controllers.back().release(), nullptr, true, false);
    controllers.pop_back();
    window->RunFrame();

    Choose(controller, "VQ Test VST2");
    ASSERT_NE(first.pluginInstance, 0u);
    EXPECT_EQ(first.kind, InstrumentKind::kVSTInstrument);
    EXPECT_NE(first.GetLoadedPlugin(), nullptr);
    EXPECT_FALSE(controller.editHidden);
    EXPECT_FALSE(controller.saveHidden);
    EXPECT_FALSE(controller.editButton->IsHidden());

    // Save asks for the preset's name, proposing the plug-in's program; OK stores the state as a preset of
    // the plug-in, which the preset menu offers from then on.
    const int32_t layers = window->CountLayers();
    controller.saveButton->Invoke(1);
    ASSERT_GT(window->CountLayers(), layers);
    UITextControl* field = nullptr;
    UIButton* ok = nullptr;
    for (int32_t i = layers; i < window->CountLayers(); ++i)
        if (UIElement* element = window->LayerAt(i)->element)
        {
            if (field == nullptr)
                field = dynamic_cast<UITextControl*>(element->FindIf(
                    [](UIElement* each)
                    { return each->GetName() != nullptr && std::string(each->GetName()) == "preset name"; }));
            if (ok == nullptr)
                ok = dynamic_cast<UIButton*>(element->FindIf(
                    [](UIElement* each)
                    {
                        auto* button = dynamic_cast<UIButton*>(each);
                        return button != nullptr && std::string(button->Label().String()) == "OK";
                    }));
        }
    ASSERT_NE(field, nullptr);
    ASSERT_NE(ok, nullptr);
    EXPECT_STREQ(field->GetText(), first.name.String());
    field->SetText("Bright");
    ok->Invoke(1);
    // The changed library lets go of a borrowed target; its owner sets it again.
    EXPECT_EQ(controller.instrument, nullptr);
    controller.instrument = &first;
    controller.Refresh();
    EXPECT_NE(FindItem(*controller.presetMenu->GetPopUp(), "Bright (VSTi)"), nullptr)
        << Outline(*controller.presetMenu->GetPopUp());

    // Back to a MIDI instrument: the buttons go.
    const instrument_id instance = first.pluginInstance;
    Choose(controller, "Plug-in Host");
    EXPECT_EQ(first.kind, InstrumentKind::kMIDI);
    EXPECT_TRUE(controller.editHidden);
    EXPECT_TRUE(controller.saveHidden);
    window->Quit();
    HostedInstruments::Get()->ReleaseInstance(instance);
}

// Three selectors in one window: two play on one plug-in instance, the third on another instrument. A
// program the plug-in switches to itself reaches the window's thread as the program's main loop runs; read
// there, as the window shows it.
class PluginProgramWindow
{
public:
    PluginProgramWindow(std::vector<std::unique_ptr<UIInstrumentController>>& made, PApplication& app)
        : fApp(app)
    {
        window = new UIKitWindow(&platform, PRect(0, 0, 900, 700), "editor", "Test");
        root = new UIElement(VERTICAL, "root", 0, 0);
        for (auto& controller : made)
            root->AddChild(controller.release());
        made.clear();
        window->SetRootElement(root, nullptr, true, false);
    }
    ~PluginProgramWindow() { window->Quit(); }
    // From here the window's own thread takes the notices.
    void Run() { window->Run(); }
    // Runs read on the window's thread after what the window was sent so far, while this thread serves the
    // main thread's jobs (a VST2 plug-in's program name is asked there).
    std::string OnWindow(std::function<std::string()> read)
    {
        auto answer = std::make_shared<std::promise<std::string>>();
        std::future<std::string> future = answer->get_future();
        window->PostLambda(
            [read, answer](PMessage*, void*)
            {
                answer->set_value(read());
                return true;
            });
        while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            fApp.Jobs().RunDue();
        return future.get();
    }
    // The preset menu's label, its marked items and the target's name: "label [marked] name".
    std::string Shown(UIInstrumentController& controller)
    {
        return OnWindow(
            [&controller]
            {
                std::string marked;
                for (UIMenuItem* item : controller.presetMenu->GetPopUp()->Items())
                    if (item->IsMarked())
                        marked += std::string(marked.empty() ? "" : ", ") + item->Label().String();
                return std::string(controller.presetMenu->Label().String()) + " [" + marked + "] " +
                       controller.instrument->name.String();
            });
    }
    void Remove(UIInstrumentController& controller)
    {
        OnWindow(
            [&]
            {
                root->RemoveChild(&controller); // deletes it
                return std::string();
            });
    }

    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UIElement* root = nullptr;

private:
    PApplication& fApp;
};

// The user opens the plug-in's editor with Edit and picks a program there: every selector playing on that
// instance marks the program in its preset menu and its instrument takes the program's name, the opener or
// not; a selector of another instrument keeps what it showed. A selector gone meanwhile is skipped.
TEST_F(StandaloneInstrumentMenusTest, AProgramPickedInTheVST2EditorIsShownByEverySelectorOfThatInstance)
{
    UIInstrumentController& opener = Controller(first);
    UIInstrumentController& other = Controller(second);
    UIInstrumentController& elsewhere = Controller(third);
    PluginProgramWindow shown(controllers, app);
    Choose(opener, "VQ Test VST2");
    ASSERT_NE(first.pluginInstance, 0u);
    other.RebuildInstrumentMenu();
    Choose(other, "VQ Test VST2 Instance");
    EXPECT_EQ(second.pluginInstance, first.pluginInstance);
    Choose(elsewhere, "Plug-in Host");
    const std::string before = std::string(elsewhere.presetMenu->Label().String());
    EXPECT_EQ(std::string(opener.presetMenu->Label().String()), "Prog 0");
    opener.editButton->Invoke(1);
    shown.Run();

    void* library = ::dlopen(vst2.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto pick = reinterpret_cast<TestVST2PickProgramFunction>(::dlsym(library, "VQTestVST2PickProgram"));
    ::dlclose(library);
    ASSERT_NE(pick, nullptr);
    pick(2);
    EXPECT_EQ(shown.Shown(opener), "Prog 2 [Prog 2] Prog 2");
    EXPECT_EQ(shown.Shown(other), "Prog 2 [Prog 2] Prog 2") << "a selector that did not open the editor";
    EXPECT_EQ(shown.OnWindow([&] { return std::string(elsewhere.presetMenu->Label().String()); }), before);
    EXPECT_STRNE(third.name.String(), "Prog 2");

    // The same program again is no change; another one is.
    pick(2);
    pick(1);
    EXPECT_EQ(shown.Shown(opener), "Prog 1 [Prog 1] Prog 1");
    EXPECT_EQ(shown.Shown(other), "Prog 1 [Prog 1] Prog 1");

    // With the opener gone, the other selector still follows.
    shown.Remove(opener);
    pick(0);
    EXPECT_EQ(shown.Shown(other), "Prog 0 [Prog 0] Prog 0");
    EXPECT_STREQ(first.name.String(), "Prog 1") << "the removed selector's target was changed";
}

// A VST3 plug-in reports its own program changes through its program-change parameter: picked in its
// editor (an edit of the parameter), loaded by the plug-in (a restart with new values) and renamed in its
// program list. Each reaches both selectors playing on the instance once; the plug-in's instance keeps it as
// current, and a selector on another instrument keeps its own.
TEST_F(StandaloneInstrumentMenusTest, AProgramAVST3PluginSwitchesToItselfIsShownByEverySelectorOfThatInstance)
{
    UIInstrumentController& one = Controller(first);
    UIInstrumentController& two = Controller(second);
    UIInstrumentController& elsewhere = Controller(third);
    PluginProgramWindow shown(controllers, app);
    Choose(one, "VQ Test Synth");
    ASSERT_NE(first.pluginInstance, 0u);
    two.RebuildInstrumentMenu();
    Choose(two, "VQ Test Synth Instance");
    ASSERT_EQ(second.pluginInstance, first.pluginInstance);
    Choose(elsewhere, "Plug-in Host");
    const std::string elsewhereName = third.name.String();
    VST3Plugin* plugin = HostedInstruments::Get()->GetPluginObject(first.pluginInstance);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->GetProgramName(), "Alpha");
    int told = 0;
    VST3Roster::Get()->SetProgramListener(
        [&told](VST3Plugin* changed)
        {
            ++told;
            UIInstrumentController::PostProgramChanged(changed);
        });
    shown.Run();

    void* library =
        ::dlopen((synth + "/Contents/x86_64-linux/VQ Test Synth.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto program = reinterpret_cast<test_synth::ProgramFunction>(::dlsym(library, "VQTestSynthProgram"));
    ::dlclose(library);
    ASSERT_NE(program, nullptr);
    // The preset menu lists the plug-in's one preset: none of its items is the program, so it asks to
    // select one; the target takes the name.
    ASSERT_TRUE(program(1, 2, nullptr));
    EXPECT_EQ(shown.Shown(one), "Select [] Gamma");
    EXPECT_EQ(shown.Shown(two), "Select [] Gamma");
    EXPECT_EQ(told, 1);
    EXPECT_EQ(plugin->GetProgramName(), "Gamma");
    ASSERT_TRUE(program(1, 2, nullptr));
    EXPECT_EQ(told, 1) << "the same program again is no change";

    ASSERT_TRUE(program(2, 1, nullptr));
    EXPECT_EQ(shown.Shown(one), "Select [] Beta");
    EXPECT_EQ(shown.Shown(two), "Select [] Beta");
    ASSERT_TRUE(program(3, 1, "Bright Beta"));
    EXPECT_EQ(shown.Shown(two), "Select [] Bright Beta");
    EXPECT_EQ(told, 3);
    // Renaming another program changes nothing shown.
    ASSERT_TRUE(program(3, 0, "Dark Alpha"));
    EXPECT_EQ(told, 3);
    EXPECT_STREQ(third.name.String(), elsewhereName.c_str());
    EXPECT_EQ(plugin->GetProgramName(), "Bright Beta");
}

TEST_F(StandaloneInstrumentMenusTest, APlugInThatCannotBeLoadedIsToldAndTheDefaultPlays)
{
    std::vector<std::string> alerts;
    vq::os::SetAlertHandler([&](vq::os::AlertKind, std::string_view caption, std::string_view text)
                            { alerts.push_back(std::string(caption) + ": " + std::string(text)); });
    UIInstrumentController& controller = Controller(first);
    // The scan listed it, but it has left the plug-in list since.
    InstrumentManager::Get()->RemoveAvailable(synth.c_str());
    PMessage item(instrument_menu_code::kNewInstance3);
    item.AddString("dllname", synth.c_str());
    UIMenuItem menuItem("VQ Test Synth", &item, 0, 0);
    controller.InstrumentChosen(&menuItem);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].substr(0, 32), "VST3 plug-in could not be loaded");
    EXPECT_NE(alerts[0].find("is not in the plug-in list"), std::string::npos) << alerts[0];
    EXPECT_EQ(first.pluginInstance, 0u);
    EXPECT_EQ(first.record, database.DefaultTrackPreset()->record);
}

// A preview slot's selector, given a listed bundle that holds no plug-in, tells so and keeps the slot's
// instrument; its owner hears of no change.
TEST_F(StandaloneInstrumentMenusTest, APreviewSlotKeepsItsInstrumentWhenThePlugInCannotBeLoaded)
{
    std::vector<std::string> alerts;
    vq::os::SetAlertHandler([&](vq::os::AlertKind, std::string_view caption, std::string_view text)
                            { alerts.push_back(std::string(caption) + ": " + std::string(text)); });
    const std::string broken = modules + "/Broken.vst3";
    fs::create_directories(broken + "/Contents/x86_64-linux");
    std::ofstream(broken + "/Contents/x86_64-linux/Broken.so") << "not a plug-in\n";
    const std::string definition = instrumentFolder + "/Broken.vst3.vqINST";
    std::ofstream(definition) << "name=\"Broken\"; kind=\"VST3\"; file=\"" << broken << "\"; \r\n";
    ASSERT_EQ(database.LoadListFile(instrumentFolder.c_str(), definition.c_str(), 0), 0);
    ASSERT_TRUE(InstrumentManager::Get()->AddAvailable(available_kind::kVST3, true, broken.c_str(), "Broken",
                                                       "", "", ""));
    first.CopyFrom(database.FindInstrument(nullptr, "Plug-in Host"));
    ASSERT_EQ(first.kind, InstrumentKind::kMIDI);
    const PString before = first.name;
    UIInstrumentController& controller = Controller(first, instrument_target::kFirstPreview);
    controller.keepOnFailure = true;
    int changes = 0;
    controller.onChange = [&](UIInstrumentController*) { ++changes; };

    PMessage item(instrument_menu_code::kNewInstance3);
    item.AddString("dllname", broken.c_str());
    UIMenuItem menuItem("Broken", &item, 0, 0);
    controller.InstrumentChosen(&menuItem);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("Broken.vst3\" could not be loaded"), std::string::npos) << alerts[0];
    EXPECT_EQ(first.kind, InstrumentKind::kMIDI);
    EXPECT_TRUE(first.name == before) << first.name.String();
    EXPECT_EQ(first.pluginInstance, 0u);
    EXPECT_EQ(changes, 0);
    InstrumentManager::Get()->RemoveAvailable(broken.c_str());
}

// A preview slot or a track given another plug-in lets go of the instance it played: its own is released,
// one shared with another only loses this one's reference.
TEST_F(StandaloneInstrumentMenusTest, APreviewSlotOrATrackGivenAnotherPlugInReleasesItsInstance)
{
    HostedInstruments* hosted = HostedInstruments::Get();
    const int32_t before = hosted->CountLoaded();
    UIInstrumentController& slot = Controller(first, instrument_target::kFirstPreview);
    Choose(slot, "VQ Test Synth");
    const instrument_id own = first.pluginInstance;
    ASSERT_NE(own, 0u);
    EXPECT_EQ(hosted->CountLoaded(), before + 1);
    Choose(slot, "VQ Test VST2");
    ASSERT_NE(first.pluginInstance, 0u);
    EXPECT_NE(first.pluginInstance, own);
    EXPECT_EQ(hosted->GetReferenceCount(own), 0) << "released";
    EXPECT_EQ(hosted->CountLoaded(), before + 1);

    UIInstrumentController& track = Controller(second);
    Choose(track, "VQ Test Synth");
    const instrument_id shared = second.pluginInstance;
    ASSERT_NE(shared, 0u);
    slot.RebuildInstrumentMenu();
    Choose(slot, "VQ Test Synth Instance");
    EXPECT_EQ(first.pluginInstance, shared);
    EXPECT_EQ(hosted->GetReferenceCount(shared), 2);
    EXPECT_EQ(hosted->CountLoaded(), before + 1) << "the slot's VST2 instance is gone";
    Choose(slot, "VQ Test VST2");
    EXPECT_EQ(hosted->GetReferenceCount(shared), 1) << "the track's reference stays";

    Choose(track, "VQ Test VST2");
    EXPECT_EQ(hosted->GetReferenceCount(shared), 0) << "the track's old instance is released";
    EXPECT_EQ(hosted->CountLoaded(), before + 2) << "the slot's and the track's VST2 instances";
}

TEST_F(StandaloneInstrumentMenusTest, SelectorsAreRefilledAfterAScan)
{
    InstrumentManager::Get()->RemoveAvailable(vst2.c_str());
    UIInstrumentController& controller = Controller(first);
    EXPECT_EQ(Groups(controller).find("VST instruments:"), std::string::npos);
    PluginScanner::Counters counters;
    scanner.ScanVST2PluginFile(vst2, &counters);
    UIInstrumentController::RebuildEveryInstrumentMenu();
    EXPECT_NE(Groups(controller).find("(VST instruments:) | [1 instrument: VQ Test VST2]"), std::string::npos)
        << Groups(controller);
}
} // namespace
} // namespace standalone_instrument_menus_test
