#include "gui/framework/QWKExitFunctionsHeldBack.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

namespace juce
{

namespace
{

using Registration = int (*) (void (*) (void*), void*, void*);

// The relocations through which a library calls a function it imports: its
// lazily bound PLT entry's, and its GOT entry's when it takes the address.
// Elsewhere nothing is redirected, and nothing is held back.
#if defined(__x86_64__)
constexpr bool redirects = true;
constexpr unsigned jumpSlot = R_X86_64_JUMP_SLOT, globalData = R_X86_64_GLOB_DAT;
#elif defined(__aarch64__)
constexpr bool redirects = true;
constexpr unsigned jumpSlot = R_AARCH64_JUMP_SLOT, globalData = R_AARCH64_GLOB_DAT;
#else
constexpr bool redirects = false;
constexpr unsigned jumpSlot = 0, globalData = 0;
#endif

struct Kept
{
    void (*destructor) (void*);
    void* object;
    void* handle;
};

// The registrations kept, in order. A handful in practice: Mesa's software
// renderer registers six as it first compiles and clears (LLVM's JIT
// listener and error stream, two of its instruction selector's tables, a
// pass's, a texture format table). One beyond these is registered at once.
constexpr std::size_t keptSize = 256;
Kept kept[keptSize];
std::atomic<std::size_t> keptCount { 0 };

std::atomic<bool> holding { false };
thread_local bool holdsBack = false;

// The function the libraries' calls reach otherwise (the C library's, or a
// sanitizer's in front of it), and this binary's load address.
Registration registerForReal = nullptr;
const void* thisBinary = nullptr;
int lastHeldBack = 0;

int registerOrKeep (void (*destructor) (void*), void* object, void* handle)
{
    if (holdsBack && holding.load())
        if (const auto i = keptCount.fetch_add (1); i < keptSize)
        {
            kept[i] = { destructor, object, handle };
            return 0;
        }
    return registerForReal (destructor, object, handle);
}

// Whether `address` lies in one of the object's loaded segments.
bool inside (const dl_phdr_info& info, const void* address)
{
    const auto at = reinterpret_cast<ElfW (Addr)> (address);
    for (int i = 0; i < info.dlpi_phnum; ++i)
    {
        const auto& segment = info.dlpi_phdr[i];
        const auto start = info.dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && at >= start && at < start + segment.p_memsz) return true;
    }
    return false;
}

// Every GOT entry through which the object calls __cxa_atexit, from its
// dynamic section's relocation tables.
// a tie to the C library's internals: docs/developers.md
template <typename Visit>
void forEachRegistrationEntry (const dl_phdr_info& info, Visit&& visit)
{
    const ElfW (Addr) base = info.dlpi_addr;
    const ElfW (Dyn)* dynamic = nullptr;
    for (int i = 0; i < info.dlpi_phnum; ++i)
        if (info.dlpi_phdr[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW (Dyn)*> (base + info.dlpi_phdr[i].p_vaddr);
    if (dynamic == nullptr) return;
    // The dynamic loader turns these offsets into addresses where the
    // section is writable, and leaves them offsets where it is not.
    const auto address = [base] (ElfW (Addr) value) { return base != 0 && value < base ? value + base : value; };
    const ElfW (Sym)* symbols = nullptr;
    const char* names = nullptr;
    const ElfW (Rela)* tables[2] {};
    std::size_t sizes[2] {};
    for (const auto* d = dynamic; d->d_tag != DT_NULL; ++d)
        switch (d->d_tag)
        {
            case DT_SYMTAB: symbols = reinterpret_cast<const ElfW (Sym)*> (address (d->d_un.d_ptr)); break;
            case DT_STRTAB: names = reinterpret_cast<const char*> (address (d->d_un.d_ptr)); break;
            case DT_JMPREL: tables[0] = reinterpret_cast<const ElfW (Rela)*> (address (d->d_un.d_ptr)); break;
            case DT_PLTRELSZ: sizes[0] = d->d_un.d_val; break;
            case DT_RELA: tables[1] = reinterpret_cast<const ElfW (Rela)*> (address (d->d_un.d_ptr)); break;
            case DT_RELASZ: sizes[1] = d->d_un.d_val; break;
            case DT_PLTREL:
                if (d->d_un.d_val != DT_RELA) return; // not this platform's kind
                break;
            default: break;
        }
    if (symbols == nullptr || names == nullptr) return;
    for (int t : { 0, 1 })
        for (std::size_t k = 0; tables[t] != nullptr && k < sizes[t] / sizeof (ElfW (Rela)); ++k)
        {
            const auto& relocation = tables[t][k];
            const auto type = ELF64_R_TYPE (relocation.r_info);
            if (type != jumpSlot && type != globalData) continue;
            if (std::strcmp (names + symbols[ELF64_R_SYM (relocation.r_info)].st_name, "__cxa_atexit") != 0) continue;
            visit (reinterpret_cast<void**> (base + relocation.r_offset));
        }
}

// Writes a GOT entry. Where the dynamic loader made it read-only after
// relocating (the object's RELRO part) it is made writable for the write
// alone; an entry in no writable segment is left as it is (false).
// a tie to the C library's internals: docs/developers.md
bool write (const dl_phdr_info& info, void** entry, void* value)
{
    const auto at = reinterpret_cast<ElfW (Addr)> (entry);
    bool readOnlyAfterRelocation = false, writable = false;
    for (int i = 0; i < info.dlpi_phnum; ++i)
    {
        const auto& segment = info.dlpi_phdr[i];
        const auto start = info.dlpi_addr + segment.p_vaddr;
        if (at < start || at + sizeof (void*) > start + segment.p_memsz) continue;
        if (segment.p_type == PT_GNU_RELRO) readOnlyAfterRelocation = true;
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_W) != 0) writable = true;
    }
    if (! writable) return false;
    if (! readOnlyAfterRelocation)
    {
        __atomic_store_n (entry, value, __ATOMIC_SEQ_CST);
        return true;
    }
    const auto page = (std::uintptr_t) ::sysconf (_SC_PAGESIZE);
    auto* start = reinterpret_cast<void*> (at & ~(page - 1));
    // GOT entries are aligned: one never spans two pages.
    if (::mprotect (start, page, PROT_READ | PROT_WRITE) != 0) return false;
    __atomic_store_n (entry, value, __ATOMIC_SEQ_CST);
    ::mprotect (start, page, PROT_READ);
    return true;
}

// The C library runs these with the dynamic loader's lock held: no library
// comes or goes meanwhile.
int redirect (dl_phdr_info* info, std::size_t, void*)
{
    if (reinterpret_cast<const void*> (info->dlpi_addr) == thisBinary
        || inside (*info, reinterpret_cast<const void*> (registerForReal)))
        return 0;
    forEachRegistrationEntry (*info, [info] (void** entry) {
        const void* now = __atomic_load_n (entry, __ATOMIC_SEQ_CST);
        // Bound to the function, or not yet (its PLT stub): redirected. One
        // another binary of ours redirected is left to it.
        if (now == reinterpret_cast<const void*> (registerForReal) || inside (*info, now))
            write (*info, entry, reinterpret_cast<void*> (&registerOrKeep));
    });
    return 0;
}

int restore (dl_phdr_info* info, std::size_t, void*)
{
    forEachRegistrationEntry (*info, [info] (void** entry) {
        if (__atomic_load_n (entry, __ATOMIC_SEQ_CST) == reinterpret_cast<void*> (&registerOrKeep))
            write (*info, entry, reinterpret_cast<void*> (registerForReal));
    });
    return 0;
}

} // namespace

QWKExitFunctionsHeldBack::QWKExitFunctionsHeldBack()
{
    if (! redirects) return;
    registerForReal = reinterpret_cast<Registration> (::dlsym (RTLD_DEFAULT, "__cxa_atexit"));
    Dl_info self {};
    if (registerForReal == nullptr || ::dladdr (reinterpret_cast<void*> (&registerOrKeep), &self) == 0) return;
    thisBinary = self.dli_fbase;
    keptCount.store (0);
    holding.store (true);
    holdsBack = true;
    ::dl_iterate_phdr (&redirect, nullptr);
}

QWKExitFunctionsHeldBack::~QWKExitFunctionsHeldBack()
{
    holdsBack = false;
    if (! holding.load()) return;
    ::dl_iterate_phdr (&restore, nullptr);
    holding.store (false);
    const auto count = std::min (keptCount.load(), keptSize);
    for (std::size_t i = 0; i < count; ++i)
        // Fails only once exit() has run its whole list: nothing is left to
        // destroy them then.
        registerForReal (kept[i].destructor, kept[i].object, kept[i].handle);
    lastHeldBack = (int) count;
}

void QWKExitFunctionsHeldBack::holdBackHere() noexcept { holdsBack = true; }

int QWKExitFunctionsHeldBack::heldBackLastTime() noexcept { return lastHeldBack; }

} // namespace juce
