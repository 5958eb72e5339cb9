#pragma once

#include "dialogs/EmbeddedContentWindow.h"

#include <optional>
#include <string>

class P3PMatchInfo;
struct JsonValue;

// The Embedded Content page's requests ("embedded") on a tab's check, each
// answered by a window of its own: "rows" replays the page's column clicks
// (`sorts`, the last kMaxSorts of them) and gives the rows as the desktop's
// window shows them then; "summary" opens the summary of the item `item`
// (its URL), as a double click on its row does.
class EmbeddedContentRequest : public EmbeddedContentPresenter {
public:
    static constexpr size_t kMaxSorts = 16;

    explicit EmbeddedContentRequest(P3PMatchInfo& store);

    // The answer's result; raises GException for a request it cannot take.
    std::string answer(const JsonValue& request);

    void showPolicySummary(const P3PMatchRecord& record) override;
    void showPolicySource(const GURL&, const GString&) override { }

private:
    std::string rows(const JsonValue& request);
    std::string summary(const JsonValue& request);

    EmbeddedContentWindow m_window;
    std::optional<std::string> m_summary;
};
