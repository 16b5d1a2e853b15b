#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

// One HTTP(S) exchange over libcurl, for the few places that talk to a server (the update check, the chat
// service). Blocking: callers that must stay responsive run it on a worker and cancel through the flag.
namespace vq::net
{

struct http_request
{
    std::string url;
    bool post = false;                // POST with body, else GET
    std::string body;                 // the POST body
    std::vector<std::string> headers; // complete header lines ("Name: value")
    // The schemes the request and its redirects may use, comma separated ("https", "http,https").
    std::string protocols = "https";
    // Redirects followed; 0 follows none. Headers set here are never sent to another host (libcurl drops a
    // custom Authorization header when the host changes).
    long maxRedirects = 0;
    // A PEM file of trusted certificates; empty: the system's store. Peer and host are always verified.
    std::string caFile;
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    size_t bodyCap = 64 * 1024;
    // An HTTP status of 400 or more fails the transfer (no body is kept); off, the caller reads the status.
    bool failOnHttpError = true;
    // Set from another thread to end the transfer (it then fails with kCancelled).
    const std::atomic<bool>* cancel = nullptr;
    std::string userAgent = "Velquor/6.2.0";
};

enum class http_error
{
    kNone,
    kBadRequest,  // the request could not be set up (no URL, curl refused an option)
    kUnreachable, // no connection: the host's name did not resolve, or nobody took the connection
    kTransfer,    // TLS failure, reset, HTTP error with failOnHttpError
    kTimeout,     // connect or total time-out
    kTooLarge,    // the body passed the cap
    kCancelled,
};

struct http_response
{
    http_error error = http_error::kNone;
    long status = 0;
    std::string contentType; // as the server sent it, empty when it sent none
    std::string body;
    // libcurl's description of what failed; it names hosts and reasons but never header values.
    std::string errorText;
};

// Performs the request. The response's error says what went wrong; the body holds what arrived (nothing once
// the cap was passed).
http_response PerformHttpRequest(const http_request& request);

} // namespace vq::net
