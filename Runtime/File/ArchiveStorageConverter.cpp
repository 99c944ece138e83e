#include "Runtime/File/ArchiveStorageConverter.h"
#include <cstdio>
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/File/ArchiveWriter.h"
#include "Runtime/File/Compression.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/MemoryFile.h"
#include "Runtime/File/MemoryFileData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace ArchiveStorageConverterDetail
{
// No header is shorter than this: a parse is only tried with more.
constexpr uint64_t kMinHeaderBytes = 12;
// Pieces given to the writer when the caller named no block size (a stored output).
constexpr uint32_t kDefaultPiece = 131072;
// What the reader and the log call the incoming stream.
const char* const kStreamName = "<archive stream>";

// An entry that reads the input file through an adapter that doesn't own it.
FileEntryData MakeInputEntry(MemoryFile* file)
{
    FileEntryData entry = CreateFileEntryForIFile(kMemFile, file, false);
    std::snprintf(entry.path, sizeof(entry.path), "%s", kStreamName);
    return entry;
}

inline uint64_t Min(uint64_t a, uint64_t b) { return a < b ? a : b; }
inline uint64_t Max(uint64_t a, uint64_t b) { return a > b ? a : b; }
}

ArchiveStorageConverter::ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool threaded)
    : m_Listener(listener)
    , m_Input(KELVO_NEW(RingBufferMemoryFileData, kMemFile)(kMemFile))
    , m_BytesReceived(0)
    , m_ConsumedPosition(0)
    , m_InputFile(nullptr)
    , m_Reader(nullptr)
    , m_HeaderBytesNeeded(0)
    , m_Processed(0)
    , m_Total(0)
    , m_HeaderParsed(false)
    , m_DirectoryReported(false)
    , m_CopyOutput(nullptr)
    , m_Writer(nullptr)
    , m_WorkBuffer(kMemFile)
    , m_BlockSize(0)
    , m_Threaded(threaded)
    , m_WorkerStarted(false)
    , m_InputComplete(false)
    , m_Failed(false)
{
    m_Input->SetUnbounded(true);
    m_Input->SetBlocking(threaded);
    m_InputFile = KELVO_NEW(MemoryFile, kMemFile)(kMemFile, m_Input, kFileModeRead);
    m_Worker.SetName("ArchiveConverter");
}

ArchiveStorageConverter::~ArchiveStorageConverter()
{
    m_Input->SetBlocking(false);
    StopWorker();
    if (m_CopyOutput != nullptr)
        KELVO_DELETE(m_CopyOutput, kMemFile);
    if (m_Writer != nullptr)
        KELVO_DELETE(m_Writer, kMemFile);
    if (m_Reader != nullptr)
    {
        m_Reader->Close();
        m_Reader->Release();
    }
    KELVO_DELETE(m_InputFile, kMemFile);
    m_Input->Release();
}

void ArchiveStorageConverter::SetWorkerPriority(ThreadPriority priority)
{
    m_Worker.SetPriority(priority);
}

void ArchiveStorageConverter::StopWorker()
{
    if (!m_WorkerStarted)
        return;
    m_Worker.WaitForExit(true);
    m_WorkerStarted = false;
}

// --- feeding -----------------------------------------------------------------------------------

int32_t ArchiveStorageConverter::Feed(const void* data, uint64_t length)
{
    if (m_Failed.load(std::memory_order_acquire))
        return kStepFailed;
    // A failed worker switches blocking off, so a bounded input then refuses rather than
    // waiting for a reader that is gone.
    if (length != 0 && m_Input->Write(m_BytesReceived.load(std::memory_order_relaxed), length, data) < length)
        return kStepFailed;
    m_BytesReceived.fetch_add(length, std::memory_order_release);
    if (!m_Threaded)
    {
        const int32_t result = ProcessStep();
        if (result == kStepFailed)
            m_Failed.store(true, std::memory_order_release);
        return result;
    }
    if (m_Failed.load(std::memory_order_acquire))
        return kStepFailed;
    if (!m_WorkerStarted)
    {
        if (!m_Worker.Run(&ArchiveStorageConverter::WorkerMain, this))
            return kStepFailed;
        m_WorkerStarted = true;
    }
    return kStepDone;
}

void* ArchiveStorageConverter::WorkerMain(void* userData)
{
    ArchiveStorageConverter& self = *static_cast<ArchiveStorageConverter*>(userData);
    while (!self.m_Worker.IsQuitSignaled())
    {
        if (self.ProcessStep() == kStepFailed)
        {
            self.m_Failed.store(true, std::memory_order_release);
            // Wakes a feeder blocked on a full input; from now on writes are refused.
            self.m_Input->SetBlocking(false);
            self.m_Input->ReleaseBefore(self.m_Input->GetLength());
            break;
        }
        self.WaitForInput();
        Thread::YieldProcessor();
    }
    return nullptr;
}

void ArchiveStorageConverter::WaitForInput()
{
    // A blocking read one byte past what is readable returns once another block has
    // arrived, the input is complete or blocking is switched off: the worker sleeps
    // while it has nothing to do instead of spinning.
    uint8_t byte;
    m_Input->Read(m_Input->GetLength(), 1, &byte);
}

void ArchiveStorageConverter::ReleaseConsumed(uint64_t position)
{
    m_ConsumedPosition = position;
    m_Input->ReleaseBefore(position);
}

// --- processing --------------------------------------------------------------------------------

int32_t ArchiveStorageConverter::ProcessStep()
{
    if (!m_HeaderParsed.load(std::memory_order_acquire))
    {
        const int32_t parsed = ParseHeader();
        if (parsed != kStepDone)
            return parsed;
        if (!m_Listener->OnHeaderRead(*this, *m_Reader))
            return kStepFailed;
    }
    if (!ReportDirectory())
        return kStepFailed;
    if (m_CopyOutput != nullptr)
        return CopyInput();
    if (m_Writer != nullptr)
        return ConvertInput();
    ErrorStringMsg("No output was opened for the archive stream being converted.");
    return kStepFailed;
}

int32_t ArchiveStorageConverter::ParseHeader()
{
    using namespace ArchiveStorageConverterDetail;
    const uint64_t received = m_BytesReceived.load(std::memory_order_acquire);
    if (m_HeaderBytesNeeded == 0)
    {
        if (received <= kMinHeaderBytes)
            return kStepWaiting;
        FileAccessor input;
        if (!input.Open(MakeInputEntry(m_InputFile), kFileModeRead))
            return kStepFailed;
        ArchiveStorageHeader header;
        core::string problem(kMemTempAlloc);
        const int32_t result = ParseArchiveStorageHeader(input, header, &problem);
        input.Close();
        if (result == kArchiveHeaderIncomplete)
            return kStepWaiting;
        if (result != kArchiveHeaderOk)
        {
            ErrorStringMsg("Unable to read header from archive file: %s", kStreamName);
            LogStringMsg("Archive file %s is unsupported or damaged: %s.", kStreamName, problem.c_str());
            return kStepFailed;
        }
        m_HeaderBytesNeeded = GetArchiveBytesNeededForBlockTable(header);
        if (m_HeaderBytesNeeded == 0)
            return kStepWaiting;
    }
    if (received < m_HeaderBytesNeeded)
        return kStepWaiting;
    ArchiveStorageReader* reader = KELVO_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    const int32_t result = reader->ReadHeader(MakeInputEntry(m_InputFile), true, true);
    if (result != kArchiveHeaderOk)
    {
        reader->Release();
        return result;
    }
    m_Reader = reader;
    m_ConsumedPosition = static_cast<uint64_t>(m_InputFile->GetPosition());
    m_Processed.store(0, std::memory_order_relaxed);
    m_Total.store(reader->GetTotalUncompressedSize(), std::memory_order_relaxed);
    m_HeaderParsed.store(true, std::memory_order_release);
    return kStepDone;
}

bool ArchiveStorageConverter::ReportDirectory()
{
    if (m_DirectoryReported || !m_Reader->IsDirectoryComplete())
        return true;
    m_DirectoryReported = true;
    return m_Listener->OnDirectoryRead(*this);
}

int32_t ArchiveStorageConverter::CopyInput()
{
    using ArchiveStorageConverterDetail::Min;
    if (m_WorkBuffer.size() != kCopyPiece)
        m_WorkBuffer.resize_uninitialized(kCopyPiece);
    for (;;)
    {
        const uint64_t processed = m_Processed.load(std::memory_order_relaxed);
        const uint64_t total = m_Total.load(std::memory_order_relaxed);
        if (total != 0 && processed >= total)
            return kStepDone;
        // Without a total (an old header that doesn't give it) the copy ends with the input.
        const uint64_t want = total != 0 ? Min(kCopyPiece, total - processed) : kCopyPiece;
        uint64_t got = 0;
        if (!m_InputFile->ReadAt(processed, want, m_WorkBuffer.data(), got))
            return kStepFailed;
        if (got == 0)
            return total == 0 && m_InputComplete.load(std::memory_order_acquire) ? kStepDone : kStepWaiting;
        uint64_t written = 0;
        if (!m_CopyOutput->Write(got, m_WorkBuffer.data(), written) || written != got)
        {
            ErrorStringMsg("Failed to write to the archive file being converted.");
            return kStepFailed;
        }
        m_Processed.store(processed + got, std::memory_order_relaxed);
        ReleaseConsumed(processed + got);
    }
}

int32_t ArchiveStorageConverter::ConvertInput()
{
    using ArchiveStorageConverterDetail::Min;
    // The writer cuts its own blocks, so the pieces only need to be of a size worth a call.
    const uint32_t piece = m_BlockSize != 0 && m_BlockSize <= kArchiveMaxWholeBlockSize ? m_BlockSize : ArchiveStorageConverterDetail::kDefaultPiece;
    if (m_WorkBuffer.size() != piece)
        m_WorkBuffer.resize_uninitialized(piece);
    for (;;)
    {
        // The directory of an old web archive arrives as the start of its data.
        if (!ReportDirectory())
            return kStepFailed;
        const uint64_t processed = m_Processed.load(std::memory_order_relaxed);
        const uint64_t total = m_Total.load(std::memory_order_relaxed);
        if (processed >= total)
            return kStepDone;
        uint64_t got = 0;
        if (!m_Reader->Read(processed, Min(piece, total - processed), m_WorkBuffer.data(), got))
        {
            ErrorStringMsg("Unable to read the data of archive file: %s", ArchiveStorageConverterDetail::kStreamName);
            return kStepFailed;
        }
        if (got == 0)
            return kStepWaiting;
        if (!m_Writer->AddData(m_WorkBuffer.data(), got))
            return kStepFailed;
        m_Processed.store(processed + got, std::memory_order_relaxed);
        ReleaseConsumed(static_cast<uint64_t>(m_InputFile->GetPosition()));
    }
}

// --- output ------------------------------------------------------------------------------------

bool ArchiveStorageConverter::NeedsRecompression(int32_t compressionType) const
{
    if (!m_HeaderParsed.load(std::memory_order_acquire))
        return false;
    for (const ArchiveBlock& block : m_Reader->GetBlocks())
    {
        const int32_t type = block.GetCompressionType();
        if (type != kCompressionNone && block.IsStreamed())
            return true;
        const bool matches = type == compressionType || (compressionType == kCompressionLz4 && type == kCompressionLz4HC);
        if (!matches)
            return true;
    }
    return false;
}

bool ArchiveStorageConverter::OpenOutput(const char* path, int32_t compressionType, uint32_t blockSize, uint32_t level)
{
    using namespace ArchiveStorageConverterDetail;
    if (m_CopyOutput != nullptr || m_Writer != nullptr || !m_HeaderParsed.load(std::memory_order_acquire))
    {
        ErrorStringMsg("The output of the archive conversion can't be opened now: '%s'", path);
        return false;
    }
    if (!NeedsRecompression(compressionType))
    {
        FileAccessor* output = KELVO_NEW(FileAccessor, kMemFile)();
        if (!output->Open(path, kFileModeWrite))
        {
            ErrorStringMsg("Unable to open archive file for writing: '%s'", path);
            KELVO_DELETE(output, kMemFile);
            return false;
        }
        m_CopyOutput = output;
        m_Total.store(m_Reader->GetHeader().totalSize, std::memory_order_relaxed);
        return true;
    }
    m_BlockSize = blockSize;
    ArchiveWriter* writer = KELVO_NEW(ArchiveWriter, kMemFile)(kMemFile);
    bool opened = writer->Create(path, false);
    if (opened && compressionType == kCompressionNone)
        opened = writer->BeginBlock(true, kCompressionNone, level, 0xFFFFFFFFu);
    else if (opened)
        opened = writer->BeginBlock(false, compressionType, level, blockSize);
    if (!opened)
    {
        KELVO_DELETE(writer, kMemFile);
        return false;
    }
    m_Writer = writer;
    if (m_Threaded)
    {
        // Room for two of the largest pieces the reader may need at once, plus the block
        // being written and the one being read: beyond that the feeder waits.
        const uint64_t largest = Max(blockSize, 3ull * m_Reader->GetLargestChunkEstimate());
        m_Input->SetUnbounded(false);
        m_Input->RaiseBlockLimit(largest * 2 / RingBufferMemoryFileData::kBlockSize + 2);
    }
    return true;
}

bool ArchiveStorageConverter::Finish(uint32_t& crc)
{
    crc = 0;
    m_Input->FinishWriting();
    m_InputComplete.store(true, std::memory_order_release);
    m_Input->SetBlocking(false);
    StopWorker();
    if (m_Failed.load(std::memory_order_acquire))
        return false;
    const int32_t result = ProcessStep();
    if (result == kStepWaiting)
        ErrorStringMsg("The archive stream ended before the whole archive arrived.");
    if (result != kStepDone)
        return false;
    if (m_CopyOutput != nullptr)
    {
        const bool closed = m_CopyOutput->Close();
        KELVO_DELETE(m_CopyOutput, kMemFile);
        if (!closed)
        {
            ErrorStringMsg("Failed to close archive file after conversion");
            return false;
        }
        return true;
    }
    if (!m_Reader->IsDirectoryComplete())
    {
        ErrorStringMsg("The directory of the archive stream was never complete.");
        return false;
    }
    for (const ArchiveNode& node : m_Reader->GetNodes())
    {
        if (!m_Writer->AddNode(node.path.c_str(), node.flags, node.offset, node.size))
            return false;
    }
    return m_Writer->Finish(crc);
}

// --- progress ----------------------------------------------------------------------------------

float ArchiveStorageConverter::GetProgress() const
{
    const uint64_t total = m_Total.load(std::memory_order_relaxed);
    if (!m_HeaderParsed.load(std::memory_order_acquire) || total == 0)
        return 0.0f;
    return static_cast<float>(static_cast<double>(m_Processed.load(std::memory_order_relaxed)) / static_cast<double>(total));
}

uint64_t ArchiveStorageConverter::GetArchiveSize() const
{
    return m_HeaderParsed.load(std::memory_order_acquire) ? m_Reader->GetHeader().totalSize : 0;
}

uint64_t ArchiveStorageConverter::GetConvertedSizeEstimate() const
{
    if (!m_HeaderParsed.load(std::memory_order_acquire))
        return 0;
    uint64_t size = m_Reader->GetTotalUncompressedSize() + GetArchiveHeaderSize(m_Reader->GetHeader()) + 20 +
        10ull * m_Reader->GetBlocks().size() + 4;
    if (const ArchiveNodeList* nodes = GetNodes())
    {
        for (const ArchiveNode& node : *nodes)
            size += 21 + node.path.size();
    }
    return size;
}

const ArchiveNodeList* ArchiveStorageConverter::GetNodes() const
{
    if (!m_HeaderParsed.load(std::memory_order_acquire) || !m_Reader->IsDirectoryComplete())
        return nullptr;
    return &m_Reader->GetNodes();
}

uint64_t ArchiveStorageConverter::GetInputBlocksAllocated() const
{
    return m_Input->GetBlocksAllocated();
}

uint64_t ArchiveStorageConverter::GetInputBlockLimit() const
{
    return m_Input->GetBlockLimit();
}
