#include "hosts/common/DemoWeb.h"

#include "VezizEvuvo/GURL.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <deque>
#include <map>
#include <regex>
#include <set>

namespace {

std::string hostOf(const GURL& url)
{
    std::string host = url.hostname().toStdString();
    return host.substr(0, host.find(':'));
}

// What a page or policy points to: links, frames, link elements, form
// targets, and a policy's DISCURI, OPTURI and dispute service. Images are
// left out: the stalled page's image never comes, on purpose.
std::vector<std::string> referencesIn(const std::string& document)
{
    static const std::regex reference(
        R"re((?:<a [^>]*href|<iframe [^>]*src|<link [^>]*href|<form [^>]*action|discuri|opturi|service|about)="([^"]*)")re",
        std::regex::icase);
    std::vector<std::string> found;
    for (std::sregex_iterator match(document.begin(), document.end(), reference), end; match != end; ++match)
        found.push_back((*match)[1]);
    return found;
}

}

// A new user follows every link of the demo web, the ones its policies give
// included: each leads to a page of the demo, which answers with content,
// and no two sites' policies give the same name.
TEST(DemoWeb, EveryLinkLeadsToAPageAndEverySitePolicyHasItsOwnName)
{
    DemoWeb web(sourcePath("data"));
    std::map<std::string, std::string> address; // host -> "127.0.0.1:port" from the resolve entries
    for (const std::string& entry : web.resolveEntries()) {
        size_t port = entry.find(':');
        address[entry.substr(0, port)] = entry.substr(port + 1, entry.rfind(':') - port - 1);
    }
    std::deque<GURL> queue { GURL(GString(web.startPage())) };
    std::set<std::string> seen { queue.front().text().toStdString() };
    // Each site's well-known reference file leads to its policies.
    for (const auto& [host, port] : address) {
        GURL url(GString("http://" + host + ":" + port + "/w3c/p3p.xml"));
        seen.insert(url.text().toStdString());
        queue.push_back(url);
    }
    std::map<std::string, std::string> policyNames; // business name -> policy URL
    static const std::regex businessName(R"re(<DATA ref="#business.name">([^<]*)</DATA>)re");
    while (!queue.empty()) {
        GURL url = queue.front();
        queue.pop_front();
        std::string host = hostOf(url);
        ASSERT_TRUE(address.contains(host)) << url.text().toStdString() << " leaves the demo web";
        httplib::Client client("127.0.0.1", std::stoi(address[host]));
        client.set_read_timeout(10);
        std::string target = url.text().toStdString().substr(url.siteRoot().text().view().size());
        auto response = client.Get(target.empty() ? "/" : target, { { "Host", url.hostname().toStdString() } });
        ASSERT_TRUE(response) << url.text().toStdString();
        bool wellKnown = target == "/w3c/p3p.xml";
        if (wellKnown && response->status == 404)
            continue; // a site without a reference file
        EXPECT_EQ(response->status, 200) << url.text().toStdString();
        EXPECT_GT(response->body.size(), 100u) << url.text().toStdString();
        std::smatch name;
        if (std::regex_search(response->body, name, businessName)) {
            std::string policy = url.withoutFragment().toStdString();
            auto [kept, fresh] = policyNames.emplace(name[1], policy);
            EXPECT_TRUE(fresh || kept->second == policy) << name[1] << " names both " << kept->second << " and " << policy;
        }
        std::vector<std::string> references = referencesIn(response->body);
        static const std::regex headerReference(R"re(policyref="([^"]*)")re");
        std::smatch header;
        std::string p3p = response->get_header_value("P3P");
        if (std::regex_search(p3p, header, headerReference))
            references.push_back(header[1]);
        for (const std::string& reference : references) {
            std::optional<GURL> next = url.tryResolve(GString(reference));
            ASSERT_TRUE(next) << reference << " in " << url.text().toStdString();
            std::string key = next->withoutFragment().toStdString();
            if (seen.insert(key).second)
                queue.push_back(GURL(GString(key)));
        }
    }
    EXPECT_GE(policyNames.size(), 8u) << "every site with a policy of its own was reached";
    EXPECT_GE(seen.size(), 40u);
}
