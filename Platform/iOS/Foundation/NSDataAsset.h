#pragma once
// NSDataAsset: a named blob of bytes from the application's asset catalog. On the host the
// catalog is the folder "res" of the main bundle, one file per asset, the asset name being
// the file's path below that folder.
//
// Names come from engine paths, which come from content and scripts: a name that is empty,
// holds NUL, starts with "/", or has a ".." component is refused, and a file that resolves
// (through links) outside the catalog folder is not read. A refused or missing asset has no
// data. Any thread; the bytes are read once, at creation.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NSDataAsset
{
public:
    // The platform offers the class from system 9.0 on (the device profile decides).
    static bool IsClassAvailable();
    // The asset of that name, with its data when the catalog holds it; null when the class
    // is not available.
    static std::unique_ptr<NSDataAsset> initWithName(const std::string& name);

    const std::string& name() const { return m_Name; }
    // The bytes, or null when the catalog has no such asset.
    const std::vector<uint8_t>* data() const { return m_HasData ? &m_Data : nullptr; }

    // ---- host side
    // True when the name may name an asset (see above).
    static bool IsSafeName(const std::string& name);
    // The catalog folder: "<main bundle>/res".
    static std::string CatalogFolder();

private:
    explicit NSDataAsset(std::string name) : m_Name(std::move(name)) {}
    std::string m_Name;
    std::vector<uint8_t> m_Data;
    bool m_HasData = false;
};
