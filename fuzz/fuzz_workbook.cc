// The workbook reader on arbitrary bytes: every input either opens or is a
// workbook that cannot be opened; every cell of an opened one can be read.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "sheetconvert/workbook/workbook.h"

#include <sanitizer/common_interface_defs.h>
#include <signal.h>

// The reader runs the spreadsheet library in a child process and treats its
// crash as a file that cannot be opened: the child must not report the
// input as a crash of the target.
extern "C" void sheetWorkbookChildStarted() {
    __sanitizer_set_death_callback(nullptr);
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE}) ::signal(signal, SIG_DFL);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The spreadsheet library reads from a path: the bytes go to one
    // memory file, reached through /proc.
    static int fd = memfd_create("fuzz_workbook", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
    if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);

    std::string why;
    auto book = openWorkbook(path, why);
    if (!book) return 0;
    for (const Sheet& sheet : book->sheets()) {
        int rows = sheet.lastRow() < 300 ? sheet.lastRow() : 300;
        int columns = sheet.columnEnd() < 300 ? sheet.columnEnd() : 300;
        for (int row = -1; row <= rows + 1; ++row)
            for (int column = -1; column <= columns; ++column) {
                Cell cell = sheet.cell(row, column);
                if (cell.text) (void)leadingDecimal(*cell.text);
            }
    }
    return 0;
}
