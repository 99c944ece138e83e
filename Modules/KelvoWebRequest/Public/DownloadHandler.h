#pragma once
// DownloadHandler: the base of the objects that take a web request's response body. The
// request asks OnStart before it transfers anything (a non-zero answer ends it at once
// with that value as its result), hands the body to ReceiveData piece by piece and its
// end to OnCompleteContent, all on its transfer thread, and reads GetErrorCode when it
// finishes. The main thread asks GetProgress and IsDone meanwhile.
//
// This is the part the asset-bundle handler stands on: the slots in their order, the
// received-byte count and the aborted flag (both atomic: written on the transfer thread,
// read on the main thread), and the start time.

#include <atomic>
#include <cstdint>

class DownloadHandler
{
public:
    DownloadHandler();
    virtual ~DownloadHandler();
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    // Around attaching the script object.
    virtual void OnBeforeAttachScriptObject() {}
    virtual void OnAfterAttachScriptObject() {}
    // Bytes accepted; fewer than length stops the transfer.
    virtual uint32_t ReceiveData(const void* data, uint32_t length);
    virtual void OnContentLengthKnown(uint64_t length) {}
    virtual void OnBeforeCompleteContent() {}
    virtual void OnCompleteContent() {}
    virtual void OnAfterCompleteContent() {}
    // The bytes kept for the script (null when the handler keeps none).
    virtual const uint8_t* GetData() { return nullptr; }
    virtual uint64_t GetMemorySize() { return 0; }
    virtual uint64_t GetDataSize() { return 0; }
    virtual float GetProgress() { return 0.0f; }
    // Records the start time; 0 lets the transfer run.
    virtual int32_t OnStart();
    virtual void OnAbort();
    // Headers arrive as a whole block of "Name: value" lines (nothing kept yet).
    virtual void OnReceiveHeaders(const char* headers) {}
    virtual bool IsDone() { return false; }
    // One of the web request's error codes; 0 for none.
    virtual int32_t GetErrorCode() { return 0; }
    virtual int32_t GetPendingQuery() { return 0; }
    // Bytes per second received since OnStart (0 before).
    virtual double GetDownloadSpeed();

    uint64_t GetReceivedBytes() const { return m_ReceivedBytes.load(std::memory_order_acquire); }
    bool IsAborted() const { return m_Aborted.load(std::memory_order_acquire); }

    // Error codes of the web request that download handlers report.
    static constexpr int32_t kErrorUnableToWriteData = 11;
    static constexpr int32_t kErrorNoData = 19;

protected:
    void AddReceivedBytes(uint64_t count) { m_ReceivedBytes.fetch_add(count, std::memory_order_acq_rel); }

private:
    std::atomic<uint64_t> m_ReceivedBytes;
    std::atomic<double> m_StartTime; // seconds since start-up; negative before OnStart
    std::atomic<bool> m_Aborted;
};
