#pragma once
// The user defaults: the application's lasting key and value store. Values are property-list
// objects of two kinds: numbers, which carry the type code of the value they were made from
// ("q" for integers, "f" for floats, "d" for doubles, as the device's number objects), and
// strings. Writes change the in-memory table; synchronize writes it to the store's file.
//
// Stored form: one JSON file, "UserDefaults.json", in the store's folder (the standard store's
// is "Library/Preferences" under the home folder):
//   {"format": 1, "values": {KEY: {"type": CODE, "value": NUMBER-OR-TEXT}, ...}}
// CODE is a number's type code, or "@" for a string; a string without a UTF-8 form keeps its
// UTF-16 units as "units": [N, ...] instead of "value". The file is read at the store's first
// use; entries of an unknown shape are skipped. A file that is not such JSON is reported once
// on stderr and moved aside to "UserDefaults.json.damaged" (never overwritten), and the store
// starts empty. Writes go to a temporary file renamed over the old one, so a failed write
// leaves the last good file.
//
// Every member may be called from any thread (one lock per store).

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "Platform/iOS/Foundation/NSString.h"

// A value of the store, as valueForKey answers it.
struct NSUserDefaultsObject
{
    enum Kind
    {
        kNumber,
        kString
    };
    Kind kind = kNumber;
    // Numbers: the type code of the value ('q', 'f', 'd', or any the file held) and the value,
    // as an integer for the integer codes and as a double for 'f' and 'd'.
    char objCType = 'q';
    int64_t integerValue = 0;
    double doubleValue = 0.0;
    // Strings.
    NSStringRef string;

    bool isNumber() const { return kind == kNumber; }
    bool isString() const { return kind == kString; }
    // Integer codes: one of "cCiIsSlLqQ".
    bool hasIntegerType() const;
    // The number's value truncated to 32 bits, as a number's intValue.
    int32_t intValue() const;
    float floatValue() const;
};

class NSUserDefaults
{
public:
    // A store over the folder; an empty folder means "Library/Preferences" under the home
    // folder as it is at the store's first use.
    explicit NSUserDefaults(std::string folder = std::string());

    static NSUserDefaults& standardUserDefaults();

    // ---- values
    // The value under the key, or nothing.
    std::optional<NSUserDefaultsObject> valueForKey(const std::string& key);
    void setInteger(int64_t value, const std::string& key);
    void setFloat(float value, const std::string& key);
    void setDouble(double value, const std::string& key);
    // Stores the string; nil removes the key.
    void setObject(const NSStringRef& value, const std::string& key);
    void removeObjectForKey(const std::string& key);
    // A list the system registers: "AppleLanguages", the device profile's preferred
    // languages, most preferred first. Other keys answer an empty list.
    std::vector<std::string> stringArrayForKey(const std::string& key);

    // Writes the values to the store's file when they changed since the last write. False
    // (and the message "NSUserDefaults: could not write <path>: <reason>" on stderr) when the
    // file could not be written; the values stay and the next call tries again.
    bool synchronize();

    // ---- host side
    // The store's file.
    std::string FilePath();
    int SynchronizeCount() const { return m_Synchronized; }

    static const char* const kFileName; // "UserDefaults.json"

private:
    void Store(const std::string& key, const NSUserDefaultsObject& object);
    // Under m_Mutex.
    void LoadIfNeeded();
    std::string FolderLocked();

    std::mutex m_Mutex;
    std::string m_Folder;
    bool m_Loaded = false;
    bool m_Dirty = false;
    std::map<std::string, NSUserDefaultsObject> m_Values;
    std::atomic<int> m_Synchronized{0};
};
