#pragma once

#include <functional>
#include <string>

// Short progress messages of the plug-in host ("Loading VST3 Plug-in", a file name), shown by whatever the
// user interface installed. Nobody waits for them.
using HostingFeedbackHandler =
    std::function<void(const std::string& title, const std::string& text, const std::string& detail)>;

// Any thread; an empty handler takes it away.
void SetHostingFeedbackHandler(HostingFeedbackHandler handler);
// Calls the handler on a one-shot "async" thread; dropped when there is no handler.
void ShowFeedbackAsync(const std::string& title, const std::string& text);
