#include "Platform/iOS/Foundation/NSUserDefaults.h"
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Platform/iOS/Host/HostDevice.h"

const char* const NSUserDefaults::kFileName = "UserDefaults.json";

namespace NSUserDefaultsDetail
{
const int kFormat = 1;
const char* const kIntegerTypes = "cCiIsSlLqQ";

bool IsIntegerType(char code)
{
    return code != '\0' && std::strchr(kIntegerTypes, code) != nullptr;
}

bool IsRealType(char code)
{
    return code == 'f' || code == 'd';
}

// One entry of the file, or nothing when its shape is unknown.
std::optional<NSUserDefaultsObject> ReadEntry(const rapidjson::Value& entry)
{
    if (!entry.IsObject() || !entry.HasMember("type") || !entry["type"].IsString() || entry["type"].GetStringLength() != 1)
        return std::nullopt;
    const char code = entry["type"].GetString()[0];
    NSUserDefaultsObject object;
    if (code == '@')
    {
        object.kind = NSUserDefaultsObject::kString;
        if (entry.HasMember("value") && entry["value"].IsString())
            object.string = NSString::stringWithUTF8String(std::string_view(entry["value"].GetString(), entry["value"].GetStringLength()));
        else if (entry.HasMember("units") && entry["units"].IsArray())
        {
            std::u16string units;
            for (const rapidjson::Value& unit : entry["units"].GetArray())
            {
                if (!unit.IsUint() || unit.GetUint() > 0xFFFF)
                    return std::nullopt;
                units.push_back(static_cast<char16_t>(unit.GetUint()));
            }
            object.string = NSString::stringWithCharacters(units);
        }
        if (object.string == nullptr)
            return std::nullopt;
        return object;
    }
    if (!entry.HasMember("value"))
        return std::nullopt;
    const rapidjson::Value& value = entry["value"];
    object.objCType = code;
    if (IsIntegerType(code) && value.IsInt64())
        object.integerValue = value.GetInt64();
    else if (IsIntegerType(code) && value.IsUint64())
        object.integerValue = static_cast<int64_t>(value.GetUint64());
    else if (IsRealType(code) && value.IsNumber())
        object.doubleValue = value.GetDouble();
    else
        return std::nullopt;
    return object;
}

std::string WriteFile(const std::map<std::string, NSUserDefaultsObject>& values)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("format");
    writer.Int(kFormat);
    writer.Key("values");
    writer.StartObject();
    for (const auto& [key, object] : values)
    {
        writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        writer.StartObject();
        writer.Key("type");
        if (object.isString())
        {
            writer.String("@");
            const char* utf8 = object.string->UTF8String();
            if (utf8 != nullptr)
            {
                writer.Key("value");
                writer.String(utf8, static_cast<rapidjson::SizeType>(std::strlen(utf8)));
            }
            else
            {
                writer.Key("units");
                writer.StartArray();
                for (char16_t unit : object.string->characters())
                    writer.Uint(unit);
                writer.EndArray();
            }
        }
        else
        {
            const char code[2] = {object.objCType, '\0'};
            writer.String(code);
            writer.Key("value");
            if (IsRealType(object.objCType))
                writer.Double(object.doubleValue);
            else
                writer.Int64(object.integerValue);
        }
        writer.EndObject();
    }
    writer.EndObject();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}
}

bool NSUserDefaultsObject::hasIntegerType() const
{
    return isNumber() && NSUserDefaultsDetail::IsIntegerType(objCType);
}

int32_t NSUserDefaultsObject::intValue() const
{
    if (NSUserDefaultsDetail::IsRealType(objCType))
    {
        // Outside the range the conversion is undefined; the number saturates instead.
        if (!(doubleValue > -2147483649.0))
            return doubleValue != doubleValue ? 0 : INT32_MIN;
        if (doubleValue >= 2147483648.0)
            return INT32_MAX;
        return static_cast<int32_t>(doubleValue);
    }
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(integerValue)));
}

float NSUserDefaultsObject::floatValue() const
{
    if (NSUserDefaultsDetail::IsRealType(objCType))
        return static_cast<float>(doubleValue);
    return static_cast<float>(integerValue);
}

NSUserDefaults::NSUserDefaults(std::string folder)
    : m_Folder(std::move(folder))
{
}

NSUserDefaults& NSUserDefaults::standardUserDefaults()
{
    static NSUserDefaults s_Defaults;
    return s_Defaults;
}

std::string NSUserDefaults::FolderLocked()
{
    if (m_Folder.empty())
    {
        const std::string library = GetUserLibraryDirectory();
        if (!library.empty())
            m_Folder = library + "/Preferences";
    }
    return m_Folder;
}

std::string NSUserDefaults::FilePath()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const std::string folder = FolderLocked();
    return folder.empty() ? std::string() : folder + "/" + kFileName;
}

void NSUserDefaults::LoadIfNeeded()
{
    using namespace NSUserDefaultsDetail;
    if (m_Loaded)
        return;
    m_Loaded = true;
    const std::string folder = FolderLocked();
    if (folder.empty())
        return;
    const std::string path = folder + "/" + kFileName;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return; // no file yet
    std::stringstream text;
    text << file.rdbuf();
    file.close();
    const std::string contents = text.str();
    rapidjson::Document document;
    document.Parse(contents.data(), contents.size());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("values") || !document["values"].IsObject())
    {
        // Kept aside, never overwritten: the values may still be recovered by hand.
        std::fprintf(stderr, "NSUserDefaults: could not read %s; moved it to %s.damaged\n", path.c_str(), path.c_str());
        std::error_code error;
        std::filesystem::rename(path, path + ".damaged", error);
        return;
    }
    for (const auto& member : document["values"].GetObject())
    {
        std::optional<NSUserDefaultsObject> object = ReadEntry(member.value);
        if (object)
            m_Values[std::string(member.name.GetString(), member.name.GetStringLength())] = std::move(*object);
    }
}

std::optional<NSUserDefaultsObject> NSUserDefaults::valueForKey(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    LoadIfNeeded();
    auto found = m_Values.find(key);
    if (found == m_Values.end())
        return std::nullopt;
    return found->second;
}

void NSUserDefaults::Store(const std::string& key, const NSUserDefaultsObject& object)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    LoadIfNeeded();
    m_Values[key] = object;
    m_Dirty = true;
}

void NSUserDefaults::setInteger(int64_t value, const std::string& key)
{
    NSUserDefaultsObject object;
    object.objCType = 'q';
    object.integerValue = value;
    Store(key, object);
}

void NSUserDefaults::setFloat(float value, const std::string& key)
{
    NSUserDefaultsObject object;
    object.objCType = 'f';
    object.doubleValue = value;
    Store(key, object);
}

void NSUserDefaults::setDouble(double value, const std::string& key)
{
    NSUserDefaultsObject object;
    object.objCType = 'd';
    object.doubleValue = value;
    Store(key, object);
}

void NSUserDefaults::setObject(const NSStringRef& value, const std::string& key)
{
    if (value == nullptr)
    {
        removeObjectForKey(key);
        return;
    }
    NSUserDefaultsObject object;
    object.kind = NSUserDefaultsObject::kString;
    object.objCType = '@';
    object.string = value;
    Store(key, object);
}

void NSUserDefaults::removeObjectForKey(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    LoadIfNeeded();
    if (m_Values.erase(key) != 0)
        m_Dirty = true;
}

std::vector<std::string> NSUserDefaults::stringArrayForKey(const std::string& key)
{
    if (key == "AppleLanguages")
        return IOSHost::GetDeviceProfile().appleLanguages;
    return {};
}

bool NSUserDefaults::synchronize()
{
    ++m_Synchronized;
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Dirty)
        return true;
    const std::string folder = FolderLocked();
    if (folder.empty())
    {
        std::fprintf(stderr, "NSUserDefaults: could not write the defaults: no home folder\n");
        return false;
    }
    const std::string path = folder + "/" + kFileName;
    const std::string temporary = path + ".writing";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string contents = NSUserDefaultsDetail::WriteFile(m_Values);
    bool written = false;
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (file)
        {
            file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
            file.close();
            written = !file.fail();
        }
    }
    if (written)
    {
        std::filesystem::rename(temporary, path, error);
        written = !error;
    }
    if (!written)
    {
        std::fprintf(stderr, "NSUserDefaults: could not write %s: %s\n", path.c_str(), std::strerror(errno != 0 ? errno : EIO));
        std::filesystem::remove(temporary, error);
        return false;
    }
    m_Dirty = false;
    return true;
}
