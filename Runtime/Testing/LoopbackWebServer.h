#pragma once
// Test helper: the loopback web server of tools/testservers/web_test_server.py, started as a
// child process for as long as the object lives. It listens on 127.0.0.1 only: plain HTTP
// ("http") and HTTPS with a leaf its test authority signed ("trusted"), a self-signed leaf
// ("self"), a leaf for another host name ("wrongname") and one for client use only
// ("clientonly"). Its certificates are made at start in a scratch folder with the openssl
// tool; Certificate(name) gives the files there. Every request it receives is recorded.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>

namespace KelvoTesting
{
struct RecordedWebRequest
{
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers; // in the order received
    std::string body;
    bool chunked = false;
    std::vector<size_t> chunkSizes;

    // The value of the first field of that name (any case), or null.
    const std::string* Header(const std::string& name) const;
};

class LoopbackWebServer
{
public:
    LoopbackWebServer();
    ~LoopbackWebServer();
    LoopbackWebServer(const LoopbackWebServer&) = delete;
    LoopbackWebServer& operator=(const LoopbackWebServer&) = delete;

    // False when the server did not start (the reason is in Error()).
    bool Ready() const { return !m_Ports.empty(); }
    const std::string& Error() const { return m_Error; }
    // "http://127.0.0.1:P/path" for "http", "https://..." for the TLS listeners.
    std::string Url(const std::string& listener, const std::string& path) const;
    int Port(const std::string& listener) const;
    // The path of a file in the certificate folder ("ca.pem", "self.der", ...).
    std::string Certificate(const std::string& file) const { return m_Folder + "/" + file; }

    // What the server received since the last Reset, in order.
    std::vector<RecordedWebRequest> Requests() const;
    void Reset() const;

private:
    std::string Control(const std::string& path) const;

    pid_t m_Pid = -1;
    int m_Input = -1; // the server's standard input: closing it stops the server
    std::string m_Folder;
    std::map<std::string, int> m_Ports;
    std::string m_Error;
};
}
