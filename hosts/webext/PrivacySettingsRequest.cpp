/*
 * Keeps one PrivacySettingsDialog open across the page's privacy requests and turns each action
 * into a call on it. The Presenter answers the dialog's message boxes and file choices: it
 * collects the messages of the current request and gives the scratch file path during an import or
 * export. Every answer is built by state from the dialog's level, enabled flags and checked boxes,
 * this request's messages, and, for an export, the file's text. OK and cancel release the dialog,
 * and after that every action but open raises until the page opens it again.
 */
#include "hosts/webext/PrivacySettingsRequest.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/XmlNode.h"
#include "hosts/common/StartSystem.h"
#include "json/Json.h"
#include "json/JsonReader.h"
#include "platform/linux/SettingsFile.h"

#include <cerrno>
#include <cstdlib>

namespace {

using Dialog = PrivacySettingsDialog;

const char kExportName[] = "MyPrivacyPreferences.xml";

// A directory of the host's own for the one file an import or export
// passes through, removed with everything in it.
class ScratchDirectory {
public:
    // mkdtemp replaces the XXXXXX in place, so pattern holds the created directory's path
    // afterwards. An unset or empty TMPDIR falls back to /tmp.
    ScratchDirectory()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/pellucin-host-XXXXXX";
        if (!mkdtemp(pattern.data()))
            GTHROW("cannot make a directory for the file: " + GOS::errorMessage(errno).toStdString());
        m_path = GString(pattern);
    }
    // The whole tree is removed when the object goes out of scope, so the file is deleted however
    // the import or export ends, including by an exception.
    ~ScratchDirectory() { GOS::deleteTree(m_path); }
    GString file() const { return m_path + "/preferences.xml"; }

private:
    GString m_path;
};

int number(const JsonValue& request, const char* name)
{
    const JsonValue* value = request.member(name);
    // The round trip through int rejects fractions. For example, 2.5 becomes 2, no longer compares
    // equal, and so raises.
    if (!value || value->type != JsonValue::Type::Number || value->number != static_cast<double>(static_cast<int>(value->number)))
        GTHROW(std::string("the request needs a whole number '") + name + "'");
    return static_cast<int>(value->number);
}

const char* iconWord(PrivacySettingsPresenter::Icon icon)
{
    switch (icon) {
    case PrivacySettingsPresenter::Icon::Stop: return "stop";
    case PrivacySettingsPresenter::Icon::Exclamation: return "exclamation";
    case PrivacySettingsPresenter::Icon::None: break;
    }
    return "none";
}

// The dialog's own words, for the page to draw; "&" marks an access key.
void writeTexts(JsonWriter& json)
{
    json.key("texts").beginObject().key("caption").value(Dialog::kCaption).key("intro").value(Dialog::kIntro);
    json.key("prompt").value(Dialog::kLevelPrompt).key("levels").beginArray();
    // Levels are written from Low through Imported by number, so each entry of kLevels is indexed
    // by the level itself.
    for (int level = Settings::Low; level <= Settings::Imported; ++level)
        json.beginObject().key("word").value(Dialog::kLevels[level].word).key("label").value(Dialog::kLevels[level].label).endObject();
    json.endArray().key("boxes").beginArray();
    for (const Dialog::Box& box : Dialog::kBoxes) {
        json.beginObject().key("id").value(static_cast<long>(box.id)).key("text").value(box.text);
        // A box without a group or question gets an empty string, so every box object carries the
        // same keys.
        json.key("group").value(box.group ? box.group : "").key("question").value(box.question ? box.question : "").endObject();
    }
    json.endArray().endObject();
}

}

void PrivacySettingsRequest::Presenter::showMessage(const GString& text, const GString& caption, Icon icon)
{
    messages.push_back({ text.toStdString(), caption.toStdString(), icon });
}

std::optional<GString> PrivacySettingsRequest::Presenter::chosen()
{
    // An empty path means no import or export is under way, and the dialog is told that no file
    // was chosen.
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

PrivacySettingsRequest::PrivacySettingsRequest() = default;

// A page closed without OK leaves the settings as they were.
PrivacySettingsRequest::~PrivacySettingsRequest()
{
    if (m_dialog)
        m_dialog->cancel();
}

std::string PrivacySettingsRequest::answer(const JsonValue& request)
{
    const JsonValue* member = request.member("action");
    std::string action = member && member->isString() ? member->text : std::string();
    // Messages belong to one answer: only those the dialog shows while this request runs are
    // returned.
    m_presenter.messages.clear();
    if (action == "open") {
        open();
        // Only open sends the dialog's texts; later answers omit them.
        return state("", nullptr, Texts::Included);
    }
    // Every action but open needs a dialog, and after ok or cancel there is none until the next
    // open.
    if (!m_dialog)
        GTHROW("the privacy settings are not open");
    if (action == "level") {
        int level = number(request, "level");
        // A level out of range raises, and Imported is accepted only while the dialog enables it.
        if (level < Settings::Low || level > Settings::Imported || (level == Settings::Imported && !m_dialog->importedEnabled()))
            GTHROW("that privacy level cannot be chosen now");
        m_dialog->chooseLevel(level);
    } else if (action == "box") {
        int box = number(request, "box");
        // A box outside kFirstBox..kLastBox, or any box while the boxes are disabled, raises
        // instead of being clicked.
        if (box < Dialog::kFirstBox || box > Dialog::kLastBox || !m_dialog->checkBoxesEnabled())
            GTHROW("that check box cannot be ticked now");
        m_dialog->clickCheckBox(box);
    } else if (action == "import") {
        return importText(request);
    } else if (action == "export") {
        return exportText();
    } else if (action == "ok") {
        return ok();
    } else if (action == "cancel") {
        // Cancel undoes the dialog's changes before it is dropped. The answer then has no level
        // fields, only closed and the messages.
        m_dialog->cancel();
        m_dialog.reset();
        return state("cancelled", nullptr);
    } else {
        GTHROW("unknown privacy settings action '" + action.substr(0, 40) + "'");
    }
    return state("", nullptr);
}

// Opened afresh: a dialog the page left open is cancelled, and the
// settings are read again, as another process may have changed them.
void PrivacySettingsRequest::open()
{
    if (m_dialog)
        m_dialog->cancel();
    m_dialog = std::make_unique<Dialog>(m_presenter);
    // The settings lock is held across both the reread and the dialog's open, so the dialog loads
    // from a record that no other thread changes midway.
    GMonitorLock guard(Settings::lock());
    Settings::the().readSettings();
    m_dialog->open();
}

std::string PrivacySettingsRequest::importText(const JsonValue& request)
{
    const JsonValue* text = request.member("text");
    if (!text || !text->isString())
        GTHROW("an import needs the file's text");
    // The size is checked before anything is written, against the same bound that is used when an
    // export is read back.
    if (text->text.size() > XmlNode::kMaxDocumentSize)
        GTHROW("the file is larger than " + std::to_string(XmlNode::kMaxDocumentSize) + " bytes");
    ScratchDirectory scratch;
    GOS::replaceFile(scratch.file(), text->text);
    // While the dialog imports, the Presenter gives it the scratch path. Clearing the path
    // afterwards makes any later file choice return none.
    m_presenter.file = scratch.file();
    m_dialog->importSettings();
    m_presenter.file = GString();
    return state("", nullptr);
}

std::string PrivacySettingsRequest::exportText()
{
    ScratchDirectory scratch;
    m_presenter.file = scratch.file();
    m_dialog->exportSettings();
    m_presenter.file = GString();
    std::string text;
    // If the exported file cannot be read back, written is false and the answer carries no export
    // member.
    bool written = GOS::readFile(scratch.file(), XmlNode::kMaxDocumentSize, text);
    return state("", written ? &text : nullptr);
}

// OK waits for any other process's change of the settings to be stored,
// so that neither is lost.
std::string PrivacySettingsRequest::ok()
{
    SettingsFile::UpdateLock lock(dynamic_cast<const SettingsFile&>(*platform().settingsStore));
    Dialog::Result result = m_dialog->ok();
    // A failed OK keeps the dialog open, so the page can change the settings and try again; the
    // dialog's messages go back with the answer.
    if (result == Dialog::Failed)
        return state("", nullptr);
    m_dialog.reset();
    return state(result == Dialog::Stored ? "stored" : "unchanged", nullptr);
}

std::string PrivacySettingsRequest::state(const std::string& closed, const std::string* exported, Texts texts)
{
    JsonWriter json;
    json.beginObject();
    if (m_dialog) {
        int level = m_dialog->checkedLevel();
        // Level 0 means no level is checked and is reported as "none"; any other level is reported
        // by its word in kLevels.
        json.key("level").value(level ? Dialog::kLevels[level].word : "none");
        json.key("importedEnabled").value(m_dialog->importedEnabled()).key("boxesEnabled").value(m_dialog->checkBoxesEnabled());
        json.key("checked").beginArray();
        for (int box = Dialog::kFirstBox; box <= Dialog::kLastBox; ++box) {
            if (m_dialog->isChecked(box))
                json.value(static_cast<long>(box));
        }
        json.endArray();
        if (texts == Texts::Included)
            writeTexts(json);
    }
    // closed is given only when this request ended the dialog, as "cancelled", "stored" or
    // "unchanged".
    if (!closed.empty())
        json.key("closed").value(closed);
    json.key("messages").beginArray();
    for (const Presenter::Message& message : m_presenter.messages)
        json.beginObject().key("text").value(message.text).key("caption").value(message.caption).key("icon").value(iconWord(message.icon)).endObject();
    json.endArray();
    if (exported)
        json.key("export").beginObject().key("name").value(kExportName).key("text").value(*exported).endObject();
    json.endObject();
    return json.text();
}
