// Where static storage lies, for the ownership check of checked builds.
#include "qev/ownership.hpp"

#if defined(QEV_OWNER_CHECKS)

#include <link.h>

#include <cstdint>

namespace qev {

bool in_static_storage(const void* p) noexcept {
    struct Find {
        std::uintptr_t at;
        bool found;
    } find{reinterpret_cast<std::uintptr_t>(p), false};
    // The loadable segments of the program and of every shared object.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            Find& f = *static_cast<Find*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD) continue;
                const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
                if (f.at >= start && f.at - start < ph.p_memsz) {
                    f.found = true;
                    return 1;
                }
            }
            return 0;
        },
        &find);
    return find.found;
}

}  // namespace qev

#endif
