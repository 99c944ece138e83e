#include "Runtime/Testing/LoopbackWebServer.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <sstream>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Testing/SourceTree.h"

namespace LoopbackWebServerDetail
{
size_t Append(char* bytes, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(bytes, size * count);
    return size * count;
}

std::string Base64Decode(const std::string& text)
{
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int value = 0;
    int bits = -8;
    for (char c : text)
    {
        size_t index = kAlphabet.find(c);
        if (index == std::string::npos)
            break;
        value = (value << 6) | static_cast<int>(index);
        bits += 6;
        if (bits >= 0)
        {
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}
}

namespace KelvoTesting
{
const std::string* RecordedWebRequest::Header(const std::string& name) const
{
    for (const auto& field : headers)
        if (strcasecmp(field.first.c_str(), name.c_str()) == 0)
            return &field.second;
    return nullptr;
}

LoopbackWebServer::LoopbackWebServer()
{
    const char* root = getenv("TMPDIR");
    std::string pattern = std::string(root != nullptr && root[0] != '\0' ? root : "/tmp") + "/kelvo-web-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
    {
        m_Error = "no scratch folder";
        return;
    }
    m_Folder = pattern;
    const std::string script = SourceTreePath("tools/testservers/web_test_server.py");
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0)
    {
        m_Error = "no pipes";
        return;
    }
    m_Pid = fork();
    if (m_Pid == 0)
    {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        execlp("python3", "python3", script.c_str(), "--dir", m_Folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    m_Input = toChild[1];
    // The first line names the ports; making the certificates takes a second or two.
    std::string line;
    char c;
    while (read(fromChild[0], &c, 1) == 1 && c != '\n')
        line.push_back(c);
    close(fromChild[0]);
    if (line.compare(0, 6, "READY ") != 0)
    {
        m_Error = "the server did not start: " + line;
        return;
    }
    std::istringstream words(line.substr(6));
    std::string word;
    while (words >> word)
    {
        size_t equals = word.find('=');
        if (equals != std::string::npos)
            m_Ports[word.substr(0, equals)] = std::atoi(word.c_str() + equals + 1);
    }
}

LoopbackWebServer::~LoopbackWebServer()
{
    if (m_Input >= 0)
        close(m_Input);
    if (m_Pid > 0)
    {
        int status = 0;
        waitpid(m_Pid, &status, 0);
    }
    if (!m_Folder.empty())
    {
        std::string command = "rm -rf '" + m_Folder + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", m_Folder.c_str());
    }
}

int LoopbackWebServer::Port(const std::string& listener) const
{
    auto found = m_Ports.find(listener);
    return found != m_Ports.end() ? found->second : 0;
}

std::string LoopbackWebServer::Url(const std::string& listener, const std::string& path) const
{
    return std::string(listener == "http" ? "http" : "https") + "://127.0.0.1:" + std::to_string(Port(listener)) + path;
}

std::string LoopbackWebServer::Control(const std::string& path) const
{
    std::string body;
    CURL* easy = curl_easy_init();
    if (easy == nullptr)
        return body;
    const std::string url = Url("http", path);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &LoopbackWebServerDetail::Append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 10L);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return body;
}

std::vector<RecordedWebRequest> LoopbackWebServer::Requests() const
{
    std::vector<RecordedWebRequest> requests;
    rapidjson::Document document;
    const std::string text = Control("/_control/requests");
    if (document.Parse(text.c_str()).HasParseError() || !document.IsArray())
        return requests;
    for (const auto& item : document.GetArray())
    {
        RecordedWebRequest request;
        request.method = item["method"].GetString();
        request.path = item["path"].GetString();
        for (const auto& field : item["headers"].GetArray())
            request.headers.emplace_back(field[0].GetString(), field[1].GetString());
        request.body = LoopbackWebServerDetail::Base64Decode(item["body"].GetString());
        if (item["chunks"].IsArray())
        {
            request.chunked = true;
            for (const auto& size : item["chunks"].GetArray())
                request.chunkSizes.push_back(size.GetUint64());
        }
        requests.push_back(std::move(request));
    }
    return requests;
}

void LoopbackWebServer::Reset() const
{
    Control("/_control/reset");
}
}
