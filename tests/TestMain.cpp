#include "VezizEvuvo/XmlNode.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The parser is loaded once, before any test thread parses, as the
    // program itself does at start.
    XmlNode::loadParser();
    return RUN_ALL_TESTS();
}
