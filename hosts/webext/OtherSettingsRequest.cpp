/*
 * Answers the other-settings page by driving the desktop OtherSettingsDialog. For open it reports
 * the controls as the dialog set them. For ok it fills every box and the hot key from the request,
 * then calls the dialog's ok. A SettingsUpdate is held for the whole request, so the dialog reads
 * and stores settings that were freshly reread and that no one else changes meanwhile.
 */
#include "hosts/webext/OtherSettingsRequest.h"

#include "VezizEvuvo/GException.h"
#include "dialogs/OtherSettingsDialog.h"
#include "hosts/webext/RequestFields.h"
#include "hosts/webext/SettingsUpdate.h"
#include "json/Json.h"

namespace {

using Controls = OtherSettingsDialog::Controls;

// These are the only modifier and key values a request may name. pickValue raises for any other
// number, so the controls never take a value outside these lists.
constexpr HotKeyModifiers kModifiers[] = { HotKeyModifiers::Ctrl, HotKeyModifiers::CtrlAlt, HotKeyModifiers::CtrlShift, HotKeyModifiers::CtrlAltShift };
constexpr HotKey kKeys[] = { HotKey::F9, HotKey::F10, HotKey::F11, HotKey::F12 };

// The boxes by the names the page and the answer give them.
constexpr std::pair<const char*, bool Controls::*> kBoxes[] = {
    { "disableAllSounds", &Controls::disableAllSounds }, { "disableUnknownSound", &Controls::disableUnknownSound },
    { "disableUnmatchedSound", &Controls::disableUnmatchedSound }, { "disableMatchedSound", &Controls::disableMatchedSound },
    { "disableCachedSound", &Controls::disableCachedSound }, { "disableAnimation", &Controls::disableAnimation },
    { "blockPopUps", &Controls::blockPopUps },
};

// Writes every box, the hot key as two numbers, and whether the sound boxes can be changed. The
// result and the note are added only after ok; a null result marks an answer to open.
std::string controlsJson(OtherSettingsDialog& dialog, const char* result)
{
    Controls& controls = dialog.controls();
    JsonWriter json;
    json.beginObject();
    for (const auto& [name, box] : kBoxes)
        json.key(name).value(controls.*box);
    json.key("hotKeyModifiers").value(static_cast<long>(controls.hotKeyModifiers)).key("hotKeyKey").value(static_cast<long>(controls.hotKeyKey));
    json.key("soundBoxesEnabled").value(dialog.soundBoxesEnabled());
    if (result)
        json.key("result").value(result).key("note").value(OtherSettingsDialog::kHotKeyRestartNote);
    json.endObject();
    return json.text();
}

}

std::string OtherSettingsRequest::answer(const JsonValue& request)
{
    const JsonValue* action = request.member("action");
    std::string word = action && action->isString() ? action->text : std::string();
    // This is checked before SettingsUpdate is built, so a malformed request never takes the
    // settings locks.
    if (word != "open" && word != "ok")
        GTHROW("the other settings request needs the action open or ok");
    SettingsUpdate update;
    OtherSettingsDialog dialog;
    dialog.open();
    if (word == "open")
        return controlsJson(dialog, nullptr);
    Controls& controls = dialog.controls();
    // Every box is required. A missing or non-boolean one raises before the dialog's ok, so
    // nothing is stored from a partial request.
    for (const auto& [name, box] : kBoxes)
        controls.*box = pickBoolean(request, name);
    controls.hotKeyModifiers = pickValue(request, "hotKeyModifiers", kModifiers);
    controls.hotKeyKey = pickValue(request, "hotKeyKey", kKeys);
    // The dialog decides what changed. HotKeyChanged is reported apart from Changed, and the note
    // goes with any of the three results.
    OtherSettingsDialog::Result result = dialog.ok();
    return controlsJson(dialog, result == OtherSettingsDialog::Result::HotKeyChanged ? "hotKeyChanged"
            : result == OtherSettingsDialog::Result::Changed                         ? "changed"
                                                                                     : "unchanged");
}
