#include "Platform/iOS/Foundation/NSDataAsset.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Platform/iOS/Host/HostDevice.h"

namespace NSDataAssetDetail
{
// Assets are small catalog entries; a larger file is no asset.
constexpr long kMaxAssetBytes = 256L * 1024 * 1024;

std::string RealPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(file) : -1;
    ok = ok && length >= 0 && length <= kMaxAssetBytes && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok)
    {
        out.resize(static_cast<size_t>(length));
        ok = length == 0 || std::fread(out.data(), 1, out.size(), file) == out.size();
    }
    std::fclose(file);
    return ok;
}
}

bool NSDataAsset::IsClassAvailable()
{
    return IOSHost::HasDataAssets();
}

std::string NSDataAsset::CatalogFolder()
{
    const std::string bundle = GetMainBundlePath();
    return bundle.empty() || bundle.back() == '/' ? bundle + "res" : bundle + "/res";
}

bool NSDataAsset::IsSafeName(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos || name[0] == '/')
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

std::unique_ptr<NSDataAsset> NSDataAsset::initWithName(const std::string& name)
{
    using namespace NSDataAssetDetail;
    if (!IsClassAvailable())
        return nullptr;
    std::unique_ptr<NSDataAsset> asset(new NSDataAsset(name));
    if (!IsSafeName(name))
        return asset;
    const std::string root = RealPath(CatalogFolder());
    const std::string file = RealPath(CatalogFolder() + "/" + name);
    // Links inside the catalog may not lead out of it.
    if (root.empty() || file.size() <= root.size() + 1 || file.compare(0, root.size(), root) != 0 || file[root.size()] != '/')
        return asset;
    asset->m_HasData = ReadFile(file, asset->m_Data);
    if (!asset->m_HasData)
        asset->m_Data.clear();
    return asset;
}
