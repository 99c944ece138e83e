#pragma once
// Boot configuration: the key-value switches the player reads before the engine starts,
// from "Data/boot.config" in the application folder followed by the command line. Keys
// match without regard to ASCII case; a key keeps its values in the order given.
//
// The process-wide store is filled on the main thread before the engine starts and is
// fixed from engine start-up to clean-up, so any thread may read it meanwhile. Its
// memory comes from the bootstrap allocator (label Bootstrap), which serves before the
// engine's allocators are installed and after they are torn down.

#include <cstddef>
#include <cstdint>

namespace core { class string; }
struct JobSystemSettings;

class BootConfigData
{
public:
    constexpr BootConfigData() : m_First(nullptr), m_Last(nullptr) {}
    ~BootConfigData() { Clear(); }
    BootConfigData(const BootConfigData&) = delete;
    BootConfigData& operator=(const BootConfigData&) = delete;

    // The file's path comes from printf-style formatting. Reads and parses the file, then
    // the command line (argv without the program name). False, with the store untouched,
    // when the file cannot be opened; a file that opens but cannot be read, or is larger
    // than kMaxFileSize, is reported as an error and also gives false.
    bool InitFromFileAndCommandLine(const char* const* argv, int argc, const char* pathFormat, ...) __attribute__((format(printf, 4, 5)));
    // Empties the store and reads the command line alone.
    void InitFromCommandLine(const char* const* argv, int argc);

    bool HasKey(const char* key) const;
    // The index-th value of the key; null when the key or that value is absent.
    const char* GetValue(const char* key, size_t index = 0) const;
    size_t GetValueCount(const char* key) const;
    // Creates the key when absent and appends the value (none when null).
    void Append(const char* key, const char* value);
    // Creates the key when absent, drops its values and stores the value (none when null).
    void Set(const char* key, const char* value);
    void Clear();

    // "key=value" lines (a key on the text's last line may stand alone). Lines that
    // cannot be read (no "=" before the last line, a NUL byte, longer than
    // kMaxLineLength) are reported by number and skipped; the others are kept.
    void ParseText(const char* text, size_t length);
    // "-key" starts a key (dropping values it had); other arguments are its values.
    void ParseCommandLine(const char* const* argv, int argc);

    // Keys whose values are credentials: never logged, wiped when freed.
    static bool IsSecretKey(const char* key);
    // Every key with its values, one "key=value" line per value (a key without values as
    // "key"), secret values replaced by "<hidden>". Safe to log.
    core::string ToDisplayText() const;

    static constexpr size_t kMaxFileSize = 1024 * 1024;
    static constexpr size_t kMaxLineLength = 16384;

private:
    struct Value;
    struct Key;
    Key* FindKey(const char* key) const;
    Key* FindOrAddKey(const char* key, size_t keyLength);
    void AppendValue(Key* key, const char* value, size_t valueLength);
    void FreeValues(Key* key);

    Key* m_First;
    Key* m_Last;
};

// The process-wide store, read-only: only LoadPlayerBootConfig fills it.
const BootConfigData& GetBootConfig();
// True from engine start-up (ExecuteInitializations) to its clean-up: the process-wide
// store cannot change then.
bool IsBootConfigFixed();

// Program entry, main thread, before the engine starts: fills the process-wide store from
// "<applicationFolder>/Data/boot.config" with the arguments after the program name merged
// in; without the file logs the warning "no boot config - using default values" and takes
// the command line alone (so does an empty folder, which would name "/Data/boot.config"
// at the root). True when the file was read. Once the store is fixed it logs an error and
// returns false, changing nothing: other threads may be reading it.
bool LoadPlayerBootConfig(const char* applicationFolder, int argc, const char* const* argv);
// The same into the given store (tools and tests), at any time.
bool LoadPlayerBootConfig(BootConfigData& store, const char* applicationFolder, int argc, const char* const* argv);

// The job system's switches ("max-num-loops-no-job-before-going-idle"), for start-up to
// hand to SetJobSystemSettings: the job system reads no configuration itself.
JobSystemSettings GetJobSystemSettingsFromBootConfig(const BootConfigData& store);

// A typed switch with a key and a default, read from the store whenever asked. Values
// that do not parse as the kind give the default; nothing is logged.
template<typename T>
class BootConfigParameter
{
public:
    constexpr BootConfigParameter(const char* key, T defaultValue, const BootConfigData* store = nullptr)
        : m_Store(store), m_Key(key), m_Default(defaultValue) {}

    T Get(size_t index = 0) const;
    T operator()() const { return Get(0); }
    const char* GetKey() const { return m_Key; }
    T GetDefault() const { return m_Default; }

private:
    const BootConfigData& Store() const { return m_Store != nullptr ? *m_Store : GetBootConfig(); }

    const BootConfigData* m_Store;
    const char* m_Key;
    T m_Default;
};

// Kinds: signed integer ("%d" rules), unsigned integer ("%u" rules, negatives refused),
// boolean (absent value, "", true/yes/1/on, false/no/0/off in any case), text.
template<> int32_t BootConfigParameter<int32_t>::Get(size_t index) const;
template<> uint32_t BootConfigParameter<uint32_t>::Get(size_t index) const;
template<> bool BootConfigParameter<bool>::Get(size_t index) const;
template<> const char* BootConfigParameter<const char*>::Get(size_t index) const;

// Parsers the parameters use, exposed for tests.
bool ParseBootConfigInt(const char* text, int32_t& out);
bool ParseBootConfigUInt(const char* text, uint32_t& out);
// value may be null (the key given without a value: true).
bool ParseBootConfigBool(const char* value, bool& out);
