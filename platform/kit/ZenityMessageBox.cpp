#include "platform/kit/ZenityMessageBox.h"

#include "platform/os/ChildProcess.h"

#include <string>
#include <vector>

int32_t ShowZenityMessageBox(MessageBoxIcon icon, MessageBoxButtons buttons, const char* caption,
                             const char* text)
{
    std::vector<std::string> args{"zenity"};
    const bool question = buttons != MessageBoxButtons::OK;
    if (question)
        args.emplace_back("--question");
    else if (icon == MessageBoxIcon::Error)
        args.emplace_back("--error");
    else if (icon == MessageBoxIcon::Warning)
        args.emplace_back("--warning");
    else
        args.emplace_back("--info");
    args.emplace_back("--no-markup");
    args.emplace_back(std::string("--title=") + (caption != nullptr ? caption : ""));
    args.emplace_back(std::string("--text=") + (text != nullptr ? text : ""));
    if (buttons == MessageBoxButtons::OKCancel)
    {
        args.emplace_back("--ok-label=OK");
        args.emplace_back("--cancel-label=Cancel");
    }
    else if (buttons == MessageBoxButtons::YesNo)
    {
        args.emplace_back("--ok-label=Yes");
        args.emplace_back("--cancel-label=No");
    }
    else if (buttons == MessageBoxButtons::YesNoCancel)
    {
        // Three buttons of our own, each printing its label: a box closed without one prints nothing and
        // must read as Cancel, which "No" as zenity's own cancel button could not tell apart.
        args.emplace_back("--switch");
        args.emplace_back("--extra-button=Yes");
        args.emplace_back("--extra-button=No");
        args.emplace_back("--extra-button=Cancel");
    }

    const vq::os::ChildResult run = vq::os::RunAndCapture(args, 4096);
    if (!run.started) return -1;
    const std::string& printed = run.output;
    switch (run.exitStatus)
    {
    case 0:
        return 0;
    case 1:
        if (!question) return -1;
        if (buttons == MessageBoxButtons::YesNoCancel)
        {
            if (printed.rfind("Yes", 0) == 0) return 0;
            if (printed.rfind("No", 0) == 0) return 1;
            return 2;
        }
        return 1;
    default:
        return -1;
    }
}
