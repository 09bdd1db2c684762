// hash_password: reads one password line from standard input and prints its
// yescrypt hash, the form the user file stores. The password never appears
// on a command line. Exit status 1 when no hash could be made.
#include <crypt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main() {
    std::string password;
    if (!std::getline(std::cin, password) || password.empty()) {
        std::cerr << "hash_password: no password on standard input\n";
        return 1;
    }
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting) == nullptr) {
        std::cerr << "hash_password: no salt: " << std::strerror(errno) << "\n";
        return 1;
    }
    struct crypt_data data;
    std::memset(&data, 0, sizeof data);
    const char* hash = crypt_rn(password.c_str(), setting, &data, sizeof data);
    std::memset(&password[0], 0, password.size());
    if (hash == nullptr || hash[0] == '*') {
        std::cerr << "hash_password: hashing failed\n";
        return 1;
    }
    std::printf("%s\n", hash);
    return 0;
}
