#include "platform/kit/KeyCodes.h"

namespace
{
struct key_name
{
    int32_t code;
    const char* name;
};

constexpr key_name kKeyNames[] = {
    {0, "Unknown"},
    {key_code::kHome, "Home"},
    {key_code::kEnd, "End"},
    {key_code::kInsert, "Insert"},
    {key_code::kBackspace, "Backspace"},
    {key_code::kTab, "Tab"},
    {key_code::kPageUp, "Page Up"},
    {key_code::kPageDown, "Page Down"},
    {key_code::kReturn, "Return"},
    {26, "Substitute"},
    {key_code::kEscape, "Escape"},
    {key_code::kLeft, "Left"},
    {key_code::kRight, "Right"},
    {key_code::kUp, "Up"},
    {key_code::kDown, "Down"},
    {key_code::kSpace, "Space"},
    {key_code::kDelete, "Delete"},
    // The punctuation keys of a US layout as a keyboard hook reports them.
    {186, ";"},
    {187, "="},
    {188, ","},
    {189, "-"},
    {190, "."},
    {191, "/"},
    {192, "`"},
    {219, "["},
    {220, "\\"},
    {221, "]"},
    {222, "'"},
    {key_code::kPrint, "Print"},
    {key_code::kScrollLock, "Scroll"},
    {key_code::kPause, "Pause"},
};
} // namespace

void GetKeyName(int32_t code, PString* name)
{
    if (name == nullptr) return;
    for (const key_name& entry : kKeyNames)
        if (entry.code == code)
        {
            name->SetTo(entry.name, -1);
            return;
        }
    if (code >= 33 && code <= 126)
        *name = PString::Format("%c", static_cast<char>(code));
    else if (code >= key_code::kF1 && code <= key_code::kF1 + 14)
        *name = PString::Format("F%d", code - key_code::kF1 + 1);
    else
        *name = PString::Format("[%d]", code);
}
