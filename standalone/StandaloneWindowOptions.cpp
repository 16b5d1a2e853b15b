#include "standalone/StandaloneWindowOptions.h"

#include "editor/EditorOptionValues.h"
#include "editor/EditorPreferenceCommands.h"
#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/PMessage.h"
#include "standalone/hosting/HostedEditorOptions.h"
#include "standalone/hosting/VST2Roster.h"
#include "standalone/hosting/VST3Roster.h"

namespace
{
int32_t OptionValue(const PMessage& message)
{
    int32_t value = 0;
    if (message.FindInt32("value", &value) != 0) message.FindInt32("state", &value);
    return value;
}

void StoreSetting(TESKEditor& editor, const char* key, const PMessage& message)
{
    int32_t state = 0;
    message.FindInt32("state", &state);
    if (Context* context = editor.GetBusContext()) context->SetStateInt32(key, state);
}
} // namespace

bool HandleStandaloneOption(const PMessage& message, TESKEditor& editor)
{
    switch (message.what)
    {
    case standalone_option::kSetHostingVariable:
    {
        int32_t variable = EditorVariableRegistry::kNoVariable;
        message.FindInt32(kVariableIdField, &variable);
        editor.Variables().SetWord(variable, static_cast<uint32_t>(OptionValue(message)));
        VST3Roster::Get()->SetOpenEditorOnLoad(editor.Options().openPluginWindow);
        VST2Roster::Get()->SetOpenEditorOnLoad(editor.Options().openPluginWindow != 0);
        // The editor windows' options apply at once, to the windows already open too.
        HostedEditorOptions::Apply(editor.Preferences().vst_editor_windows_always_on_top,
                                   editor.Preferences().send_keystroke_to_velquor);
        return true;
    }
    case standalone_option::kCreateInstrumentFiles:
        StoreSetting(editor, "VSTcreateINST", message);
        return true;
    case standalone_option::kDeleteInstrumentFiles:
        StoreSetting(editor, "VSTdelINST", message);
        return true;
    case standalone_option::kOneInstance:
        StoreSetting(editor, "VST1instance", message);
        return true;
    default:
        return false;
    }
}
