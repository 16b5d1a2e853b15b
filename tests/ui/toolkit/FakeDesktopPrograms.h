// Stand-ins for the desktop's programs (xdg-open, zenity, kdialog, gio, gdbus) first on PATH: each records
// the arguments it was started with and the command line of the process that started it, prints a scripted
// answer and ends with a scripted status.
#pragma once

#include "tests/support/ScratchFolder.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

class FakeDesktopPrograms
{
public:
    FakeDesktopPrograms()
    {
        const char* path = std::getenv("PATH");
        fOldPath = path != nullptr ? path : "";
        for (const char* name : {"xdg-open", "zenity", "kdialog", "gio", "gdbus"})
            Install(name);
        // Only the stand-ins are on PATH, so that taking one away leaves no real program in its place.
        setenv("PATH", fFolder.Path().c_str(), 1);
        SetAnswer(0, "");
    }
    ~FakeDesktopPrograms() { setenv("PATH", fOldPath.c_str(), 1); }

    // Takes one program off PATH.
    void Remove(const char* name) { std::remove((fFolder / name).c_str()); }

    void SetAnswer(int status, const std::string& printed)
    {
        WriteTextFile(fFolder / "status", std::to_string(status));
        WriteTextFile(fFolder / "printed", printed);
    }

    struct Call
    {
        std::string program;
        std::vector<std::string> args;
        std::string parent; // the starting process's command line, arguments joined by spaces
    };

    // Every call recorded so far, waiting up to five seconds for at least `atLeast` of them.
    std::vector<Call> Calls(size_t atLeast = 0) const
    {
        std::vector<Call> calls;
        for (int i = 0; i < 500; ++i)
        {
            calls = ReadCalls();
            if (calls.size() >= atLeast) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return calls;
    }

private:
    void Install(const char* name)
    {
        const std::string script = fFolder / name;
        // Fields are separated by the unit separator and calls end with the record separator, so that any
        // argument (a line feed among them) comes back as it was.
        // One write per call, so that programs running at the same time never interleave their records.
        // The answer is read before the call is recorded: a test that sees the call may script the next
        // answer at once without changing this one's.
        WriteTextFile(script,
                      "#!/bin/sh\n"
                      "d=\"${0%/*}\"\n"
                      "s=$(/usr/bin/cat \"$d/status\")\n"
                      "p=$(/usr/bin/cat \"$d/printed\"; printf x)\n"
                      "r=$(printf '%s' \"${0##*/}\"\n"
                      "    for a in \"$@\"; do printf '\\037%s' \"$a\"; done\n"
                      "    printf '\\036'; /usr/bin/tr '\\0' ' ' < /proc/$PPID/cmdline; printf '\\035')\n"
                      "printf '%s' \"$r\" >> \"$d/calls\"\n"
                      "printf '%s' \"${p%x}\"\n"
                      "exit $s\n");
        chmod(script.c_str(), 0755);
    }

    std::vector<Call> ReadCalls() const
    {
        std::ifstream in(fFolder / "calls", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<Call> calls;
        size_t start = 0;
        for (size_t end; (end = text.find('\035', start)) != std::string::npos; start = end + 1)
        {
            const std::string record = text.substr(start, end - start);
            const size_t parentAt = record.find('\036');
            Call call;
            call.parent = record.substr(parentAt + 1);
            const std::string fields = record.substr(0, parentAt);
            size_t from = 0;
            for (;;)
            {
                const size_t to = fields.find('\037', from);
                const std::string field =
                    fields.substr(from, to == std::string::npos ? std::string::npos : to - from);
                if (call.program.empty() && from == 0)
                    call.program = field;
                else
                    call.args.push_back(field);
                if (to == std::string::npos) break;
                from = to + 1;
            }
            calls.push_back(call);
        }
        return calls;
    }

    ScratchFolder fFolder;
    std::string fOldPath;
};
