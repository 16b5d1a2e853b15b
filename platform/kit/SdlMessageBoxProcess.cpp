/*
 * Shows a message box in a separate helper process and reads the answer back from its output.
 * ShowApart is the calling side: it passes icon, buttons, caption and text as arguments. RunHelper
 * is the helper's side: it shows SDL's box and prints the index of the chosen button. Both use the
 * same name tables and ButtonCount, so they must be built from matching definitions.
 */
#include "platform/kit/SdlMessageBoxProcess.h"

#include "platform/os/ChildProcess.h"
#include "platform/os/HelperProgramPath.h"

#include <SDL2/SDL.h>

#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

namespace sdl_message_box
{
namespace
{

vq::os::HelperProgramPath gHelperProgram;

// One argument of a program may hold at most 128 KiB on Linux; a box shows far less than this.
constexpr size_t kMostTextBytes = 64 * 1024;

// In the order of the enumerations.
constexpr const char* kIconNames[] = {"information", "warning", "error", "question"};
// The position of a name is the value of its enumerator, in both directions: ShowApart indexes by
// value and KindOf turns the index back.
constexpr const char* kButtonNames[] = {"ok", "okcancel", "yesno", "yesnocancel"};

int ButtonCount(MessageBoxButtons buttons)
{
    // Values 0 to 3 give 1, 2, 2 and 3 buttons, in step with kButtonNames and kLabels.
    const int set = static_cast<int>(buttons);
    return set == 0 ? 1 : (set == 3 ? 3 : 2);
}

// The text up to the cap, cut before a character rather than inside one.
std::string Capped(const char* text)
{
    std::string capped = text != nullptr ? text : "";
    if (capped.size() <= kMostTextBytes) return capped;
    size_t end = kMostTextBytes;
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx. If a three-byte
    // character starts at 65535, byte 65536 is such a byte, so the cut moves back to 65535 and the
    // whole character goes.
    while (end > 0 && (static_cast<unsigned char>(capped[end]) & 0xC0) == 0x80)
        --end;
    capped.resize(end);
    return capped;
}

template <typename Kind, size_t N>
std::optional<Kind> KindOf(std::string_view name, const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (name == names[i]) return static_cast<Kind>(i);
    return std::nullopt;
}

// SDL's own box in this process: the helper's, which has no other thread.
int ShowSdlBox(MessageBoxIcon icon, MessageBoxButtons buttons, const char* caption, const char* text,
               int* chosen)
{
    static const char* const kLabels[4][3] = {
        {"OK"}, {"OK", "Cancel"}, {"Yes", "No"}, {"Yes", "No", "Cancel"}};
    const int set = static_cast<int>(buttons);
    const int count = ButtonCount(buttons);
    SDL_MessageBoxButtonData data[3];
    // SDL lays the buttons out from the right: list them backwards so that they read in the usual order.
    for (int i = 0; i < count; ++i)
    {
        // For Yes, No, Cancel, data holds Cancel, No, Yes. The id remains the index in reading
        // order, so the answer does not depend on the layout.
        SDL_MessageBoxButtonData& button = data[count - 1 - i];
        button.buttonid = i;
        button.text = kLabels[set][i];
        button.flags = 0;
        if (i == 0) button.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Escape picks the last button, such as No or Cancel. A lone OK button gets the Return key
        // only.
        if (i == count - 1 && count > 1) button.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    SDL_MessageBoxData box;
    SDL_zero(box);
    // SDL has no flag for a question, so that icon is shown as information.
    box.flags = icon == MessageBoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                : icon == MessageBoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                  : SDL_MESSAGEBOX_INFORMATION;
    box.window = nullptr;
    box.title = caption;
    box.message = text;
    box.numbuttons = count;
    box.buttons = data;
    return SDL_ShowMessageBox(&box, chosen);
}

} // namespace

void SetHelperProgram(std::string path)
{
    gHelperProgram.Set(std::move(path));
}

std::string HelperProgram()
{
    return gHelperProgram.Get();
}

// No value means the helper was not set, did not run properly or printed something unreadable, so
// no answer was obtained. -1 means it ran but no valid button was chosen.
std::optional<int32_t> ShowApart(MessageBoxIcon icon, MessageBoxButtons buttons, const char* caption,
                                 const char* text)
{
    const std::string program = HelperProgram();
    if (program.empty()) return std::nullopt;
    const vq::os::ChildResult run =
        vq::os::RunAndCapture({program, kIconNames[static_cast<int>(icon)],
                               kButtonNames[static_cast<int>(buttons)], Capped(caption), Capped(text)},
                              64);
    if (!run.started || run.exitStatus != 0) return std::nullopt;
    std::string_view printed = run.output;
    if (!printed.empty() && printed.back() == '\n') printed.remove_suffix(1);
    int answer = 0;
    const auto [end, error] = std::from_chars(printed.data(), printed.data() + printed.size(), answer);
    // The whole output must be one number: "1" is accepted, "1x" and empty output are not.
    if (error != std::errc() || end != printed.data() + printed.size() || printed.empty())
        return std::nullopt;
    // With two buttons, a printed 2 is out of range and becomes -1.
    return answer >= 0 && answer < ButtonCount(buttons) ? answer : -1;
}

// Exit status 2 means bad arguments, 3 means that the box or the output failed. ShowApart treats
// both alike.
int RunHelper(int argc, const char* const* argv)
{
    if (argc != 5) return 2;
    const std::optional<MessageBoxIcon> icon = KindOf<MessageBoxIcon>(argv[1], kIconNames);
    const std::optional<MessageBoxButtons> buttons = KindOf<MessageBoxButtons>(argv[2], kButtonNames);
    if (!icon || !buttons) return 2;
    int chosen = -1;
    if (ShowSdlBox(*icon, *buttons, argv[3], argv[4], &chosen) != 0)
    {
        std::fprintf(stderr, "No message box: %s\n", SDL_GetError());
        return 3;
    }
    std::printf("%d\n", chosen >= 0 && chosen < ButtonCount(*buttons) ? chosen : -1);
    // Output to a pipe is buffered, so a failed write may show only at the flush. Its result
    // decides the exit status, so a lost answer is not reported as success.
    return std::fflush(stdout) == 0 ? 0 : 3;
}

} // namespace sdl_message_box
