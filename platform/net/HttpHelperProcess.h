#pragma once

#include "platform/net/HttpTransfer.h"

#include <string>

// Requests made in a short-lived helper process instead of in the program: libcurl and the two dozen
// libraries it brings (TLS, Kerberos, LDAP, SSH ...) then never enter the program's memory, for a check the
// program makes once at start and rarely after. The helper is a small program of its own that reads one
// request on its standard input, performs it and writes the response to its standard output.
namespace vq::net
{

// The helper's file name: the standalone carries it beside its executable.
inline constexpr const char* kHttpHelperName = "velquor-network";

// The helper program to start (empty: none; requests are then made in the program). Safe from any thread.
void SetHttpHelperProgram(std::string path);
std::string HttpHelperProgram();

// Starts a helper now that waits for the next request, loading libcurl meanwhile in its own process, so
// that a request known to come soon (the update check at start) does not wait for the library. False when
// no helper is set or it could not be started.
bool StartHttpHelperAhead();

// The request made by the helper started ahead, else by a helper started now when one is set and can be
// started, else by PerformHttpRequest here. The
// cancel flag and the time-outs end the helper itself, should it not end first; a helper that ends without
// a whole answer fails the request with kTransfer.
http_response PerformHttpRequestApart(const http_request& request);

// The helper program's whole work: one request read from input, its response written to output. The exit
// status: 0 when a response was written, 2 when the input was no request, 3 when the answer could not be
// written.
int RunHttpHelper(int input, int output);

} // namespace vq::net
