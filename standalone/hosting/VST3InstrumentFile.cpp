#include "standalone/hosting/VST3InstrumentFile.h"

#include "library/InstrumentDB.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace
{
bool InstrumentFileExists(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string LibraryCandidate(const std::string& modulePath)
{
    InstrumentDB* database = GetInstrumentDB();
    if (database == nullptr || database->Root().IsEmpty()) return {};
    return std::string(database->Root().View()) + "/" + GetFileNamePart(modulePath.c_str()) +
           InstrumentDB::kFileSuffix;
}
} // namespace

std::string FormatVST3InstrumentFile(const std::string& modulePath, bool sharedInstance)
{
    if (modulePath.empty() || modulePath.find_first_of("\";\r\n") != std::string::npos) return {};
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
    found->clear();
    const std::string beside = modulePath + InstrumentDB::kFileSuffix;
    if (InstrumentFileExists(beside))
    {
        *found = beside;
        return true;
    }
    const std::string library = LibraryCandidate(modulePath);
    if (!library.empty() && InstrumentFileExists(library))
    {
        *found = library;
        return true;
    }
    return false;
}

bool WriteVST3InstrumentFile(const std::string& modulePath, bool sharedInstance, bool overwrite)
{
    std::string target = modulePath + InstrumentDB::kFileSuffix;
    if (InstrumentFileExists(target))
    {
        if (!overwrite) return false;
    }
    else
    {
        target = LibraryCandidate(modulePath);
        if (target.empty() || (InstrumentFileExists(target) && !overwrite)) return false;
    }
    const std::string text = FormatVST3InstrumentFile(modulePath, sharedInstance);
    if (text.empty()) return false;
    const std::string temporary = target + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out)
        {
            out.close();
            ::unlink(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
    {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
