/*
 * Reads the version text that a program file carries in a named ELF section, without running the
 * program. The section is found through the section headers and the name table, then searched for
 * a "key=value" line. Offsets and sizes come from the file itself, so each read is checked against
 * the file size first.
 */
#include "webgateway/elf_version.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "webgateway/request_body.h"

namespace {

constexpr uint64_t kMaxSectionBytes = 4096;
// Bounds the header table: 4096 entries of 64 bytes are 256 KiB at most.
constexpr unsigned kMaxSections = 4096;

bool readAt(int fd, uint64_t offset, void* out, std::size_t size, uint64_t fileSize) {
    // Compared by subtraction, since offset + size could wrap around. With a file of 100 bytes,
    // offset 90 and size 20, 20 > 10 refuses the read.
    if (offset > fileSize || size > fileSize - offset) return false;
    return ::pread(fd, out, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

std::optional<std::string> readSection(int fd, uint64_t fileSize) {
    Elf64_Ehdr eh;
    if (!readAt(fd, 0, &eh, sizeof eh, fileSize)) return std::nullopt;
    // The entry size must match because the headers are read straight into an array of Elf64_Shdr,
    // and the name table's index must lie inside that array.
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr) ||
        eh.e_shnum == 0 || eh.e_shnum > kMaxSections || eh.e_shstrndx >= eh.e_shnum)
        return std::nullopt;
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    if (!readAt(fd, eh.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr), fileSize))
        return std::nullopt;
    const Elf64_Shdr& names = sections[eh.e_shstrndx];
    // Counts the terminating zero, so a longer section name with the same beginning does not
    // match.
    const std::size_t wanted = std::strlen(kVersionSection) + 1;
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_type == SHT_NOBITS || s.sh_name >= names.sh_size || names.sh_size - s.sh_name < wanted)
            continue;
        // Receives `wanted` bytes, so kVersionSection may have at most 31 characters.
        char name[32];
        if (!readAt(fd, names.sh_offset + s.sh_name, name, wanted, fileSize)) continue;
        if (std::memcmp(name, kVersionSection, wanted) != 0) continue;
        if (s.sh_size > kMaxSectionBytes) return std::nullopt;
        std::string text(s.sh_size, '\0');
        if (!readAt(fd, s.sh_offset, text.data(), text.size(), fileSize)) return std::nullopt;
        text.resize(std::strlen(text.c_str()));  // the section may end in zero bytes
        return text;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> readVersionSection(const std::string& programFile) {
    int fd = ::open(programFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        text = readSection(fd, static_cast<uint64_t>(st.st_size));
    ::close(fd);
    return text;
}

// "no data" means the section could not be read; an empty string means the key is absent or has no
// value.
std::string readVersionString(const std::string& programFile, const std::string& key) {
    std::optional<std::string> text = readVersionSection(programFile);
    if (!text) return "no data";
    for (const std::string& line : splitTokens(*text, '\n')) {
        std::size_t eq = line.find('=');
        // The whole text before the first '=' must equal the key: "ver" does not find "version=1".
        // Later '=' signs belong to the value.
        if (eq != std::string::npos && line.compare(0, eq, key) == 0) {
            std::string value = line.substr(eq + 1);
            if (!value.empty() && value.back() == '\r') value.pop_back();
            return value;
        }
    }
    return {};
}
