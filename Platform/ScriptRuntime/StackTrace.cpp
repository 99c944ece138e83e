#include "Platform/ScriptRuntime/StackTrace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <elf.h>
#include <execinfo.h>
#include <fstream>
#include <link.h>
#include <mutex>

namespace managed
{
namespace StackTraceFile
{
struct Symbol
{
    uintptr_t start;
    uintptr_t size;
    uint32_t nameOffset;
};

// The executable's function symbols, read once from its own file.
struct SymbolTable
{
    std::mutex mutex;
    bool loaded = false;
    uintptr_t loadBias = 0;
    std::vector<Symbol> symbols;
    std::string names;
    std::vector<std::string> scriptNamespaces{"System::", "KelvoEngine::", "KelvoEngineInternal::", "game::"};
};

SymbolTable& GetTable()
{
    static SymbolTable* table = new SymbolTable();
    return *table;
}

int FindMainProgram(dl_phdr_info* info, size_t, void* data)
{
    // The first entry is the main program.
    *static_cast<uintptr_t*>(data) = info->dlpi_addr;
    return 1;
}

template<class T>
bool ReadAt(std::ifstream& file, uint64_t offset, T* out, size_t count)
{
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(sizeof(T) * count));
    return static_cast<size_t>(file.gcount()) == sizeof(T) * count;
}

void Load(SymbolTable& table)
{
    table.loaded = true;
    dl_iterate_phdr(&FindMainProgram, &table.loadBias);
    std::ifstream file("/proc/self/exe", std::ios::binary);
    if (!file)
        return;
    Elf64_Ehdr header;
    if (!ReadAt(file, 0, &header, 1) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 || header.e_shnum > 4096)
        return;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!ReadAt(file, header.e_shoff, sections.data(), sections.size()))
        return;
    // The full symbol table when the file has one, else the dynamic one.
    const Elf64_Shdr* symbols = nullptr;
    for (const Elf64_Shdr& section : sections)
        if (section.sh_type == SHT_SYMTAB)
            symbols = &section;
    if (symbols == nullptr)
        for (const Elf64_Shdr& section : sections)
            if (section.sh_type == SHT_DYNSYM)
                symbols = &section;
    if (symbols == nullptr || symbols->sh_link >= sections.size() || symbols->sh_entsize != sizeof(Elf64_Sym))
        return;
    const Elf64_Shdr& strings = sections[symbols->sh_link];
    const uint64_t kLimit = uint64_t(1) << 30;
    if (symbols->sh_size > kLimit || strings.sh_size > kLimit)
        return;
    std::vector<Elf64_Sym> entries(symbols->sh_size / sizeof(Elf64_Sym));
    table.names.resize(strings.sh_size);
    if (!ReadAt(file, symbols->sh_offset, entries.data(), entries.size()) || !ReadAt(file, strings.sh_offset, table.names.data(), table.names.size()))
    {
        table.names.clear();
        return;
    }
    if (!table.names.empty())
        table.names.back() = '\0';
    for (const Elf64_Sym& entry : entries)
    {
        if (ELF64_ST_TYPE(entry.st_info) != STT_FUNC || entry.st_value == 0 || entry.st_name >= table.names.size())
            continue;
        table.symbols.push_back({static_cast<uintptr_t>(entry.st_value) + table.loadBias, static_cast<uintptr_t>(entry.st_size), entry.st_name});
    }
    std::sort(table.symbols.begin(), table.symbols.end(), [](const Symbol& a, const Symbol& b) { return a.start < b.start; });
}

std::string Demangle(const char* name)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || demangled == nullptr)
        return name;
    std::string result(demangled);
    std::free(demangled);
    return result;
}

std::string Lookup(void* address)
{
    SymbolTable& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (!table.loaded)
        Load(table);
    uintptr_t value = reinterpret_cast<uintptr_t>(address);
    auto after = std::upper_bound(table.symbols.begin(), table.symbols.end(), value, [](uintptr_t v, const Symbol& s) { return v < s.start; });
    if (after == table.symbols.begin())
        return std::string();
    const Symbol& symbol = *(after - 1);
    if (symbol.size != 0 && value >= symbol.start + symbol.size)
        return std::string();
    return Demangle(table.names.c_str() + symbol.nameOffset);
}

bool IsScriptFrame(const std::string& name)
{
    SymbolTable& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (const std::string& prefix : table.scriptNamespaces)
        if (name.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

// "game::Team::Score(int)" becomes "Team:Score (int)".
std::string FormatFrame(const std::string& name)
{
    const size_t open = FindParameterListStart(name);
    std::string function = open == std::string::npos ? name : name.substr(0, open);
    std::string parameters = open == std::string::npos ? std::string() : name.substr(open);
    size_t split = function.rfind("::");
    std::string owner = split == std::string::npos ? std::string() : function.substr(0, split);
    std::string method = split == std::string::npos ? function : function.substr(split + 2);
    if (owner.compare(0, 6, "game::") == 0)
        owner.erase(0, 6);
    std::string dotted;
    for (size_t i = 0; i < owner.size(); ++i)
    {
        if (owner.compare(i, 2, "::") == 0)
        {
            dotted.push_back('.');
            ++i;
        }
        else
            dotted.push_back(owner[i]);
    }
    std::string line = dotted.empty() ? method : dotted + ":" + method;
    if (!parameters.empty())
        line += " " + parameters;
    return line;
}
}

std::vector<void*> CaptureStackFrames(int skip)
{
    void* buffer[64];
    int count = backtrace(buffer, 64);
    std::vector<void*> frames;
    int first = skip + 1; // this function
    for (int i = first; i < count; ++i)
        frames.push_back(buffer[i]);
    return frames;
}

std::string DescribeFrame(void* address)
{
    // A return address points after the call: look up the call itself.
    return StackTraceFile::Lookup(static_cast<char*>(address) - 1);
}

std::string FormatStackTrace(const std::vector<void*>& frames)
{
    std::string text;
    for (void* frame : frames)
    {
        std::string name = DescribeFrame(frame);
        if (name.empty() || !StackTraceFile::IsScriptFrame(name))
            continue;
        text += StackTraceFile::FormatFrame(name);
        text.push_back('\n');
    }
    return text;
}

std::string CurrentStackTrace(int skip)
{
    return FormatStackTrace(CaptureStackFrames(skip + 1));
}

size_t FindParameterListStart(std::string_view name)
{
    int depth = 0;
    for (size_t i = 0; i < name.size(); ++i)
    {
        if (name[i] == '<')
            ++depth;
        else if (name[i] == '>')
            --depth;
        else if (name[i] == '(' && depth == 0)
            return i;
    }
    return std::string_view::npos;
}

bool IsScriptFunctionName(const std::string& name)
{
    return StackTraceFile::IsScriptFrame(name);
}

void AddScriptNamespace(std::string_view prefix)
{
    StackTraceFile::SymbolTable& table = StackTraceFile::GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    std::string text(prefix);
    for (const std::string& existing : table.scriptNamespaces)
        if (existing == text)
            return;
    table.scriptNamespaces.push_back(text);
}
}
