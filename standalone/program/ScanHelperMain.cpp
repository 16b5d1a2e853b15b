#include "standalone/hosting/PluginDescribeProcess.h"

#include <cstdlib>

// The standalone's scan helper: describes one plug-in module and answers on the descriptor it is given.
int main(int argc, char** argv)
{
    // Ended without the exit-time work of the libraries the module brought: a describe needs none of it, and
    // the scan waits for the helper to end.
    std::_Exit(plugin_describe::RunDescribeHelper(argc, argv));
}
