#pragma once
// CALayer: the backing layer of a view, here only its geometry (bounds in points and the
// contents scale) and opacity; the view keeps both in step with its own bounds and content
// scale factor. CAEAGLLayer is the layer an OpenGL ES context draws into: its storage is a
// colour renderbuffer of the layer's pixel size (EAGLContext renderbufferStorage), and each
// presentRenderbuffer reads that renderbuffer back into the layer's last presented frame, so
// the host can look at (and save) what the screen shows. Main thread, or the thread that owns
// the GL context for the storage and present calls.

#include <cstdint>
#include <memory>
#include <string>
#include "Platform/iOS/Host/HostFrames.h"
#include "Platform/iOS/UIKit/UIViews.h"

class EAGLSharegroup;

class CALayer
{
public:
    virtual ~CALayer() = default;
    const CGRect& bounds() const { return m_Bounds; }
    double contentsScale() const { return m_ContentsScale; }
    bool opaque = false;
    // ---- host side: the owning view's geometry
    void SetGeometry(const CGRect& bounds, double contentsScale)
    {
        m_Bounds = bounds;
        m_ContentsScale = contentsScale;
    }

private:
    CGRect m_Bounds;
    double m_ContentsScale = 1.0;
};

// kEAGLDrawablePropertyRetainedBacking and kEAGLDrawablePropertyColorFormat.
struct EAGLDrawableProperties
{
    bool retainedBacking = false;
    std::string colorFormat = "EAGLColorFormatRGBA8";
};
extern const char* const kEAGLColorFormatRGBA8;

class CAEAGLLayer final : public CALayer
{
public:
    ~CAEAGLLayer() override;
    EAGLDrawableProperties drawableProperties;

    // The layer's size in pixels: the bounds times the contents scale, rounded.
    int32_t PixelWidth() const;
    int32_t PixelHeight() const;

    // ---- host side
    // The frame the last presentRenderbuffer showed (bottom row first, as GL reads it).
    const IOSHost::PresentedFrame& LastPresentedFrame() const { return m_LastFrame; }
    int PresentCount() const { return m_Presents; }
    // The main display's layer: its presents are the frames the host player saves.
    bool IsMainDisplayLayer() const { return m_MainDisplay; }
    void SetMainDisplayLayer(bool main) { m_MainDisplay = main; }
    // Set by EAGLContext: the renderbuffer whose storage the layer is (0 none).
    uint32_t StorageRenderbuffer() const { return m_Renderbuffer; }
    const EAGLSharegroup* StorageGroup() const { return m_Group; }
    void SetStorage(const EAGLSharegroup* group, uint32_t renderbuffer)
    {
        m_Group = group;
        m_Renderbuffer = renderbuffer;
    }
    void KeepPresentedFrame(IOSHost::PresentedFrame frame);

private:
    IOSHost::PresentedFrame m_LastFrame;
    int m_Presents = 0;
    bool m_MainDisplay = false;
    const EAGLSharegroup* m_Group = nullptr;
    uint32_t m_Renderbuffer = 0;
};
