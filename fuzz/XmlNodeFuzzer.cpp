#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/XmlNode.h"
#include "fuzz/FuzzTarget.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!XmlNode::loadParser())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        XmlNode::Pointer root = XmlNode::parse(reinterpret_cast<const char*>(data), size);
        XmlNode::Pointer copy = root->clone(nullptr);
        if (copy->children.size() != root->children.size())
            std::abort();
    } catch (const GException&) {
        // A refusal is a right answer to a bad input; only a crash or an abort is a finding.
    }
    return 0;
}
