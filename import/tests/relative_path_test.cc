/*
 * Holds PlainPath and ChildIndex to the results of libxml2's own XPath evaluator. One generated
 * document is walked with each plain expression and also evaluated by libxml2, and both must give
 * the same node pointers in the same order. A second test lists expressions for which
 * parseAbsolute must return no path.
 */
#include "import/relative_path.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Children of one element both below and above the count that ChildIndex
// indexes, interleaved with other names, namespaces, text and comments.
std::string document() {
    std::string many;
    for (int i = 1; i <= 150; ++i) {
        // id runs through 0 to 6 while n is unique: id 1 selects n = 1, 8, ... 148, 22 elements of
        // this list, and id 3 together with n 10 selects exactly one.
        many += "<e id=\"" + std::to_string(i % 7) + "\" n=\"" + std::to_string(i) + "\">t" +
                std::to_string(i) + "<a>a" + std::to_string(i) + "</a></e>";
        // An unprefixed name in XPath matches only elements without a namespace, so the walk must
        // pass over p:e here and the default-namespace e below, although both carry id 1.
        if (i % 10 == 0) many += "<p:e id=\"1\">prefixed</p:e><!-- c --><f x=\"" + std::to_string(i) + "\"/>";
        if (i % 25 == 0) many += "<e xmlns=\"urn:d\" id=\"1\">default namespace</e>";
    }
    // Parsed with options 0, the CDATA section stays a node of its own, so SchemaVersion/text()
    // yields two nodes, "v1" and ".0".
    return "<?xml version=\"1.0\"?><!-- before --><Config xmlns:p=\"urn:p\" v=\"1\">"
           "<SchemaVersion>v1<![CDATA[.0]]></SchemaVersion><few><e id=\"1\">one</e><e>two</e></few>"
           "<many>" + many + "</many><many><e id=\"1\">second list</e></many></Config><!-- after -->";
}

TEST(AbsolutePlainPath, SelectsWhatTheXPathEvaluatorSelectsInDocumentOrder) {
    const std::string text = document();
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "doc.xml", nullptr, 0);
    ASSERT_NE(doc, nullptr);
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    ChildIndex kept;  // made by the earlier walks, beside a fresh one
    for (const char* expression :
         {"/Config", "/Config/text()", "/Config/@v", "/Config/@missing", "/Config/SchemaVersion/text()",
          "/Config/few/e", "/Config/few/e/text()", "/Config/many/e", "/Config/many/e/text()",
          "/Config/many/e/a/text()", "/Config/many/e/@n", "/Config/many/e[@id=1]/a/text()",
          "/Config/many/e[@id=\"3\" and @n=10]/text()", "/Config/many/e[@id='1']/@n", "/Config/many/f/@x",
          "/Config/many/missing", "/Missing/many/e", "/Config/many/e/a", "/SchemaVersion"}) {
        const std::optional<PlainPath> path = PlainPath::parseAbsolute(expression);
        ASSERT_TRUE(path) << expression;
        // Running each expression with a new index and with the kept one shows whether entries
        // from earlier walks change a result.
        for (bool fresh : {true, false}) {
            ChildIndex index;
            std::vector<xmlNodePtr> walked;
            path->select(reinterpret_cast<xmlNodePtr>(doc), walked, fresh ? index : kept);
            xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression, context);
            ASSERT_NE(result, nullptr) << expression;
            std::vector<xmlNodePtr> evaluated;
            // The node set can be null when nothing matches; evaluated then stays empty and the
            // walk must be empty too.
            if (result->nodesetval)
                evaluated.assign(result->nodesetval->nodeTab,
                                 result->nodesetval->nodeTab + result->nodesetval->nodeNr);
            xmlXPathFreeObject(result);
            EXPECT_EQ(walked, evaluated) << expression << (fresh ? "" : " (kept index)");
        }
    }
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}

TEST(AbsolutePlainPath, WhatIsMoreThanAPlainPathIsLeftToTheEvaluator) {
    // Several of these are valid XPath, yet even the blanks in [@id = 1] are enough to be turned
    // down.
    for (const char* expression :
         {"/", "/text()", "/@v", "Config", "//e", "/Config//e", "/Config/many[2]/e", "/Config/p:e",
          "/Config/*", "/Config/many/e[@id]", "/Config/many/e[@id = 1]", "/Config/many/e/..",
          "/Config/many/e | /Config/few/e", "/Config/", "/Config/many/e[1]/a", "count(/Config)"})
        EXPECT_FALSE(PlainPath::parseAbsolute(expression)) << expression;
}

}  // namespace
