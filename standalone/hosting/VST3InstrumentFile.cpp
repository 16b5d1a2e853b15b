#include "standalone/hosting/VST3InstrumentFile.h"

#include "standalone/hosting/HostedInstrumentFile.h"

#include "library/InstrumentDB.h"

std::string FormatVST3InstrumentFile(const std::string& modulePath, bool sharedInstance)
{
    if (!PathFitsInstrumentRecord(modulePath)) return {};
    std::string text;
    text += "#Instruments generated from VST3 plugin \"" + modulePath + "\" programs:\r\n";
    text += "#format: vstiplugin=\"name.vst3\";\r\n";
    text += "vstiplugin=\"" + modulePath + "\"; create_new_instance=" + (sharedInstance ? "0" : "1") +
            "; preset_selection=0; sort=0; group=0;\r\n";
    text += "#format: name=<name>; kind=<MIDI|VSTI|VST3|SF2>; _program=<prg>; category=<cat>; function=<fn>; "
            "\r\n";
    text += "name=\"Default\"; _file=\"" + modulePath + "\"; kind=VST3;\r\n";
    return text;
}

bool FindVST3InstrumentFile(const std::string& modulePath, std::string* found)
{
    return FindInstrumentFile(modulePath, found);
}

bool WriteVST3InstrumentFile(const std::string& modulePath, bool sharedInstance, bool overwrite)
{
    std::string target;
    if (!ResolveInstrumentFileTarget(modulePath, overwrite, &target)) return false;
    const std::string text = FormatVST3InstrumentFile(modulePath, sharedInstance);
    return !text.empty() && WriteInstrumentFileAtomically(target, text);
}
