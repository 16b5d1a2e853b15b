// An HTTPS server of the tests' own on 127.0.0.1: a test CA and a server certificate made with openssl, and
// python3's http.server behind ssl answering whatever the test put in its reply file. Started and stopped by
// its process id.
#pragma once

#include "framework/PString.h"

#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace update_test
{

constexpr const char* kServerScript = R"PY(
import http.server, os, ssl, sys, time

cert, key, folder = sys.argv[1:4]

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def do_GET(self):
        with open(os.path.join(folder, "requests"), "a") as log:
            log.write(self.path + "\n")
        with open(os.path.join(folder, "reply"), "rb") as f:
            status, delay, body = f.read().split(b"\n", 2)
        time.sleep(float(delay))
        self.send_response(int(status))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
)PY";

// Makes a CA and a certificate for 127.0.0.1 signed by it (name: "ca" or "other", giving <name>.pem and
// server-<name>.pem/.key). True when openssl made every file.
inline bool MakeCertificates(const ScratchFolder& folder, const std::string& name)
{
    using test_support::RunProgram;
    const std::string ca = folder / (name + ".pem");
    const std::string caKey = folder / (name + ".key");
    const std::string cert = folder / ("server-" + name + ".pem");
    const std::string key = folder / ("server-" + name + ".key");
    const std::string request = folder / ("server-" + name + ".csr");
    const std::string extensions = folder / "server.ext";
    WriteTextFile(extensions, "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    const std::vector<std::string> curve = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                            "-nodes"};
    std::vector<std::string> makeCA = {
        "openssl", "req", "-x509", "-days", "2", "-subj", "/CN=Velquor test " + name,
        "-keyout", caKey, "-out",  ca};
    makeCA.insert(makeCA.begin() + 2, curve.begin(), curve.end());
    std::vector<std::string> makeRequest = {"openssl", "req", "-subj", "/CN=127.0.0.1",
                                            "-keyout", key,   "-out",  request};
    makeRequest.insert(makeRequest.begin() + 2, curve.begin(), curve.end());
    const std::vector<std::string> sign = {
        "openssl",         "x509",  "-req", "-in",      request,    "-CA",  ca,  "-CAkey", caKey,
        "-CAcreateserial", "-days", "2",    "-extfile", extensions, "-out", cert};
    return RunProgram(makeCA) == 0 && RunProgram(makeRequest) == 0 && RunProgram(sign) == 0;
}

class UpdateTestServer
{
public:
    // Serves with the certificate signed by the CA called name.
    UpdateTestServer(const ScratchFolder& folder, const std::string& name) : fFolder(folder.Path())
    {
        WriteTextFile(folder / "server.py", kServerScript);
        SetReply(200, 0, "");
        const std::string script = folder / "server.py";
        const std::string cert = folder / ("server-" + name + ".pem");
        const std::string key = folder / ("server-" + name + ".key");
        std::vector<std::string> args = {"/usr/bin/python3", script, cert, key, fFolder};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&fPid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        {
            fPid = 0;
            return;
        }
        for (int i = 0; i < 1000 && fPort == 0; ++i)
        {
            const std::string port = ReadTextFile(folder / "port");
            if (!port.empty())
                fPort = std::stoi(port);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~UpdateTestServer()
    {
        if (fPid <= 0) return;
        ::kill(fPid, SIGTERM);
        int status = 0;
        ::waitpid(fPid, &status, 0);
    }
    UpdateTestServer(const UpdateTestServer&) = delete;
    UpdateTestServer& operator=(const UpdateTestServer&) = delete;

    int Port() const { return fPort; }
    // What every following request gets: the status, after delay seconds, with this body.
    void SetReply(int status, double delay, const std::string& body)
    {
        WriteTextFile(fFolder + "/reply",
                      std::to_string(status) + "\n" + PString::Format("%f", delay).String() + "\n" + body);
    }
    // The paths of the requests served so far, one a line.
    std::string Requests() const { return ReadTextFile(fFolder + "/requests"); }

private:
    std::string fFolder;
    pid_t fPid = 0;
    int fPort = 0;
};

} // namespace update_test
