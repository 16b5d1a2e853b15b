#include "editor/FileInfoElement.h"

#include "fileio/FileInfoText.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIString.h"

namespace
{
// The list text colour at alpha 0xA0: a description, quieter than the file name above it.
constexpr uint32_t kFileInfoColour = 0xF90000 | color_token::kOpacity | 0xA0;
} // namespace

UIString* FileInfoElement(const char* path)
{
    if (path == nullptr) return nullptr;
    PString text;
    if (!FileInfoText(path, text)) return nullptr;
    const UIColorManager* colours = UIColorManager::Get();
    const uint32_t colour = colours != nullptr ? colours->GetColor(kFileInfoColour) : kFileInfoColour;
    return new UIString(text.String(), nullptr, colour, true);
}
