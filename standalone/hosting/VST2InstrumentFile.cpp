#include "standalone/hosting/VST2InstrumentFile.h"

#include "standalone/hosting/HostedInstrumentFile.h"
#include "standalone/hosting/VST2Plugin.h"

#include "library/InstrumentDB.h"
#include "library/PropertyList.h"
#include "playback/InstrumentCategoryGuess.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// A plug-in that never stops answering must not make an endless file: no MIDI program list is longer than
// every program of every bank.
constexpr int32_t kMostMidiPrograms = 128 * 128;

std::string Format(const char* format, auto... values)
{
    const int length = std::snprintf(nullptr, 0, format, values...);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

// A name the plug-in left without content: blanks, dashes or an "empty" marker.
bool IsPlaceholderName(const std::string& name)
{
    const bool content = std::any_of(name.begin(), name.end(),
                                     [](char c) { return static_cast<unsigned char>(c) > ' ' && c != '-'; });
    return !content || name == "empty" || name == "<empty>";
}
} // namespace

std::string FormatVSTiInstrumentFile(const std::string& libraryPath, VST2Plugin& plugin, bool sharedInstance,
                                     const InstrumentFileProgress& progress)
{
    if (!PathFitsInstrumentRecord(libraryPath)) return {};
    const char* path = libraryPath.c_str();
    const std::string display = GetFileNamePart(path);
    std::string text;
    text += Format("#Instruments generated from VSTi plugin \"%s\" programs:\r\n", path);
    text += "#format: vstiplugin=\"name.dll\";\r\n";
    text += Format("vstiplugin=\"%s\"; create_new_instance=%d; preset_selection=0; sort=0; group=0;\r\n",
                   path, sharedInstance ? 0 : 1);
    text += "#format: name=<name>; kind=<MIDI|VSTI|SF2>; _program=<prg>; category=<cat>; function=<fn>; \r\n";

    if (plugin.HasMidiProgramNames())
    {
        vst2::MidiProgramName record{};
        for (int32_t i = 0; i < kMostMidiPrograms && plugin.GetMidiProgramName(i, 0, &record, nullptr); ++i)
        {
            std::string name(record.name, strnlen(record.name, sizeof record.name));
            if (name.empty()) name = Format("Program #%d", i);
            SanitizeListText(name);
            if (progress) progress(Format("%s (%d) %s", display.c_str(), i + 1, name.c_str()));
            text +=
                Format("name=\"%s\"; _file=\"%s\"; kind=VSTI; _program=%d; _midibankmsb=%d; _midibanklsb=%d; "
                       "category=\"\"; function=0; \r\n",
                       name.c_str(), path, record.midiProgram, record.midiBankMsb, record.midiBankLsb);
        }
        return text;
    }

    const int32_t count = std::max(plugin.NumPrograms(), 1);
    for (int32_t i = 0; i < count; ++i)
    {
        char room[256] = {};
        plugin.GetProgramNameIndexed(i, room, sizeof room);
        std::string name(room);
        SanitizeListText(name);
        InstrumentGuess guess;
        if (IsPlaceholderName(name))
            name = Format("Preset #%d", i);
        else
            guess = GuessInstrumentCategory(name);
        if (progress) progress(Format("%s (%d/%d) %s", display.c_str(), i + 1, count, name.c_str()));
        std::string category = guess.category;
        SanitizeListText(category);
        if (guess.chord != 0)
            text += Format("name=\"%s\"; _file=\"%s\"; kind=VSTI; _program=%d; category=\"%s\"; function=%d; "
                           "_chord=%d\r\n",
                           name.c_str(), path, i, category.c_str(), guess.function, guess.chord);
        else
            text +=
                Format("name=\"%s\"; _file=\"%s\"; kind=VSTI; _program=%d; category=\"%s\"; function=%d;\r\n",
                       name.c_str(), path, i, category.c_str(), guess.function);
    }
    return text;
}

bool WriteVSTiInstrumentFile(const std::string& libraryPath, VST2Plugin& plugin, bool sharedInstance,
                             const InstrumentFileProgress& progress, bool overwrite)
{
    std::string target;
    if (!ResolveInstrumentFileTarget(libraryPath, overwrite, &target)) return false;
    const std::string text = FormatVSTiInstrumentFile(libraryPath, plugin, sharedInstance, progress);
    return !text.empty() && WriteInstrumentFileAtomically(target, text);
}
