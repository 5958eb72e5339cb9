// What the extension's pages may ask the host besides the menu, the summary
// and the level: each kind with the only fields it passes on.
const FIELDS = {
    privacy: ['action', 'level', 'box', 'text'],
    embedded: ['tab', 'action', 'sorts', 'item'],
    command: ['tab', 'command'],
    cookies: ['action', 'mode', 'accept', 'crossSite'],
    sites: ['action', 'deleted', 'noWarnings'],
    other: ['action', 'disableAllSounds', 'disableUnknownSound', 'disableUnmatchedSound', 'disableMatchedSound', 'disableCachedSound',
        'disableAnimation', 'blockPopUps', 'hotKeyModifiers', 'hotKeyKey'],
    history: ['site'],
    help: ['topic'],
    about: [],
};

// The host's request for a page's message, or null when it is none of these.
export function pageRequest(message) {
    const fields = FIELDS[message?.type];
    if (!fields)
        return null;
    return Object.fromEntries([['type', message.type], ...fields.filter((name) => name in message).map((name) => [name, message[name]])]);
}
