/*
 * Chooses where a plug-in's instrument definition file is looked for or written, and replaces it
 * without losing the presets the user saved in it. A file beside the plug-in comes before one in
 * the database folder, both when finding and when choosing a target. Nothing is kept between
 * calls, so each answer reflects the disk at that moment.
 */
#include "standalone/hosting/HostedInstrumentFile.h"

#include "library/InstrumentDB.h"
#include "library/LibraryFormat.h"
#include "library/PropertyList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

bool InstrumentFileExists(const std::string& path)
{
    struct stat info
    {
    };
    // stat follows symbolic links, so a link to a regular file counts, while a directory or a
    // failed lookup reads as not there.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string InstrumentLibraryCandidate(const std::string& pluginPath)
{
    InstrumentDB* database = GetInstrumentDB();
    if (database == nullptr || database->Root().IsEmpty()) return {};
    return std::string(database->Root().View()) + "/" + GetFileNamePart(pluginPath.c_str()) +
           InstrumentDB::kFileSuffix;
}

bool ResolveInstrumentFileTarget(const std::string& pluginPath, bool overwrite, std::string* target)
{
    target->clear();
    const std::string beside = pluginPath + InstrumentDB::kFileSuffix;
    if (InstrumentFileExists(beside))
    {
        // A file beside the plug-in settles the matter: without overwrite the answer is no, even
        // when the database folder has no such file yet.
        if (!overwrite) return false;
        *target = beside;
        return true;
    }
    const std::string library = InstrumentLibraryCandidate(pluginPath);
    if (library.empty() || (InstrumentFileExists(library) && !overwrite)) return false;
    *target = library;
    return true;
}

std::string SavedStatePresetLines(const std::string& path)
{
    if (!InstrumentFileExists(path)) return {};
    // The instrument database writes its files packed; the reader takes either form.
    PropertyList reader(path.c_str(), false, false, Database2::kMaxLibraryFileSize);
    if (reader.Status() != 0) return {};
    std::string kept;
    PropertyList line;
    while (!reader.AtEnd())
    {
        const char c = *reader.Cursor();
        if (c != '#' && !library_format::IsLineBreak(c))
        {
            line.SetToLine(&reader, false);
            PString kind, chunk;
            if (line.GetListString("kind", &kind, 0) == 0 && (kind == "VSTICHUNK" || kind == "VST3CHUNK") &&
                line.GetListString("chunk", &chunk, 0) == 0 && !chunk.IsEmpty())
            {
                // The line's own text is kept rather than rebuilt from the parsed list, so fields
                // this function does not look at survive too.
                kept += reader.CurrentLine();
                kept += "\r\n";
            }
        }
        if (reader.NextLine() < 0) break;
    }
    return kept;
}

// When old presets are kept, text has to end with a line break, since they are appended directly
// behind it.
bool WriteInstrumentFileAtomically(const std::string& target, const std::string& text)
{
    // A rescan rewrites the plug-in's definition file: the presets the user saved from the plug-in's
    // states live in the same file and stay, after the lines the scan wrote (its plug-in line first).
    const std::string whole = text + SavedStatePresetLines(target);
    const std::string temporary = target + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << whole;
        // Flushing before the test brings out the errors of buffered writes, such as a full disk,
        // while the old file is still untouched.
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

bool PathFitsInstrumentRecord(const std::string& path)
{
    return !path.empty() && path.find_first_of("\";\r\n") == std::string::npos;
}

bool FindInstrumentFile(const std::string& pluginPath, std::string* found)
{
    found->clear();
    for (const std::string& candidate :
         {pluginPath + InstrumentDB::kFileSuffix, InstrumentLibraryCandidate(pluginPath)})
        if (!candidate.empty() && InstrumentFileExists(candidate))
        {
            *found = candidate;
            return true;
        }
    return false;
}
