// Node paths: "node", "node[index]" or "node[index].key".
//
// The parts are cut at the first occurrence of each character in the whole
// text, so each part is defined for every text, whatever its form:
//   node  : the text before the first "["; the whole text when there is none.
//   index : after the first "[" (from the start when there is none) up to the
//           first "]" after it (to the end when there is none). It stays
//           text until it is bound to a statement.
//   key   : the text after the first "."; the whole text when there is none.
// A node path stored in `nodes` contains neither "[" nor ".".
#pragma once

#include <string>

struct NodePathParts {
    std::string node;
    std::string index;
    std::string key;
};

NodePathParts cutNodePath(const std::string& path);
