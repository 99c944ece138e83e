#include "Platform/iOS/Metal/MTLLibrary.h"
#include <cctype>
#include <regex>
#include "Platform/iOS/Metal/MTLDevice.h"

namespace MTLLibraryDetail
{
bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool HasWord(const std::string& text, const std::string& word)
{
    if (word.empty())
        return false;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    {
        const bool startOk = at == 0 || !IsIdentifierChar(text[at - 1]);
        const size_t end = at + word.size();
        if (startOk && (end == text.size() || !IsIdentifierChar(text[end])))
            return true;
    }
    return false;
}

MTLFunctionType TypeOf(const std::string& source, const std::string& name)
{
    std::smatch m;
    const std::regex declaration("\\b(vertex|fragment|kernel)\\b[^;{}()]*\\b" + name + "\\s*\\(");
    if (!std::regex_search(source, m, declaration))
        return MTLFunctionTypeVertex;
    return m[1] == "fragment" ? MTLFunctionTypeFragment : (m[1] == "kernel" ? MTLFunctionTypeKernel : MTLFunctionTypeVertex);
}

void PatchOf(const std::string& source, const std::string& name, MTLPatchType& type, int64_t& points)
{
    type = MTLPatchTypeNone;
    points = 0;
    std::smatch m;
    const std::regex patch("\\[\\[\\s*patch\\(\\s*(triangle|quad)\\s*,\\s*(\\d+)\\s*\\)\\s*\\]\\][^;{}()]*\\b" + name
        + "\\s*\\(");
    if (!std::regex_search(source, m, patch))
        return;
    type = m[1] == "triangle" ? MTLPatchTypeTriangle : MTLPatchTypeQuad;
    points = std::stoll(m[2]);
}

std::vector<MTLVertexAttribute> AttributesOf(const std::string& source)
{
    std::vector<MTLVertexAttribute> attributes;
    const std::regex structure("struct\\s+(\\w+)\\s*\\{([^}]*)\\}");
    const std::regex attribute("(\\w+)\\s+(\\w+)\\s*\\[\\[\\s*attribute\\(\\s*(\\d+)\\s*\\)\\s*\\]\\]");
    for (std::sregex_iterator s(source.begin(), source.end(), structure), end; s != end; ++s)
    {
        const std::string structName = (*s)[1];
        const std::string body = (*s)[2];
        const bool controlPoint = source.find("patch_control_point<" + structName + ">") != std::string::npos;
        for (std::sregex_iterator a(body.begin(), body.end(), attribute); a != end; ++a)
        {
            MTLVertexAttribute entry;
            entry.attributeType = MTLDataTypeOfSpelling((*a)[1]);
            entry.name = (*a)[2];
            entry.attributeIndex = std::stoull((*a)[3]);
            entry.patchControlPointData = controlPoint;
            entry.patchData = !controlPoint;
            attributes.push_back(entry);
        }
    }
    return attributes;
}
}

MTLDataType MTLDataTypeOfSpelling(const std::string& spelling)
{
    struct Scalar
    {
        const char* name;
        MTLDataType first; // the one-component type; 2 to 4 components follow
    };
    static const Scalar kScalars[] = {{"float", 3}, {"half", 16}, {"int", 29}, {"uint", 33}, {"short", 37},
        {"ushort", 41}, {"char", 45}, {"uchar", 49}, {"bool", 53}};
    for (const Scalar& s : kScalars)
    {
        const std::string base = s.name;
        if (spelling.compare(0, base.size(), base) != 0)
            continue;
        const std::string rest = spelling.substr(base.size());
        if (rest.empty())
            return s.first;
        if (rest.size() == 1 && rest[0] >= '2' && rest[0] <= '4')
            return s.first + MTLDataType(rest[0] - '1');
        // Matrices: float2x2 = 7 ... float4x4 = 15, half2x2 = 20 ... half4x4 = 28.
        if (rest.size() == 3 && rest[1] == 'x' && (base == "float" || base == "half") && rest[0] >= '2'
            && rest[0] <= '4' && rest[2] >= '2' && rest[2] <= '4')
            return (base == "float" ? 7 : 20) + MTLDataType((rest[0] - '2') * 3 + (rest[2] - '2'));
    }
    return 0;
}

MTLFunction::MTLFunction(MTLDevice& device, std::string name, MTLFunctionType type, MTLPatchType patchType,
    int64_t controlPoints, std::vector<MTLVertexAttribute> attributes)
    : m_Device(device), m_Name(std::move(name)), m_Type(type), m_PatchType(patchType), m_ControlPoints(controlPoints),
      m_Attributes(std::move(attributes))
{
}

MTLRef<MTLFunction> MTLLibrary::newFunctionWithName(const std::string& name) const
{
    using namespace MTLLibraryDetail;
    for (char c : name)
    {
        if (!IsIdentifierChar(c))
            return nullptr;
    }
    if (!HasWord(m_Source, name))
        return nullptr;
    MTLPatchType patchType;
    int64_t points;
    PatchOf(m_Source, name, patchType, points);
    return std::make_shared<MTLFunction>(m_Device, name, TypeOf(m_Source, name), patchType, points,
        AttributesOf(m_Source));
}
