#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"
#include "record/P3PMatchRecord.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

class P3PMatchInfo;

// What the "Embedded Content" window asks of the host that draws it.
class EmbeddedContentPresenter {
public:
    virtual ~EmbeddedContentPresenter() = default;
    // The "Policy Summary" window for a copy of an item's record.
    virtual void showPolicySummary(const P3PMatchRecord& record) = 0;
    // The "Policy" window with the cached source of a policy.
    virtual void showPolicySource(const GURL& policy, const GString& fileName) = 0;
};

// The logic of "Embedded Content": one row per embedded item of the page,
// with its privacy check, type and applicable policy; rows sorted by URL,
// re-sorted by a column click; the summary or the source of a row's policy.
class EmbeddedContentWindow {
public:
    enum Column { URLColumn, CheckColumn, TypeColumn, PolicyColumn, ColumnCount };
    static constexpr const char* kCaption = "Embedded Content";
    static constexpr const char* kHeaders[ColumnCount] = { "URL", "Privacy Check", "Type", "Applicable Policy" };
    static constexpr int kWidths[ColumnCount] = { 350, 100, 100, 200 };
    // The header marks after an ascending and a descending sort.
    static constexpr int kAscendingMark = 250;
    static constexpr int kDescendingMark = 249;

    struct Row {
        std::array<GString, ColumnCount> texts;
        int match; // -1 not determined, 0 matched, 1 not matched
    };

    // `cachedFileName` gives the cached file of a policy URL (empty when not
    // cached).
    EmbeddedContentWindow(P3PMatchInfo& store, EmbeddedContentPresenter& presenter,
        std::function<GString(const GURL&)> cachedFileName);

    void open();
    const std::vector<Row>& rows() const { return m_rows; }
    void select(std::optional<size_t> row);
    // The selected row's index, which a sort moves along with the row.
    std::optional<size_t> selected() const { return m_selected; }
    // "Policy &Summary" and "&View P3P Source", and the row's pop-up menu
    // and double-click, work only on a row whose check is known.
    bool policyButtonsEnabled() const;
    // Sorts by the column; the selection stays on the row it was on.
    void clickColumn(Column column);
    // The mark the column's header shows, or 0 before its first sort.
    int sortMark(Column column) const;
    void policySummary();
    void viewSource();
    // True when the pop-up menu shows (the caller then tracks it).
    bool rightClick() const { return policyButtonsEnabled(); }
    void doubleClick();

private:
    P3PMatchInfo& m_store;
    EmbeddedContentPresenter& m_presenter;
    std::function<GString(const GURL&)> m_cachedFileName;
    std::vector<Row> m_rows;
    std::optional<size_t> m_selected;
    std::array<bool, ColumnCount> m_sortFlags {};
    std::array<bool, ColumnCount> m_sorted {};
};
