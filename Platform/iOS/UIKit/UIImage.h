#pragma once
// Images as the platform hands them over: made from PNG data (a player's photo, an
// achievement's image), sized in points at scale 1 and giving their PNG encoding back
// (UIImagePNGRepresentation), or named by a file of the bundle (a launch image), which keeps
// its path and is not read. imageNamed keeps every name it was asked for, so that the host can
// tell which names a caller tried (main thread only). Images are immutable once made, so any
// thread may read them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class UIImage;
typedef std::shared_ptr<const UIImage> UIImageRef;

class UIImage
{
public:
    // The image of PNG data; null (nil) when the data is not a PNG file with a header chunk
    // giving a size from 1 to 65535 on both sides.
    static UIImageRef imageWithData(const std::vector<uint8_t>& data);
    // The bundle's "<name>.png", or null.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);
    // The file at the path, or null when there is none.
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);

    // ---- host side: the names imageNamed was asked for, in order
    static const std::vector<std::string>& RequestedNames();
    static void ClearRequestedNames();

    // An image of a file, not read (size 0, no PNG data).
    explicit UIImage(std::string path) : m_Path(std::move(path)) {}

    // In points (the pixel size at scale 1).
    double width() const { return m_Width; }
    double height() const { return m_Height; }
    const std::vector<uint8_t>& pngRepresentation() const { return m_Png; }
    // The file it was made from; empty for an image of data.
    const std::string& path() const { return m_Path; }

private:
    UIImage(std::vector<uint8_t> png, uint32_t width, uint32_t height) : m_Png(std::move(png)), m_Width(width), m_Height(height) {}

    std::vector<uint8_t> m_Png;
    double m_Width = 0;
    double m_Height = 0;
    std::string m_Path;
};
