#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The desktop's file dialogs are separate programs (zenity, else kdialog): a file panel describes what it
// asks for as a FileDialogRequest, these functions turn it into the program's argument list and read its
// answer back.

enum class FileDialogKind
{
    OpenFile,
    OpenFiles,
    PickFolder,
    SaveFile,
};

// The panel's mode bits, tested in this order: folder (bit 2 without bit 1), save (bit 0), several files
// (bit 3), else one file.
FileDialogKind FileDialogKindForMode(int32_t mode);

// (display name, patterns) pairs from the panel's filter text "name:patterns:name:patterns", patterns
// separated by ';'. A name still waiting at the end takes the rest of the text as its patterns; text left
// after a complete pair is dropped.
std::vector<std::pair<std::string, std::string>> ParseFileFilter(std::string_view filter);

struct FileDialogRequest
{
    FileDialogKind kind = FileDialogKind::OpenFile;
    std::string title;
    std::string startFolder; // an existing folder, or empty
    std::string fileName;    // proposed name (save only)
    std::vector<std::pair<std::string, std::string>> filters;
};

std::vector<std::string> ZenityArguments(const FileDialogRequest& request);
std::vector<std::string> KdialogArguments(const FileDialogRequest& request);

// The chosen paths in what the dialog printed: one per line (a trailing line feed or carriage return is
// not part of a path); empty lines are dropped.
std::vector<std::string> SplitDialogOutput(std::string_view printed);

// A path typed into the prompt that stands in for a dialog program. Typed text is untrusted: it is never
// handed to a shell, and the panel's caller sees only a path this check took.
struct prompt_path
{
    std::string path;    // absolute and normalised; empty when the text was refused before it became a path
    std::string refusal; // why the path is refused; empty when it is taken
};

// The longest path and the longest name in it that the prompt takes (Linux's PATH_MAX and NAME_MAX).
inline constexpr size_t kLongestPromptPath = 4095;
inline constexpr size_t kLongestPromptName = 255;

// Takes or refuses `typed` for the dialog of `kind`: blanks around it are dropped; "~" and "~/..." are in
// `home`, a relative path is in `base` (`home` when empty); repeated slashes, "." and ".." are resolved in
// the text alone. Refused: an empty text, text that is not UTF-8 or holds a control character, a path or
// name beyond the limits, and a path the dialog could not have given (opening a missing path or no regular
// file, picking no folder, saving as a folder or no regular file, or into a missing folder).
prompt_path CheckPromptPath(FileDialogKind kind, std::string_view typed, std::string_view base,
                            std::string_view home);
