#pragma once

// The host's tests load two real VST3 modules: our own Velquor bundle and the tiny test instrument, whose
// exported log tells what the host sent it.
#include "tests/support/ScratchFolder.h"
#include "tests/support/plugins/TestSynthLog.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace hosting_test
{
inline std::string SynthBundle()
{
    return VQ_TEST_SYNTH_BUNDLE;
}

inline std::string SynthLibrary()
{
    return SynthBundle() + "/Contents/x86_64-linux/VQ Test Synth.so";
}

// The log of the loaded test instrument; null while its module is not loaded.
inline test_synth::Log* SynthLog()
{
    void* handle = ::dlopen(SynthLibrary().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    auto function = reinterpret_cast<test_synth::LogFunction>(::dlsym(handle, "VQTestSynthLog"));
    ::dlclose(handle);
    return function != nullptr ? function() : nullptr;
}

inline void ClearSynthLog()
{
    if (test_synth::Log* log = SynthLog()) *log = test_synth::Log{};
}
} // namespace hosting_test
