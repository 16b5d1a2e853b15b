#include "platform/net/HttpHelperProcess.h"

#include <unistd.h>

// The standalone's network helper: one request on standard input, its response on standard output.
int main()
{
    return vq::net::RunHttpHelper(STDIN_FILENO, STDOUT_FILENO);
}
