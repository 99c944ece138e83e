#pragma once
// The views that show images, the activity indicator, and the interface files of the bundle
// (storyboards and nibs). A storyboard answers a plain view controller as its initial one and
// a nib a plain view as its first object. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Platform/iOS/UIKit/UIImage.h"
#include "Platform/iOS/UIKit/UIViews.h"

class UIImageView : public UIView
{
public:
    explicit UIImageView(std::shared_ptr<UIImage> image = nullptr) : m_Image(std::move(image)) {}
    using UIView::UIView;
    const std::shared_ptr<UIImage>& image() const { return m_Image; }
    void setImage(std::shared_ptr<UIImage> image) { m_Image = std::move(image); }

private:
    std::shared_ptr<UIImage> m_Image;
};

class UIActivityIndicatorView : public UIView
{
public:
    explicit UIActivityIndicatorView(int64_t style) : m_Style(style) {}
    int64_t style() const { return m_Style; }
    void startAnimating() { m_Animating = true; }
    void stopAnimating() { m_Animating = false; }
    bool isAnimating() const { return m_Animating; }

private:
    int64_t m_Style;
    bool m_Animating = false;
};

class UIStoryboard
{
public:
    // The bundle's "<name>.storyboardc", or null.
    static std::shared_ptr<UIStoryboard> storyboardWithName(const std::string& name);
    std::shared_ptr<UIViewController> instantiateInitialViewController() const;
};

class UINib
{
public:
    // The bundle's "<name>.nib", or null.
    static std::shared_ptr<UINib> nibWithName(const std::string& name);
    // The nib's top-level objects; the host's nib holds one plain view.
    std::vector<std::shared_ptr<UIView>> instantiate() const;
};
