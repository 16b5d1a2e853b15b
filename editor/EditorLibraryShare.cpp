#include "editor/EditorLibraryShare.h"

#include "framework/PFontManager.h"
#include "loader/LibraryLoader.h"

#include <mutex>
#include <optional>
#include <set>

namespace
{
struct LibraryShare
{
    std::mutex mutex;
    std::set<const void*> holders;
    // The editors that have started and not yet ended, and the fonts' sizes before the first of them
    // started.
    std::set<const void*> sizers;
    std::optional<PFontManager::SizeState> fontsBefore;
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
    share.sizers.erase(editor);
}

bool ReleaseEditorLibraries(const void* editor)
{
    LibraryShare& share = Share();
    std::lock_guard guard(share.mutex);
    share.holders.erase(editor);
    share.sizers.erase(editor);
    // An editor still starting (it kept its sizes but holds no libraries yet) keeps the sizes for itself.
    if (share.sizers.empty() && share.holders.empty() && share.fontsBefore.has_value())
    {
        if (PFontManager* fonts = PFontManager::Current()) fonts->RestoreSizes(*share.fontsBefore);
        share.fontsBefore.reset();
    }
    if (!share.holders.empty()) return false;
    UnloadAllLibraries();
    return true;
}

void KeepFontSizesBeforeFirstEditor(const void* editor)
{
    LibraryShare& share = Share();
    std::lock_guard guard(share.mutex);
    const bool first = share.sizers.empty() && share.holders.empty() && !share.fontsBefore.has_value();
    if (editor != nullptr) share.sizers.insert(editor);
    if (!first) return;
    if (PFontManager* fonts = PFontManager::Current()) share.fontsBefore = fonts->Sizes();
}

int EditorLibraryHolders()
{
    LibraryShare& share = Share();
    std::lock_guard guard(share.mutex);
    return static_cast<int>(share.holders.size());
}
