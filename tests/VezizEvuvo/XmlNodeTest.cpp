/*
 * Checks XmlNode, the reader that parses a document from memory or a file into a tree of
 * reference-counted nodes. Element and attribute names are upper-cased, values and text are
 * decoded but keep their case, each child records its parent, and children keep document order.
 * The helpers wrap XmlNode::parse and turn a thrown GException into its cause, so refusals compare
 * as text. Other tests check that nothing from one parse on a thread affects the next, that the
 * size and depth limits hold, and that nodes outlive their document and can be read and released
 * on other threads.
 */
#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/XmlNode.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Passes an explicit size, so the document needs no terminator and may contain any byte.
XmlNode::Pointer parse(const std::string& document)
{
    return XmlNode::parse(document.data(), document.size());
}

// "(parsed)" differs from any cause, so a document that parses is told apart from one that throws.
std::string parseError(const std::string& document)
{
    try {
        parse(document);
    } catch (const GException& exception) {
        return exception.cause();
    }
    return "(parsed)";
}

// nested(3) is "<a><a><a></a></a></a>", a chain of exactly depth elements.
std::string nested(int depth)
{
    std::string document;
    for (int i = 0; i < depth; ++i)
        document += "<a>";
    for (int i = 0; i < depth; ++i)
        document += "</a>";
    return document;
}

}

TEST(XmlNode, BuildsTheTree)
{
    // Text on both sides of <d/> is joined into the parent's text, "tu"; the child adds none of
    // its own.
    XmlNode::Pointer root = parse("<a B=\"x\">t<d/>u</a>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, GString("A"));
    EXPECT_EQ(root->attributes.count(), 1);
    EXPECT_EQ(root->attribute("B"), GString("x"));
    EXPECT_EQ(root->text, GString("tu"));
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_EQ(root->children[0]->name, GString("D"));
    EXPECT_EQ(root->children[0]->parent, root.get());
    EXPECT_EQ(root->parent, nullptr);
}

TEST(XmlNode, NamesAreUpperCasedValuesAndTextAreNot)
{
    // The prefix is kept and upper-cased with the name. "&amp;" and "&lt;...&gt;" are decoded,
    // CDATA content joins the surrounding text, and whitespace and the final newline are kept.
    XmlNode::Pointer root = parse("<p3p:POLICY discuri='Http://X/a&amp;b' Lang='en' lang='fr'>"
                                  " A &lt;b&gt; <![CDATA[c]]>\xc3\xa9\n</p3p:POLICY>");
    EXPECT_EQ(root->name, GString("P3P:POLICY"));
    EXPECT_EQ(root->attribute("DISCURI"), GString("Http://X/a&b"));
    // Lookups use the upper-cased name only; the source spelling finds nothing.
    EXPECT_FALSE(root->hasAttribute("discuri"));
    EXPECT_EQ(root->attribute("LANG"), GString("fr")) << "the later of two names differing in case wins";
    EXPECT_EQ(root->text, GString(" A <b> c\xc3\xa9\n"));
}

TEST(XmlNode, NamesStayRightPastTheNamesKeptForLaterParses)
{
    // More distinct names than a thread keeps, some past the length it
    // shares, then a document of names seen before.
    std::string document = "<r>";
    for (int i = 0; i < 1500; ++i)
        document += "<e" + std::to_string(i) + (i % 100 == 0 ? std::string(70, 'x') : "") + " a" + std::to_string(i % 700) + "='v'/>";
    document += "</r>";
    // The second round parses the same names again after the first has seen them all, and must
    // still give each one exactly.
    for (int round = 0; round < 2; ++round) {
        XmlNode::Pointer root = parse(document);
        ASSERT_EQ(root->children.size(), 1500u);
        for (int i = 0; i < 1500; ++i) {
            const XmlNode& child = *root->children[i];
            ASSERT_EQ(child.name, GString("E" + std::to_string(i) + (i % 100 == 0 ? std::string(70, 'X') : ""))) << i;
            ASSERT_EQ(child.attribute(GString("A" + std::to_string(i % 700))), GString("v")) << i;
        }
    }
    // A small document after the large ones must still get its own names.
    EXPECT_EQ(parse("<a b='1'><c/></a>")->children[0]->name, GString("C"));
}

TEST(XmlNode, EncodingComesFromTheDocument)
{
    // With ISO-8859-1 declared, the single text byte comes back re-encoded as UTF-8, two bytes.
    XmlNode::Pointer latin = parse("<?xml version='1.0' encoding='ISO-8859-1'?><a>\xe9</a>");
    EXPECT_EQ(latin->text, GString("\xc3\xa9"));
    // A leading UTF-8 byte order mark is skipped, not taken as text before the root.
    XmlNode::Pointer bom = parse("\xef\xbb\xbf<a/>");
    EXPECT_EQ(bom->name, GString("A"));
}

TEST(XmlNode, EachDocumentIsReadAfreshByTheThreadsParser)
{
    // What one document declares or breaks is gone for the next on the same
    // thread, whatever its size.
    EXPECT_EQ(parse("<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>")->text, GString("x"));
    // The entity declared in the previous document is unknown here, so the reference fails.
    EXPECT_EQ(parseError("<a>&e;</a>"), "XML parse error");
    EXPECT_EQ(parse("<?xml version='1.0' encoding='ISO-8859-1'?><a>\xe9</a>")->text, GString("\xc3\xa9"));
    // The Latin-1 declaration before does not carry over: UTF-8 input stays unchanged.
    EXPECT_EQ(parse("<a>\xc3\xa9</a>")->text, GString("\xc3\xa9"));
    EXPECT_EQ(parseError("<a><b>"), "XML parse error");
    // A broken document just before does not spoil this one.
    EXPECT_EQ(parse("<a><b/></a>")->children.size(), 1u);
    // 100 KiB of text, then a tiny document, to cover both sizes.
    std::string large = "<a>" + std::string(100 * 1024, 't') + "<b/></a>";
    EXPECT_EQ(parse(large)->text.length(), 100 * 1024);
    EXPECT_EQ(parse("<c/>")->name, GString("C"));
}

TEST(XmlNode, RefusedDocuments)
{
    for (const std::string& document : {
             // Empty input, an unclosed element, a mismatched end tag, bare text, two roots and
             // one level too deep all give the same cause.
             std::string(), std::string("<a>"), std::string("<a></b>"), std::string("text"), std::string("<a/><b/>"),
             nested(XmlNode::kMaxDepth + 1) }) {
        EXPECT_EQ(parseError(document), "XML parse error") << document.substr(0, 40);
    }
    // The depth limit is inclusive: exactly kMaxDepth levels parse.
    EXPECT_EQ(parseError(nested(XmlNode::kMaxDepth)), "(parsed)");

    // kMaxDocumentSize spaces plus the seven bytes of tags make the document larger than the
    // limit, so it is refused.
    std::string huge = "<a>" + std::string(XmlNode::kMaxDocumentSize, ' ') + "</a>";
    EXPECT_EQ(parseError(huge), "XML parse error");
}

TEST(XmlNode, DeepTreesAreDestroyedWithoutRecursion)
{
    XmlNode::Pointer root(new XmlNode(nullptr));
    // Raw pointer to the deepest node; each new child is held by its parent's children after
    // addChild, since the local Pointer ends with each iteration.
    XmlNode* current = root.get();
    for (int i = 0; i < 1000000; ++i) {
        XmlNode::Pointer child(new XmlNode(current));
        current->addChild(child);
        current = child.get();
    }
    // kept holds the grandchild; after the root goes, it must be the only reference left and still
    // own its own child.
    XmlNode::Pointer kept = root->children[0]->children[0];
    root.reset();
    EXPECT_EQ(kept->referenceCount(), 1) << "a subtree held outside survives its root";
    EXPECT_EQ(kept->children.size(), 1u);
}

TEST(XmlNode, ParsedNodesOutliveTheirDocumentOnAnyThread)
{
    // Documents of several node blocks, parsed on four threads at once; one
    // item of each is kept after its document goes, then read and dropped on
    // other threads.
    std::string document = "<r>";
    // 600 items, their n attribute cycling 0..6 and their text carrying the index.
    for (int i = 0; i < 600; ++i)
        document += "<item n='" + std::to_string(i % 7) + "'> text " + std::to_string(i) + "</item>";
    document += "</r>";
    std::vector<std::pair<int, XmlNode::Pointer>> kept;
    std::mutex keptLock;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread parses ten times and keeps one child per parse; root then goes out of scope,
        // so the kept node outlives its tree. The index for t=1, round=2 is (131+74)%600=205.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                XmlNode::Pointer root = parse(document);
                int index = (t * 131 + round * 37) % 600;
                // The lock guards kept, which all four threads append to.
                std::lock_guard guard(keptLock);
                kept.emplace_back(index, root->children[index]);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    threads.clear();
    for (size_t half = 0; half < 2; ++half) {
        threads.emplace_back([&, half] {
            // The two threads take alternate entries, so no element is touched by both, and the
            // vector itself is not resized. Index 205 must read "ITEM2 text 205", since 205 % 7 is
            // 2.
            for (size_t i = half; i < kept.size(); i += 2) {
                auto& [index, item] = kept[i];
                std::string seen = item->name.toStdString() + item->attribute("N").toStdString() + item->text.toStdString();
                EXPECT_EQ(seen, "ITEM" + std::to_string(index % 7) + " text " + std::to_string(index));
                item.reset();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

TEST(XmlNode, ParseFile)
{
    TemporaryDirectory directory;
    // An empty name or a missing file gives a null root rather than an exception, while an
    // existing empty file throws.
    EXPECT_FALSE(XmlNode::parseFile(GString()));
    EXPECT_FALSE(XmlNode::parseFile(GString(directory.file("missing.xml"))));
    writeWholeFile(directory.file("empty.xml"), "");
    EXPECT_THROW(XmlNode::parseFile(GString(directory.file("empty.xml"))), GException);
    writeWholeFile(directory.file("doc.xml"), "<r><c/></r>");
    XmlNode::Pointer root = XmlNode::parseFile(GString(directory.file("doc.xml")));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->children.size(), 1u);
}

TEST(XmlNode, ChildOperations)
{
    XmlNode::Pointer root = parse("<r><x n='1'><k/></x><y/><x n='2'/></r>");
    XmlNode::Position position;
    std::string names;
    // firstChild and nextChild share position, stepping through children in document order, so the
    // names read X, Y, X.
    for (XmlNode::Pointer child = root->firstChild(position); child; child = root->nextChild(position))
        names += child->name.view();
    EXPECT_EQ(names, "XYX");

    // clone(nullptr) copies the whole subtree: new nodes whose parents point into the copy, with
    // attributes kept.
    XmlNode::Pointer copy = root->clone(nullptr);
    EXPECT_NE(copy.get(), root.get());
    ASSERT_EQ(copy->children.size(), 3u);
    EXPECT_NE(copy->children[0].get(), root->children[0].get());
    EXPECT_EQ(copy->children[0]->parent, copy.get());
    EXPECT_EQ(copy->children[0]->children[0]->parent, copy->children[0].get());
    EXPECT_EQ(copy->children[2]->attribute("N"), GString("2"));

    // removeChildren compares names exactly and returns how many it removed; lower-case "x"
    // matches none because names are stored upper-cased. The clone keeps all three.
    EXPECT_EQ(root->removeChildren("x"), 0);
    EXPECT_EQ(root->removeChildren("X"), 2);
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_EQ(root->children[0]->name, GString("Y"));
    EXPECT_EQ(copy->children.size(), 3u);

    // Appending a node's children to itself adds the one remaining child again, as the same
    // pointer.
    root->appendChildrenOf(*root);
    EXPECT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children[0].get(), root->children[1].get()) << "appended as shared references";
}
