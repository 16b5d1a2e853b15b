// Every new FluidSynth synthesiser initialises libInstPatch, for FluidSynth's DLS loader: about 1 MB of
// libInstPatch's, GLib's and GObject's pages and heap registering types, on every start. The program's fonts
// are SF2 files, which FluidSynth's own loader reads; libInstPatch is asked only when that loader refuses a
// file. The program's definitions of these functions take the place of libInstPatch's (FluidSynth calls them
// by name, and the executable comes first in the lookup): the start asks for nothing, and the library is
// initialised for real before FluidSynth's first call that needs it, the DLS loader's file or a file's
// identification. It then stays initialised until the process ends: a synthesiser's end asks for nothing
// either.
#include <dlfcn.h>

#include <mutex>

namespace
{
void* RealFunction(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

void InitialiseForReal()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       if (auto* init = reinterpret_cast<void (*)()>(RealFunction("ipatch_init"))) init();
                   });
}
} // namespace

extern "C"
{
    void ipatch_init() {}

    void ipatch_close() {}

    void* ipatch_dls_file_new()
    {
        InitialiseForReal();
        static auto* const real = reinterpret_cast<void* (*)()>(RealFunction("ipatch_dls_file_new"));
        return real != nullptr ? real() : nullptr;
    }

    void* ipatch_file_identify_open(const char* file_name, void** error)
    {
        InitialiseForReal();
        static auto* const real =
            reinterpret_cast<void* (*)(const char*, void**)>(RealFunction("ipatch_file_identify_open"));
        return real != nullptr ? real(file_name, error) : nullptr;
    }
}
