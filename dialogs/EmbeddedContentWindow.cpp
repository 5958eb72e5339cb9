/*
 * open() builds one row per embedded item from the P3PMatchInfo store and inserts each row in URL
 * order. m_selected holds the index of a row. select() validates that index, and clickColumn()
 * keeps it on the same row while rows move. policySummary() and viewSource() look the selected
 * row's URL up in the store again and hand the result to the presenter. The file name of a cached
 * policy comes from the injected callback.
 */
#include "dialogs/EmbeddedContentWindow.h"

#include "record/P3PMatchInfo.h"

#include <algorithm>

namespace {

// A match of 0 reads "Matched" and 1 reads "UnMatched". Any other value, including the
// undetermined -1, reads "Unknown".
const char* checkText(int match)
{
    return match == 0 ? "Matched" : match == 1 ? "UnMatched" : "Unknown";
}

// Texts as the list control compares them: unsigned bytes.
int compareBytes(const GString& a, const GString& b)
{
    return a.view().compare(b.view());
}

}

EmbeddedContentWindow::EmbeddedContentWindow(P3PMatchInfo& store, EmbeddedContentPresenter& presenter,
    std::function<GString(const GURL&)> cachedFileName)
    : m_store(store)
    , m_presenter(presenter)
    , m_cachedFileName(std::move(cachedFileName))
{
}

void EmbeddedContentWindow::open()
{
    m_rows.clear();
    m_selected.reset();
    for (const GURL& item : m_store.embeddedItemURLs()) {
        int match = m_store.itemMatch(item);
        Row row { { item.text(), checkText(match), m_store.itemType(item), m_store.itemPolicyURL(item).text() }, match };
        // The control keeps its rows sorted by URL as they are inserted.
        auto at = std::upper_bound(m_rows.begin(), m_rows.end(), row,
            [](const Row& a, const Row& b) { return compareBytes(a.texts[URLColumn], b.texts[URLColumn]) < 0; });
        // Inserting at the upper bound puts a URL equal to existing ones after them, so duplicate
        // URLs keep the store's order.
        m_rows.insert(at, row);
    }
}

void EmbeddedContentWindow::select(std::optional<size_t> row)
{
    // An absent index, or one past the last row, clears the selection.
    m_selected = row && *row < m_rows.size() ? row : std::nullopt;
}

bool EmbeddedContentWindow::policyButtonsEnabled() const
{
    // The buttons require a selected row whose check is determined, meaning its match is not -1.
    return m_selected && m_rows[*m_selected].match != -1;
}

void EmbeddedContentWindow::clickColumn(Column column)
{
    // The flags start false, so a column's first click sorts ascending and its second sorts
    // descending. A swap happens when a pair is out of order for that direction.
    bool descending = m_sortFlags[column];
    m_sortFlags[column] = !descending;
    m_sorted[column] = true;
    // A plain exchange sort, as the window has always sorted: not stable.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        for (size_t j = i + 1; j < m_rows.size(); ++j) {
            int order = compareBytes(m_rows[i].texts[column], m_rows[j].texts[column]);
            if (descending ? order < 0 : order > 0) {
                std::swap(m_rows[i], m_rows[j]);
                // The selection stays on its row wherever the row goes.
                if (m_selected == i)
                    m_selected = j;
                else if (m_selected == j)
                    m_selected = i;
            }
        }
    }
}

int EmbeddedContentWindow::sortMark(Column column) const
{
    // A column that was never clicked has no mark. After an ascending sort its flag is true, so it
    // shows kAscendingMark.
    if (!m_sorted[column])
        return 0;
    return m_sortFlags[column] ? kAscendingMark : kDescendingMark;
}

void EmbeddedContentWindow::policySummary()
{
    if (!m_selected)
        return;
    P3PMatchRecord record;
    // The row's URL text is cut to 2048 characters before it is turned back into a GURL for the
    // lookup.
    GURL item(m_rows[*m_selected].texts[URLColumn].substring(0, 2048));
    // A record whose match is Unknown is not shown, even when the store returns it.
    if (m_store.itemRecord(item, record) && record.match != P3PMatchRecord::Unknown)
        m_presenter.showPolicySummary(record);
}

void EmbeddedContentWindow::viewSource()
{
    if (!m_selected)
        return;
    GURL policy = m_store.itemPolicyURL(GURL(m_rows[*m_selected].texts[URLColumn].substring(0, 2048)));
    // No policy URL means there is no source to show.
    if (policy.isEmpty())
        return;
    GString fileName = m_cachedFileName(policy);
    // A policy that is not cached, signalled by an empty file name, shows nothing.
    if (!fileName.isEmpty())
        m_presenter.showPolicySource(policy, fileName);
}

void EmbeddedContentWindow::doubleClick()
{
    // A double-click has the same gate as the Policy Summary button.
    if (policyButtonsEnabled())
        policySummary();
}
