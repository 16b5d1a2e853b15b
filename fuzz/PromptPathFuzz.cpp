// Paths typed into the prompt that stands in for a file dialog: any bytes, for every dialog, must be taken as
// an absolute, normalised path within the limits or refused with a reason, without reading or writing out of
// bounds.
#include "ui/toolkit/FileDialogCommand.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 3 * kLongestPromptPath) return 0;
    // The first byte picks the dialog and the start folder; the rest is the typed text.
    const uint8_t options = data[0];
    const std::string typed(reinterpret_cast<const char*>(data + 1), size - 1);
    const FileDialogKind kinds[] = {FileDialogKind::OpenFile, FileDialogKind::OpenFiles,
                                    FileDialogKind::PickFolder, FileDialogKind::SaveFile};
    const char* bases[] = {"/tmp", "", "/", "/tmp/../tmp//x/"};
    const prompt_path checked = CheckPromptPath(kinds[options & 3], typed, bases[(options >> 2) & 3], "/tmp");
    if (checked.refusal.empty())
    {
        // A taken path is absolute, has no empty, "." or ".." part and keeps within the limits.
        const std::string& path = checked.path;
        if (path.empty() || path[0] != '/' || path.size() > kLongestPromptPath) std::abort();
        if (path.find("//") != std::string::npos || path.find("/./") != std::string::npos ||
            path.find("/../") != std::string::npos)
            std::abort();
        if (path.size() > 1 && path.back() == '/') std::abort();
        for (const char c : path)
            if (static_cast<unsigned char>(c) < 0x20) std::abort();
    }
    return 0;
}
