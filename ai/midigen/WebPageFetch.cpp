#include "ai/midigen/WebPageFetch.h"

#include "platform/net/HttpTransfer.h"

#include <mutex>

namespace
{

std::mutex gAddressLock;
std::string gServiceAddress = "https://www.velquor.example/service/";

const char* PagePath(int32_t kind)
{
    switch (kind)
    {
    case web_page_kind::kModelPage:
        return "models.html";
    default:
        return nullptr;
    }
}

} // namespace

bool IsLoopbackHttpAddress(const std::string& url)
{
    for (const char* host : {"http://127.0.0.1", "http://[::1]", "http://localhost"})
    {
        const std::string prefix = host;
        if (url.rfind(prefix, 0) != 0) continue;
        // The host must end there: "http://127.0.0.1.example.com/" is not loopback.
        const char next = url.size() > prefix.size() ? url[prefix.size()] : '\0';
        if (next == ':' || next == '/' || next == '\0') return true;
    }
    return false;
}

void SetWebServiceAddress(const std::string& address)
{
    std::lock_guard lock(gAddressLock);
    gServiceAddress = address;
}

int32_t FetchWebPage(int32_t kind, PString& body, const char* query, const std::atomic<bool>* cancel)
{
    const char* path = PagePath(kind);
    if (!path) return -1;
    vq::net::http_request request;
    {
        std::lock_guard lock(gAddressLock);
        request.url = gServiceAddress + path;
    }
    if (query && *query) request.url += std::string("?") + query;
    // The page is a few lines of addresses; anything much bigger is not it.
    request.bodyCap = 64 * 1024;
    if (IsLoopbackHttpAddress(request.url)) request.protocols = "http";
    request.cancel = cancel;
    const vq::net::http_response response = vq::net::PerformHttpRequest(request);
    if (response.error != vq::net::http_error::kNone) return -1;
    body.SetTo(response.body.c_str(), static_cast<int>(response.body.size()));
    return 0;
}
