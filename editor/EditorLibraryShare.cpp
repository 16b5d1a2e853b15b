#include "editor/EditorLibraryShare.h"

#include "loader/LibraryLoader.h"

#include <mutex>
#include <set>

namespace
{
struct LibraryShare
{
    std::mutex mutex;
    std::set<const void*> holders;
};

// Never destroyed: an editor may end after the statics of the process.
LibraryShare& Share()
{
    static LibraryShare* share = new LibraryShare;
    return *share;
}
} // namespace

void HoldEditorLibraries(const void* editor, const std::function<void()>& load)
{
    LibraryShare& share = Share();
    std::lock_guard guard(share.mutex);
    if (load) load();
    if (editor != nullptr) share.holders.insert(editor);
}

void DropEditorLibraryHold(const void* editor)
{
    LibraryShare& share = Share();
    std::lock_guard guard(share.mutex);
    share.holders.erase(editor);
}

bool ReleaseEditorLibraries(const void* editor)
{
    LibraryShare& share = Share();
    std::lock_guard guard(share.mutex);
    share.holders.erase(editor);
    if (!share.holders.empty()) return false;
    UnloadAllLibraries();
    return true;
}

int EditorLibraryHolders()
{
    LibraryShare& share = Share();
    std::lock_guard guard(share.mutex);
    return static_cast<int>(share.holders.size());
}
