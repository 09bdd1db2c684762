// The signal list's cell rules on arbitrary cells: the first 8 bytes are the
// cell's number, the rest its text. Every rule either gives a value within
// its range or a reason; none may overflow or read past the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sheetconvert/cell_checks.h"

namespace {

void expectWithin(const CellValue& checked, int64_t low, int64_t high) {
    if (checked.ok() && (checked.value < low || checked.value > high)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < sizeof(double)) return 0;
    Cell cell;
    std::memcpy(&cell.number, data, sizeof(double));
    cell.text = std::string(reinterpret_cast<const char*>(data) + sizeof(double), size - sizeof(double));

    expectWithin(checkInputNumber(cell, 48), 1, 48);
    expectWithin(markValue(cell), 0, 1);
    expectWithin(numberValue(cell, 6), 0, 1000);
    expectWithin(numberValue(cell, 10), 0, 65535);
    expectWithin(iecTypeValue(cell), 0, 60);
    expectWithin(linkCellValue(cell, 1), 0, 65535);
    expectWithin(linkCellValue(cell, 2), 0, 16777215);
    expectWithin(responseDelayValue(cell), 0, 32768 + 32400);
    expectWithin(clientLinkMask(*cell.text), 0, UINT32_MAX);
    expectWithin(relayInputValue(cell), 1, 44);
    expectWithin(pulseLengthValue(cell), 10, 10000);
    (void)checkNumberText(cell);
    // A cut name is the text's beginning, of at most 39 characters of up to 4 bytes.
    const std::string cut = cutText(*cell.text, 39);
    if (cut.size() > 4 * 39 || cell.text->compare(0, cut.size(), cut) != 0) std::abort();
    return 0;
}
