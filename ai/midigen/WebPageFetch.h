#pragma once

#include "framework/PString.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace web_page_kind
{
inline constexpr int32_t kModelPage = 5;
} // namespace web_page_kind

// A secure GET of one page of the program's web service: 0 with the whole body in body, or -1 when no
// response arrived (an HTTP error status counts as none). Setting cancel from another thread ends the
// request at once (-1).
int32_t FetchWebPage(int32_t kind, PString& body, const char* query = nullptr,
                     const std::atomic<bool>* cancel = nullptr);

// http to 127.0.0.1, [::1] or localhost: the one plain address a download may use (the tests' servers).
bool IsLoopbackHttpAddress(const std::string& url);

// The service's address, "https://…/" (tests point it at a server of their own).
void SetWebServiceAddress(const std::string& address);
