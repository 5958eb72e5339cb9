/*
 * Tests the window that lists a page's embedded items with their privacy policy checks. Its data
 * comes from a P3PMatchInfo store filled in SetUp, and it reports actions to a presenter that
 * records what the window asks to show. Every test starts from three items: a matched policy that
 * is cached, an unmatched policy that is not cached, and an item with no policy. The tests check
 * the rows, column sorting with its ascending and descending marks, the selection across re-sorts,
 * and the summary and source actions for the selected row.
 */
#include "record/P3PMatchInfo.h"
#include "dialogs/EmbeddedContentWindow.h"

#include <gtest/gtest.h>

namespace {

class RecordingPresenter : public EmbeddedContentPresenter {
public:
    // Records only the policy URL for each summary, and joins the URL and cache file name with a
    // space for each source, so expectations compare plain strings.
    void showPolicySummary(const P3PMatchRecord& record) override { summaries.push_back(record.policyURL.text().toStdString()); }
    void showPolicySource(const GURL& policy, const GString& fileName) override
    {
        sources.push_back(policy.text().toStdString() + " " + fileName.toStdString());
    }
    std::vector<std::string> summaries, sources;
};

// Collects one column's text from every row in the order the window currently shows them.
std::vector<std::string> column(const EmbeddedContentWindow& window, EmbeddedContentWindow::Column index)
{
    std::vector<std::string> texts;
    for (const EmbeddedContentWindow::Row& row : window.rows())
        texts.push_back(row.texts[index].toStdString());
    return texts;
}

}

class EmbeddedContentWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        add("http://c.example/b.png", "Image", "http://c.example/w3c/p.xml#ok", P3PMatchRecord::Matched);
        add("http://a.example/x.png", "Image", "http://a.example/w3c/p.xml#bad", P3PMatchRecord::UnMatched);
        add("http://b.example/none.png", "Embed", "", P3PMatchRecord::Unknown);
        window.open();
    }
    // Every item is registered, but an item with an empty policy stops here, so it gets no policy
    // record and its check shows Unknown.
    void add(const char* url, const char* type, const char* policy, int match)
    {
        store.addEmbeddedItem(GURL(url), type);
        if (!*policy)
            return;
        store.setItemPolicy(GURL(url), GURL(policy));
        // The extra parentheses keep this a variable definition, since with one pair C++ would
        // parse it as a function declaration.
        P3PMatchRecord record((GURL(url)));
        record.policyURL = GURL(policy);
        record.match = match;
        store.setPolicyRecord(GURL(policy), record);
    }

    P3PMatchInfo store;
    RecordingPresenter presenter;
    // Declared after store and presenter, so both exist when the window is constructed from them.
    // The lookup gives a cache file name only to the policy containing #ok, so only the c.example
    // policy counts as cached.
    EmbeddedContentWindow window { store, presenter, [](const GURL& policy) {
        return policy.text().find("#ok") >= 0 ? GString("/cache/temp1") : GString();
    } };
};

TEST_F(EmbeddedContentWindowTest, RowsSortedByURLWithTheirChecks)
{
    // Rows are ordered by URL by default, not in the order they were added.
    EXPECT_EQ(column(window, EmbeddedContentWindow::URLColumn),
        (std::vector<std::string> { "http://a.example/x.png", "http://b.example/none.png", "http://c.example/b.png" }));
    EXPECT_EQ(column(window, EmbeddedContentWindow::CheckColumn), (std::vector<std::string> { "UnMatched", "Unknown", "Matched" }));
    EXPECT_EQ(column(window, EmbeddedContentWindow::PolicyColumn),
        (std::vector<std::string> { "http://a.example/w3c/p.xml#bad", "", "http://c.example/w3c/p.xml#ok" }));
    EXPECT_FALSE(window.policyButtonsEnabled()) << "nothing selected";
}

TEST_F(EmbeddedContentWindowTest, SortingByAColumnTwice)
{
    window.clickColumn(EmbeddedContentWindow::CheckColumn);
    EXPECT_EQ(window.sortMark(EmbeddedContentWindow::CheckColumn), EmbeddedContentWindow::kAscendingMark);
    // The byte comparison orders these two after their shared Un prefix: M (0x4D) sorts before k
    // (0x6B), so UnMatched precedes Unknown.
    EXPECT_EQ(column(window, EmbeddedContentWindow::CheckColumn), (std::vector<std::string> { "Matched", "UnMatched", "Unknown" }))
        << "bytes: upper case before lower case";
    EXPECT_EQ(column(window, EmbeddedContentWindow::TypeColumn), (std::vector<std::string> { "Image", "Image", "Embed" })) << "whole rows move";
    window.clickColumn(EmbeddedContentWindow::CheckColumn);
    EXPECT_EQ(window.sortMark(EmbeddedContentWindow::CheckColumn), EmbeddedContentWindow::kDescendingMark);
    EXPECT_EQ(column(window, EmbeddedContentWindow::CheckColumn), (std::vector<std::string> { "Unknown", "UnMatched", "Matched" }));
    // Only the clicked column carries a sort mark.
    EXPECT_EQ(window.sortMark(EmbeddedContentWindow::URLColumn), 0);
}

TEST_F(EmbeddedContentWindowTest, SortingKeepsTheSelectedRow)
{
    window.select(0); // http://a.example/x.png, UnMatched
    for (int click = 0; click < 2; ++click) {
        window.clickColumn(EmbeddedContentWindow::CheckColumn);
        ASSERT_TRUE(window.selected());
        // After the second click, index 0 holds the Unknown b.example row, so this check shows
        // that the selection followed the a.example row rather than the index.
        EXPECT_EQ(window.rows()[*window.selected()].texts[EmbeddedContentWindow::URLColumn].toStdString(), "http://a.example/x.png")
            << "after click " << click + 1;
    }
    window.viewSource();
    EXPECT_TRUE(presenter.sources.empty()) << "the source asked for is still the selected row's (not cached)";
}

TEST_F(EmbeddedContentWindowTest, SummaryAndSourceOfTheSelectedRow)
{
    window.select(1); // the item without a policy
    EXPECT_FALSE(window.policyButtonsEnabled());
    // On a row with no policy, right-click reports false and double-click shows no summary.
    EXPECT_FALSE(window.rightClick());
    window.doubleClick();
    EXPECT_TRUE(presenter.summaries.empty());

    window.select(2);
    EXPECT_TRUE(window.policyButtonsEnabled());
    window.doubleClick();
    window.viewSource();
    EXPECT_EQ(presenter.summaries, std::vector<std::string> { "http://c.example/w3c/p.xml#ok" });
    EXPECT_EQ(presenter.sources, std::vector<std::string> { "http://c.example/w3c/p.xml#ok /cache/temp1" });

    // Row 0 is a.example, whose #bad policy has no cache file, so viewSource adds nothing.
    window.select(0);
    window.viewSource();
    EXPECT_EQ(presenter.sources.size(), 1u) << "a policy that is not cached has no source to show";
}
