#pragma once
// Test helper: records the GL calls made through one GLESFunctions table. While it lives,
// every entry of the table is replaced by one that appends {name, arguments} to the journal
// and then calls what the entry held before (Forward()). A test may change entries of
// Forward() to answer calls itself (glGetError, glGetString ...). The destructor puts the
// table back. One recorder at a time.
//
//     GLCallRecorder recorder(api.GetFunctions());
//     api.Disable(kGLCapDepthTest);
//     EXPECT_EQ(1, recorder.Count("glDisable"));

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"

namespace KelvoTesting
{
struct GLCall
{
    std::string name;
    std::vector<double> args; // integers, floats and pointer addresses, as numbers
};

class GLCallRecorder
{
public:
    explicit GLCallRecorder(GLESFunctions& table);
    ~GLCallRecorder();
    GLCallRecorder(const GLCallRecorder&) = delete;
    GLCallRecorder& operator=(const GLCallRecorder&) = delete;

    // The entries calls are forwarded to.
    GLESFunctions& Forward() { return m_Forward; }
    const std::vector<GLCall>& Calls() const { return m_Calls; }
    void Clear() { m_Calls.clear(); }
    int Count(const std::string& name) const;
    std::vector<GLCall> Named(const std::string& name) const;
    // Names of the calls in order, joined by spaces ("glEnable glClear").
    std::string Names() const;

    // ---- used by the recording entries
    static GLCallRecorder* Active() { return s_Active; }
    void Record(int entry, std::vector<double> args) { m_Calls.push_back({kGLESEntryNames[entry], std::move(args)}); }

private:
    static inline GLCallRecorder* s_Active = nullptr;
    GLESFunctions& m_Table;
    GLESFunctions m_Saved;
    GLESFunctions m_Forward;
    std::vector<GLCall> m_Calls;
};

namespace GLCallRecorderImpl
{
template <typename T>
double ArgValue(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<double>(reinterpret_cast<uintptr_t>(value));
    else
        return static_cast<double>(value);
}

template <int Index, auto Member>
struct Entry;
template <int Index, typename R, typename... A, R (*GLESFunctions::*Member)(A...)>
struct Entry<Index, Member>
{
    static R Call(A... args)
    {
        GLCallRecorder* recorder = GLCallRecorder::Active();
        recorder->Record(Index, {ArgValue(args)...});
        auto forward = recorder->Forward().*Member;
        if constexpr (std::is_void_v<R>)
        {
            if (forward != nullptr)
                forward(args...);
        }
        else
            return forward != nullptr ? forward(args...) : R{};
    }
};
}

inline GLCallRecorder::GLCallRecorder(GLESFunctions& table) : m_Table(table), m_Saved(table), m_Forward(table)
{
    s_Active = this;
#define KELVO_GLES_RECORD(name) \
    m_Table.name = &GLCallRecorderImpl::Entry<kGLESEntry_##name, &GLESFunctions::name>::Call;
    KELVO_GLES_ENTRIES(KELVO_GLES_RECORD)
#undef KELVO_GLES_RECORD
}

inline GLCallRecorder::~GLCallRecorder()
{
    m_Table = m_Saved;
    s_Active = nullptr;
}

inline int GLCallRecorder::Count(const std::string& name) const
{
    int count = 0;
    for (const GLCall& call : m_Calls)
        count += call.name == name;
    return count;
}

inline std::vector<GLCall> GLCallRecorder::Named(const std::string& name) const
{
    std::vector<GLCall> result;
    for (const GLCall& call : m_Calls)
        if (call.name == name)
            result.push_back(call);
    return result;
}

inline std::string GLCallRecorder::Names() const
{
    std::string text;
    for (const GLCall& call : m_Calls)
        text += (text.empty() ? "" : " ") + call.name;
    return text;
}
}
