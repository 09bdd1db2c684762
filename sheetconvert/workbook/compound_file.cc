/*
 * Finds a named stream in a compound file and returns a copy of its bytes. Opening checks the
 * header, collects the list of FAT sectors, and loads the FAT, the directory and, where there is
 * one, the mini stream with its own table. The lookup then searches the directory and follows the
 * stream's chain through the FAT or the mini FAT, depending on its size. One chain walker serves
 * all these loads and relies on the sector size taken from the header. Opening must succeed before
 * a stream is asked for, since the lookup works on the loaded tables.
 */
#include "sheetconvert/workbook/compound_file.h"

#include <cstdint>
#include <vector>

#include "sheetconvert/workbook/byte_view.h"

namespace {

// Header layout (offsets in the first 512 bytes).
constexpr std::string_view kSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kByteOrderAt = 0x1C;
constexpr std::size_t kSectorShiftAt = 0x1E;
constexpr std::size_t kMiniSectorShiftAt = 0x20;
constexpr std::size_t kFatSectorCountAt = 0x2C;
constexpr std::size_t kFirstDirectorySectorAt = 0x30;
constexpr std::size_t kMiniStreamCutoffAt = 0x38;
constexpr std::size_t kFirstMiniFatSectorAt = 0x3C;
constexpr std::size_t kFirstDifatSectorAt = 0x44;
constexpr std::size_t kDifatSectorCountAt = 0x48;
constexpr std::size_t kHeaderDifatAt = 0x4C;
// The list fills the header exactly: 76 + 109 * 4 = 512, so reading all of it stays within the
// size that open() demands.
constexpr std::size_t kHeaderDifatEntries = 109;

// Special sector numbers; every number from kMaxRegularSector up is no sector.
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;

// Directory entries.
constexpr std::size_t kEntrySize = 128;
constexpr std::size_t kEntryNameLengthAt = 64;
constexpr std::size_t kEntryTypeAt = 66;
constexpr std::size_t kEntryStartSectorAt = 116;
constexpr std::size_t kEntrySizeAt = 120;
constexpr std::size_t kMaxNameBytes = 64;
constexpr uint8_t kTypeStream = 2;
constexpr uint8_t kTypeRoot = 5;

// Equals 1 << 6, the only mini sector shift that open() accepts.
constexpr std::size_t kMiniSectorSize = 64;

class CompoundFile {
public:
    explicit CompoundFile(std::string_view file) : file_(file), view_(file) {}

    bool open(std::string& why);
    std::optional<std::string> stream(std::initializer_list<std::string_view> names,
                                      std::string& why, StreamPlaces* places);

private:
    std::optional<std::string_view> sector(uint32_t index) const;
    bool readChain(const std::vector<uint32_t>& table, uint32_t start,
                   std::optional<uint64_t> size, std::size_t unit, bool mini,
                   std::string& out, std::vector<std::size_t>* places = nullptr) const;
    std::vector<uint32_t> tableOf(const std::string& bytes) const;

    // A view, not a copy: the caller's bytes must outlive this object.
    std::string_view file_;
    ByteView view_;
    std::size_t sectorSize_ = 512;
    // Set for 4096-byte sectors. Otherwise only the low 32 bits of a directory entry's size are
    // used.
    bool version4_ = false;
    uint32_t miniCutoff_ = 4096;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    std::string directory_;
    std::string miniStream_;
    std::vector<std::size_t> miniStreamPlaces_;  // of its sectors in the file
};

// The bytes of a regular sector; the file's last sector may be short.
std::optional<std::string_view> CompoundFile::sector(uint32_t index) const {
    if (index >= kMaxRegularSector) return std::nullopt;
    // The header takes the place of one sector, so sector 0 starts one sector into the file; with
    // 512-byte sectors, sector 2 starts at 1536. The sum is made in 64 bits so that a large index
    // cannot wrap.
    uint64_t offset = (static_cast<uint64_t>(index) + 1) * sectorSize_;
    if (offset >= file_.size()) return std::nullopt;
    return file_.substr(offset, sectorSize_);
}

std::vector<uint32_t> CompoundFile::tableOf(const std::string& bytes) const {
    ByteView table(bytes);
    // Rounding down drops an incomplete last entry, so every read in the loop has its four bytes.
    std::vector<uint32_t> entries(bytes.size() / 4);
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = *table.u32(i * 4);
    return entries;
}

// Follows a chain through `table` (the FAT, or the mini FAT when `mini`),
// appending each unit's bytes to `out`. Without a size the chain runs to its
// end; with one it must reach it, and `out` is cut to it. Each entry is
// visited at most once, so a cycle ends as a broken chain. `places`, when
// given, receives the file offset of each unit.
bool CompoundFile::readChain(const std::vector<uint32_t>& table, uint32_t start,
                             std::optional<uint64_t> size, std::size_t unit, bool mini,
                             std::string& out, std::vector<std::size_t>* places) const {
    out.clear();
    if (places) places->clear();
    // An empty stream succeeds whatever its start sector says; that number is not looked at.
    if (size && *size == 0) return true;
    std::vector<bool> visited(table.size(), false);
    uint32_t index = start;
    while (index != kEndOfChain) {
        // The end mark has already left the loop, so a number outside the table here is a broken
        // link.
        if (index >= table.size() || visited[index]) return false;
        visited[index] = true;
        if (mini) {
            // Mini sector 9 starts at byte 576 of the mini stream; with 512-byte sectors that is
            // 64 bytes into the stream's second sector, and the place recorded below is that
            // sector's file offset plus 64.
            uint64_t offset = static_cast<uint64_t>(index) * unit;
            if (offset >= miniStream_.size()) return false;
            out.append(std::string_view(miniStream_).substr(offset, unit));
            // A unit of the mini stream never straddles two of its sectors.
            if (places)
                places->push_back(miniStreamPlaces_[offset / sectorSize_] + offset % sectorSize_);
        } else {
            auto bytes = sector(index);
            if (!bytes) return false;
            out.append(*bytes);
            if (places) places->push_back((static_cast<std::size_t>(index) + 1) * sectorSize_);
        }
        // Leaves before the next link is read, so a chain that goes on past the declared size is
        // accepted and its rest ignored.
        if (size && out.size() >= *size) break;
        index = table[index];
    }
    // A size of 1000 in 512-byte sectors reads 1024 bytes and is cut to 1000. Fewer bytes than
    // declared means the chain ended early or its last sector was short.
    if (size) {
        if (out.size() < *size) return false;
        out.resize(*size);
    }
    return true;
}

bool CompoundFile::open(std::string& why) {
    // The length test comes first: it guarantees that the header fields dereferenced below have a
    // value.
    if (file_.size() < kHeaderSize || file_.substr(0, kSignature.size()) != kSignature) {
        why = "not a compound file";
        return false;
    }
    uint16_t shift = *view_.u16(kSectorShiftAt);
    // Accepts 512-byte and 4096-byte sectors only, with mini sectors of 64 bytes.
    if (*view_.u16(kByteOrderAt) != 0xFFFE || (shift != 9 && shift != 12) ||
        *view_.u16(kMiniSectorShiftAt) != 6) {
        why = "compound file header is broken";
        return false;
    }
    sectorSize_ = std::size_t{1} << shift;
    version4_ = shift == 12;
    miniCutoff_ = *view_.u32(kMiniStreamCutoffAt);

    // The FAT's sectors are listed in the header and then in a chain of
    // DIFAT sectors, each ending with the number of the next.
    uint32_t fatSectors = *view_.u32(kFatSectorCountAt);
    // The file's sectors, rounded up. The FAT cannot have more, so a false count is refused before
    // a list is built from it.
    uint64_t fileSectors = file_.size() / sectorSize_ + 1;
    if (fatSectors > fileSectors) {
        why = "compound file allocation table is broken";
        return false;
    }
    std::vector<uint32_t> fatSectorList;
    for (std::size_t i = 0; i < kHeaderDifatEntries && fatSectorList.size() < fatSectors; ++i)
        fatSectorList.push_back(*view_.u32(kHeaderDifatAt + i * 4));
    uint32_t difat = *view_.u32(kFirstDifatSectorAt);
    uint32_t difatCount = *view_.u32(kDifatSectorCountAt);
    // The last four bytes of a DIFAT sector are the link to the next one, which leaves 127 entries
    // in a 512-byte sector and 1023 in a 4096-byte one.
    std::size_t perDifat = sectorSize_ / 4 - 1;
    // Not entered when the header's list is enough. With 512-byte sectors, 300 FAT sectors take
    // 109 from the header, 127 from the first DIFAT sector and 64 from the second.
    for (uint32_t n = 0; fatSectorList.size() < fatSectors; ++n) {
        auto bytes = sector(difat);
        if (n >= difatCount || n >= fileSectors || !bytes || bytes->size() < sectorSize_) {
            why = "compound file allocation table is broken";
            return false;
        }
        ByteView list(*bytes);
        for (std::size_t i = 0; i < perDifat && fatSectorList.size() < fatSectors; ++i)
            fatSectorList.push_back(*list.u32(i * 4));
        difat = *list.u32(perDifat * 4);
    }
    std::string fatBytes;
    // The order of the list matters: entry i of the joined bytes describes sector i. A short FAT
    // sector would shift all entries after it, so only whole ones are taken.
    for (uint32_t index : fatSectorList) {
        auto bytes = sector(index);
        if (!bytes || bytes->size() < sectorSize_) {
            why = "compound file allocation table is broken";
            return false;
        }
        fatBytes.append(*bytes);
    }
    fat_ = tableOf(fatBytes);

    // The directory is read without a size, up to the end of its chain. At least one entry must be
    // there, because the root entry is read from offset 0 below.
    if (!readChain(fat_, *view_.u32(kFirstDirectorySectorAt), std::nullopt, sectorSize_, false,
                   directory_) ||
        directory_.size() < kEntrySize) {
        why = "compound file directory is broken";
        return false;
    }

    // Names are at most 31 UTF-16 characters and a final zero; anything else
    // is a broken directory, whoever reads it.
    for (std::size_t at = 0; at + kEntrySize <= directory_.size(); at += kEntrySize) {
        ByteView entry(std::string_view(directory_).substr(at, kEntrySize));
        uint16_t nameLength = *entry.u16(kEntryNameLengthAt);
        uint8_t type = *entry.u8(kEntryTypeAt);
        // Leaves the types 0, 1, 2 and 5. The bound on the name length also keeps the reads of
        // nameMatches() inside the entry.
        if (nameLength > kMaxNameBytes || nameLength % 2 != 0 || type > kTypeRoot ||
            type == 3 || type == 4) {
            why = "compound file directory is broken";
            return false;
        }
    }

    // The root entry's stream holds the small streams in 64-byte units.
    ByteView root(directory_);
    uint32_t firstMiniFat = *view_.u32(kFirstMiniFatSectorAt);
    // Without a mini FAT the table stays empty, and a later lookup of a small stream that is not
    // empty fails at its first link.
    if (*root.u8(kEntryTypeAt) == kTypeRoot && firstMiniFat != kEndOfChain) {
        std::string miniFatBytes;
        uint64_t rootSize = *root.u64(kEntrySizeAt);
        if (!version4_) rootSize &= 0xFFFFFFFF;
        // The mini stream is itself stored in regular sectors, so it is loaded through the FAT.
        // Its places are kept because a small stream's file offsets are worked out from them.
        if (!readChain(fat_, firstMiniFat, std::nullopt, sectorSize_, false, miniFatBytes) ||
            !readChain(fat_, *root.u32(kEntryStartSectorAt), rootSize, sectorSize_, false,
                       miniStream_, &miniStreamPlaces_)) {
            why = "compound file mini stream is broken";
            return false;
        }
        miniFat_ = tableOf(miniFatBytes);
    }
    return true;
}

// A directory entry's name (UTF-16) against an ASCII name, ignoring case.
bool nameMatches(ByteView entry, std::string_view name) {
    uint16_t length = *entry.u16(kEntryNameLengthAt);  // bytes, with the final zero
    // The length counts bytes and includes the final zero: a name of 8 characters needs (8 + 1) *
    // 2 = 18.
    if (length != (name.size() + 1) * 2) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        uint16_t unit = *entry.u16(i * 2);
        auto lower = [](uint32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(unit) != lower(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

std::optional<std::string> CompoundFile::stream(std::initializer_list<std::string_view> names,
                                                std::string& why, StreamPlaces* places) {
    // Names are the outer loop, so an entry with the first name wins even when one with a later
    // name stands earlier in the directory.
    for (std::string_view name : names) {
        for (std::size_t at = 0; at + kEntrySize <= directory_.size(); at += kEntrySize) {
            ByteView entry(std::string_view(directory_).substr(at, kEntrySize));
            if (*entry.u8(kEntryTypeAt) != kTypeStream || !nameMatches(entry, name)) continue;
            uint64_t size = *entry.u64(kEntrySizeAt);
            if (!version4_) size &= 0xFFFFFFFF;
            if (size > file_.size()) {
                why = "compound file stream is longer than the file";
                return std::nullopt;
            }
            std::string bytes;
            // The size alone decides where a stream lies: with a cutoff of 4096, one of 4095 bytes
            // is in the mini stream and one of 4096 in regular sectors.
            bool mini = size < miniCutoff_;
            const std::size_t unit = mini ? kMiniSectorSize : sectorSize_;
            // Must be the same unit that readChain() records starts for, since
            // StreamPlaces::fileOffset() divides by it.
            if (places) places->unit = unit;
            if (!readChain(mini ? miniFat_ : fat_, *entry.u32(kEntryStartSectorAt), size, unit,
                           mini, bytes, places ? &places->starts : nullptr)) {
                why = "compound file stream chain is broken";
                return std::nullopt;
            }
            return bytes;
        }
    }
    why = "no workbook stream in the compound file";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> readCompoundStream(std::string_view file,
                                              std::initializer_list<std::string_view> names,
                                              std::string& why, StreamPlaces* places) {
    CompoundFile compound(file);
    if (!compound.open(why)) return std::nullopt;
    return compound.stream(names, why, places);
}
