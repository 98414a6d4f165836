#pragma once

// The names of the functions at code addresses of this process, including
// those a plug-in binary keeps to itself: our binaries export only their
// format entry points, so dladdr names nothing else in them, but their
// symbol table (.symtab, kept in the built binaries) names every function.

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hosting_test
{

// A code address: the binary it lies in and the function it lies in (its
// mangled name; empty when the binary names none there).
struct CodeLocation
{
    std::string binary;
    std::string function;
};

class BinarySymbols
{
public:
    // `returnAddress` as a call stack holds it: the instruction after the
    // call, looked up one byte back (in the call itself).
    CodeLocation locate (const void* returnAddress)
    {
        const auto address = reinterpret_cast<std::uintptr_t> (returnAddress) - 1;
        Dl_info info {};
        if (dladdr (reinterpret_cast<const void*> (address), &info) == 0 || info.dli_fname == nullptr) return {};
        CodeLocation where { info.dli_fname, {} };
        const auto& table = tableOf (where.binary);
        const auto offset = address - reinterpret_cast<std::uintptr_t> (info.dli_fbase);
        // The last function that starts at or before the offset, if it
        // reaches that far.
        auto found = std::upper_bound (table.begin(), table.end(), offset,
                                       [] (std::uintptr_t o, const Function& f) { return o < f.start; });
        if (found != table.begin() && offset < std::prev (found)->end)
            where.function = std::prev (found)->name;
        else if (info.dli_sname != nullptr)
            where.function = info.dli_sname;
        return where;
    }

    // The readable form of a mangled name.
    static std::string demangled (const std::string& name)
    {
        int status = 0;
        const std::unique_ptr<char, decltype (&std::free)> text (
            abi::__cxa_demangle (name.c_str(), nullptr, nullptr, &status), &std::free);
        return status == 0 && text != nullptr ? std::string (text.get()) : name;
    }

private:
    struct Function
    {
        std::uintptr_t start, end;
        std::string name;
    };
    using Table = std::vector<Function>;

    const Table& tableOf (const std::string& binary)
    {
        auto found = tables.find (binary);
        if (found == tables.end()) found = tables.emplace (binary, read (binary)).first;
        return found->second;
    }

    // The functions of a 64-bit ELF file's symbol table, by start; none when
    // the file cannot be read or has no table.
    static Table read (const std::string& path)
    {
        std::ifstream file (path, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        Table table;
        if (bytes.size() < sizeof (Elf64_Ehdr) || std::memcmp (bytes.data(), ELFMAG, SELFMAG) != 0
            || bytes[EI_CLASS] != ELFCLASS64)
            return table;
        const auto at = [&] (std::size_t offset, std::size_t size) {
            return offset <= bytes.size() && size <= bytes.size() - offset;
        };
        Elf64_Ehdr header;
        std::memcpy (&header, bytes.data(), sizeof header);
        if (! at (header.e_shoff, (std::size_t) header.e_shnum * sizeof (Elf64_Shdr))) return table;
        std::vector<Elf64_Shdr> sections (header.e_shnum);
        std::memcpy (sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof (Elf64_Shdr));

        for (const auto& section : sections)
        {
            if (section.sh_type != SHT_SYMTAB || section.sh_link >= sections.size()) continue;
            const auto& strings = sections[section.sh_link];
            if (! at (section.sh_offset, section.sh_size) || ! at (strings.sh_offset, strings.sh_size)) continue;
            for (std::size_t i = 0; i + 1 <= section.sh_size / sizeof (Elf64_Sym); ++i)
            {
                Elf64_Sym symbol;
                std::memcpy (&symbol, bytes.data() + section.sh_offset + i * sizeof (Elf64_Sym), sizeof symbol);
                if (ELF64_ST_TYPE (symbol.st_info) != STT_FUNC || symbol.st_size == 0
                    || symbol.st_name >= strings.sh_size)
                    continue;
                const char* name = bytes.data() + strings.sh_offset + symbol.st_name;
                table.push_back ({ symbol.st_value, symbol.st_value + symbol.st_size,
                                   std::string (name, strnlen (name, strings.sh_size - symbol.st_name)) });
            }
        }
        std::sort (table.begin(), table.end(), [] (const Function& a, const Function& b) { return a.start < b.start; });
        return table;
    }

    std::map<std::string, Table> tables;
};

} // namespace hosting_test
