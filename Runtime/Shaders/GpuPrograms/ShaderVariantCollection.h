#pragma once
// ShaderVariantCollection (class id 200): an asset listing shader variants (a shader, a pass
// type and a keyword set) to compile and upload before their first draw. WarmUp applies each
// matching pass once and draws a degenerate triangle through it, so the device creates the
// GPU programs and pipeline state up front. A collection warms up at most once in its life.
// Main thread.
//
// Stored form, after the NamedObject fields:
//   "m_Shaders" "map" of "pair" {"first" PPtr<Shader>, "second" "ShaderInfo"}
//   ShaderInfo:  "variants" "set" of "VariantInfo"
//   VariantInfo: "keywords" "string" (names sorted byte-wise, single spaces), "passType" "int"
// Reading drops a second entry for a shader already read (the first wins, not merged), and
// registers unknown keywords; pass types outside the light-mode table are kept unchanged.

#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class Shader;

class ShaderVariantCollection final : public NamedObject
{
    KELVO_DECLARE_OBJECT(ShaderVariantCollection, NamedObject)
public:
    // Pass types above this index name no light mode: warm-up skips them.
    static constexpr int32_t kLastPassType = 14;
    // Bytes of one dummy vertex (all six channels).
    static constexpr uint32_t kDummyVertexStride = 60;

    struct VariantInfo
    {
        ShaderKeywordSet keywords;
        int32_t passType = 0;

        static const char* GetTypeString() { return "VariantInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    struct ShaderInfo
    {
        std::vector<VariantInfo> variants; // stored order; neither sorted nor de-duplicated

        static const char* GetTypeString() { return "ShaderInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    typedef std::map<PPtr<Shader>, ShaderInfo> ShaderMap;

    ShaderVariantCollection(MemLabelId label, CreationMode mode);

    // Adds a variant under the shader (the entry is made when missing).
    void AddVariant(PPtr<Shader> shader, const ShaderKeywordSet& keywords, int32_t passType);
    ShaderMap& GetShaders() { return m_Shaders; }
    const ShaderMap& GetShaders() const { return m_Shaders; }
    bool IsWarmedUp() const { return m_WarmedUp; }

    // Applies every listed variant's passes and draws through them once; nothing the second
    // time, nothing on the null device, nothing reported.
    void WarmUp();

protected:
    ~ShaderVariantCollection() override;

private:
    void WarmUpShader(Shader& shader, const ShaderInfo& info, bool canDraw);

    ShaderMap m_Shaders;
    bool m_WarmedUp = false; // never serialized
};
