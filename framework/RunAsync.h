#pragma once

#include <functional>

// Runs job once on a new thread ("async", normal priority) that nobody waits for. The job shares nothing
// with the caller beyond what it captured. False, and the job is dropped without running, when the thread
// cannot be made or the job is empty.
bool RunAsync(std::function<void()> job);
