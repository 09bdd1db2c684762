/*
 * Parses an XML file under a byte limit applied twice: to the size fstat reports before parsing,
 * and to a running count while libxml2 pulls the bytes through readSome. Source carries the
 * descriptor, the count and the verdict between that callback and readXmlFile.
 */
#include "import/xml_file.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/text_error.h"

namespace {

// The file as libxml2 reads it; counts what it has read, so that a file that
// grows while it is parsed stays bounded too.
struct Source {
    int fd;
    uint64_t bound;
    uint64_t read = 0;
    bool tooLarge = false;
};

int readSome(void* context, char* buffer, int length) {
    Source& source = *static_cast<Source*>(context);
    ssize_t n;
    do n = ::read(source.fd, buffer, static_cast<size_t>(length));
    while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    source.read += static_cast<uint64_t>(n);
    // A file of exactly bound bytes passes; one byte more sets the flag, and -1 reports a read
    // error to libxml2.
    if (source.read > source.bound) {
        source.tooLarge = true;
        return -1;
    }
    return static_cast<int>(n);
}

int closeNothing(void*) { return 0; }  // readXmlFile closes the descriptor

[[noreturn]] void refuse(const std::string& name, uint64_t limit) {
    throw TextError("Error: file \"" + name + "\" is larger than " + std::to_string(limit) + " bytes");
}

}  // namespace

_xmlDoc* readXmlFile(const std::string& name, int parseOptions) {
    Source source{::open(name.c_str(), O_RDONLY | O_CLOEXEC), maxXmlFileBytes()};
    if (source.fd < 0) return nullptr;
    struct stat info{};
    // Only a regular file's size is judged here; a pipe, for example, is bounded by the count
    // alone.
    if (fstat(source.fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<uint64_t>(info.st_size) > source.bound) {
        ::close(source.fd);
        refuse(name, source.bound);
    }
    xmlDocPtr doc = xmlReadIO(readSome, closeNothing, &source, name.c_str(), nullptr, parseOptions);
    ::close(source.fd);
    // The flag tells an oversized file from a malformed one. refuse throws, so the document is
    // freed first.
    if (source.tooLarge) {
        if (doc) xmlFreeDoc(doc);
        refuse(name, source.bound);
    }
    return doc;
}
