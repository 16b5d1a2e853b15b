// A chat service of the tests' own on 127.0.0.1: python3's http.server speaking the OpenAI REST shape. It
// records every request (method, path, headers, body) as one JSON line and answers each path with what the
// test put in that path's reply file, including misbehaviour: never answering, stalling half-way, or sending
// far more than any reply should hold. Started and stopped by its process id.
#pragma once

#include "tests/support/ScratchFolder.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace chat_test
{

constexpr const char* kChatServerScript = R"PY(
import http.server, json, os, sys, time

folder = sys.argv[1]

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def answer(self, method):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length).decode("utf-8", "replace") if length > 0 else ""
        with open(os.path.join(folder, "requests"), "a") as log:
            log.write(json.dumps({"method": method, "path": self.path,
                                  "headers": {k.lower(): v for k, v in self.headers.items()},
                                  "body": body}) + "\n")
        name = "reply-" + self.path.rstrip("/").split("/")[-1]
        try:
            with open(os.path.join(folder, name)) as f:
                reply = json.load(f)
        except OSError:
            reply = {"status": 404, "body": ""}
        if "sequence" in reply:
            # One answer per request in turn; the last one answers every request after it.
            counter = os.path.join(folder, "count-" + name)
            try:
                with open(counter) as f:
                    served = int(f.read())
            except (OSError, ValueError):
                served = 0
            with open(counter, "w") as f:
                f.write(str(served + 1))
            answers = reply["sequence"]
            reply = answers[min(served, len(answers) - 1)] if answers else {"status": 404, "body": ""}
        mode = reply.get("mode", "normal")
        if mode == "held":
            # Answers once the test lets it (Release), or after a minute.
            for _ in range(600):
                if os.path.exists(os.path.join(folder, "release-" + name)):
                    break
                time.sleep(0.1)
        if mode == "never":
            time.sleep(3600)
            return
        if "redirect" in reply:
            self.send_response(307)
            self.send_header("Location", reply["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        # "body_hex" gives the body's bytes as they stand, ill-formed text among them.
        payload = bytes.fromhex(reply["body_hex"]) if "body_hex" in reply else reply.get("body", "").encode("utf-8")
        self.send_response(reply.get("status", 200))
        self.send_header("Content-Type", reply.get("type", "application/json"))
        if mode == "huge":
            size = reply.get("size", 100 * 1024 * 1024)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            chunk = b"x" * 65536
            sent = 0
            try:
                while sent < size:
                    self.wfile.write(chunk)
                    sent += len(chunk)
            except OSError:
                pass
            return
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if mode == "stall":
            self.wfile.write(payload[: len(payload) // 2])
            self.wfile.flush()
            time.sleep(3600)
            return
        self.wfile.write(payload)

    def do_GET(self):
        self.answer("GET")

    def do_POST(self):
        self.answer("POST")

    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[2]) if len(sys.argv) > 2 else 0), Handler)
server.daemon_threads = True
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
)PY";

class ChatTestServer
{
public:
    // On a port of the system's choosing, or on the port given (Port() stays 0 when that one is taken).
    explicit ChatTestServer(const ScratchFolder& folder, int port = 0)
        : fFolder(folder.Path() + (port == 0 ? "/server" : "/server-" + std::to_string(port)))
    {
        ::mkdir(fFolder.c_str(), 0700);
        WriteTextFile(fFolder + "/server.py", kChatServerScript);
        std::vector<std::string> args = {"/usr/bin/python3", fFolder + "/server.py", fFolder};
        if (port != 0) args.push_back(std::to_string(port));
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
            const std::string written = ReadTextFile(fFolder + "/port");
            if (!written.empty())
            {
                fPort = std::stoi(written);
                break;
            }
            // A server that could not bind its port has ended.
            int status = 0;
            if (::waitpid(fPid, &status, WNOHANG) == fPid)
            {
                fPid = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~ChatTestServer()
    {
        if (fPid <= 0) return;
        ::kill(fPid, SIGTERM);
        int status = 0;
        ::waitpid(fPid, &status, 0);
    }
    ChatTestServer(const ChatTestServer&) = delete;
    ChatTestServer& operator=(const ChatTestServer&) = delete;

    int Port() const { return fPort; }
    std::string BaseURL() const { return "http://127.0.0.1:" + std::to_string(fPort) + "/v1/"; }

    // The answer to every following request for the path's last segment ("models", "completions").
    void SetReply(const std::string& path, const nlohmann::json& reply)
    {
        WriteTextFile(fFolder + "/reply-" + path, reply.dump());
    }
    void SetJsonReply(const std::string& path, const nlohmann::json& body, int status = 200)
    {
        SetReply(path, {{"status", status}, {"body", body.dump()}});
    }
    // The answers to the following requests for the path, one each in turn; the last one repeats.
    void SetReplySequence(const std::string& path, const std::vector<nlohmann::json>& replies)
    {
        ::unlink((fFolder + "/count-reply-" + path).c_str());
        SetReply(path, {{"sequence", replies}});
    }

    // A reply of mode "held" for the path answers from now on.
    void Release(const std::string& path) { WriteTextFile(fFolder + "/release-reply-" + path, "1"); }

    std::vector<nlohmann::json> Requests() const
    {
        std::vector<nlohmann::json> requests;
        std::istringstream lines(ReadTextFile(fFolder + "/requests"));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) requests.push_back(nlohmann::json::parse(line));
        return requests;
    }

private:
    std::string fFolder;
    pid_t fPid = 0;
    int fPort = 0;
};

// A models reply with the given ids.
inline nlohmann::json ModelList(const std::vector<std::string>& ids)
{
    nlohmann::json data = nlohmann::json::array();
    for (const std::string& id : ids)
        data.push_back({{"id", id}, {"object", "model"}});
    return {{"object", "list"}, {"data", data}};
}

// A chat reply with one choice.
inline nlohmann::json ChatReply(const std::string& content, const std::string& finish = "stop",
                                const std::string& role = "assistant")
{
    return {
        {"choices",
         {{{"index", 0}, {"message", {{"role", role}, {"content", content}}}, {"finish_reason", finish}}}},
        {"usage", {{"total_tokens", 30}, {"prompt_tokens", 20}, {"completion_tokens", 10}}}};
}

// A reply whose body is these bytes as they stand, ill-formed text among them.
inline nlohmann::json RawReply(const std::string& bytes, int status = 200)
{
    static const char* const digits = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes)
        hex += {digits[c >> 4], digits[c & 15]};
    return {{"status", status}, {"body_hex", hex}};
}

// A reply of the JSON text of body with an ill-formed UTF-8 byte pair in place of the text "BAD".
inline nlohmann::json IllFormedReply(const nlohmann::json& body)
{
    std::string text = body.dump();
    text.replace(text.find("BAD"), 3, "\xC3\x28");
    return RawReply(text);
}

} // namespace chat_test
