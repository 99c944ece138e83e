#include "Platform/iOS/UIKit/UIImageViews.h"
#include "Platform/iOS/Foundation/NSBundle.h"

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
