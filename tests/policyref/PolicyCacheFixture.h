#pragma once

#include "VezizEvuvo/GException.h"
#include "globals/Globals.h"
#include "policyref/PolicyCache.h"
#include "tests/TestSupport.h"
#include "tests/TestWeb.h"

#include <gtest/gtest.h>

#include <filesystem>

// A policy cache over a cache directory of the test's own, with a test web.
class PolicyCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A data directory of the test's own, filled from the shipped files
        // as they are needed, so nothing is written into the source tree.
        std::filesystem::create_directories(directory.file("data"));
        Globals::setModuleDirectory(GString(directory.file("data")));
        Globals::setShippedDirectory(GString(sourcePath("data")));
        Globals::setCacheDirectory(GString(directory.file("cache")));
        cache().clearCache();
    }
    void TearDown() override
    {
        cache().clearCache();
        cache().TEST_setClock(nullptr);
        cache().TEST_setNameSource(nullptr);
        cache().takeWarnings();
        Globals::setShippedDirectory(GString());
    }

    static PolicyCache& cache() { return PolicyCache::the(); }
    std::string cacheFile(const char* name) const { return directory.file("cache") + "/" + name; }
    std::optional<GString> get(const std::string& url)
    {
        return cache().getDocument(GURL(GString(url)));
    }

    TemporaryDirectory directory;
    TestWeb web;
};
