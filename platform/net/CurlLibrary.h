// libcurl, loaded when the program first goes on the network rather than with the program: libcurl brings two
// dozen libraries of its own (OpenSSL, GnuTLS, Kerberos, LDAP, SSH ...) that a session without a download or
// an AI request never needs, about 7 MB of memory and their start-up.
#pragma once

#include <curl/curl.h>

#include <string>

namespace vq::net
{

// The entry points the program calls, taken from the loaded library.
struct CurlLibrary
{
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    CURLcode (*easy_perform)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
};

// libcurl, loaded and globally set up the first time it is asked for (safe from any thread); null when it
// cannot be loaded, and every later call then gives null as well.
const CurlLibrary* Curl();

// Why Curl() gave null ("" when it did not).
const std::string& CurlLoadError();

} // namespace vq::net
