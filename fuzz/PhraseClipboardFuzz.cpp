// Any bytes as the shared phrase clipboard file that another running copy of the program wrote. The reader
// must stay inside the bytes, stop at the first chunk that does not read, and leave links only between
// entries, never in a loop; what it read must write and read back as as many entries with the same links.
#include "editor/inspectors/PhraseClipboard.h"
#include "framework/PBuffer.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseInstanceCompanion.h"
#include "tests/support/ScratchFolder.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace
{
void CheckClipboardLinks(const PhraseClipboard& clipboard)
{
    for (int32_t i = 0; i < clipboard.Count(); ++i)
    {
        const PhraseClipboard::entry& item = clipboard.At(i);
        if (item.link == i || item.link >= clipboard.Count()) std::abort();
        if ((item.link >= 0) != (item.phrase->source != nullptr)) std::abort();
        if (item.link >= 0 && item.phrase->source != clipboard.At(item.link).phrase.get()) std::abort();
        const PhraseInstance* walk = item.phrase.get();
        for (int32_t hops = 0; walk->source != nullptr; ++hops)
        {
            if (hops > clipboard.Count()) std::abort();
            walk = walk->source;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = []
    {
        InstallPhraseDefCompanion();
        InstallPhraseInstanceCompanion();
        return true;
    }();
    (void)installed;
    if (size > (1u << 20)) return 0;

    PhraseClipboard clipboard;
    clipboard.ReadBytes(data, static_cast<int64_t>(size));
    CheckClipboardLinks(clipboard);

    static ScratchFolder scratch;
    const std::string path = PhraseClipboard::FilePath(scratch.Path());
    if (!clipboard.WriteFile(path)) std::abort();
    PhraseClipboard reread;
    if (clipboard.Count() > 0 && !reread.ReadFile(path)) std::abort();
    if (reread.Count() != clipboard.Count()) std::abort();
    CheckClipboardLinks(reread);
    for (int32_t i = 0; i < reread.Count(); ++i)
        if (reread.At(i).link != clipboard.At(i).link) std::abort();
    return 0;
}
