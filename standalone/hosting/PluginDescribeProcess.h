#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One plug-in module described in a fresh process of its own, so that a plug-in that crashes or hangs while
// it is loaded costs that process only. The process is a small helper program of ours beside the program,
// started by posix_spawn: a fork that went on running the program's code would inherit every lock another
// thread held at that moment (the allocator's, a log's) and could wait on it forever.
namespace plugin_describe
{

// The helper's file name: the standalone carries it beside its executable.
inline constexpr const char* kHelperName = "velquor-scan";
// The status of a module the helper crashed on, hung on past its time, or gave no whole answer for.
inline constexpr int32_t kCrashed = -100;

// The helper program to start (empty: none). Safe from any thread.
void SetHelperProgram(std::string path);
std::string HelperProgram();

// Describes the module (a VST2 library when vst2, else a VST3 bundle) in the helper, which has patienceMs
// to answer and end: 0 when it could be described, kCrashed, or the module's own negative load status.
// Empty when no helper is set or it could not be started.
std::optional<int32_t> DescribeApart(const std::string& path, bool vst2, int32_t patienceMs);

// The helper program's whole work, on its arguments as main gets them: "vst2" or "vst3", the number of the
// descriptor to answer on, and the module's path. The exit status: 0 when the answer was written, 2 when the
// arguments were not ours, 3 when the module crashed its describing, 4 when the answer could not be written.
int RunDescribeHelper(int argc, const char* const* argv);

} // namespace plugin_describe
