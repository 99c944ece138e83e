#include "Runtime/BaseClasses/BootConfig.h"
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "Runtime/Utilities/Word.h"

struct BootConfigData::Value
{
    Value* next;
    char* text;
};

struct BootConfigData::Key
{
    Key* next;
    Value* first;
    Value* last;
    char* text;
};

namespace BootConfigDetail
{
constinit BootConfigData g_BootConfig;
// Set while the engine runs: workers and other threads may read the store then.
constinit std::atomic<bool> g_Fixed{false};

void FixBootConfig(void*)
{
    g_Fixed.store(true, std::memory_order_release);
}

void ReleaseBootConfig(void*)
{
    g_Fixed.store(false, std::memory_order_release);
}

// Before every other start-up record, so nothing that starts a thread runs before the
// store is fixed; cleaned up after all of them.
constexpr int kBootConfigOrder = -1000;

// Line ends: what isspace accepts other than space and tab.
inline bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

inline bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

char* CopyText(void* block, size_t offset, const char* text, size_t length)
{
    char* copy = static_cast<char*>(block) + offset;
    if (length != 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Keys holding credentials (the HTTP file system's API and public keys and anything of
// the same kind): their values are never written to the log.
const char* const kSecretKeySuffixes[] = {"apikey", "pubkey", "password", "secret", "token"};

bool EndsWithIgnoringCase(const char* text, const char* suffix)
{
    size_t length = std::strlen(text);
    size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && StrICmp(text + length - suffixLength, suffix) == 0;
}

// A boot-config path longer than this is refused.
constexpr size_t kMaxPathLength = 4096;
// Files up to this size are read on the stack.
constexpr size_t kStackBufferSize = 1999;
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(BootConfig, BootConfigDetail::FixBootConfig, BootConfigDetail::ReleaseBootConfig, BootConfigDetail::kBootConfigOrder);

const BootConfigData& GetBootConfig()
{
    return BootConfigDetail::g_BootConfig;
}

bool IsBootConfigFixed()
{
    return BootConfigDetail::g_Fixed.load(std::memory_order_acquire);
}

bool BootConfigData::IsSecretKey(const char* key)
{
    if (key == nullptr)
        return false;
    for (const char* suffix : BootConfigDetail::kSecretKeySuffixes)
    {
        if (BootConfigDetail::EndsWithIgnoringCase(key, suffix))
            return true;
    }
    return false;
}

BootConfigData::Key* BootConfigData::FindKey(const char* key) const
{
    if (key == nullptr)
        key = "";
    for (Key* k = m_First; k != nullptr; k = k->next)
    {
        if (StrICmp(k->text, key) == 0)
            return k;
    }
    return nullptr;
}

BootConfigData::Key* BootConfigData::FindOrAddKey(const char* key, size_t keyLength)
{
    for (Key* k = m_First; k != nullptr; k = k->next)
    {
        if (std::strlen(k->text) == keyLength && StrNICmp(k->text, key, keyLength) == 0)
            return k;
    }
    void* block = KELVO_MALLOC(kMemBootstrap, sizeof(Key) + keyLength + 1);
    Key* added = static_cast<Key*>(block);
    added->next = nullptr;
    added->first = nullptr;
    added->last = nullptr;
    added->text = BootConfigDetail::CopyText(block, sizeof(Key), key, keyLength);
    if (m_Last != nullptr)
        m_Last->next = added;
    else
        m_First = added;
    m_Last = added;
    return added;
}

void BootConfigData::AppendValue(Key* key, const char* value, size_t valueLength)
{
    void* block = KELVO_MALLOC(kMemBootstrap, sizeof(Value) + valueLength + 1);
    Value* added = static_cast<Value*>(block);
    added->next = nullptr;
    added->text = BootConfigDetail::CopyText(block, sizeof(Value), value, valueLength);
    if (key->last != nullptr)
        key->last->next = added;
    else
        key->first = added;
    key->last = added;
}

void BootConfigData::FreeValues(Key* key)
{
    const bool secret = IsSecretKey(key->text);
    Value* v = key->first;
    while (v != nullptr)
    {
        Value* next = v->next;
        if (secret)
            explicit_bzero(v->text, std::strlen(v->text));
        KELVO_FREE(kMemBootstrap, v);
        v = next;
    }
    key->first = nullptr;
    key->last = nullptr;
}

void BootConfigData::Append(const char* key, const char* value)
{
    if (key == nullptr)
        key = "";
    Key* k = FindOrAddKey(key, std::strlen(key));
    if (value != nullptr)
        AppendValue(k, value, std::strlen(value));
}

void BootConfigData::Set(const char* key, const char* value)
{
    if (key == nullptr)
        key = "";
    Key* k = FindOrAddKey(key, std::strlen(key));
    FreeValues(k);
    if (value != nullptr)
        AppendValue(k, value, std::strlen(value));
}

void BootConfigData::Clear()
{
    Key* k = m_First;
    while (k != nullptr)
    {
        Key* next = k->next;
        FreeValues(k);
        KELVO_FREE(kMemBootstrap, k);
        k = next;
    }
    m_First = nullptr;
    m_Last = nullptr;
}

bool BootConfigData::HasKey(const char* key) const
{
    return FindKey(key) != nullptr;
}

const char* BootConfigData::GetValue(const char* key, size_t index) const
{
    Key* k = FindKey(key);
    if (k == nullptr)
        return nullptr;
    Value* v = k->first;
    for (size_t i = 0; v != nullptr && i < index; ++i)
        v = v->next;
    return v != nullptr ? v->text : nullptr;
}

size_t BootConfigData::GetValueCount(const char* key) const
{
    Key* k = FindKey(key);
    size_t count = 0;
    for (Value* v = k != nullptr ? k->first : nullptr; v != nullptr; v = v->next)
        ++count;
    return count;
}

void BootConfigData::ParseText(const char* text, size_t length)
{
    using namespace BootConfigDetail;
    if (text == nullptr)
        return;
    size_t i = 0;
    int line = 1;
    while (true)
    {
        // Skip white space (line ends included) before a key, counting lines for reports.
        while (i < length && IsSpace(text[i]))
        {
            if (text[i] == '\n')
                ++line;
            ++i;
        }
        if (i >= length)
            break;

        const size_t lineStart = i;
        size_t lineEnd = i;
        while (lineEnd < length && !IsLineEnd(text[lineEnd]))
            ++lineEnd;
        i = lineEnd;

        // Reports name the line but never its text: it may hold a credential.
        if (lineEnd - lineStart > kMaxLineLength)
        {
            DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, 0,
                "boot.config: line %d is longer than %zu characters and was ignored", line, kMaxLineLength);
            continue;
        }
        if (std::memchr(text + lineStart, '\0', lineEnd - lineStart) != nullptr)
        {
            DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, 0,
                "boot.config: line %d contains a NUL byte and was ignored", line);
            continue;
        }

        const char* equals = static_cast<const char*>(std::memchr(text + lineStart, '=', lineEnd - lineStart));
        // Only the text's last line may name a key without "=". Elsewhere such a line is
        // a mistake (a stray value, a pasted credential) and is not stored.
        if (equals == nullptr && lineEnd < length)
        {
            DebugStringToFileFormat(__LINE__, kLogModeWarning, 0, "boot.config: line %d has no '=' and was ignored", line);
            continue;
        }
        const size_t keyEnd = equals != nullptr ? static_cast<size_t>(equals - text) : lineEnd;
        size_t keyLength = keyEnd - lineStart;
        while (keyLength > 0 && IsBlank(text[lineStart + keyLength - 1]))
            --keyLength;
        Key* key = FindOrAddKey(text + lineStart, keyLength);
        if (equals == nullptr)
            continue;
        size_t valueStart = keyEnd + 1;
        while (valueStart < lineEnd && IsBlank(text[valueStart]))
            ++valueStart;
        size_t valueEnd = lineEnd;
        while (valueEnd > valueStart && IsBlank(text[valueEnd - 1]))
            --valueEnd;
        AppendValue(key, text + valueStart, valueEnd - valueStart);
    }
}

void BootConfigData::ParseCommandLine(const char* const* argv, int argc)
{
    if (argv == nullptr)
        return;
    Key* current = nullptr;
    for (int i = 0; i < argc; ++i)
    {
        const char* argument = argv[i];
        if (argument == nullptr)
            continue;
        const bool startsKey = argument[0] == '-' && argument[1] != '\0' && !(argument[1] >= '0' && argument[1] <= '9');
        if (startsKey)
        {
            current = FindOrAddKey(argument + 1, std::strlen(argument + 1));
            FreeValues(current);
            continue;
        }
        if (current == nullptr)
            current = FindOrAddKey("", 0);
        AppendValue(current, argument, std::strlen(argument));
    }
}

bool BootConfigData::InitFromFileAndCommandLine(const char* const* argv, int argc, const char* pathFormat, ...)
{
    using namespace BootConfigDetail;
    char path[kMaxPathLength];
    va_list args;
    va_start(args, pathFormat);
    int pathLength = std::vsnprintf(path, sizeof(path), pathFormat, args);
    va_end(args);
    if (pathLength < 0 || static_cast<size_t>(pathLength) >= sizeof(path))
    {
        ErrorString("boot.config: the path of the boot configuration is too long");
        return false;
    }

    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;

    long fileLength = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        fileLength = std::ftell(file);
    if (fileLength < 0 || std::fseek(file, 0, SEEK_SET) != 0)
    {
        std::fclose(file);
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, 0, "boot.config: '%s' could not be read", path);
        return false;
    }
    if (static_cast<unsigned long>(fileLength) > kMaxFileSize)
    {
        std::fclose(file);
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, 0,
            "boot.config: '%s' is %ld bytes long, more than the %zu bytes a boot configuration may have", path, fileLength, kMaxFileSize);
        return false;
    }

    const size_t length = static_cast<size_t>(fileLength);
    char stackBuffer[kStackBufferSize];
    char* buffer = stackBuffer;
    if (length + 1 > kStackBufferSize)
    {
        buffer = static_cast<char*>(KELVO_MALLOC_NULL(kMemTempAlloc, length + 1, 16));
        if (buffer == nullptr)
        {
            std::fclose(file);
            DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, 0, "boot.config: no memory to read '%s'", path);
            return false;
        }
    }
    const size_t got = length != 0 ? std::fread(buffer, 1, length, file) : 0;
    const bool readFailed = got != length || std::ferror(file) != 0;
    std::fclose(file);
    if (readFailed)
    {
        if (buffer != stackBuffer)
            KELVO_FREE(kMemTempAlloc, buffer);
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, 0, "boot.config: '%s' could not be read", path);
        return false;
    }
    buffer[length] = '\0';

    Clear();
    ParseText(buffer, length);
    // The file's bytes may hold credentials: leave nothing of them behind.
    explicit_bzero(buffer, length);
    if (buffer != stackBuffer)
        KELVO_FREE(kMemTempAlloc, buffer);

    ParseCommandLine(argv, argc);
    return true;
}

void BootConfigData::InitFromCommandLine(const char* const* argv, int argc)
{
    Clear();
    ParseCommandLine(argv, argc);
}

core::string BootConfigData::ToDisplayText() const
{
    core::string text(kMemString);
    for (Key* k = m_First; k != nullptr; k = k->next)
    {
        const bool secret = IsSecretKey(k->text);
        if (k->first == nullptr)
        {
            text.append(k->text);
            text.push_back('\n');
            continue;
        }
        for (Value* v = k->first; v != nullptr; v = v->next)
        {
            text.append(k->text);
            text.push_back('=');
            text.append(secret ? "<hidden>" : v->text);
            text.push_back('\n');
        }
    }
    return text;
}

bool LoadPlayerBootConfig(const char* applicationFolder, int argc, const char* const* argv)
{
    if (IsBootConfigFixed() || !IsMainThread())
    {
        ErrorString("boot.config: the boot configuration cannot change once the engine has started");
        return false;
    }
    return LoadPlayerBootConfig(BootConfigDetail::g_BootConfig, applicationFolder, argc, argv);
}

bool LoadPlayerBootConfig(BootConfigData& config, const char* applicationFolder, int argc, const char* const* argv)
{
    const char* const* arguments = argc >= 2 && argv != nullptr ? argv + 1 : nullptr;
    const int count = argc >= 2 && argv != nullptr ? argc - 1 : 0;
    // Without an application folder the path would start at the root ("/Data/..."), a
    // file that is not the application's: the command line alone applies.
    const bool haveFolder = applicationFolder != nullptr && applicationFolder[0] != '\0';
    if (haveFolder && config.InitFromFileAndCommandLine(arguments, count, "%s/%s/%s", applicationFolder, "Data", "boot.config"))
        return true;
    WarningString("no boot config - using default values");
    config.InitFromCommandLine(arguments, count);
    return false;
}

JobSystemSettings GetJobSystemSettingsFromBootConfig(const BootConfigData& store)
{
    JobSystemSettings settings;
    settings.idleSpinLimit = BootConfigParameter<int32_t>("max-num-loops-no-job-before-going-idle", JobQueue::kDefaultIdleSpinLimit, &store).Get();
    return settings;
}

// --- parameters ---------------------------------------------------------------------------------

bool ParseBootConfigInt(const char* text, int32_t& out)
{
    if (text == nullptr)
        return false;
    while (BootConfigDetail::IsSpace(*text))
        ++text;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool ParseBootConfigUInt(const char* text, uint32_t& out)
{
    if (text == nullptr)
        return false;
    while (BootConfigDetail::IsSpace(*text))
        ++text;
    // A negative size or count would wrap to a huge one: refused.
    if (*text == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || errno == ERANGE || value > UINT32_MAX)
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

bool ParseBootConfigBool(const char* value, bool& out)
{
    if (value == nullptr || value[0] == '\0')
    {
        out = true;
        return true;
    }
    for (const char* yes : {"true", "yes", "1", "on"})
    {
        if (StrICmp(value, yes) == 0)
        {
            out = true;
            return true;
        }
    }
    for (const char* no : {"false", "no", "0", "off"})
    {
        if (StrICmp(value, no) == 0)
        {
            out = false;
            return true;
        }
    }
    return false;
}

template<>
int32_t BootConfigParameter<int32_t>::Get(size_t index) const
{
    int32_t value;
    return ParseBootConfigInt(Store().GetValue(m_Key, index), value) ? value : m_Default;
}

template<>
uint32_t BootConfigParameter<uint32_t>::Get(size_t index) const
{
    uint32_t value;
    return ParseBootConfigUInt(Store().GetValue(m_Key, index), value) ? value : m_Default;
}

template<>
bool BootConfigParameter<bool>::Get(size_t index) const
{
    const BootConfigData& store = Store();
    if (!store.HasKey(m_Key))
        return m_Default;
    bool value;
    return ParseBootConfigBool(store.GetValue(m_Key, index), value) ? value : m_Default;
}

template<>
const char* BootConfigParameter<const char*>::Get(size_t index) const
{
    const BootConfigData& store = Store();
    if (!store.HasKey(m_Key))
        return m_Default;
    return store.GetValue(m_Key, index);
}
