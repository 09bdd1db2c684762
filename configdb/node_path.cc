/*
 * Cuts a path by three independent searches over the whole text. Without a "[", the index search
 * starts at 0, so "a.b" gives node "a.b", index "a.b" and key "b".
 */
#include "configdb/node_path.h"

NodePathParts cutNodePath(const std::string& path) {
    NodePathParts parts;
    const std::size_t open = path.find('[');
    parts.node = path.substr(0, open);

    const std::size_t indexStart = open == std::string::npos ? 0 : open + 1;
    const std::size_t close = path.find(']', indexStart);
    parts.index = path.substr(indexStart, close == std::string::npos ? std::string::npos
                                                                       : close - indexStart);

    const std::size_t point = path.find('.');
    parts.key = point == std::string::npos ? path : path.substr(point + 1);
    return parts;
}
