// The standalone's own cases of the main window, posted to the running program's main window as its pages
// and menus post them: the MIDI and MCU device choices, the plug-in hosting options and the plug-in dialogs.
#include "editor/EditorOptionValues.h"
#include "editor/EditorPreferences.h"
#include "editor/EditorWindowCommands.h"
#include "editor/TESKEditor.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "standalone/MIDIDeviceChoices.h"
#include "standalone/PluginScanCommands.h"
#include "standalone/StandaloneWindowOptions.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/VST3Plugin.h"
#include "standalone/settings/MIDISettingsPage.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIString.h"

#include "tests/standalone/StandaloneRunFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace standalone_main_window_cases_test
{

using namespace standalone_run;

namespace
{

// Walks the tree depth first and appends an element's own text before its children's, each
// followed by a newline. Labels that follow each other on screen therefore end up on neighbouring
// lines, and the device test below searches for exactly such a pair. A null element adds nothing,
// so a layer without content is harmless.
void CollectTexts(UIElement* element, std::string& out)
{
    if (element == nullptr) return;
    if (auto* label = dynamic_cast<UIString*>(element)) out += std::string(label->GetText().String()) + "\n";
    for (int i = 0; i < element->CountChildren(); ++i)
        CollectTexts(element->ChildAt(i), out);
}

// Every text the window's layers show now, one line each. On the window's thread.
std::string LayerTexts(UIWindowBase& window)
{
    std::string texts;
    // A window that can't be locked gives an empty string. The searches made in the result then
    // find nothing, so the test fails and does not pass by accident.
    if (!window.LockWindow()) return texts;
    for (int i = 0; i < window.CountLayers(); ++i)
        CollectTexts(window.LayerAt(i)->element, texts);
    // Once the lock is taken, the only way out runs through here. A return added inside the loop
    // would leave the window locked.
    window.UnlockWindow();
    return texts;
}

// Builds the message a device menu would post: the command is the message's code and the chosen
// device travels in its "Name" field.
PMessage Named(uint32_t what, const char* name)
{
    PMessage message(what);
    message.AddString("Name", name);
    return message;
}

// Each row posts one device choice and notes what the program kept, opened and showed. The notes
// are taken while the program runs and compared only after RunWith has returned, because the
// editor and its window exist only during the run.
TEST_F(StandaloneRun, DeviceChoicesOpenTheirDevicesAndKeepTheNameOfOneThatFails)
{
    // The refusal is set before the program starts, so no open of output 0 can succeed at any time
    // in the run. The count at the end of the test relies on this.
    fakeMidi->SetRefusedOutput(0);
    struct row
    {
        const char* what;
        PMessage message;
        std::function<std::string(TESKEditor&)> kept;
        // Serves twice: it is the value the option must hold afterwards, and the line that must
        // follow the failure text in the window.
        const char* name;
        std::function<bool()> opened;
        const char* failure; // the error feedback's first line, or null
    };
    // Inputs 0 and 1 of the fake system are "Fake Keys" and "Fake Surface", which is why the input
    // rows ask for those indexes. The output rows have no running device to look for, so their
    // opened returns true and the failure text is what they are judged by.
    const row rows[] = {
        {"MIDI input", Named(midi_command::kInput, "Fake Keys"),
         [](TESKEditor& e) { return std::string(e.Options().midiIn.String()); }, "Fake Keys",
         [this] { return fakeMidi->InputRunning(0); }, nullptr},
        {"MCU input", Named(midi_command::kMCUInput, "Fake Surface"),
         [](TESKEditor& e) { return std::string(e.Preferences().mcu_input_midi_port.String()); },
         "Fake Surface", [this] { return fakeMidi->InputRunning(1); }, nullptr},
        // Refused by the system: reported, and the name stays for the next start.
        {"MIDI output refused", Named(midi_command::kOutput, "Fake Synth"),
         [](TESKEditor& e) { return std::string(e.Options().midiOut.String()); }, "Fake Synth",
         [] { return true; }, "Could not set MIDI Output Device:"},
        {"MCU output unplugged", Named(midi_command::kMCUOutput, "Unplugged Surface"),
         [](TESKEditor& e) { return std::string(e.Preferences().mcu_output_midi_port.String()); },
         "Unplugged Surface", [] { return true; }, "Could not set MCU MIDI Output Device:"},
    };
    // Sized up front because the script writes by index, partly from a job on the window's thread.
    std::vector<std::string> kept(std::size(rows));
    std::vector<bool> opened(std::size(rows));
    std::vector<std::string> shown(std::size(rows));
    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            // The MCU ports open only while their switches are on.
            OnWindowThread(editor,
                           [&]
                           {
                               // Both switches are set before the first row is posted: the input
                               // switch serves the second row and the output switch the fourth.
                               editor->Preferences().receive_midi_mcu = 1;
                               editor->Preferences().send_midi_mcu = 1;
                           });
            for (size_t i = 0; i < std::size(rows); ++i)
            {
                // The post only queues the message. The job handed to the window's thread next
                // comes after it, so it sees the option and the error feedback as the command left
                // them. Posting all rows first would mix their results.
                app->MainWindow()->PostMessage(&rows[i].message);
                OnWindowThread(editor,
                               [&]
                               {
                                   kept[i] = rows[i].kept(*editor);
                                   shown[i] = LayerTexts(*editor->GetWindow());
                               });
                // Asked after the job above has returned, when the choice has been handled.
                opened[i] = rows[i].opened();
            }
            CloseMainWindow();
        });
    // Stops here if the program did not come up, since the vectors would then hold only their
    // empty defaults.
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        EXPECT_EQ(kept[i], rows[i].name) << rows[i].what;
        EXPECT_TRUE(opened[i]) << rows[i].what;
        if (rows[i].failure != nullptr)
        {
            // Text and name must stand on consecutive lines, for example "Could not set MIDI
            // Output Device:" and then "Fake Synth". Searching for the text alone would not show
            // which device was reported.
            EXPECT_NE(shown[i].find(std::string(rows[i].failure) + "\n" + rows[i].name), std::string::npos)
                << rows[i].what << ": " << shown[i];
        }
    }
    EXPECT_EQ(fakeMidi->OutputOpens(0), 0) << "the refused output opened";
}

// "Rescan MIDI devices" in the running program: the open MIDI page's menus list the devices the system has
// now, the stored choice stays marked, nothing is opened, and the window says so.
TEST_F(StandaloneRun, RescanningMIDIDevicesRefillsTheOpenMIDIPage)
{
    std::vector<std::string> before, after;
    std::string marked, shown;
    int32_t opensBefore = -1, opensAfter = -1;
    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            // Created in one job on the window's thread, read again in a second and deleted there.
            // The pointer lives in the script so that both jobs reach the same page across the
            // rescan.
            MIDISettingsPage* page = nullptr;
            // Captures the pointer by reference, because it is still null here. It may be called
            // only once the page has been built.
            const auto labels = [&page]
            {
                std::vector<std::string> found;
                for (UIMenuItem* item : page->InputMenu()->GetPopUp()->Items())
                    found.emplace_back(item->Label().String());
                return found;
            };
            OnWindowThread(editor,
                           [&]
                           {
                               // Names a device the fake system does not have yet. It is therefore
                               // missing from the first list and can be marked only if the rescan
                               // refills the menu and looks up the stored choice again.
                               editor->Options().midiIn.SetTo("Fake Pads");
                               page = new MIDISettingsPage(app->MIDIDevices(), editor->Options(),
                                                           editor->Preferences(), editor->Variables());
                               before = labels();
                           });
            // The new device is added at the end, so the first two keep their indexes and their
            // open counts can still be compared.
            fakeMidi->SetInputs({"Fake Keys", "Fake Surface", "Fake Pads"});
            // Taken after the program's start and just before the rescan. Only the difference
            // between the two sums matters, so devices opened at the start do no harm.
            opensBefore = fakeMidi->InputOpens(0) + fakeMidi->InputOpens(1) + fakeMidi->InputOpens(2);
            app->MainWindow()->PostMessage(window_command::kRescanMIDIDevices);
            OnWindowThread(editor,
                           [&]
                           {
                               after = labels();
                               // With no marked entry the name stays empty, and the comparison
                               // below reports that without a null being followed.
                               UIMenuItem* item = page->InputMenu()->GetPopUp()->FindMarkedItem();
                               marked = item != nullptr ? item->Label().String() : "";
                               shown = LayerTexts(*editor->GetWindow());
                               // Deleted on the thread that created it and before the main window
                               // closes, after the last read of its menu.
                               delete page;
                           });
            opensAfter = fakeMidi->InputOpens(0) + fakeMidi->InputOpens(1) + fakeMidi->InputOpens(2);
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    // "None" comes first, followed by the system's devices in their own order.
    EXPECT_EQ(before, (std::vector<std::string>{"None", "Fake Keys", "Fake Surface"}));
    EXPECT_EQ(after, (std::vector<std::string>{"None", "Fake Keys", "Fake Surface", "Fake Pads"}));
    EXPECT_EQ(marked, "Fake Pads");
    EXPECT_EQ(opensAfter, opensBefore) << "a rescan opened a device";
    EXPECT_NE(shown.find("MIDI devices scanned"), std::string::npos) << shown;
}

// The running program gives the song view's track meters the levels of its hosted instances.
TEST_F(StandaloneRun, TrackMetersReadTheHostedInstancesLevels)
{
    // No level can be -1, so a variable that was never written stands out. For the unknown id, the
    // expected zeros prove that the read stored them.
    float left = -1, right = -1, unknownLeft = -1, unknownRight = -1;
    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            HostedInstruments* instruments = HostedInstruments::Get();
            const instrument_id id = instruments->LoadInstance(VQ_TEST_SYNTH_BUNDLE, 0, 0);
            // If the plug-in did not load, both levels stay at -1 and the checks after the run
            // fail, with no null object used.
            if (VST3Plugin* plugin = instruments->GetPluginObject(id))
            {
                plugin->SetPeaks(0.6f, 0.3f);
                editor->Meters().ReadHostedLevels(id, left, right);
            }
            // An id that belongs to no loaded instance. The read must give silence here and not
            // leave the caller's values alone.
            editor->Meters().ReadHostedLevels(0x30FFFF00, unknownLeft, unknownRight);
            // An id of 0 means nothing was loaded, so there is nothing to release. Otherwise the
            // instance must go before the program ends.
            if (id != 0) instruments->ReleaseInstance(id);
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    // The meter thread may have let them fall a tick or two in between.
    EXPECT_GT(left, 0.3f);
    // The peak set was 0.6, and a level that can only fall never exceeds it.
    EXPECT_LE(left, 0.6f);
    // The ratio holds although the level may have dropped, provided both channels fall by the same
    // factor: 0.6 and 0.3 give 0.5, and so do 0.54 and 0.27.
    EXPECT_FLOAT_EQ(right / left, 0.5f);
    EXPECT_EQ(unknownLeft, 0.0f);
    EXPECT_EQ(unknownRight, 0.0f);
}

// Posts each option's command with its new state, then reads the settings under the key that
// belongs to it.
TEST_F(StandaloneRun, HostingOptionsGoIntoTheSettings)
{
    const struct
    {
        uint32_t what;
        const char* key;
        // Both the value sent and the value expected in the settings. One row uses 0, so storing a
        // fixed 1 for every option would be noticed.
        int32_t state;
    } rows[] = {{standalone_option::kCreateInstrumentFiles, "VSTcreateINST", 1},
                {standalone_option::kDeleteInstrumentFiles, "VSTdelINST", 0},
                {standalone_option::kOneInstance, "VST1instance", 1}};
    std::vector<int32_t> stored;
    const int32_t result = RunWith(
        [&]
        {
            for (const auto& r : rows)
            {
                PMessage message(r.what);
                message.AddInt32("state", r.state);
                app->MainWindow()->PostMessage(&message);
            }
            // One job behind all three posts is enough: it runs when the window's thread has
            // worked through them.
            OnWindowThread(app->Editor(),
                           [&]
                           {
                               // The default of -1 tells a key that was never written from one
                               // stored as 0, which the delete option's row needs.
                               for (const auto& r : rows)
                                   stored.push_back(application.Settings().GetInt32(r.key, -1));
                           });
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    // Checked before the loop, because indexing a shorter vector would read past its end.
    ASSERT_EQ(stored.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(stored[i], rows[i].state) << rows[i].key;
}

// The plug-in page's Scan and Add buttons: the dialogs open in the plug-in folder with the Linux plug-ins'
// patterns; cancelled, they leave the folder as it was.
TEST_F(StandaloneRun, PluginDialogsStartInThePluginFolderAndCancelDoesNothing)
{
    std::string folderBefore;
    std::string folderAfter;
    bool asked = false;
    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            OnWindowThread(editor, [&] { folderBefore = editor->Options().vstiFolder.String(); });
            app->MainWindow()->PostMessage(plugin_command::kScanVST);
            // The dialogs are recorded while another thread runs, so the list is polled under its
            // mutex. Going on before the first one is recorded could change which dialog is entry
            // 0.
            asked = WaitFor(
                [&]
                {
                    std::lock_guard guard(mutex);
                    return filePanels.size() == 1;
                });
            // One job at a time: the second dialog waits until the first has gone.
            WaitFor(
                [&]
                {
                    // An Add posted while the scan's dialog is still busy opens nothing, so it is
                    // posted again in each round until a second dialog has been recorded.
                    app->MainWindow()->PostMessage(plugin_command::kAdd);
                    // The empty job only waits until the window's thread has got past the Add. The
                    // mutex is locked after it, so it is never held while waiting for that thread.
                    OnWindowThread(editor, [] {});
                    std::lock_guard guard(mutex);
                    return filePanels.size() == 2;
                });
            OnWindowThread(editor, [&] { folderAfter = editor->Options().vstiFolder.String(); });
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(asked);
    // Held to the end of the test, as everything below reads the recorded dialogs.
    std::lock_guard guard(mutex);
    // Allows more than two, since Add may have been posted several times. Only the first two
    // entries are examined, and the assertion must come before they are indexed.
    ASSERT_GE(filePanels.size(), 2u);
    EXPECT_EQ(filePanels[0].kind, FilePanelKind::ChooseFolder);
    EXPECT_STREQ(filePanels[0].title.String(), "Select a directory to scan");
    // The string alternates label and pattern, separated by colons: "VST Plugins (*.so)" goes with
    // "*.so", and "All Files" with "*".
    EXPECT_STREQ(filePanels[0].filters.String(), "VST Plugins (*.so):*.so:All Files:*");
    EXPECT_EQ(filePanels[0].folder.String(), folderBefore);
    EXPECT_EQ(filePanels[1].kind, FilePanelKind::OpenFile);
    EXPECT_STREQ(filePanels[1].title.String(), "Select a VST or VST3 plugin to add");
    // Several patterns for one label are joined by semicolons, so the first pair here is "VST and
    // VST3 Plugins (*.so;*.vst3)" with "*.so;*.vst3".
    EXPECT_STREQ(filePanels[1].filters.String(),
                 "VST and VST3 Plugins (*.so;*.vst3):*.so;*.vst3:VST Plugins (*.so):*.so:VST3 Plugins "
                 "(*.vst3):*.vst3:All Files:*");
    EXPECT_EQ(folderAfter, folderBefore);
}

} // namespace
} // namespace standalone_main_window_cases_test
