#include "playback/FluidLoadThreads.h"

#include <dlfcn.h>

namespace
{
using SetNumThreads = void (*)(int);

// The OpenMP runtime that FluidSynth brought into the process; null when it brought none. Looked up rather
// than linked: a FluidSynth without OpenMP must not make the program load it.
SetNumThreads FindSetNumThreads()
{
    void* runtime = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (runtime == nullptr) return nullptr;
    auto* set = reinterpret_cast<SetNumThreads>(dlsym(runtime, "omp_set_num_threads"));
    // The runtime stays loaded by FluidSynth itself; this handle only counts one reference more.
    dlclose(runtime);
    return set;
}
} // namespace

void KeepFluidLoadsOnThisThread()
{
    thread_local bool kept = false;
    if (kept) return;
    kept = true;
    static const SetNumThreads set = FindSetNumThreads();
    if (set != nullptr) set(1);
}
