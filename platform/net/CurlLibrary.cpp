/*
 * Fills a table of libcurl's functions through dlopen and dlsym and keeps it, with any error text,
 * in one static. Curl and CurlLoadError both read that static, so whichever is called first does
 * the loading and the outcome stays fixed afterwards.
 */
#include "platform/net/CurlLibrary.h"

#include <dlfcn.h>

namespace vq::net
{
namespace
{

struct LoadedCurl
{
    CurlLibrary functions{};
    bool ok = false;
    std::string error;
};

// Only the first missing name is kept in error; later misses still return false.
template <typename Function>
bool Take(void* library, const char* name, Function& function, std::string& error)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr && error.empty()) error = std::string("libcurl lacks ") + name;
    return function != nullptr;
}

LoadedCurl Load()
{
    LoadedCurl loaded;
    // RTLD_NOW resolves every symbol here, so an unusable library shows up as a load error and not
    // in the middle of a transfer. RTLD_LOCAL keeps its names out of the lookups of other
    // libraries.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* why = dlerror();
        // dlerror may give null, from which no std::string may be built.
        loaded.error = std::string("libcurl could not be loaded: ") + (why != nullptr ? why : "libcurl.so.4");
        return loaded;
    }
    CurlLibrary& f = loaded.functions;
    CURLcode (*globalInit)(long) = nullptr;
    bool all = Take(library, "curl_global_init", globalInit, loaded.error);
    // Take stands left of && so that it runs even after an earlier miss.
    all = Take(library, "curl_easy_init", f.easy_init, loaded.error) && all;
    all = Take(library, "curl_easy_cleanup", f.easy_cleanup, loaded.error) && all;
    all = Take(library, "curl_easy_setopt", f.easy_setopt, loaded.error) && all;
    all = Take(library, "curl_easy_getinfo", f.easy_getinfo, loaded.error) && all;
    all = Take(library, "curl_easy_perform", f.easy_perform, loaded.error) && all;
    all = Take(library, "curl_easy_strerror", f.easy_strerror, loaded.error) && all;
    all = Take(library, "curl_slist_append", f.slist_append, loaded.error) && all;
    all = Take(library, "curl_slist_free_all", f.slist_free_all, loaded.error) && all;
    if (!all) return loaded;
    // Once per process, before any handle (libcurl's global set-up is not thread-safe; this runs under the
    // static's guard). The library then stays for the rest of the process.
    if (const CURLcode result = globalInit(CURL_GLOBAL_ALL); result != CURLE_OK)
    {
        // easy_strerror can be called here because a table with a gap has already returned above.
        loaded.error = std::string("libcurl could not be set up: ") + f.easy_strerror(result);
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

const LoadedCurl& Loaded()
{
    static const LoadedCurl loaded = Load();
    return loaded;
}

} // namespace

const CurlLibrary* Curl()
{
    // The pointer leads into the static, so callers may keep it and must not free it.
    return Loaded().ok ? &Loaded().functions : nullptr;
}

const std::string& CurlLoadError()
{
    return Loaded().error;
}

} // namespace vq::net
