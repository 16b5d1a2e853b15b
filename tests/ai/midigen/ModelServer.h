// A model server of the tests' own on 127.0.0.1: python3's http.server answering each path as a JSON routes
// file says, including misbehaviour: an error status, a redirect, a body shorter than announced, a stall
// half-way. Started and stopped by its process id.
#pragma once

#include "tests/support/ScratchFolder.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace midigen_test
{

// The handler logs the path before it looks up a route, so unrouted paths, answered 404, are
// recorded too. It reads the routes file afresh on each request. "announce" overrides the
// Content-Length: a 10-byte text with mode "short" announces 10, sends 5 and closes, while "stall"
// sends 5 and holds the connection open. Binding to port 0 lets the system choose a free port, and
// the rename publishes the number whole.
constexpr const char* kModelServerScript = R"PY(
import http.server, json, os, sys, time

folder = sys.argv[1]

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(folder, "requests"), "a") as log:
            log.write(self.path + "\n")
        with open(os.path.join(folder, "routes")) as f:
            routes = json.load(f)
        route = routes.get(self.path, {"status": 404})
        if "redirect" in route:
            self.send_response(302)
            self.send_header("Location", route["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        payload = b""
        if "file" in route:
            with open(route["file"], "rb") as f:
                payload = f.read()
        elif "text" in route:
            payload = route["text"].encode("utf-8")
        status = route.get("status", 200)
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(route.get("announce", len(payload))))
        self.end_headers()
        mode = route.get("mode", "")
        if mode == "short":
            self.wfile.write(payload[: len(payload) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if mode == "stall":
            self.wfile.write(payload[: len(payload) // 2])
            self.wfile.flush()
            time.sleep(3600)
            return
        self.wfile.write(payload)

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
)PY";

class ModelServer
{
public:
    ModelServer()
    {
        // Written before the server starts, because the handler opens the routes file on every
        // request.
        SetRoutes(nlohmann::json::object());
        std::string python = "/usr/bin/python3", dashC = "-c", code = kModelServerScript,
                    dir = fFolder.Path();
        // With -c, Python puts the argument after the code in sys.argv[1], which is how the script
        // learns the folder.
        char* argv[] = {python.data(), dashC.data(), code.data(), dir.data(), nullptr};
        // A failed spawn leaves fPid at 0, which skips both the wait below and the kill in the
        // destructor.
        if (posix_spawn(&fPid, argv[0], nullptr, nullptr, argv, environ) != 0) fPid = 0;
        // Polls for at most 200 x 25 ms = 5 s; after that fPort stays 0 and Ok() is false.
        for (int i = 0; i < 200 && fPid > 0 && fPort == 0; ++i)
        {
            std::ifstream in(fFolder / "port");
            if (!(in >> fPort)) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~ModelServer()
    {
        if (fPid > 0)
        {
            // A stalled handler may be sleeping for an hour, so the process is killed outright;
            // waitpid then reaps it. Both happen before fFolder is destroyed.
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
    }
    // A copy would kill and reap the same process id twice.
    ModelServer(const ModelServer&) = delete;
    ModelServer& operator=(const ModelServer&) = delete;

    bool Ok() const { return fPort != 0; }
    std::string Url(const std::string& path) const
    {
        // The path follows the port directly, so it must begin with a slash and match its key in
        // the routes exactly.
        return "http://127.0.0.1:" + std::to_string(fPort) + path;
    }
    void SetRoutes(const nlohmann::json& routes)
    {
        // The temporary stream is closed at the end of this statement, so the rename puts a
        // complete file in place and a request sees either the old routes or the new ones.
        std::ofstream(fFolder / "routes.tmp") << routes.dump();
        std::rename((fFolder / "routes.tmp").c_str(), (fFolder / "routes").c_str());
    }

    // The paths asked for, oldest first.
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> paths;
        // Before the first request there is no such file, and the list comes back empty.
        std::ifstream in(fFolder / "requests");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) paths.push_back(line);
        return paths;
    }

private:
    ScratchFolder fFolder;
    pid_t fPid = 0;
    int fPort = 0;
};

} // namespace midigen_test
