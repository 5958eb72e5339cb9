#pragma once

#include "preferences/PrivacySettingsDialog.h"

#include <memory>
#include <string>
#include <vector>

struct JsonValue;

// The privacy settings page's requests ("privacy"): one dialog held open
// between them, the desktop's logic behind it. The page says what the user
// did (open, level, box, import with the file's text, export, ok, cancel);
// each answer is what the dialog shows then, its message boxes, and for an
// export the text the page hands the user as a download.
class PrivacySettingsRequest {
public:
    PrivacySettingsRequest();
    ~PrivacySettingsRequest();

    // The answer's result. Raises GException for a request the dialog
    // cannot take (no dialog open, a level or box out of range).
    std::string answer(const JsonValue& request);

private:
    // The dialog's boxes and file choices, answered from the request.
    class Presenter : public PrivacySettingsPresenter {
    public:
        struct Message {
            std::string text;
            std::string caption;
            Icon icon;
        };
        void showMessage(const GString& text, const GString& caption, Icon icon) override;
        std::optional<GString> chooseExportFile() override { return chosen(); }
        std::optional<GString> chooseImportFile() override { return chosen(); }

        GString file;
        std::vector<Message> messages;

    private:
        std::optional<GString> chosen();
    };

    void open();
    std::string importText(const JsonValue& request);
    std::string exportText();
    // Closed by OK: "stored", or "unchanged" when there was nothing to store;
    // "failed" keeps the dialog open.
    std::string ok();
    enum class Texts { Omitted, Included };
    std::string state(const std::string& closed, const std::string* exported, Texts texts = Texts::Omitted);

    Presenter m_presenter;
    std::unique_ptr<PrivacySettingsDialog> m_dialog;
};
