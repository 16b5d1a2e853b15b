#include "framework/PBuffer.h"
#include "framework/PFile.h"
#include "framework/SafeFileWriter.h"
#include "library/Database2.h"
#include "library/LibraryFormat.h"
#include "library/LibraryPaths.h"
#include "library/PropertyList.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace
{

// A packed block that holds the rest of the sequence may itself end in such a block; a file gets this many.
constexpr int kMaxNestedBlocks = 8;

PString FromView(std::string_view text)
{
    return PString(text.data(), static_cast<int>(text.size()));
}

// The record name a record file gives: its name without the extension and without a leading "MIDI_".
PString RecordNameOfFile(std::string_view path)
{
    std::string_view name = library_paths::FileNameOf(path);
    if (name.starts_with("MIDI_")) name.remove_prefix(5);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? PString() : FromView(name.substr(0, dot));
}

// The lines that start between from and to, counting a CR LF pair as one line break.
int CountLineBreaks(const char* from, const char* to)
{
    int count = 0;
    while (from < to)
    {
        const size_t length = library_format::LineBreakLength(from, to);
        if (length == 0)
            ++from;
        else
        {
            from += length;
            ++count;
        }
    }
    return count;
}

bool IsBlank(const char* from, const char* to)
{
    for (; from < to; ++from)
        if (*from != ' ' && *from != '\t') return false;
    return true;
}

// Our writer ends every record line with a line break: a record line the text ends in without one is what
// is left of a file cut short, and may hold only some of its keys (or half of one), so it is not the record.
bool LineIsCut(const PropertyList& reader)
{
    const char* end = reader.LineEnd();
    return end == reader.TextEnd() && *reader.Cursor() != '#' && !IsBlank(reader.Cursor(), end);
}

// How a report names a record that was cut: its number, its line and, when the part that is left shows
// one, its name.
PString CutRecordText(const PropertyList& line, int32_t number, int lineNumber)
{
    PString name;
    if (line.GetString("name", &name) == 0 && !name.IsEmpty())
        return PString::Format("record %d \"%s\" (line %d) is cut short: left out", number, name.String(),
                               lineNumber);
    return PString::Format("record %d (line %d) is cut short: left out", number, lineNumber);
}

// The line number of the text's last line when that line is a record line without its line break (see
// LineIsCut); 0 when the text ends as our writer ends it.
int CutLastLine(const PropertyList& reader)
{
    const char* begin = reader.Text();
    const char* end = reader.TextEnd();
    const char* start = end;
    while (start > begin && !library_format::IsLineBreak(start[-1]))
        --start;
    if (start < reader.Cursor() || start == end || *start == '#' || IsBlank(start, end)) return 0;
    return 1 + CountLineBreaks(begin, start);
}

// Our writer ends every line with CR LF: a text whose lines end so but whose last line ends in a CR alone was
// cut between the two, and whatever followed is lost, where the last line itself looks whole.
bool EndsBetweenCRAndLF(const PropertyList& reader)
{
    const std::string_view text(reader.Text(), static_cast<size_t>(reader.TextEnd() - reader.Text()));
    return text.ends_with('\r') && text.find("\r\n") != std::string_view::npos;
}

} // namespace

void Database2::LoadFolder(const char* root, const char* mask, int32_t flags)
{
    const PString folder = library_paths::Normalised(root);
    {
        PAutoLock lock(fLock);
        // Without a root yet, the first list file would become the library.
        if (fRoot.IsEmpty()) SetRoot(folder.String(), false);
    }
    ScanFolder(folder.String(), folder.String(), mask, flags, 0);
    PAutoLock lock(fLock);
    SortKeys();
}

void Database2::ScanFolder(const char* root, const char* folder, const char* mask, int32_t flags,
                           int32_t depth)
{
    if (!LoadingEnabled() || root == nullptr || folder == nullptr) return;
    const PString rootPath = library_paths::Normalised(root);
    const PString folderPath = library_paths::Normalised(folder);
    // What saves into this folder killed half-way left behind would otherwise stay there for good.
    RemoveStaleTemporaryFiles(folderPath.String());
    PString name;
    bool isFolder = false, isLink = false;
    // Only a mask of one kind of file says what a folder entry should have been.
    const bool namedMask =
        mask != nullptr && std::strchr(mask, '.') != nullptr && std::strcmp(mask, "*.*") != 0;
    {
        PFile listing(folderPath.String());
        if (!listing.IsFolder()) return;
        for (int32_t status = listing.GetFirstEntry(&name, mask, &isFolder, &isLink);
             status == 0 && LoadingEnabled(); status = listing.GetNextEntry(&name, &isFolder, &isLink))
        {
            if (name.String()[0] == '.') continue;
            const PString path = folderPath + "/" + name;
            if (isFolder)
            {
                // A folder of a library file's name stands where that file would: the file is not there to
                // be read. (Its records, if any, are still read below as a group of its own.)
                if (namedMask) ReportSkipped(path, "is a folder, not a library file: no records loaded");
                continue;
            }
            // A link may point anywhere: only what lies inside the library is read. One that leads to no file
            // at all (round in a loop, to a device, to nothing) is reported: it stands where a library file
            // was meant to be.
            if (isLink && !library_paths::ResolvesInside(path.String(), rootPath.String()))
            {
                if (const int32_t check = CheckFileToRead(path.String(), kMaxLibraryFileSize);
                    check != 0 && check != file_read::kTooLarge)
                    ReportSkipped(path, "%s: no records loaded", FileReadErrorText(check));
                continue;
            }
            LoadEntry(rootPath, path, flags);
        }
    }
    if (depth >= kMaxFolderDepth) return;
    PFile listing(folderPath.String());
    for (int32_t status = listing.GetFirstEntry(&name, "*", &isFolder, &isLink);
         status == 0 && LoadingEnabled(); status = listing.GetNextEntry(&name, &isFolder, &isLink))
    {
        // A linked folder is never entered, even one inside the library: a link back up would load the same
        // records again at every level down to the depth limit.
        if (!isFolder || isLink || name.String()[0] == '.') continue;
        const PString path = folderPath + "/" + name;
        ScanFolder(rootPath.String(), path.String(), mask, flags, depth + 1);
    }
}

bool Database2::FileToLoad(const char* path)
{
    const int32_t check = CheckFileToRead(path, kMaxLibraryFileSize);
    if (check == 0) return true;
    // A missing file is no fault (a library may do without any file); anything else there is one.
    struct stat st;
    if (::lstat(path, &st) == 0)
        ReportSkipped(library_paths::Normalised(path), "%s: no records loaded", FileReadErrorText(check));
    return false;
}

bool Database2::LoadEntry(const PString& root, const PString& path, int32_t flags)
{
    if ((flags & load_flag::kBinary) != 0 && (flags & load_flag::kNameOnly) == 0)
        return LoadBinaryFile(root.String(), path.String(), flags) == 0;
    if ((flags & (load_flag::kOneRecordPerFile | load_flag::kBinary | load_flag::kNameOnly)) != 0)
        return LoadRecordFile(root.String(), path.String(), flags) == 0;

    int lines = 0;
    {
        if (!FileToLoad(path.String())) return false;
        PropertyList reader(path.String(), false, false, kMaxLibraryFileSize);
        if (reader.Status() != 0)
        {
            ReportSkipped(path, "could not be read: no records loaded");
            return false;
        }
        while (!reader.AtEnd() && lines < 2)
        {
            const char c = *reader.Cursor();
            if (c != '#' && !library_format::IsLineBreak(c)) ++lines;
            if (reader.NextLine() < 0) break;
        }
    }
    if (lines == 1) return LoadRecordFile(root.String(), path.String(), flags) == 0;
    if (lines > 1) return LoadListFile(root.String(), path.String(), flags) == 0;
    ReportSkipped(path, "holds no records");
    return false;
}

PString Database2::BeginLoad(const char* root, const char* path, int32_t flags, bool rootBecomesFile)
{
    if ((flags & load_flag::kBinary) != 0) fBinaryForm = true;
    const PString file = library_paths::Normalised(path);
    if (fRoot.IsEmpty())
    {
        if (rootBecomesFile)
            SetRoot(file.String(), true);
        else if (root != nullptr)
            SetRoot(root, false);
    }
    const std::string_view fileName = library_paths::FileNameOf(file.View());
    const size_t dot = fileName.rfind('.');
    // Written only when it changes: the browser reads it while background loaders run.
    if (dot != std::string_view::npos && fExtension.View() != fileName.substr(dot + 1))
        fExtension = FromView(fileName.substr(dot + 1));
    fFileBeingLoaded = file;
    return root != nullptr ? library_paths::Normalised(root) : PString(fRoot.String(), fRoot.Length());
}

void Database2::NormaliseTags(DatabaseRecord* record)
{
    if (!record->tags) return;
    const PString text = record->tags->ToText();
    auto fresh = std::make_unique<TagList>();
    fresh->SetCaseSensitive(record->tags->IsCaseSensitive());
    if (fresh->Parse(text.View())) record->tags = std::move(fresh);
}

int32_t Database2::GroupFromTags(DatabaseRecord* record, bool* found)
{
    *found = false;
    if (!record->tags) return -1;
    TagList& tags = *record->tags;
    if (tags.Find("group2") >= 0)
    {
        *found = true;
        return FindOrAddGroup(tags.Get("group2").String());
    }
    if (tags.Find("group") < 0) return -1;
    *found = true;
    const PString converted = library_paths::FolderToGroupPath(tags.Get("group").View());
    tags.Set("group", "group2", converted.String());
    return FindOrAddGroup(converted.String());
}

void Database2::DiscardRecord(DatabaseRecord* record)
{
    if (record->payload != nullptr) FreeRecordPayload(record);
    delete record;
}

void Database2::AddUnlessDuplicate(DatabaseRecord* record)
{
    // Only a record of the same file counts: asking for the first record of the name and group alone would
    // let a file's second line in whenever another file of that group was loaded first.
    const std::string_view name = record->name.View();
    const bool duplicate =
        fRecords.FindIndexIf(
            [&](const DatabaseRecord* r)
            { return r->file == record->file && r->group == record->group && r->name.View() == name; }) >= 0;
    if (duplicate)
        DiscardRecord(record);
    else
        AddToTable(record);
}

int32_t Database2::LoadRecordFile(const char* root, const char* path, int32_t flags)
{
    if (path == nullptr || !FileToLoad(path)) return -1;
    PAutoLock lock(fLock);
    const PString usedRoot = BeginLoad(root, path, flags, false);
    const PString file = library_paths::Normalised(path);

    auto* record = new DatabaseRecord;
    record->file = FindOrAddSourceFile(file.String());
    record->position = -1;
    record->name = RecordNameOfFile(file.View());
    PString folder;
    if ((flags & load_flag::kNoFolderGroup) == 0 &&
        library_paths::RelativeFolder(usedRoot.View(), file.View(), &folder))
        record->group =
            FindOrAddGroup(library_paths::FolderToGroupPath(folder.View()).FromSafeFileName().String());

    int32_t result = record_result::kSkip;
    const char* why = "its record was refused";
    PString cutText;
    if ((flags & load_flag::kNoRead) != 0)
        result = ParseRecord(record, nullptr);
    else if ((flags & load_flag::kNameOnly) != 0)
        result = record_result::kAccept;
    else
    {
        PBuffer data;
        if (const int32_t read = data.ReadFile(file.String(), false, kMaxLibraryFileSize); read != 0)
            why = FileReadErrorText(read);
        else
        {
            bool readable = true;
            if (data.Capacity() >= 4 && library_format::IsPackedMarker(data.Data()))
            {
                PBuffer unpacked;
                readable = unpacked.Decompress(data) == 0;
                data = std::move(unpacked);
                if (!readable) why = "its packed data cannot be unpacked";
            }
            if (readable && data.Remaining() >= 4 &&
                library_format::IsBinaryMarker(data.Data() + data.Length()))
            {
                data.Skip(4);
                result = ReadBinaryRecord(record, &data);
                // The record readers take zeros for missing data: a record cut short is not the record.
                if (result == record_result::kAccept && data.RanShort())
                {
                    result = record_result::kSkip;
                    why = "its record is cut short";
                }
            }
            else if (readable && data.Capacity() == 0)
                why = "is empty";
            else if (readable)
            {
                const char* begin = reinterpret_cast<const char*>(data.Data());
                PropertyList reader(begin, begin + data.Capacity());
                // A file that is not text holds no text record.
                const int cutLine = CutLastLine(reader);
                if (!library_format::LooksLikeText(
                        std::string_view(reader.Text(), reader.TextEnd() - reader.Text())))
                    why = "is neither text nor a binary record";
                else if (cutLine > 0)
                {
                    cutText = PString::Format("its record is cut short (line %d)", cutLine);
                    why = cutText.String();
                }
                else
                    result = ParseRecord(record, &reader);
            }
        }
    }
    if (result != record_result::kAccept)
    {
        DiscardRecord(record);
        if (result != record_result::kNoRecord) ReportSkipped(file, "%s: no record loaded", why);
        return -1;
    }
    NormaliseTags(record);
    if ((flags & load_flag::kNoFolderGroup) != 0)
    {
        bool found = false;
        record->group = GroupFromTags(record, &found);
    }
    AddToTable(record);
    return 0;
}

int32_t Database2::LoadListFile(const char* root, const char* path, int32_t flags)
{
    if (path == nullptr || !FileToLoad(path)) return -1;
    PAutoLock lock(fLock);
    const PString usedRoot = BeginLoad(root, path, flags, true);
    const PString file = library_paths::Normalised(path);
    PropertyList reader(file.String(), false, false, kMaxLibraryFileSize);
    if (reader.Status() != 0)
    {
        ReportSkipped(file, "could not be read: no records loaded");
        return -1;
    }
    const int32_t fileIndex = FindOrAddSourceFile(file.String());

    int32_t folderGroup = -1;
    PString folder;
    if ((flags & load_flag::kNoFolderGroup) == 0 &&
        library_paths::RelativeFolder(usedRoot.View(), file.View(), &folder))
        folderGroup = FindOrAddGroup(library_paths::FolderToGroupPath(folder.View()).String());

    PropertyList line;
    int32_t number = 0;
    int32_t recordLines = 0;
    // Lines are counted as the reader passes them, so that a report can say where a record stands.
    const char* counted = reader.Text();
    int lineNumber = 1;
    bool cutReported = false;
    while (!reader.AtEnd())
    {
        const char c = *reader.Cursor();
        if (c == '#' || library_format::IsLineBreak(c))
        {
            if (reader.NextLine() < 0) break;
            continue;
        }
        lineNumber += CountLineBreaks(counted, reader.Cursor());
        counted = reader.Cursor();
        ++recordLines;
        line.SetToLine(&reader, false);
        if (LineIsCut(reader))
        {
            ++number;
            ReportSkipped(file, "%s", CutRecordText(line, number, lineNumber).String());
            cutReported = true;
            break;
        }
        auto* record = new DatabaseRecord;
        record->file = fileIndex;
        record->position = number++;
        const int8_t result = ParseRecord(record, &line);
        if (result == record_result::kStop)
        {
            DiscardRecord(record);
            ReportSkipped(file, "record %d stopped the reading: it and the rest of the file are left out",
                          number);
            return -1;
        }
        if (result == record_result::kSkip || result == record_result::kNoRecord)
        {
            DiscardRecord(record);
            if (result == record_result::kSkip)
                ReportSkipped(file, "record %d was refused: left out", number);
        }
        else
        {
            NormaliseTags(record);
            bool found = false;
            const int32_t group = GroupFromTags(record, &found);
            record->group = found ? group : folderGroup;
            AddUnlessDuplicate(record);
        }
        if (reader.NextLine() < 0) break;
    }
    SortKeys();
    if (recordLines == 0)
    {
        ReportSkipped(file, "holds no records");
        return -1;
    }
    if (!cutReported && EndsBetweenCRAndLF(reader))
        ReportSkipped(file, "is cut short after record %d (line %d): what followed it is lost", number,
                      lineNumber);
    return 0;
}

int32_t Database2::LoadBinaryFile(const char* root, const char* path, int32_t flags)
{
    if (path == nullptr || !FileToLoad(path)) return -1;
    PAutoLock lock(fLock);
    const PString file = library_paths::Normalised(path);
    PBuffer data;
    if (const int32_t read = data.ReadFile(file.String(), false, kMaxLibraryFileSize); read != 0)
    {
        ReportSkipped(file, "%s: no records loaded", FileReadErrorText(read));
        return -1;
    }
    if (data.Capacity() < 4 ||
        !(library_format::IsPackedMarker(data.Data()) || library_format::IsBinaryMarker(data.Data())))
        return LoadRecordFile(root, path, flags);

    const PString usedRoot = BeginLoad(root, path, flags, true);
    const int32_t fileIndex = FindOrAddSourceFile(file.String());
    PString folderGroupPath;
    PString folder;
    if ((flags & load_flag::kNoFolderGroup) == 0 &&
        library_paths::RelativeFolder(usedRoot.View(), file.View(), &folder))
        folderGroupPath = library_paths::WithTimeSignatureNames(
            library_paths::FolderToGroupPath(folder.View()).FromSafeFileName());

    int32_t number = 0;
    int nestedBlocks = 0;
    while (!data.AtEnd())
    {
        const int32_t start = data.Length();
        bool packed = false;
        if (data.Remaining() >= 4)
        {
            const uint8_t* at = data.Data() + start;
            packed = library_format::IsPackedMarker(at);
            if (packed || library_format::IsBinaryMarker(at)) data.Skip(4);
        }
        auto* record = new DatabaseRecord;
        record->file = fileIndex;
        record->position = number;
        data.ClearShortRead();

        int32_t result;
        bool replaced = false;
        bool ranShort = false;
        // Whether the short read was the file's own data ending, rather than a whole packed block's content.
        bool fileRanShort = false;
        if (packed)
        {
            const int32_t blockStart = data.Length();
            PBuffer unpacked;
            if (unpacked.Decompress(data, true) != 0)
                result = record_result::kStop; // a broken or truncated block: the rest of the file is lost
            else
            {
                if (unpacked.Remaining() >= 4 && library_format::IsBinaryMarker(unpacked.Data()))
                    unpacked.Skip(4);
                if (!data.AtEnd())
                {
                    const int32_t blockEnd = data.Length();
                    result = ReadBinaryRecord(record, &unpacked);
                    ranShort = unpacked.RanShort();
                    if (record->HasFlag(record_flag::kFlat))
                    {
                        // Keep the record packed as stored until it is used.
                        auto* stored = new PBuffer;
                        stored->AddBytes(data.Data() + blockStart, blockEnd - blockStart);
                        delete static_cast<PBuffer*>(record->payload);
                        record->payload = stored;
                        record->SetFlag(record_flag::kFlat, false);
                        record->SetFlag(record_flag::kPacked);
                    }
                }
                else if (++nestedBlocks > kMaxNestedBlocks)
                    result = record_result::kStop;
                else
                {
                    data = std::move(unpacked);
                    replaced = true;
                    result = ReadBinaryRecord(record, &data);
                    ranShort = fileRanShort = data.RanShort();
                }
            }
        }
        else
        {
            result = ReadBinaryRecord(record, &data);
            ranShort = fileRanShort = data.RanShort();
        }

        // The record readers take zeros for missing data: a record cut short is not the record, whether its
        // reader accepted the zeros or refused them.
        bool cutShort = false;
        if (result != record_result::kStop && ranShort)
        {
            result = record_result::kSkip;
            cutShort = true;
        }
        if (result == record_result::kStop)
        {
            DiscardRecord(record);
            ReportSkipped(file, "record %d is damaged: it and the rest of the file are left out", number);
            return -1;
        }
        ++number;
        if (result == record_result::kSkip)
        {
            DiscardRecord(record);
            ReportSkipped(file,
                          cutShort ? "record %d is cut short: left out" : "record %d was refused: left out",
                          number - 1);
            // The file ended inside this record: the bytes the reader left are no record of their own.
            if (fileRanShort) break;
        }
        else
        {
            NormaliseTags(record);
            bool found = false;
            const int32_t group = GroupFromTags(record, &found);
            record->group = found ? group : FindOrAddGroup(folderGroupPath.String());
            AddUnlessDuplicate(record);
        }
        // A reader that consumes nothing would read the same bytes for ever.
        if (!replaced && data.Length() == start)
        {
            ReportSkipped(file, "record %d cannot be read: the rest of the file is left out", number);
            return -1;
        }
    }
    SortKeys();
    return 0;
}
