#pragma once
// ArchiveStorageConverter: takes an archive that arrives as a byte stream (a download),
// parses its header as soon as enough of it is there, and writes it to a file while it
// keeps arriving: a plain copy when its blocks already have the wanted compression, else
// recompressed through ArchiveWriter into "KelvoFS" blocks of a chosen size (block info
// at the end, so nothing has to be held back).
//
// Received bytes go to a ring buffer that keeps only what lies between the consumed
// position and the write position. The work runs inside Feed, or, when threaded, on a
// worker thread: then Feed only appends (and blocks while the worker is too far behind,
// once the output is open), the ring buffer's locks and blocking reads are the only
// synchronisation between the two, and the listener is called on the worker.
//
// Order of use: construct, SetWorkerPriority, Feed for every piece (OnHeaderRead comes
// from one of them: the listener asks NeedsRecompression and the sizes and calls
// OpenOutput), Finish once everything has arrived, destroy. Processing results: 0 all
// converted, 1 waiting for more input, -1 failed (the owner abandons the conversion; the
// output stays unfinished).

#include <atomic>
#include <cstdint>
#include "Runtime/File/ArchiveStorageFormat.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

class ArchiveStorageConverter;
class ArchiveStorageReader;
class ArchiveWriter;
class FileAccessor;
class MemoryFile;
class RingBufferMemoryFileData;

class IArchiveStorageConverterListener
{
public:
    virtual ~IArchiveStorageConverterListener() = default;
    // The header is parsed; the listener normally calls OpenOutput from here. False aborts.
    virtual bool OnHeaderRead(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
    // The reader's node table is complete. False aborts.
    virtual bool OnDirectoryRead(ArchiveStorageConverter& converter) = 0;
};

class ArchiveStorageConverter
{
public:
    enum StepResult : int32_t
    {
        kStepDone = 0,
        kStepWaiting = 1,
        kStepFailed = -1,
    };

    // Bytes copied at a time when the blocks are taken as they are.
    static constexpr uint32_t kCopyPiece = 65536;

    ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool threaded);
    // Stops the worker, then drops the outputs (unfinished), the reader and the input.
    ~ArchiveStorageConverter();
    ArchiveStorageConverter(const ArchiveStorageConverter&) = delete;
    ArchiveStorageConverter& operator=(const ArchiveStorageConverter&) = delete;

    // ---- feeding

    void SetWorkerPriority(ThreadPriority priority);
    // Appends received bytes. Inline: runs one processing step and returns its result.
    // Threaded: -1 when the worker has failed (or the input refused the bytes), else 0.
    [[nodiscard]] int32_t Feed(const void* data, uint64_t length);
    // Marks the input complete, stops the worker and runs the last step, then finishes
    // the output. False when the archive did not arrive whole or any step failed; a
    // failing close of a copy logs "Failed to close archive file after conversion". crc:
    // 0 (the recompressed archive keeps its block info at the end).
    bool Finish(uint32_t& crc);

    // ---- choosing the output (from OnHeaderRead)

    // Whether the blocks must be recompressed to get compressionType: a compressed
    // streamed block always must; for type 2 blocks of types 2 and 3 both match. False
    // before the header is parsed.
    bool NeedsRecompression(int32_t compressionType) const;
    // Opens the output at path: a copy when no recompression is needed, else an
    // ArchiveWriter (type 0: one streamed stored block; otherwise blocks of blockSize at
    // level). Fails when an output is open or the header is not parsed; logs "Unable to
    // open archive file for writing: '%s'" when a copy can't be opened.
    bool OpenOutput(const char* path, int32_t compressionType, uint32_t blockSize, uint32_t level);

    // ---- progress

    // processed / total once the header is parsed and the total is known, else 0.
    float GetProgress() const;
    // The archive's total size from its header; 0 before it is parsed.
    uint64_t GetArchiveSize() const;
    // What the recompressed archive will take: the data, the source's header size and a
    // block-info section as large as the source's tables; 0 before the header is parsed.
    uint64_t GetConvertedSizeEstimate() const;
    // The node table once the directory is complete, else null.
    const ArchiveNodeList* GetNodes() const;

    // ---- for tests

    uint64_t GetInputBlocksAllocated() const;
    uint64_t GetInputBlockLimit() const;

private:
    static void* WorkerMain(void* converter);
    int32_t ProcessStep();
    int32_t ParseHeader();
    int32_t CopyInput();
    int32_t ConvertInput();
    bool ReportDirectory();
    void ReleaseConsumed(uint64_t position);
    void WaitForInput();
    void StopWorker();

    IArchiveStorageConverterListener* m_Listener;
    RingBufferMemoryFileData* m_Input; // one reference, label File
    std::atomic<uint64_t> m_BytesReceived;
    uint64_t m_ConsumedPosition;
    MemoryFile* m_InputFile;           // owned, label File; read mode over m_Input
    ArchiveStorageReader* m_Reader;    // one reference and one open, label File
    uint64_t m_HeaderBytesNeeded;      // 0: not yet known
    std::atomic<uint64_t> m_Processed;
    std::atomic<uint64_t> m_Total;     // 0 for a copy: the size is not known
    std::atomic<bool> m_HeaderParsed;
    bool m_DirectoryReported;
    FileAccessor* m_CopyOutput;        // owned, label File
    ArchiveWriter* m_Writer;           // owned, label File
    dynamic_array<uint8_t> m_WorkBuffer;
    uint32_t m_BlockSize;
    Thread m_Worker;
    bool m_Threaded;
    bool m_WorkerStarted;              // run and not yet waited for
    std::atomic<bool> m_InputComplete;
    std::atomic<bool> m_Failed;
};
