// A 32 MB body from the loopback server through a web connection, against libcurl's own easy
// transfer of the same URL in the same run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <memory>
#include "Classes/Kelvo/WWWConnection.h"
#include "Platform/iOS/Foundation/NSOperationQueue.h"
#include "Runtime/Testing/LoopbackWebServer.h"

namespace WWWConnectionBenchDetail
{
const size_t kBodySize = 32u * 1024u * 1024u;

KelvoTesting::LoopbackWebServer& BenchServer()
{
    static KelvoTesting::LoopbackWebServer* s_Server = new KelvoTesting::LoopbackWebServer();
    return *s_Server;
}

// The body's URL; empty (and the benchmark skipped) when the server did not start.
std::string BodyUrl(benchmark::State& state)
{
    if (!BenchServer().Ready())
    {
        state.SkipWithError(BenchServer().Error().c_str());
        return std::string();
    }
    return BenchServer().Url("http", "/bytes?n=" + std::to_string(kBodySize));
}

// Counts what arrives; the engine's transport does little more with a piece.
class CountingTransport : public WebConnectionTransport
{
public:
    void OnWebResponseStatus(int32_t) override {}
    void OnWebResponseHeader(const char*, const char*) override {}
    void OnWebResponseHeadersDone(uint32_t) override {}
    void OnWebResponseData(const void*, uint32_t length, uint32_t) override { received += length; }
    void OnWebRequestFailed(int64_t) override { failed = true; }
    void OnWebRequestFinished() override {}
    void OnWebUploadProgress(uint32_t) override {}
    int ValidateWebServerCertificate(const void*, uint32_t) override { return 0; }
    const void* GetWebUploadChunk(uint32_t& length) override
    {
        length = 0;
        return nullptr;
    }
    void OnWebUploadChunkSent(uint32_t) override {}

    size_t received = 0;
    bool failed = false;
};

size_t CountBytes(char*, size_t size, size_t count, void* user)
{
    *static_cast<size_t*>(user) += size * count;
    return size * count;
}
}

static void BM_WebConnectionDownload(benchmark::State& state)
{
    using namespace WWWConnectionBenchDetail;
    const std::string url = BodyUrl(state);
    if (url.empty())
        return;
    for (auto _ : state)
    {
        CountingTransport transport;
        KelvoWWWConnectionDelegate* connection = WebConnectionCreate(&transport, "GET", HeaderDictionaryNew(0), url.c_str());
        WebConnectionStart(connection, nullptr, 0, nullptr, ~0ull, 0);
        WebOperationQueue().waitUntilAllOperationsAreFinished();
        WebConnectionRelease(connection);
        if (transport.failed || transport.received != kBodySize)
            state.SkipWithError("the body did not arrive whole");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}
BENCHMARK(BM_WebConnectionDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_WebConnectionDownload_CurlEasyBaseline(benchmark::State& state)
{
    using namespace WWWConnectionBenchDetail;
    const std::string url = BodyUrl(state);
    if (url.empty())
        return;
    for (auto _ : state)
    {
        size_t received = 0;
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CountBytes);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
        const CURLcode result = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        if (result != CURLE_OK || received != kBodySize)
            state.SkipWithError("the body did not arrive whole");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}
BENCHMARK(BM_WebConnectionDownload_CurlEasyBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
