// The root element of a reader's document, by which the imports tell a
// configuration file from any other XML document.
#include <libxml/tree.h>

#include "import/config_reader.h"

std::string ConfigReader::rootElementName() const {
    const xmlNode* root = doc_ ? xmlDocGetRootElement(doc_) : nullptr;
    if (!root) return "";
    std::string name = reinterpret_cast<const char*>(root->name);
    if (root->ns && root->ns->href)
        name = "{" + std::string(reinterpret_cast<const char*>(root->ns->href)) + "}" + name;
    return name;
}
