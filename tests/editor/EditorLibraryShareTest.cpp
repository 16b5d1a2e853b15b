// The fonts' sizes across the editors of one process (a host's plug-in instances): whatever sizes the
// editors set, the process's next editor starts from those the first one started from, also when one editor
// ends while another is still starting.
#include "editor/EditorLibraryShare.h"

#include "framework/PFontManager.h"

#include <gtest/gtest.h>

namespace editor_library_share_test
{
namespace
{

// The manager's size settings as a test found them, put back after it: the manager is the process's.
class SizesKept
{
public:
    SizesKept() : fBefore(PFontManager::Get()->Sizes()) {}
    ~SizesKept() { PFontManager::Get()->RestoreSizes(fBefore); }
    SizesKept(const SizesKept&) = delete;
    SizesKept& operator=(const SizesKept&) = delete;

private:
    PFontManager::SizeState fBefore;
};

// Editor a starts and sets its size; editor b starts (it has kept nothing yet that a sets) but does not hold
// the libraries yet when a ends; b then sets a size of its own and ends. The next editor finds the sizes the
// first one found, whichever way the two overlapped.
TEST(EditorLibraryShare, TheLastEditorToEndPutsTheSizesBackWhenAnotherEndedWhileItStarted)
{
    SizesKept kept;
    PFontManager* fonts = PFontManager::Get();
    fonts->SetUIScale(1);
    fonts->SetUserSizeOffset(0);
    int a = 0;
    int b = 0;
    struct order
    {
        const char* name;
        bool bHoldsBeforeAEnds;
    };
    for (const order& way : {order{"b holding", true}, order{"b still starting", false}})
    {
        SCOPED_TRACE(way.name);
        KeepFontSizesBeforeFirstEditor(&a);
        HoldEditorLibraries(&a, {});
        fonts->SetUserSizeOffset(6); // a's preferences
        KeepFontSizesBeforeFirstEditor(&b);
        if (way.bHoldsBeforeAEnds) HoldEditorLibraries(&b, {});
        DropEditorLibraryHold(&a);
        ReleaseEditorLibraries(&a);
        EXPECT_EQ(fonts->UserSizeOffset(), 6) << "a's end took the sizes from under b";
        fonts->SetUserSizeOffset(3); // b's preferences
        if (!way.bHoldsBeforeAEnds) HoldEditorLibraries(&b, {});
        DropEditorLibraryHold(&b);
        ReleaseEditorLibraries(&b);
        EXPECT_EQ(fonts->UserSizeOffset(), 0) << "the sizes of an editor that has gone stayed";
        EXPECT_EQ(EditorLibraryHolders(), 0);
        fonts->SetUserSizeOffset(0);
    }
}

} // namespace
} // namespace editor_library_share_test
