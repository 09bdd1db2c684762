/*
 * Finds and replaces lines in small configuration files, creates private files, and makes and
 * checks password hashes. findConfigLine and replaceConfigLine share readLine and lineMatches, so
 * they agree on where a line ends and on which lines are skipped. A replacement is written to a
 * second file and renamed over the first after both streams are closed. hashPassword makes the
 * value that passwordMatches later accepts, and both go through cryptWith.
 */
#include "webgateway/user_file.h"

#include <crypt.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/file_modes.h"
#include "common/file_replacement.h"
#include "common/log_file.h"
#include "common/session_table.h"
#include "common/text_file.h"

namespace {

// With the line "admin:x:0" and the key "adm", FirstField fails because the whole first field must
// be equal, while Contains matches. A line without ':' is compared as a whole.
bool lineMatches(const std::string& line, std::string_view key, LineMatch match) {
    if (line.empty() || line[0] == '#') return false;
    if (match == LineMatch::Contains) return line.find(key) != std::string::npos;
    return std::string_view(line).substr(0, line.find(':')) == key;
}

// Reads one line without its '\n'; false at the end of the file.
bool readLine(std::FILE* f, std::string& line, bool& hadNewline) {
    line.clear();
    hadNewline = false;
    // An int, so that EOF stays distinct from a byte 0xFF. A read error also looks like the end
    // here, which is why replaceConfigLine asks ferror afterwards.
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            hadNewline = true;
            return true;
        }
        line += static_cast<char>(c);
    }
    // A last line without '\n' still counts as a line, with `hadNewline` false.
    return !line.empty();
}

// Hash of `password` with the setting (salt) `setting`; empty on failure.
std::string cryptWith(const std::string& password, const char* setting) {
    // The work area is large, so it lives on the heap and not on the stack.
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char* out = crypt_rn(password.c_str(), setting, data.get(), sizeof(crypt_data));
    // crypt reports failure by a null pointer or by a string starting with '*', which must not
    // pass as a hash.
    if (!out || out[0] == '*') return {};
    return out;
}

}  // namespace

int findConfigLine(const std::string& file, std::string_view user, std::string& line,
                   LogFile* trace) {
    std::FILE* f = std::fopen(file.c_str(), "re");
    if (trace) {
        trace->printf("fileName %s\n", file.c_str());
        trace->printf("pFile %d\n", f ? 1 : 0);
    }
    if (!f) return -1;
    std::string l;
    bool nl;
    int result = -2;
    while (readLine(f, l, nl)) {
        // Files with "\r\n" line ends give the same result as those with '\n'. The first match
        // ends the search, and `line` is untouched without one.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (lineMatches(l, user, LineMatch::FirstField)) {
            line = l;
            result = 0;
            break;
        }
    }
    std::fclose(f);
    return result;
}

int replaceConfigLine(const std::string& file, std::string_view key, std::string_view newLine,
                      LineMatch match, LogFile* trace) {
    std::FILE* in = std::fopen(file.c_str(), "re");
    if (!in) return -1;
    FileReplacement copy(file, kSecretFileMode, kSecretFileMode);
    std::string reason;
    std::FILE* out = copy.begin(reason) ? createForWriting(copy.newFile(), kSecretFileMode) : nullptr;
    if (!out) {
        std::fclose(in);
        return -1;
    }
    std::string l;
    bool nl;
    while (readLine(in, l, nl)) {
        // The key is compared without the '\r', but lines that do not match are copied from `l`,
        // so they keep their bytes, including a missing final '\n'. A replaced line keeps its '\r'
        // and gets a '\n' in either case. No match at all still ends with 0.
        std::string bare = l;
        bool cr = !bare.empty() && bare.back() == '\r';
        if (cr) bare.pop_back();
        if (lineMatches(bare, key, match)) {
            std::fwrite(newLine.data(), 1, newLine.size(), out);
            std::fputs(cr ? "\r\n" : "\n", out);
        } else {
            std::fwrite(l.data(), 1, l.size(), out);
            if (nl) std::fputc('\n', out);
        }
    }
    const bool readFailed = std::ferror(in) != 0;
    std::fclose(in);
    bool ok = !readFailed && std::fflush(out) == 0;
    // fclose stands first so that the stream is closed even when an earlier step failed.
    ok = (std::fclose(out) == 0) && ok;
    if (!ok || !copy.commit(reason)) return -1;
    if (trace) trace->printf("psw: %s hlp: %s\n", file.c_str(), copy.newFile().c_str());
    return 0;
}

int createPrivateFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    // O_EXCL makes the open fail if something, even a link, has appeared at the path since the
    // unlink.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

bool passwordMatches(const std::string& field, const std::string& password) {
    if (!field.empty() && field[0] == '$') {
        // A stored hash carries its own method and salt, so it serves as the setting: the right
        // password reproduces the field. If the field is no usable setting, the result is empty
        // and the comparison below treats it as plain text.
        std::string hashed = cryptWith(password, field.c_str());
        if (!hashed.empty()) return equalConstantTime(hashed, field);
    }
    return equalConstantTime(field, password);
}

std::string hashPassword(const std::string& password) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // With no random bytes passed in, the library draws the salt itself, so hashing one password
    // twice gives different strings; compare through passwordMatches.
    if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting)) return {};
    return cryptWith(password, setting);
}
