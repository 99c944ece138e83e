#pragma once
// Images as the platform hands them over (a player's photo, an achievement's image): made from
// PNG data, sized in points at scale 1, and giving their PNG encoding back
// (UIImagePNGRepresentation). Immutable once made, so any thread may read them.

#include <cstdint>
#include <memory>
#include <vector>

class UIImage;
typedef std::shared_ptr<const UIImage> UIImageRef;

class UIImage
{
public:
    // The image of PNG data; null (nil) when the data is not a PNG file with a header chunk
    // giving a size from 1 to 65535 on both sides.
    static UIImageRef imageWithData(const std::vector<uint8_t>& data);

    // In points (the pixel size at scale 1).
    double width() const { return m_Width; }
    double height() const { return m_Height; }
    const std::vector<uint8_t>& pngRepresentation() const { return m_Png; }

private:
    UIImage(std::vector<uint8_t> png, uint32_t width, uint32_t height) : m_Png(std::move(png)), m_Width(width), m_Height(height) {}

    std::vector<uint8_t> m_Png;
    double m_Width;
    double m_Height;
};
