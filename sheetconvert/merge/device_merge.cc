/*
 * Reads a device template into a libxml2 tree, puts table values into it through the report,
 * logic, relay and IEC merge functions, and saves the tree under the output path. One MergeContext
 * serves the whole run: takeCapacity stores a device's size in it while that device's file is
 * walked, and the IEC merge of device 0, which runs last, reads the stored sizes. The output is
 * opened only after the walk has ended, so a refused template leaves an earlier output as it was.
 */
#include "sheetconvert/merge/device_merge.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "common/conversions.h"
#include "common/file_modes.h"
#include "common/install_paths.h"
#include "common/log_text.h"
#include "common/text_file.h"
#include "sheetconvert/merge/channel_merge.h"
#include "sheetconvert/merge/iec_objects.h"
#include "sheetconvert/merge/xml_edit.h"
#include "sheetconvert/sheet_paths.h"

namespace {

constexpr const char* kParameterFileType = "DVQ_FW10.0";


void silentErrors(void*, const char*, ...) {}
void silentStructuredErrors(void*, xmlErrorPtr) {}

// Frees the whole tree on each return path; node pointers taken from the document are invalid
// afterwards.
struct DocumentFree {
    void operator()(xmlDocPtr document) const { xmlFreeDoc(document); }
};

const char* name(xmlNodePtr node) { return reinterpret_cast<const char*>(node->name); }

// The device's capacities from its deviceTyp value: a group of eight inputs
// per unit of the low nibble's three bits, of relays in the third nibble.
void takeCapacity(xmlNodePtr deviceTyp, MergeContext& context) {
    uint32_t value = 0;
    try {
        value = toUInt32(firstText(deviceTyp).value_or(""));
    } catch (const std::exception&) {
        value = 0;  // no number: no inputs, no relays
    }
    // 774 is 0x306: the low bits give 6, so 48 inputs, and bits 8 to 10 give 3, so 24 relays. The
    // masks hold either count to 56 at most.
    context.capacity[context.device] = {static_cast<int>(value & 7) * 8,
                                        static_cast<int>((value >> 8) & 7) * 8};
}

void logAttribute(MergeContext& context, xmlNodePtr node, const char* attribute) {
    if (auto value = attributeText(node, attribute))
        context.log.printf("; %s = %s", attribute, clientTextForLog(*value).c_str());
}

// The children of AnnunciatorConfig and DeviceConfiguration.
void mergeConfigChildren(xmlNodePtr parent, MergeContext& context) {
    for (xmlNodePtr child : ElementChildren(parent)) {
        if (isNamed(child, "deviceName")) {
            context.log.printf("L2: %s %s\n", name(child), clientTextForLog(firstText(child).value_or("")).c_str());
            continue;
        }
        context.log.printf("L2: %s", name(child));
        logAttribute(context, child, "pcsNew");
        logAttribute(context, child, "type");
        auto text = firstText(child);
        // Text that starts with a blank or line feed is layout between child elements and is not
        // logged. Without the cast, the first byte of a letter such as Ö (0xC3) would be negative
        // where char is signed and would fail the test.
        if (text && !text->empty() && static_cast<unsigned char>((*text)[0]) > ' ')
            context.log.printf(" val = %s ", clientTextForLog(*text).c_str());
        context.log.printf("\n");
        // Capacity is stored when deviceTyp is reached, so device 0's deviceTyp has to stand
        // before its protocols element, whose merge checks channels against it.
        if (isNamed(child, "deviceTyp")) takeCapacity(child, context);
        else if (isNamed(child, "reportCollection")) mergeReports(child, context);
        else if (isNamed(child, "logicConf")) mergeLogicObjects(child, context);
        else if (isNamed(child, "relaisCardCollection")) mergeRelays(child, context);
    }
}

void mergeProtocols(xmlNodePtr protocols, MergeContext& context) {
    for (xmlNodePtr protocol : ElementChildren(protocols))
        if (isNamed(protocol, "protocol") && attributeText(protocol, "type") == "IEC101-104")
            mergeIecProtocol(protocol, context);
}

// The document saved in its declared encoding, without added formatting,
// every line feed written as CR LF as in the system's other device files.
bool saveDocument(xmlDocPtr document, const std::string& path) {
    xmlChar* bytes = nullptr;
    int size = 0;
    // Characters the chosen encoding cannot hold leave as numeric references, so an ISO-8859-1
    // template stays ISO-8859-1 even when a name contains a euro sign.
    const char* encoding = document->encoding ? reinterpret_cast<const char*>(document->encoding)
                                              : "UTF-8";
    xmlDocDumpFormatMemoryEnc(document, &bytes, &size, encoding, 0);
    if (!bytes) return false;
    std::string text;
    text.reserve(static_cast<std::size_t>(size) + size / 16);
    for (int i = 0; i < size; ++i) {
        // The parser turns CR LF into a single LF, so the dump has bare line feeds, which gain
        // their CR here. The look back at the previous byte keeps an existing CR LF from becoming
        // CR CR LF.
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) text += '\r';
        text += static_cast<char>(bytes[i]);
    }
    xmlFree(bytes);
    // A device's configuration: no more open than the configuration database.
    std::FILE* file = createForWriting(path, kWorkingFileMode);
    if (!file) return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that the file is closed even after a short write; it also reports
    // buffered data that could not be written out.
    return std::fclose(file) == 0 && written;
}

}  // namespace

int mergeDeviceFile(const std::string& templatePath, MergeContext& context,
                    const std::string& outputPath) {
    // Blank text nodes stay (they are the file's layout); no entity is
    // substituted, no DTD loaded, nothing fetched from the network.
    std::unique_ptr<xmlDoc, DocumentFree> document(xmlReadFile(
        templatePath.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!document) {
        // Only device 0 reports a template that cannot be read; for the others the absent output
        // is the only sign.
        if (context.device == 0) std::fprintf(stderr, "Document not parsed successfully. \n");
        return 0;
    }
    xmlNodePtr root = xmlDocGetRootElement(document.get());
    if (!root) {
        std::fprintf(stderr, "empty document\n");
        return 0;
    }
    if (!isNamed(root, "Config")) {
        std::fprintf(stderr, "document of the wrong type, root node != layer0\n");
        return 0;
    }
    for (xmlNodePtr top = root; top; top = ElementChildren::next(top->next)) {
        context.log.printf("L0: %s", name(top));
        if (xmlAttrPtr first = top->properties) {
            const char* attribute = reinterpret_cast<const char*>(first->name);
            auto value = attributeText(top, attribute);
            // Only the first attribute counts: a root with version before type is refused, and one
            // with no attributes at all passes. After this test value is known to hold text, so
            // the log line can dereference it.
            if (std::strcmp(attribute, "type") != 0 || value != kParameterFileType) {
                std::fprintf(stderr, "wrong parameter file %s needed\n", kParameterFileType);
                return 0;
            }
            context.log.printf("; %s = %s", attribute, value->c_str());
        }
        context.log.printf("\n");
        for (xmlNodePtr child : ElementChildren(top)) {
            bool config = isNamed(child, "AnnunciatorConfig");
            bool deviceZero = context.device == 0 &&
                              (isNamed(child, "DeviceConfiguration") || isNamed(child, "protocols"));
            if (!config && !deviceZero) continue;
            context.log.printf("L1: %s \n", name(child));
            if (isNamed(child, "protocols")) mergeProtocols(child, context);
            else mergeConfigChildren(child, context);
        }
    }
    if (!saveDocument(document.get(), outputPath)) {
        std::fprintf(stderr, "cannot save %s\n", outputPath.c_str());
        return 0;
    }
    return 1;
}

int mergeDeviceXml(const SignalTables& tables, const std::string& base) {
    // The library's own error texts would add lines to the error stream.
    xmlSetGenericErrorFunc(nullptr, silentErrors);
    xmlSetStructuredErrorFunc(nullptr, silentStructuredErrors);

    LogFile log;
    log.open(underBase(base, kMergeLogFile), "w", kRunLog);
    MergeContext context{tables, log};
    for (int device = kDeviceCount - 1; device >= 0; --device) {
        if (!tables.deviceInUse[device]) continue;
        context.device = device;
        const std::string name = deviceFileStem(device) + ".xml";
        // The result is dropped, so a refused template does not stop the remaining devices. A file
        // that merely could not be saved has already stored its capacity during the walk.
        mergeDeviceFile(underBase(base, "KVO/cfg/" + name), context,
                        underBase(base, "KVO/tmp/impExcel/" + name));
    }
    return 0;
}
