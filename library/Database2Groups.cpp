/*
 * Keeps group paths, written with '\' between levels, in a shared list that records refer to by
 * index, and builds the browser's tree nodes from such paths. Renaming a group rewrites the shared
 * paths in place, then either moves the records' source paths and folder along or marks the
 * records as changed. The tree nodes are a separate list with their own ids and lookup index.
 * Which nodes start open depends on the browser state, which is saved to and restored from a
 * message. Only FindOrAddGroup and RenameGroup take fLock here.
 */
#include "framework/PFile.h"
#include "framework/PMessage.h"
#include "library/Database2.h"
#include "library/LibraryPaths.h"

#include <cstring>
#include <string>

namespace
{

// The size is passed along because a view need not end in a NUL.
PString* NewGroupString(std::string_view text)
{
    return new PString(text.data(), static_cast<int>(text.size()));
}

// Whether path is group or lies below it.
bool IsAtOrBelow(std::string_view path, std::string_view group)
{
    // The character after the prefix must be a separator: "Rock\Slow" lies below "Rock", but
    // "Rocks" does not.
    return path.size() >= group.size() && path.substr(0, group.size()) == group &&
           (path.size() == group.size() || path[group.size()] == '\\');
}

// The path with its last level replaced by name.
std::string WithLastName(std::string_view path, std::string_view name)
{
    // "Rock\Slow" with the name "Fast" becomes "Rock\Fast"; a path of one level is replaced whole.
    const size_t separator = path.rfind('\\');
    std::string result =
        separator == std::string_view::npos ? std::string() : std::string(path.substr(0, separator + 1));
    return result + std::string(name);
}

} // namespace

int32_t Database2::FindOrAddGroup(const char* path)
{
    // An empty path is no group and gets -1, which GetGroupPath turns back into "".
    if (path == nullptr || *path == 0) return -1;
    PAutoLock lock(fLock);
    // The item count before adding is the position the new path will take, so map value and list
    // position agree. One lookup both finds and inserts, and an existing path keeps its index.
    const auto [entry, added] = fGroupIndex.try_emplace(path, fGroupPaths.CountItems());
    if (added) fGroupPaths.AddItem(NewGroupString(path));
    return entry->second;
}

const char* Database2::GetGroupPath(int32_t index) const
{
    // -1 and indexes past the end read as no group; other negative values give nullptr, which is
    // why callers check for it.
    if (index == -1 || index >= fGroupPaths.CountItems()) return "";
    if (index < 0) return nullptr;
    return fGroupPaths.ItemAt(index)->String();
}

const char* Database2::GetRecordGroup(const DatabaseRecord* record) const
{
    return record != nullptr ? GetGroupPath(record->group) : "";
}

// Null paths count as "", so a null path matches a record without a group but not one in "Rock".
bool Database2::IsRecordInGroup(const DatabaseRecord* record, const char* path) const
{
    const char* group = GetRecordGroup(record);
    return IsAtOrBelow(group != nullptr ? group : "", path != nullptr ? path : "");
}

PString Database2::GetRecordFolder(const DatabaseRecord* record) const
{
    const char* source = record != nullptr ? GetSourceFile(record->file) : nullptr;
    if (source == nullptr) return PString();
    PString folder = library_paths::FolderOf(source);
    // Only a record with a file of its own has a negative position; for a list file the folder is
    // already the answer.
    if (record->position >= 0) return folder;
    const char* group = GetRecordGroup(record);
    const PString groupFolder = library_paths::GroupFolderPath(group != nullptr ? group : "");
    const std::string_view whole = folder.View(), tail = groupFolder.View();
    // Takes the group's part off the end: "/lib/Rock/Slow" with the tail "Rock/Slow" gives 14 - 9
    // - 1 = 4 characters, "/lib". The '/' before the tail must match too, so that "/lib/HardRock"
    // does not lose "Rock".
    if (!tail.empty() && tail.size() < whole.size() && whole.ends_with(tail) &&
        whole[whole.size() - tail.size() - 1] == '/')
        return PString(whole.data(), static_cast<int>(whole.size() - tail.size() - 1));
    return folder;
}

// Both folders are relative to fRoot. Paths are changed in place, so the file indexes held by
// records stay valid.
void Database2::RebaseSourceFiles(const PString& oldFolder, const PString& newFolder)
{
    const std::string prefix = std::string(fRoot.View()) + "/";
    for (PString* path : fSourceFiles)
    {
        const std::string_view text = path->View();
        if (!text.starts_with(prefix)) continue;
        const std::string_view inside = text.substr(prefix.size());
        const size_t oldLength = oldFolder.View().size();
        if (!inside.starts_with(oldFolder.View())) continue;
        // Keeps a rename of "Rock" from touching files in "Rocks".
        if (inside.size() > oldLength && inside[oldLength] != '/') continue;
        const std::string rebased =
            prefix + std::string(newFolder.View()) + std::string(inside.substr(oldLength));
        path->SetTo(rebased.c_str(), static_cast<int>(rebased.size()));
    }
}

void Database2::RenameGroup(const char* oldPath, const char* newName)
{
    // The new name is one level: a '\' in it would make the group deeper than the folder it renames.
    if (newName == nullptr || *newName == 0 || std::strchr(newName, '\\') != nullptr) return;
    PAutoLock lock(fLock);
    const std::string oldGroup(oldPath != nullptr ? oldPath : "");
    const int nodeIndex =
        fGroupNodes.FindIndexIf([&](const DatabaseGroupNode* n) { return n->path.View() == oldGroup; });
    if (nodeIndex < 0) return;
    // Counted up only once the group is known to exist; a refused rename leaves it alone.
    ++fPathsEpoch;
    const int32_t id = fGroupNodes.ItemAt(nodeIndex)->id;
    DatabaseGroupNode* node =
        fGroupNodes.ItemAt(fGroupNodes.FindIndexIf([&](const DatabaseGroupNode* n) { return n->id == id; }));
    const std::string renamedNode = WithLastName(node->path.View(), newName);
    node->path.SetTo(renamedNode.c_str(), static_cast<int>(renamedNode.size()));
    // The index is keyed by path, so the node would still be found under its old name.
    RebuildGroupNodeIndex();

    const std::string newGroup = WithLastName(oldGroup, newName);
    // This search has to come before the paths are rewritten, since it compares with the old path.
    // The first record found decides for the whole group how the rename is stored.
    const DatabaseRecord* first = nullptr;
    for (const DatabaseRecord* record : fRecords)
        if (IsAtOrBelow(GetRecordGroup(record), oldGroup))
        {
            first = record;
            break;
        }

    // Every group path at or below the old one gets the new path in front; the records keep their indexes.
    TList<PString*> rewritten;
    for (PString* path : fGroupPaths)
        if (IsAtOrBelow(path->View(), oldGroup))
        {
            // Renaming "Rock" to "Jazz" turns "Rock\Slow" into "Jazz" plus "\Slow".
            const std::string text = newGroup + std::string(path->View().substr(oldGroup.size()));
            path->SetTo(text.c_str(), static_cast<int>(text.size()));
            rewritten.AddItem(path);
        }

    if (first != nullptr && first->position < 0)
    {
        // Records with files of their own take their groups from their folders: rename the folder.
        const PString oldFolder = library_paths::GroupFolderPath(oldGroup);
        RebaseSourceFiles(oldFolder, library_paths::GroupFolderPath(newGroup));
        RebuildIndexes();
        // The folder on disk still has its old name at this point, so it is looked up by that.
        const PString oldFolderPath = fRoot + "/" + oldFolder;
        PFile folder(oldFolderPath.String());
        // With an empty oldFolder the path would be the root itself, which must not be renamed.
        if (!oldFolder.IsEmpty() && folder.IsFolder())
            folder.Rename(library_paths::SafeNameComponent(newName).String());
        return;
    }
    RebuildIndexes();
    // Records of list files carry their groups in their lines: rewrite those files.
    for (DatabaseRecord* record : fRecords)
        if (rewritten.HasItem(fGroupPaths.ItemAt(record->group))) record->SetFlag(record_flag::kChanged);
}

// Returns the node's id, or 0 for a null path. A repeated request raises the use count of the node
// found.
int32_t Database2::FindOrAddGroupNode(const char* path)
{
    if (path == nullptr) return 0;
    const std::string_view wanted(path);
    // Every record of a refresh asks: by the index, not a walk over the nodes.
    if (const auto found = fGroupNodeIndex.find(std::string(wanted)); found != fGroupNodeIndex.end())
    {
        ++found->second->useCount;
        return found->second->id;
    }
    const size_t separator = wanted.rfind('\\');
    // Parents are added first, so "A\B\C" puts "A", "A\B" and "A\B\C" into the list in that order.
    if (separator != std::string_view::npos)
        FindOrAddGroupNode(std::string(wanted.substr(0, separator)).c_str());
    auto* node = new DatabaseGroupNode;
    node->path.SetTo(wanted.data(), static_cast<int>(wanted.size()));
    node->id = ++fNextNodeId;
    // State 1 starts every new node closed and state 2 open; any other state goes by the
    // remembered paths.
    switch (fBrowserState)
    {
    case 1:
        node->expanded = false;
        break;
    case 2:
        node->expanded = true;
        break;
    default:
        node->expanded =
            fExpandedGroups.FindIndexIf([&](const PString* open) { return open->View() == wanted; }) >= 0;
        break;
    }
    fGroupNodes.AddItem(node);
    fGroupNodeIndex.emplace(std::string(wanted), node);
    return node->id;
}

void Database2::RebuildGroupNodeIndex()
{
    // The first node of a path in list order answers for it, as a walk over the list would.
    fGroupNodeIndex.clear();
    for (DatabaseGroupNode* node : fGroupNodes)
        fGroupNodeIndex.emplace(std::string(node->path.View()), node);
}

void Database2::FreeGroupNodes()
{
    // The index holds plain pointers to the nodes: an entry left behind would make
    // FindOrAddGroupNode return a node that is no longer listed.
    fGroupNodeIndex.clear();
    fGroupNodes.MakeEmpty();
    fNextNodeId = 1;
}

// With a null message it only refreshes fExpandedGroups from the open nodes, so it has to run
// before FreeGroupNodes empties them.
void Database2::SaveBrowserState(PMessage* message)
{
    fExpandedGroups.MakeEmpty();
    if (message != nullptr) message->SetInt32("state", fBrowserState);
    // The single paths matter only in state 0; otherwise the list stays empty and just the state
    // is stored.
    if (fBrowserState != 0) return;
    if (fExtension == "lua")
    {
        if (DatabaseBrowserModel* model = BrowserModel()) model->CollectOpenGroupPaths(&fExpandedGroups);
    }
    else
    {
        for (const DatabaseGroupNode* node : fGroupNodes)
            if (node->expanded) fExpandedGroups.AddItem(NewGroupString(node->path.View()));
    }
    if (message == nullptr) return;
    for (const PString* path : fExpandedGroups)
        message->AddString("grp", path->String());
}

// Affects nodes created afterwards; existing ones keep their expanded flag.
void Database2::ReplaceExpandedGroups(const std::vector<std::string>& paths)
{
    fExpandedGroups.MakeEmpty();
    for (const std::string& path : paths)
        fExpandedGroups.AddItem(NewGroupString(path));
}

void Database2::RestoreBrowserState(const PMessage& message)
{
    fBrowserState = message.GetInt32("state");
    if (fBrowserState != 0) return;
    for (int i = 0;; ++i)
    {
        // The entries are numbered from 0, and the first missing one ends the list.
        const char* path = message.GetString("grp", i);
        if (path == nullptr) break;
        fExpandedGroups.AddItem(NewGroupString(path));
    }
}
