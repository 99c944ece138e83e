#include "Platform/iOS/UIKit/UIImage.h"
#include "Platform/iOS/Foundation/NSBundle.h"

namespace UIImageDetail
{
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint32_t kLargestSide = 65535;

std::vector<std::string>& Requested()
{
    static std::vector<std::string> s_Names;
    return s_Names;
}

uint32_t BigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}
}

UIImageRef UIImage::imageWithData(const std::vector<uint8_t>& data)
{
    using namespace UIImageDetail;
    // Signature, then the header chunk: length 13, "IHDR", width, height.
    if (data.size() < 24)
        return nullptr;
    for (size_t i = 0; i < sizeof(kPngSignature); ++i)
        if (data[i] != kPngSignature[i])
            return nullptr;
    if (BigEndian32(&data[8]) != 13 || data[12] != 'I' || data[13] != 'H' || data[14] != 'D' || data[15] != 'R')
        return nullptr;
    const uint32_t width = BigEndian32(&data[16]);
    const uint32_t height = BigEndian32(&data[20]);
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide)
        return nullptr;
    return UIImageRef(new UIImage(data, width, height));
}

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name)
{
    UIImageDetail::Requested().push_back(name);
    const std::optional<std::string> path = NSBundle::mainBundle().pathForResource(name, "png");
    return path ? std::make_shared<UIImage>(*path) : nullptr;
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path)
{
    if (path.empty())
        return nullptr;
    return std::make_shared<UIImage>(path);
}

const std::vector<std::string>& UIImage::RequestedNames()
{
    return UIImageDetail::Requested();
}

void UIImage::ClearRequestedNames()
{
    UIImageDetail::Requested().clear();
}
