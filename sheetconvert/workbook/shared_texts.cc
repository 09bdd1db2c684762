#include "sheetconvert/workbook/shared_texts.h"

#include "sheetconvert/workbook/biff_records.h"
#include "sheetconvert/workbook/biff_scan.h"
#include "sheetconvert/workbook/byte_view.h"

namespace {

// Reads across the record bodies as though they were one.
class Bodies {
public:
    explicit Bodies(const RecordBodies& bodies) : bodies_(bodies) { settle(); }

    bool atEnd() const { return part_ == bodies_.size(); }
    bool atRecordStart() const { return at_ == 0; }
    std::size_t leftInRecord() const { return atEnd() ? 0 : bodies_[part_].size() - at_; }

    // Appends `n` bytes to `out` (when given); false when the bodies end first.
    bool take(std::size_t n, std::string* out = nullptr) {
        while (n > 0) {
            if (atEnd()) return false;
            std::size_t step = std::min(n, leftInRecord());
            if (out) out->append(bodies_[part_].substr(at_, step));
            at_ += step;
            n -= step;
            settle();
        }
        return true;
    }
    std::optional<uint32_t> number(std::size_t size) {
        std::string bytes;
        if (!take(size, &bytes)) return std::nullopt;
        uint32_t value = 0;
        for (std::size_t i = size; i-- > 0;)
            value = value << 8 | static_cast<unsigned char>(bytes[i]);
        return value;
    }

private:
    // Moves past the ends of records, so that the position is always within one.
    void settle() {
        while (part_ < bodies_.size() && at_ == bodies_[part_].size()) {
            ++part_;
            at_ = 0;
        }
    }
    const RecordBodies& bodies_;
    std::size_t part_ = 0;
    std::size_t at_ = 0;
};

// The characters of one entry as 16-bit units (little-endian), whatever
// width each record gives them; passed over without `units`.
bool readCharacters(Bodies& in, uint32_t count, bool highByte, std::string* units) {
    while (count > 0) {
        // Past the header, a record's start means that the characters go
        // on from the record before.
        if (in.atRecordStart()) {
            auto flags = in.number(1);
            if (!flags) return false;
            highByte = *flags & biff::kStringHighByte;
        }
        std::size_t width = highByte ? 2 : 1;
        std::size_t n = std::min<std::size_t>(count, in.leftInRecord() / width);
        if (n == 0) return false;  // a record ends inside a character, or the bodies end
        std::string bytes;
        in.take(n * width, units ? &bytes : nullptr);
        for (std::size_t i = 0; units && i < n; ++i) {
            *units += bytes[i * width];
            *units += highByte ? bytes[i * width + 1] : '\0';
        }
        count -= static_cast<uint32_t>(n);
    }
    return true;
}

// Walks the first `count` entries: `holdsEmpty` tells whether one of them is
// empty, `texts` (when given) receives them, each counted in `account`. False
// when an entry leaves the bodies or the account passes its bound.
bool walkEntries(const RecordBodies& bodies, uint32_t count, bool& holdsEmpty,
                 std::vector<std::string>* texts, MemoryAccount* account) {
    Bodies in(bodies);
    holdsEmpty = false;
    for (uint32_t entry = 0; entry < count && !in.atEnd(); ++entry) {
        auto characters = in.number(2);
        auto flags = in.number(1);
        if (!characters || !flags) return false;
        std::optional<uint32_t> runs = 0, phonetic = 0;
        if (*flags & biff::kStringRich) runs = in.number(2);
        if (*flags & biff::kStringPhonetic) phonetic = in.number(4);
        std::string units;
        if (!runs || !phonetic ||
            !readCharacters(in, *characters, *flags & biff::kStringHighByte,
                            texts ? &units : nullptr) ||
            !in.take(std::size_t{*runs} * biff::kFormatRunSize) || !in.take(*phonetic))
            return false;
        holdsEmpty = holdsEmpty || *characters == 0;
        if (texts) {
            std::string text = biffCharsToUtf8(units, *characters, true);
            if (!account->take(MemoryAccount::text(text.size()))) return false;
            texts->push_back(std::move(text));
        }
    }
    return true;
}

}  // namespace

bool readSharedTexts(const RecordBodies& bodies, uint32_t count, std::vector<std::string>& texts,
                     MemoryAccount& account) {
    // The table's own entries, at most the count (checked against its bound
    // before), without the growth of a vector.
    if (!account.take(uint64_t{count} * sizeof(std::string))) return false;
    texts.reserve(texts.size() + count);
    bool holdsEmpty;
    return walkEntries(bodies, count, holdsEmpty, &texts, &account);
}

bool sharedTextsHoldAnEmptyOne(const RecordBodies& bodies, uint32_t count) {
    bool holdsEmpty;
    return walkEntries(bodies, count, holdsEmpty, nullptr, nullptr) && holdsEmpty;
}
