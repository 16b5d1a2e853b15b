#include "framework/OnnxRuntime.h"

#include <onnxruntime_cxx_api.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{

constexpr const char* kLibraryName = "libonnxruntime.so.1";

// Where the library may stand beside us: the object this code is part of (the plug-in's module inside its
// bundle, or the program), then the running program's own folder.
std::vector<std::string> FoldersBesideUs()
{
    std::vector<std::string> folders;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&RequireOnnxRuntime), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] == '/')
        folders.push_back(std::filesystem::path(info.dli_fname).parent_path().string());
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && (folders.empty() || folders.front() != program.parent_path().string()))
        folders.push_back(program.parent_path().string());
    return folders;
}

struct LoadedRuntime
{
    const OrtApi* api = nullptr;
    std::string error;
};

LoadedRuntime Load()
{
    LoadedRuntime loaded;
    void* library = nullptr;
    // Why a file that stands beside us would not load says more than that the system has none.
    std::string besideFailed;
    for (const std::string& folder : FoldersBesideUs())
    {
        const std::string path = folder + "/" + kLibraryName;
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) continue;
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr) break;
        if (const char* why = dlerror(); besideFailed.empty() && why != nullptr) besideFailed = why;
    }
    // A program of the build tree finds the development copy through its own search path (or the system's).
    if (library == nullptr) library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* why = dlerror();
        loaded.error =
            "ONNX Runtime could not be loaded: " +
            (!besideFailed.empty() ? besideFailed : std::string(why != nullptr ? why : kLibraryName));
        return loaded;
    }
    using GetApiBase = const OrtApiBase* (*)();
    const auto getBase = reinterpret_cast<GetApiBase>(dlsym(library, "OrtGetApiBase"));
    const OrtApiBase* base = getBase != nullptr ? getBase() : nullptr;
    if (base == nullptr)
    {
        loaded.error =
            std::string("ONNX Runtime could not be loaded: ") + kLibraryName + " is not ONNX Runtime";
        return loaded;
    }
    loaded.api = base->GetApi(ORT_API_VERSION);
    if (loaded.api == nullptr)
        loaded.error = std::string("ONNX Runtime ") + base->GetVersionString() +
                       " is older than this program needs (interface version " +
                       std::to_string(ORT_API_VERSION) + ")";
    // The library stays for the rest of the process: its thread pools and static objects outlive any model.
    return loaded;
}

} // namespace

void RequireOnnxRuntime()
{
    static const LoadedRuntime runtime = []
    {
        // Unless told not to, the library we ship starts a usage reporter with its first environment: it
        // writes a device id under ~/.cache and a log into /tmp, uploads to its maker from a thread of its
        // own that may still run while the process exits, and matches our command line with a recursive
        // pattern matcher that overruns the calling thread's stack when the line is long. We send nothing
        // anywhere, so it is switched off before the library is opened, once; the setting stays for the
        // process (a host's own copy of the library, opened later, sees it too).
        setenv("ORT_DISABLE_TELEMETRY", "1", 1);
        LoadedRuntime loaded = Load();
        if (loaded.api != nullptr) Ort::InitApi(loaded.api);
        return loaded;
    }();
    if (runtime.api == nullptr) throw Ort::Exception(std::string(runtime.error), ORT_FAIL);
}
