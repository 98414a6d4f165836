// The browser seam: which addresses may be opened, and the override that
// tests use to record instead of launching a browser.

#include "platform/system/WebBrowser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every row goes through both isWebAddress and openInBrowser, which must agree. The recorder
// accepts whatever reaches it, so a false from openInBrowser means the address was refused
// beforehand.
TEST (WebBrowser, OnlyHttpAndHttpsAddressesAreOpened)
{
    struct Row
    {
        const char* address;
        bool web;
    };
    const Row rows[] = {
        { "https://example.com/help", true },
        { "HTTP://example.com", true },
        { "https://", false },
        { "file:///usr/bin/xterm", false },
        { "javascript:alert(1)", false },
        { "/home/user/preset", false },
        { "", false },
        { " https://example.com", false },
        { "ftp://example.com", false },
    };
    std::vector<std::string> opened;
    systemweb::ScopedBrowserOverride recorder ([&] (const std::string& a) {
        opened.push_back (a);
        return true;
    });
    for (const auto& r : rows)
    {
        EXPECT_EQ (systemweb::isWebAddress (r.address), r.web) << r.address;
        EXPECT_EQ (systemweb::openInBrowser (r.address), r.web) << r.address;
    }
    // Comparing the whole list shows that refused addresses never reached the recorder and that
    // accepted ones arrive unchanged, with "HTTP" still in capitals.
    EXPECT_EQ (opened, (std::vector<std::string> { "https://example.com/help", "HTTP://example.com" }));
}

TEST (WebBrowser, OverridesNestAndRestore)
{
    // Declared before the overrides, whose lambdas hold references to them, so the vectors are
    // destroyed last.
    std::vector<std::string> outer, inner;
    systemweb::ScopedBrowserOverride a ([&] (const std::string& s) {
        outer.push_back (s);
        return true;
    });
    {
        // Returning false, unlike the outer override, shows whose answer openInBrowser passes on;
        // the outer one is not tried as a fallback.
        systemweb::ScopedBrowserOverride b ([&] (const std::string& s) {
            inner.push_back (s);
            return false;
        });
        EXPECT_FALSE (systemweb::openInBrowser ("https://a.example"));
    }
    EXPECT_TRUE (systemweb::openInBrowser ("https://b.example"));
    EXPECT_EQ (inner, std::vector<std::string> { "https://a.example" });
    EXPECT_EQ (outer, std::vector<std::string> { "https://b.example" });
}
