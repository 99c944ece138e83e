#pragma once
// Grab passes: a pass that draws nothing but copies what has been rendered so far into a
// temporary render texture and publishes it under a shader property ("_GrabTexture" unless the
// pass names another), so that later passes can sample the screen behind them.
//
// A named grab is taken once per frame and shared by every later grab of that name; an unnamed
// grab is taken anew each time (the previous unnamed temporary goes back to the pool first).
// The temporaries come from the render buffer manager, are named "GrabPass Temp" and live
// until ReleaseGrabTextures after the camera has rendered.
//
// Two forms: the immediate one (ApplyGrabPass) copies when the pass is applied; the recorded
// one (RecordGrabPass while a render loop builds its draw list, ApplyRecordedGrabPass when the
// draw runs) keeps one GrabTextureSet record per grab property and copies at apply time, an
// unnamed record at every use, a named one at its first use only.
//
// Main thread (or the thread that renders); the temporaries are process-wide.

#include <cstdint>
#include <map>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/RenderTextureDesc.h"
#include "Runtime/Memory/MemoryLabels.h"

class Camera;
class RenderTexture;
class ShaderPass;
class ShaderPassContext;
class ShaderPropertySheet;

// One prepared grab of a recording render loop.
struct GrabPassRecord
{
    // Bits of flags.
    static constexpr uint32_t kUnnamed = 0x1;
    static constexpr uint32_t kGrabbed = 0x2; // copied (or its texture reused) this frame

    ShaderPropertySheet* sheet = nullptr; // holds the one texture property; owned, the set's label
    TextureID nativeTexture = 0;
    RenderSurfaceHandle surface = nullptr; // the surface the copy lands in
    int32_t width = 0, height = 0; // the temporary's header
    float texelWidth = 0.0f, texelHeight = 0.0f;
    RectInt grabRect;
    uint32_t flags = 0;
};

// The grab records of one recording render loop, by grab property id.
class GrabTextureSet
{
public:
    explicit GrabTextureSet(MemLabelId label) : m_Label(label) {}
    ~GrabTextureSet() { Clear(); }
    GrabTextureSet(const GrabTextureSet&) = delete;
    GrabTextureSet& operator=(const GrabTextureSet&) = delete;

    // Destroys every record's sheet and record, then empties the set.
    void Clear();
    const GrabPassRecord* Find(int32_t propertyID) const;
    GrabPassRecord* Find(int32_t propertyID);
    size_t Size() const { return m_Records.size(); }
    MemLabelId GetLabel() const { return m_Label; }
    // Takes ownership of a record allocated with the set's label.
    void Insert(int32_t propertyID, GrabPassRecord* record) { m_Records[propertyID] = record; }

private:
    MemLabelId m_Label;
    std::map<int32_t, GrabPassRecord*> m_Records;
};

// The descriptor grab temporaries are made with: the active render texture's size and format
// (0x482 flags when it scales dynamically), else the camera's pixel rectangle and default
// colour format (0x482 with dynamic resolution); no depth; sRGB bit added when the colour
// format is not the device's default. grabRect gets the whole texture or the pixel rectangle.
RenderTextureDesc ComputeGrabTextureDesc(const Camera& camera, RectInt& grabRect);

// The grab temporary for the property: unnamed gives a new one each call (the previous one
// released first); named gives the one of this frame (reused = true) or a new one. A new one is
// created, set for non-flipped rendering and bilinear filtering, and, with grabNow, filled with
// the grab rectangle of the current target. Null when the pool gives none.
RenderTexture* GetGrabTexture(const Camera& camera, int32_t propertyID, bool unnamed, bool grabNow, bool& reused);

// The pass's grab property: its grab texture name, "_GrabTexture" for -1 (then unnamed).
int32_t GetGrabPassProperty(const ShaderPass& pass, bool& unnamed);

// The immediate form: nothing without a current camera; else grabs now and publishes the
// texture in the context's sheet with scale (1, 1) and offset (0, 0).
void ApplyGrabPass(const ShaderPass& pass, const ShaderPassContext& context);
// Prepares the record of the pass's grab property (true when one exists already). False when
// no temporary came back or it has no native texture; then nothing is recorded.
bool RecordGrabPass(GrabTextureSet& set, const ShaderPass& pass, const Camera& camera);
// Copies into the record's texture now unless it is named and already grabbed, then publishes
// its texture property in the context's sheet. Nothing when the set holds no record.
void ApplyRecordedGrabPass(const ShaderPass& pass, const ShaderPassContext& context, GrabTextureSet& set);

// Returns the unnamed and every named temporary to the pool (after a camera has rendered).
void ReleaseGrabTextures();
// Drops the temporaries without releasing them (graphics shutdown).
void ForgetGrabTextures();

// ---- for tests
// The unnamed temporary (may be null) and the number of named ones.
RenderTexture* GetUnnamedGrabTexture();
int32_t GetNamedGrabTextureCount();
