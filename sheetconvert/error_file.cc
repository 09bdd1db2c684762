/*
 * Collects the validation errors as lines in one file; each reporting method builds its line and
 * passes it to write, which also raises the error flag.
 */
#include "sheetconvert/error_file.h"

#include "common/file_modes.h"

bool ErrorFile::open(const std::string& path) {
    close();
    file_ = fopenWorkingFile(path, "w");
    return file_ != nullptr;
}

void ErrorFile::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void ErrorFile::write(const std::string& line) {
    // Set even when no file is open, so an error counts although its text is lost.
    errorFound_ = true;
    if (file_) std::fwrite(line.data(), 1, line.size(), file_);
}

void ErrorFile::deviceNumber(int row) {
    write("Row: " + std::to_string(row) + " column: device number reason: range failure\n");
}

void ErrorFile::inputNumber(int row, Reason reason) {
    write("Row: " + std::to_string(row) + " column: input number reason: " + reasonText(reason));
}

void ErrorFile::columnFailure(int row, const KnownColumn& known, Reason reason) {
    write("Row: " + std::to_string(row) + known.message + reasonText(reason));
}
