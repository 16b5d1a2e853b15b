/*
 * Runs one blocking libcurl transfer and turns its outcome into an http_response.
 * PerformHttpRequest sets the options on a fresh handle, and during easy_perform libcurl calls
 * back into AppendCappedBody for arriving data and TransferCancelled for the cancel flag. The
 * callbacks reach their state through plain pointers to the caller's locals and request, which
 * must therefore outlive the transfer.
 */
#include "platform/net/HttpTransfer.h"

#include "platform/net/CurlLibrary.h"

#include <memory>
#include <mutex>

namespace vq::net
{
namespace
{

struct capped_body
{
    std::string* text = nullptr;
    size_t cap = 0;
    bool overflow = false;
};

size_t AppendCappedBody(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<capped_body*>(user);
    const size_t bytes = size * count;
    // The cap itself is allowed: with a cap of 65536 and 65000 bytes held, 536 more fit and 537
    // end the transfer without any of them being added.
    if (body->text->size() + bytes > body->cap)
    {
        body->overflow = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    body->text->append(data, bytes);
    return bytes;
}

// A result other than 0 makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which becomes
// kCancelled; a request without a flag gives 0.
int TransferCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel != nullptr && cancel->load(std::memory_order_acquire) ? 1 : 0;
}

struct curl_easy_deleter
{
    // Curl() cannot be null here, as a handle to free exists only if the library was loaded.
    void operator()(CURL* easy) const { Curl()->easy_cleanup(easy); }
};

struct curl_list_deleter
{
    void operator()(curl_slist* list) const { Curl()->slist_free_all(list); }
};

} // namespace

http_response PerformHttpRequest(const http_request& request)
{
    http_response response;
    if (request.url.empty())
    {
        response.error = http_error::kBadRequest;
        return response;
    }
    const CurlLibrary* curl = Curl();
    if (curl == nullptr)
    {
        response.error = http_error::kBadRequest;
        response.errorText = CurlLoadError();
        return response;
    }
    std::unique_ptr<CURL, curl_easy_deleter> easy(curl->easy_init());
    if (!easy)
    {
        response.error = http_error::kBadRequest;
        return response;
    }
    CURL* e = easy.get();
    std::unique_ptr<curl_slist, curl_list_deleter> headers;
    for (const std::string& line : request.headers)
    {
        // On failure slist_append leaves the old list as it was, still owned by headers and freed
        // on return.
        curl_slist* grown = curl->slist_append(headers.get(), line.c_str());
        if (grown == nullptr)
        {
            response.error = http_error::kBadRequest;
            return response;
        }
        (void)headers.release();
        // The grown list usually has the same head as before, so the old pointer is released
        // first; reset alone would free the list just extended.
        headers.reset(grown);
    }
    capped_body body{&response.body, request.bodyCap, false};
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // These must succeed, unlike the options below: a libcurl that does not know the protocol
    // options refuses the request here instead of running it without the limit on schemes.
    bool ok = curl->easy_setopt(e, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
              curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, request.protocols.c_str()) == CURLE_OK &&
              curl->easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, request.protocols.c_str()) == CURLE_OK;
    if (!ok)
    {
        response.error = http_error::kBadRequest;
        return response;
    }
    // libcurl keeps only the pointer to this buffer, as it does for body, the header list and the
    // POST data.
    curl->easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    curl->easy_setopt(e, CURLOPT_VERBOSE, 0L);
    curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
    curl->easy_setopt(e, CURLOPT_MAXREDIRS, request.maxRedirects);
    curl->easy_setopt(e, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl->easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) curl->easy_setopt(e, CURLOPT_CAINFO, request.caFile.c_str());
    curl->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    // To libcurl a total time-out of 0 means no limit.
    curl->easy_setopt(e, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(e, CURLOPT_FAILONERROR, request.failOnHttpError ? 1L : 0L);
    curl->easy_setopt(e, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, AppendCappedBody);
    curl->easy_setopt(e, CURLOPT_WRITEDATA, &body);
    // Without this libcurl never calls the progress function, and the cancel flag would go unread.
    curl->easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl->easy_setopt(e, CURLOPT_XFERINFOFUNCTION, TransferCancelled);
    curl->easy_setopt(e, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.cancel));
    if (headers) curl->easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    if (request.post)
    {
        curl->easy_setopt(e, CURLOPT_POST, 1L);
        curl->easy_setopt(e, CURLOPT_POSTFIELDS, request.body.c_str());
        // The explicit size lets a body with zero bytes in it go out whole; otherwise libcurl
        // would stop at the first one.
        curl->easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }

    const CURLcode result = curl->easy_perform(e);
    // Read after a failure too, so an HTTP error still reports its status; it is 0 when no
    // response came.
    curl->easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response.status);
    const char* type = nullptr;
    // The string belongs to the handle, so it is copied before the handle is cleaned up.
    if (curl->easy_getinfo(e, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
        response.contentType = type;
    // Tested first, because the refused write comes back as CURLE_WRITE_ERROR and would otherwise
    // count as kTransfer. Only this case drops the partial body.
    if (body.overflow)
    {
        response.error = http_error::kTooLarge;
        response.body.clear();
        response.errorText = "reply larger than " + std::to_string(request.bodyCap) + " bytes";
    }
    else if (result == CURLE_ABORTED_BY_CALLBACK)
        response.error = http_error::kCancelled;
    else if (result == CURLE_OPERATION_TIMEDOUT)
        response.error = http_error::kTimeout;
    else if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY ||
             result == CURLE_COULDNT_CONNECT)
        response.error = http_error::kUnreachable;
    else if (result != CURLE_OK)
        response.error = http_error::kTransfer;
    // libcurl does not fill the buffer for every error, so the general text for the code stands
    // in.
    if (response.error != http_error::kNone && response.errorText.empty())
        response.errorText = errorBuffer[0] != '\0' ? errorBuffer : curl->easy_strerror(result);
    return response;
}

} // namespace vq::net
