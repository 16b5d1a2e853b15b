#pragma once

#include <chrono>
#include <string>
#include <string_view>

// Handing a link's target to the desktop: web pages, e-mail and local files and folders open in the user's
// default application (through xdg-open, started with an argument list and never waited for). Only those
// three kinds of target are ever handed over; any other text (another URL scheme, a missing path, markup,
// a command line) is refused, so a text shown in a panel can never start a program of its own choosing.

enum class LinkTargetKind
{
    Refused,
    WebAddress,  // http: or https:
    MailAddress, // a mailto: URL, or a bare e-mail address (text with an at sign)
    LocalPath,   // an existing file or folder
};

// What kind of target a text is. A text with an at sign that is not a web address or an existing path is
// an e-mail address when it has no white space or control characters.
LinkTargetKind ClassifyLinkTarget(std::string_view text);

// The mailto URL of an e-mail: address, subject and body percent-encoded (a null subject or body is empty),
// at most kMaxMailURLBytes long, cut between whole characters so that no escape and no UTF-8 character is
// split.
constexpr size_t kMaxMailURLBytes = 2020;
std::string BuildMailURL(const char* address, const char* subject, const char* body);

// Starts composing an e-mail in the user's mail program. False when nothing could be started.
bool ComposeMail(const char* address, const char* subject, const char* body);

// Opens a web address, mailto URL or an existing file or folder with its default application. False when
// the target was refused or nothing could be started; the application's own failure is not reported.
bool ShellOpen(const char* target);

// The file: URI of an absolute path: every byte but unreserved characters and slashes percent-encoded, so
// that the URI holds no quote, space or comma.
std::string FileURI(std::string_view absolutePath);

// Shows an existing file or folder selected in the desktop's file manager: asked over the session bus
// (org.freedesktop.FileManager1.ShowItems, through gdbus, with an argument list); where no file manager
// answers there, the folder that holds it opens instead. The asking runs on a thread of its own (gdbus
// waits up to a few seconds for the bus's answer); whether the path exists is known when it returns. False
// when the path does not exist (nothing opens).
bool StartShowInFileManager(const char* path);
// Waits up to limit for the shows StartShowInFileManager started to end (the program's end waits so, since
// a show still starting a program then would read the environment and files the exit is taking down).
// False when one still runs at the limit.
bool WaitForFileManagerShows(std::chrono::milliseconds limit);
