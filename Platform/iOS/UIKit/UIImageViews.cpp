#include "Platform/iOS/UIKit/UIImageViews.h"
#include "Platform/iOS/Foundation/NSBundle.h"

namespace UIImageViewsDetail
{
std::vector<std::string>& Requested()
{
    static std::vector<std::string> s_Names;
    return s_Names;
}
}

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name)
{
    UIImageViewsDetail::Requested().push_back(name);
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
    return UIImageViewsDetail::Requested();
}

void UIImage::ClearRequestedNames()
{
    UIImageViewsDetail::Requested().clear();
}

std::shared_ptr<UIStoryboard> UIStoryboard::storyboardWithName(const std::string& name)
{
    return NSBundle::mainBundle().pathForResource(name, "storyboardc") ? std::make_shared<UIStoryboard>() : nullptr;
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateInitialViewController() const
{
    auto controller = std::make_shared<UIViewController>();
    controller->view = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
    return controller;
}

std::shared_ptr<UINib> UINib::nibWithName(const std::string& name)
{
    return NSBundle::mainBundle().pathForResource(name, "nib") ? std::make_shared<UINib>() : nullptr;
}

std::vector<std::shared_ptr<UIView>> UINib::instantiate() const
{
    return {std::make_shared<UIView>(UIScreen::mainScreen().bounds())};
}
