/*
 * Checks what ConfigReader gives for text, attributes, counts, tables and schema checks on small
 * documents written to a temporary directory. ReaderTest adds a database of defaults for reads
 * that select nothing; SchemaCheckTest works from inside its directory, because schema and log are
 * found by relative names. The largest group compares reads below a Scope with reads of the same
 * path written out in full. It does so through outcome(), which turns values and failures alike
 * into text, so both ways must also fail alike.
 */
#include "import/config_reader.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "configdb/file_helpers.h"
#include "import/tests/import_fixture.h"
#include "configdb/testing/test_database.h"

namespace {

class ReaderTest : public ::testing::Test {
protected:
    ReaderTest() {
        // One node with one item: "/configData[0].configName" leads to "fromDefaults", and any
        // other item name has no default.
        createTestDatabase(defaultsPath_, R"(
INSERT INTO nodes VALUES (5, '/configData', 'configData', 1, 0, 0, 1, 0, 3, '');
INSERT INTO dataItems VALUES (5, 0, 'configName', 'fromDefaults', 'string', 0);
)");
        defaults_.openDatabase(defaultsPath_);
    }

    // A reader on a document made of `body`.
    ConfigReader& load(const std::string& body) {
        // Each call overwrites the same doc.xml and loads it into the same reader, so a second
        // load in a test replaces the first document, and references returned earlier then show
        // the new one.
        reader_.loadFile(writeTextFile(dir_.file("doc.xml"), body));
        return reader_;
    }

    // Members are built in this order: the path needs the directory, and the reader gets the
    // address of the database. Destruction runs backwards, so the reader goes before the database
    // it points to.
    TempDirectory dir_;
    std::string defaultsPath_ = dir_.file("defaults.db");
    ConfigDatabase defaults_{kIngestraProfile};
    ConfigReader reader_{&defaults_};
};

TEST_F(ReaderTest, TextReadsTakeTheFirstTextNodeUntrimmedAndFallBackWhenNothingIsSelected) {
    ConfigReader& r = load(R"(<Config><configName> spaced </configName><empty/>
<AnnunciatorConfig><deviceTyp> 17 </deviceTyp></AnnunciatorConfig>
<item id="1">first</item><item id="1">second</item></Config>)");
    // The blanks around the text are part of the expected value.
    EXPECT_EQ(r.getTextByPath("/Config/configName/", ""), " spaced ");
    EXPECT_EQ(r.getTextOrDefault("/Config/AnnunciatorConfig/deviceTyp/", "0"), " 17 ");
    // Missing element and empty element alike: the committed default.
    EXPECT_EQ(r.getTextByPath("/Config/missing/", "/configData[0].configName"), "fromDefaults");
    EXPECT_EQ(r.getTextByPath("/Config/empty/", "/configData[0].configName"), "fromDefaults");
    // With an empty default path, nothing selected gives an empty string and not a failure; a
    // default path that leads to no item fails, as the last check here shows.
    EXPECT_EQ(r.getTextByPath("/Config/empty/", ""), "");
    EXPECT_EQ(r.getTextOrDefault("/Config/empty/", "dflt"), "dflt");
    // Duplicate ids: the first in document order.
    EXPECT_EQ(r.getTextOrDefault("/Config/item[@id=\"1\"]/", ""), "first");
    EXPECT_EQ(failureOf([&] { r.getTextByPath("/Config/missing/", "/configData[0].other"); }),
              "data not found");
}

TEST_F(ReaderTest, CdataIsAnErrorForTextByPathAndPassedOverByTextOrDefault) {
    ConfigReader& r = load("<Config><v><![CDATA[x<y]]></v></Config>");
    // The same CDATA node has two outcomes: this read refuses it, while the next gives "" and not
    // "dflt", since something was selected after all.
    EXPECT_EQ(failureOf([&] { r.getTextByPath("/Config/v/", ""); }), "unknown node in getTextByPath");
    EXPECT_EQ(r.getTextOrDefault("/Config/v/", "dflt"), "");
}

TEST_F(ReaderTest, AttributesEmptyOrMissingAndOtherNodeKinds) {
    ConfigReader& r = load(R"(<Config><node name="" path="/a"/><node path="/b"/>
<node name="n3"><!-- c --></node></Config>)");
    EXPECT_EQ(r.getAttributeByPath("/Config/node[1]/@path", ""), "/a");
    EXPECT_EQ(r.getAttributeByPath("/Config/node[1]/@name", ""), "");
    // A missing attribute and an empty one look the same as long as the default path is empty;
    // only the next check, with a real default, tells them apart.
    EXPECT_EQ(r.getAttributeByPath("/Config/node[2]/@name", ""), "");
    EXPECT_EQ(r.getAttributeByPath("/Config/node[2]/@name", "/configData[0].configName"),
              "fromDefaults");
    EXPECT_EQ(r.getAttributeByPath("/Config/node[3]", ""), "");  // element only: passed over
    // An element in the selection is passed over, but a comment is a failure.
    EXPECT_EQ(failureOf([&] { r.getAttributeByPath("/Config/node[3]/comment()", ""); }),
              "unknown node in getAttributeByPath");
}

TEST_F(ReaderTest, CountsAndXPathErrors) {
    ConfigReader& r = load("<Config><node/><node/><node/></Config>");
    EXPECT_EQ(r.countNodes("/Config/node"), 3);
    EXPECT_EQ(r.countNodes("/Config/struct"), 0);
    EXPECT_EQ(r.countNodes("count(/Config/node)"), 0);  // a number, no node set
    // The text read appends "text()" before evaluating, so its message shows the longer
    // expression; countNodes reports the path as given.
    EXPECT_EQ(failureOf([&] { r.getTextByPath("/Config/[", ""); }),
              "Error: unable to evaluate xpath expression /Config/[text()");
    EXPECT_EQ(failureOf([&] { r.countNodes("/Config/["); }),
              "Error: unable to evaluate xpath expression /Config/[");
    // The reader still holds its document after a failed read.
    EXPECT_EQ(r.countNodes("/Config/node"), 3);
    // The same reader counted 3 nodes for this path a moment ago; after loading another document,
    // nothing of that may remain.
    EXPECT_EQ(load("<Config/>").countNodes("/Config/node"), 0);
}

TEST_F(ReaderTest, AReadGivesWhatItGivesOnAFreshReaderWhateverCameBefore) {
    const std::string body = R"(<Config><node id="1">a</node><node id="2">b</node>
<group><node id="3">c</node></group></Config>)";
    // Position, size and relative steps depend on the context an evaluation
    // starts from; a failed evaluation comes between them.
    const std::vector<std::string> expressions = {
        "/Config/node[last()]/", "//node[position()=2]/", "/Config/[", "node/", "/Config/group/node/",
        "(//node)[3]/", "/Config/node[count(../node)=2][1]/"};
    // A failure message takes the place of the value, so every expression keeps its index and the
    // lists can be compared position by position.
    auto readAll = [](ConfigReader& r, const std::vector<std::string>& order) {
        std::vector<std::string> values;
        for (const std::string& e : order) {
            try {
                values.push_back(r.getTextOrDefault(e, "-"));
            } catch (const TextError& error) {
                values.push_back(error.message());
            }
        }
        return values;
    };
    std::vector<std::string> fresh;
    // The reference values: each expression is the first and only read of a new reader, so nothing
    // can have come before it.
    for (const std::string& e : expressions) {
        ConfigReader once;
        once.loadFile(writeTextFile(dir_.file("once.xml"), body));
        fresh.push_back(readAll(once, {e})[0]);
    }
    ConfigReader& r = load(body);
    // Running the list backwards first gives each expression other predecessors than the forward
    // run does. The results are then turned round to line up with the fresh ones.
    std::vector<std::string> reversed(expressions.rbegin(), expressions.rend());
    std::vector<std::string> second = readAll(r, reversed);
    std::reverse(second.begin(), second.end());
    EXPECT_EQ(readAll(r, expressions), fresh);
    EXPECT_EQ(second, fresh);
    // A failed load leaves no document (nor a context of the old one).
    EXPECT_THROW(reader_.loadFile(dir_.file("missing.xml")), TextError);
    // r and reader_ are one object, so the document read successfully above must be gone now.
    EXPECT_EQ(failureOf([&] { reader_.countNodes("/Config"); }), "Error: no document loaded");
}

// Reads below a scope give exactly what the reads of the whole expressions
// give, over a document made to tell them apart: duplicates, ids that match
// only as numbers, namespaces, CDATA, entity references, comments, nodes
// that are not elements, paths that are more than paths, paths that fail.
const char* const kScopedDocument = R"(<?xml version="1.0"?>
<!DOCTYPE Config [<!ENTITY word "expanded">]>
<Config xmlns:p="urn:p">
  <list>
    <e id="1" n="1"><a>one</a><b><c>deep</c><c>deeper</c></b>
      <f type="x" index="2 apples"><enabled>not a number</enabled></f>
      <f type="x" index="1"><enabled>1</enabled></f><f type="x" index="2"><enabled>0</enabled></f>
      <f type="y"><enabled>y</enabled></f><f type="x and y" index="01"><enabled>odd</enabled></f>
      <w>  </w><cd><![CDATA[cdata]]>after</cd><m>&word;tail</m><p:a>prefixed</p:a>
      <q p:x="prefixed" x="plain" y=""/></e>
    <e id="07" n="07"><a>seven</a><q x="seven"/></e>
    <e id=" 3 " n=" 3 "><a>three</a></e>
    <e id="2"><a>dup first</a></e>
    <e id="2"><a>dup second</a><a>dup third</a></e>
    <e><a>no id</a></e>
    <e id="6 apples" n="6e0"><a>not six</a></e>
    <e id="4"><a/><b xmlns="urn:d"><c>default namespace</c></b><!-- c --><a>after empty</a></e>
    <p:e id="5"><a>prefixed element</a></p:e>
  </list>
  <list><e id="5" n="5"><a>second list</a><cd><![CDATA[only]]></cd></e></list>
</Config>
)";

// These end in "/" or are empty because the read appends "text()". Some are plain paths, some need
// the XPath engine, and some fail. In the first e, the path with @index=2 must skip the f whose
// index is "2 apples", as that is no number, and end at the text "0". With @index=01 it is the
// number 1 that counts, so both "1" and "01" match.
const std::vector<std::string> kTextPaths = {
    "a/", "b/c/", "", "w/", "cd/", "m/", "p:a/", "missing/", "a[2]/", "a[last()]/", "*/", "node()/",
    "f[@type=\"x\" and @index=2]/enabled/", "f[@type='y']/enabled/", "f[@index=1]/enabled/",
    "f[@type=\"x and y\"]/enabled/", "f[@index=01]/enabled/", "f[@type=\"x\"][@index=2]/enabled/",
    "f[@type = \"x\"]/enabled/", "a | b/c/", "../e/a/", "//a/", "count(a)/", "a[/", "b//c/",
};
// Used as they stand, with nothing appended. Besides attributes they select text nodes, elements,
// a union and nothing at all; the last one does not parse.
const std::vector<std::string> kAttributePaths = {
    "@id", "@n", "q/@x", "q/@y", "q/@p:x", "q/@*", "@missing", "a/text()", "a", "q/@x | @id", "a[",
};
// A default that exists in the fixture's database, so falling back gives "fromDefaults" and cannot
// be mistaken for an empty value.
const std::string kDefault = "/configData[0].configName";

// What a read gives, or how it fails.
std::string outcome(const std::function<std::string()>& read) {
    // The two prefixes keep a document text that happens to read like a failure message from
    // passing for that failure.
    std::string value;
    const std::string failure = failureOf([&] { value = read(); });
    return failure == "(no failure)" ? "value: " + value : "failure: " + failure;
}

// Every read below the scope against the read of the whole expression.
void expectWholeReads(ConfigReader& reader, const ConfigReader::Scope& scope) {
    // The full expression is nothing but the scope's path and the read's path put together, so the
    // comparison also works for scopes whose path fails or lacks the closing slash.
    const std::string& base = scope.elementXPath;
    for (const std::string& path : kTextPaths) {
        EXPECT_EQ(outcome([&] { return reader.getTextByPath(scope, path, kDefault); }),
                  outcome([&] { return reader.getTextByPath(base + path, kDefault); }))
            << base << " + " << path;
        EXPECT_EQ(outcome([&] { return reader.getTextOrDefault(scope, path, "dflt"); }),
                  outcome([&] { return reader.getTextOrDefault(base + path, "dflt"); }))
            << base << " + " << path;
    }
    for (const std::string& path : kAttributePaths)
        EXPECT_EQ(outcome([&] { return reader.getAttributeByPath(scope, path, kDefault); }),
                  outcome([&] { return reader.getAttributeByPath(base + path, kDefault); }))
            << base << " + " << path;
}

TEST_F(ReaderTest, ScopedReadsOfElementsByIdReadAsTheWholeExpressions) {
    ConfigReader& r = load(kScopedDocument);
    EXPECT_EQ(r.selectElementById("/Config/list/e", "id", 3, false).elementXPath,
              "/Config/list/e[@id=\"3\"]/");
    EXPECT_EQ(r.selectElementById("/Config/list/e", "id", 3, true).elementXPath,
              "/Config/list/e[@id=3]/");
    // Ids 0 to 8 cover no match, one match and several: id 2 occurs twice, 7 matches "07" only as
    // a number, and " 3 " equals 3 only as a number too. The prefixed p:e must not turn up under
    // e, and the path ending in "[" must fail in both ways of reading.
    for (const char* path : {"/Config/list/e", "/Config/list/p:e", "/Config/list[1]/e", "/Config/list/e["})
        for (const char* attribute : {"id", "n"})
            for (int id = 0; id <= 8; ++id)
                for (bool asNumber : {false, true})
                    expectWholeReads(r, r.selectElementById(path, attribute, id, asNumber));
}

TEST_F(ReaderTest, ScopedReadsOfElementsByPositionAndByPathReadAsTheWholeExpressions) {
    ConfigReader& r = load(kScopedDocument);
    // The first list has 8 elements e without a namespace and the second has one. Position 1 of
    // "/Config/list/e" therefore selects two elements, 2 to 8 select one each, and 0 and 9 select
    // none.
    for (const char* path : {"/Config/list/e", "/Config/list[2]/e", "/Config/*/e", "/Config/list/e[@id]", "e"})
        for (int position = 0; position <= 9; ++position)
            expectWholeReads(r, r.selectElementAt(path, position));
    // Among these are scopes of attributes and text nodes, a number, a path that fails and paths
    // too short or without the closing slash, for which selectElements keeps no nodes.
    for (const char* path : {"/Config/list/e[1]/", "/Config/list[2]/e/", "/Config/list/e/", "/Config/list[2]/e/@n/",
                             "/Config/list/e/@id/", "/Config/list[2]/e/a/text()/", "/", "", "/Config/list/e[/",
                             "count(/Config)/", "/Config/list/e[@id=\"4\"]"})
        expectWholeReads(r, r.selectElements(path));
}

TEST_F(ReaderTest, ScopedReadsOfChildrenReadAsTheWholeExpressions) {
    ConfigReader& r = load(kScopedDocument);
    std::vector<ConfigReader::Scope> parents;
    // Position 1 gives a parent scope of two elements and position 9 an empty one; the ones
    // between hold a single element, which is what selectChildren needs to look children up
    // directly.
    for (int position = 1; position <= 9; ++position) parents.push_back(r.selectElementAt("/Config/list/e", position));
    parents.push_back(r.selectElementById("/Config/list/e", "id", 2, false));  // two elements
    parents.push_back(r.selectElements("/Config/list/e/@id/"));              // attributes
    parents.push_back(r.selectElements("/Config/list/e[/"));                 // fails
    for (const ConfigReader::Scope& parent : parents)
        for (const char* name : {"a", "b", "f", "q", "p:a", "missing", "*"}) {
            const std::string whole = parent.elementXPath + name;
            std::vector<ConfigReader::Scope> children;  // none when the count fails
            // The number of children is compared as text through outcome(), so a count that fails
            // must fail with the same message in both.
            EXPECT_EQ(outcome([&] {
                          children = r.selectChildren(parent, name);
                          return std::to_string(children.size());
                      }),
                      outcome([&] { return std::to_string(r.countNodes(whole)); }))
                << whole;
            // Children are numbered from 1 in their paths but from 0 in the vector.
            for (std::size_t i = 0; i < children.size(); ++i) {
                EXPECT_EQ(children[i].elementXPath, whole + "[" + std::to_string(i + 1) + "]/");
                expectWholeReads(r, children[i]);
            }
        }
}

TEST_F(ReaderTest, ScopedReadsBelowAnElementOfManyChildrenReadAsTheWholeExpressions) {
    // Enough children for the reader's index of large elements, among others.
    std::string list;
    // The list gets 80 plain elements e, more than the 64 of ChildIndex::kManyChildren. After each
    // twentieth come a prefixed e, an x and an e in a default namespace, which must neither be
    // counted nor shift the positions.
    for (int i = 1; i <= 80; ++i) {
        list += "<e id=\"" + std::to_string(i) + "\"><a>a" + std::to_string(i) + "</a><a>second</a></e>";
        if (i % 20 == 0) list += "<p:e id=\"1\"><a>prefixed</a></p:e><x/><e xmlns=\"urn:d\"><a>d</a></e>";
    }
    ConfigReader& r = load("<Config xmlns:p=\"urn:p\"><list>" + list + "</list></Config>");
    // Position 40 lies behind the first group of strangers, 80 is the last match and 81 is one too
    // many.
    for (int position : {1, 2, 40, 80, 81})
        expectWholeReads(r, r.selectElementAt("/Config/list/e", position));
    const std::vector<ConfigReader::Scope> children =
        r.selectChildren(r.selectElements("/Config/list/"), "e");
    // An ASSERT, since the loop below reads children[79] and must not run on a shorter vector.
    ASSERT_EQ(children.size(), 80u);
    for (const ConfigReader::Scope& child : {children[0], children[41], children[79]})
        expectWholeReads(r, child);
}

TEST_F(ReaderTest, LoadFailuresNameTheFile) {
    const std::string broken = writeTextFile(dir_.file("broken.xml"), "<Config><a></Config>");
    EXPECT_EQ(failureOf([&] { reader_.loadFile(broken); }), "Error: unable to parse file \"" + broken);
    EXPECT_EQ(failureOf([&] { reader_.loadFile(dir_.file("missing.xml")); }),
              "Error: unable to parse file \"" + dir_.file("missing.xml"));
    // A reader that never loaded anything fails with the same message as one whose last load
    // failed.
    ConfigReader fresh;
    EXPECT_EQ(failureOf([&] { fresh.countNodes("/Config"); }), "Error: no document loaded");
}

TEST_F(ReaderTest, ReadTableSetsAttributesThenTextChildrenByPosition) {
    ConfigReader& r = load(R"(<Config>
<e a="1" b="2"><skip><deep>x</deep></skip></e>
<e a="3"><c>7</c><empty/><!-- note --><c>8</c><text>t</text></e>
</Config>)");
    ResultTable table;
    // This cell is set before the read, so the checks below show that readTable adds to row 0 and
    // leaves the column it finds there.
    table.setCell(0, "kept", "k");  // not emptied first
    r.readTable(table, "/Config/e");
    // No column "text": a child of that name is passed over like the text nodes.
    ASSERT_EQ(table.headers(), (std::vector<std::string>{"kept", "a", "b", "c"}));
    EXPECT_EQ(table.cellByHeader(0, "a"), "1");
    EXPECT_EQ(table.cellByHeader(0, "b"), "2");
    EXPECT_EQ(table.cellByHeader(0, "kept"), "k");
    EXPECT_EQ(table.cellByHeader(1, "a"), "3");
    EXPECT_EQ(table.cellByHeader(1, "b"), "");
    // The second e has two children c, "7" and then "8"; both go to the same cell, so the last one
    // stays.
    EXPECT_EQ(table.cellByHeader(1, "c"), "8");  // a later cell of a name wins
}

TEST_F(ReaderTest, SchemaGenerationFromTheVersionText) {
    // The generation is the number between the first character and the first point: "v2.00.00"
    // gives 2. "2.00" loses its "2" as the first character and gives 0. Blanks before the number
    // and letters after it do no harm, while a missing point or a number too large gives 0.
    const struct {
        const char* version;  // nullptr: no SchemaVersion element
        int generation;
    } cases[] = {
        {"v2.00.00", 2}, {"v1.02.00", 1}, {nullptr, 0},   {"2.00", 0},   {"v-1.0", -1},
        {"vx.1", 0},     {"v12", 0},      {"v 3.1", 3},   {"v3b.1", 3},  {"v99999999999.0", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        // A null version leaves the element out altogether, while "" writes it empty; both must
        // give 0.
        const std::string body = c.version ? std::string("<Config><SchemaVersion>") + c.version +
                                                 "</SchemaVersion></Config>"
                                           : "<Config/>";
        EXPECT_EQ(load(body).schemaGeneration(), c.generation) << (c.version ? c.version : "none");
    }
}

TEST_F(ReaderTest, EntitiesAreNeitherExpandedFromOutsideNorFetched) {
    // The file really exists and can be read, so "none" below cannot come from a missing file. The
    // second check shows that the built-in &amp; is still resolved.
    const std::string secret = writeTextFile(dir_.file("secret.txt"), "SECRET");
    ConfigReader& r = load("<!DOCTYPE Config [<!ENTITY e SYSTEM \"" + secret +
                           "\">]><Config><v>&e;</v><w>a&amp;b</w></Config>");
    EXPECT_EQ(r.getTextOrDefault("/Config/v/", "none"), "none");
    EXPECT_EQ(r.getTextOrDefault("/Config/w/", ""), "a&b");
}

// ---- schema check ---------------------------------------------------------

const char* const kSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="Config">
    <xs:complexType><xs:sequence>
      <xs:element name="count" type="xs:int"/>
    </xs:sequence></xs:complexType>
  </xs:element>
</xs:schema>)";

class SchemaCheckTest : public ::testing::Test {
protected:
    SchemaCheckTest() {
        // mkdir makes one level at a time, so KVO has to come before KVO/tmp.
        mkdir(dir_.file("KVO").c_str(), 0755);
        mkdir(dir_.file("KVO/tmp").c_str(), 0755);
        writeTextFile(dir_.file("schema.xsd"), kSchema);
    }
    std::string xml(const std::string& body) { return writeTextFile(dir_.file("doc.xml"), body); }
    std::string log() { return readFile(dir_.file("KVO/tmp/schemaCheck.log")); }

    TempDirectory dir_;
    // Makes the temporary directory the working directory, so "schema.xsd" and
    // "KVO/tmp/schemaCheck.log" are found by their relative names. It needs the path of dir_,
    // which is therefore declared first.
    WorkingDirectory inside_{dir_.path()};
    ConfigReader reader_;
};

TEST_F(SchemaCheckTest, AValidDocumentPassesAndEmptiesTheLog) {
    // Text from an earlier run must be gone after a check that has nothing to report.
    writeTextFile(dir_.file("KVO/tmp/schemaCheck.log"), "old text");
    const std::string doc = xml("<Config><count>3</count></Config>");
    EXPECT_EQ(failureOf([&] { reader_.validateAgainstSchema(doc, "schema.xsd"); }), "(no failure)");
    EXPECT_EQ(log(), "");
}

TEST_F(SchemaCheckTest, AnInvalidDocumentFailsWithTheValidatorsMessagesInLogAndOutput) {
    const std::string doc = xml("<Config><count>three</count></Config>");
    std::string failure;
    failure = failureOf([&] { reader_.validateAgainstSchema(doc, "schema.xsd"); });
    EXPECT_EQ(failure, "Error: schema validation error in file: " + doc + " schema: schema.xsd");
    // Looks only for the offending value, not the whole message, whose wording belongs to the
    // validator.
    EXPECT_NE(log().find("three"), std::string::npos) << log();
}

TEST_F(SchemaCheckTest, SyntaxErrorsAndMissingSchemasFail) {
    // Unclosed elements fail before any schema matters, so this message names the document alone.
    // A missing or broken schema is reported with the same message as an invalid document.
    const std::string broken = xml("<Config><count>");
    EXPECT_EQ(failureOf([&] { reader_.validateAgainstSchema(broken, "schema.xsd"); }),
              "Error: XML syntax error in file: " + broken);
    const std::string doc = xml("<Config><count>3</count></Config>");
    writeTextFile(dir_.file("bad.xsd"), "<xs:schema");
    for (const char* schema : {"missing.xsd", "bad.xsd"})
        EXPECT_EQ(failureOf([&] { reader_.validateAgainstSchema(doc, schema); }),
                  "Error: schema validation error in file: " + doc + " schema: " + schema);
}

TEST_F(SchemaCheckTest, WithoutTheTmpDirectoryTheCheckStillRunsWithoutALog) {
    // rmdir removes only an empty directory, which this one is, since no check has run yet in this
    // test.
    rmdir(dir_.file("KVO/tmp").c_str());
    const std::string good = xml("<Config><count>3</count></Config>");
    EXPECT_EQ(failureOf([&] { reader_.validateAgainstSchema(good, "schema.xsd"); }), "(no failure)");
    const std::string bad = xml("<Config><count>x</count></Config>");
    EXPECT_NE(failureOf([&] { reader_.validateAgainstSchema(bad, "schema.xsd"); }), "(no failure)");
    // The missing directory must neither be created nor change the verdicts above.
    EXPECT_FALSE(fileExists("KVO/tmp/schemaCheck.log"));
}

// A document that names its schema on a local port: whatever the named
// schema file, the validator never connects there.
TEST_F(SchemaCheckTest, ASchemaLocationInTheDocumentIsNeverFetched) {
    // Non-blocking, so the accept at the end returns at once with an error when nobody has
    // connected, where a blocking socket would wait forever.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so the system picks a free one; getsockname then tells which, for
    // use in the URL.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/s.xsd";

    const std::string doc = xml(
        "<Config xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:noNamespaceSchemaLocation=\"" + url + "\"><count>3</count></Config>");
    // The address is offered in two ways: as a hint in the document itself, and here as an include
    // inside a schema file.
    writeTextFile(dir_.file("includes.xsd"),
                  "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                  "<xs:include schemaLocation=\"" + url + "\"/></xs:schema>");
    EXPECT_NE(failureOf([&] { reader_.validateAgainstSchema(doc, "missing.xsd"); }), "(no failure)");
    EXPECT_NE(failureOf([&] { reader_.validateAgainstSchema(doc, "includes.xsd"); }), "(no failure)");
    // With a good schema file the document passes, although its own hint leads to nothing usable.
    EXPECT_EQ(failureOf([&] { reader_.validateAgainstSchema(doc, "schema.xsd"); }), "(no failure)");
    // Asked only after all three checks: a connection made by any of them would still be waiting
    // in the listener's queue.
    EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "the validator connected";
    close(listener);
}

}  // namespace
