// The plug-in hosting options the standalone's main window stores.
#include "standalone/StandaloneWindowOptions.h"

#include "editor/EditorOptionValues.h"
#include "editor/EditorPreferenceCommands.h"
#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/PMessage.h"
#include "standalone/hosting/HostedEditorOptions.h"
#include "standalone/hosting/VST2Roster.h"
#include "standalone/hosting/VST3Roster.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Each option goes straight to HandleStandaloneOption as a message, and the result is read back
// from where it is used: the rosters, HostedEditorOptions or the bus context's state. The rosters
// and HostedEditorOptions are reached without the editor, so their values outlast it.
TEST(StandaloneWindowOptions, HostingOptionsAreStoredWhereTheyAreRead)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);

    // With no "value" field in the message, "state" supplies the number, and one message has to
    // reach the editor's options and both rosters.
    PMessage open(standalone_option::kSetHostingVariable);
    open.AddInt32(kVariableIdField, editor.Variables().Find("openvstiw"));
    open.AddInt32("state", 1);
    EXPECT_TRUE(HandleStandaloneOption(open, editor));
    EXPECT_EQ(editor.Options().openPluginWindow, 1);
    EXPECT_EQ(VST3Roster::Get()->OpenEditorOnLoad(), 1);
    EXPECT_TRUE(VST2Roster::Get()->OpenEditorOnLoad());

    PMessage close(standalone_option::kSetHostingVariable);
    close.AddInt32(kVariableIdField, editor.Variables().Find("openvstiw"));
    close.AddInt32("value", 0); // the value wins over the state
    close.AddInt32("state", 1);
    EXPECT_TRUE(HandleStandaloneOption(close, editor));
    EXPECT_EQ(VST3Roster::Get()->OpenEditorOnLoad(), 0);
    EXPECT_FALSE(VST2Roster::Get()->OpenEditorOnLoad());

    // The editor windows' options are taken at once (no application runs here to queue the windows' job).
    for (const char* key : {"send_keystroke_to_velquor", "vst_editor_windows_always_on_top"})
    {
        // The cut matters for the second key only: "vst_editor_windows_always_on_top" has 32
        // characters and loses its final "p", while "send_keystroke_to_velquor" has 25 and stays
        // whole.
        PMessage option(standalone_option::kSetHostingVariable);
        // Variables are registered under their settings key, cut to 31 characters.
        option.AddInt32(kVariableIdField, editor.Variables().Find(std::string(key).substr(0, 31).c_str()));
        // A 9 shows that the number is passed on unchanged; a 1 could not be told from a plain
        // on/off flag.
        option.AddInt32("value", 9);
        EXPECT_TRUE(HandleStandaloneOption(option, editor)) << key;
    }
    EXPECT_EQ(editor.Preferences().send_keystroke_to_velquor, 9);
    EXPECT_EQ(HostedEditorOptions::keystrokesToProgram.load(), 9);
    EXPECT_EQ(HostedEditorOptions::alwaysOnTop.load(), 9);
    // Replaces the 9s, which would otherwise stay in the static values for later tests in the same
    // process.
    HostedEditorOptions::Apply(0, 1);

    const struct
    {
        uint32_t what;
        const char* key;
    } rows[] = {{standalone_option::kCreateInstrumentFiles, "VSTcreateINST"},
                {standalone_option::kDeleteInstrumentFiles, "VSTdelINST"},
                {standalone_option::kOneInstance, "VST1instance"}};
    for (const auto& r : rows)
    {
        PMessage message(r.what);
        message.AddInt32("state", 1);
        EXPECT_TRUE(HandleStandaloneOption(message, editor)) << r.key;
        // The default of -1 differs from the stored 1, so a key that was never written fails here.
        EXPECT_EQ(editor.GetBusContext()->GetStateInt32(r.key, -1), 1) << r.key;
    }
    EXPECT_FALSE(HandleStandaloneOption(PMessage(FourCC("HAPI")), editor));
}

} // namespace
