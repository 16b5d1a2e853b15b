#pragma once

#include <string>

// FluidSynth reports why a file did not load only through its log. Its log goes to stderr, except on a thread
// inside a FluidLogCapture, where the errors and warnings are kept for the caller's message.
class FluidLogCapture
{
public:
    FluidLogCapture();
    ~FluidLogCapture();
    FluidLogCapture(const FluidLogCapture&) = delete;
    FluidLogCapture& operator=(const FluidLogCapture&) = delete;

    // The captured lines, joined with "; ".
    const std::string& Text() const { return fText; }

private:
    friend void AppendFluidLogLine(const char* message);
    std::string fText;
    FluidLogCapture* fOuter;
};

// Adds a line to the innermost capture of this thread (there must be one).
void AppendFluidLogLine(const char* message);

// Installs the log handler (once per process; any thread).
void InstallFluidLogHandler();
