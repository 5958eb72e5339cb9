// Form posts held until the host has judged where they go: the content
// script reports a submission (its action URL and method) and waits; when
// the host says it must be held, the warning opens in a window of its own,
// and the user's answer (the button and the two boxes) goes back to the host,
// which stores the boxes as the desktop does. Where the browser lets an
// extension hold a request (Firefox), posts are held at the network too, so
// that a page's own form.submit() is judged as well.
import { api, holdsPostsAtNetwork } from './browser.js';
import { HostUnreachable } from './host.js';

// A post let go by the content script reaches the network this soon.
const RELEASE_MS = 10000;
// A page's report is bounded: a longer action URL is not judged, and the
// form does not go.
const MAX_URL = 16384;

let host = null;
// Per form number: {tabId, warning, windowId, settle(send)}.
const waiting = new Map();
// Per tab with a warning open, its entry: a second submission meanwhile is
// not sent, and the open warning comes to the front.
const heldTabs = new Map();
// Posts the content script let go, not to be judged again at the network.
const released = [];

const withoutFragment = (url) => url.split('#')[0];

function release(tabId, url) {
    const now = Date.now();
    while (released.length && now - released[0].at > RELEASE_MS)
        released.shift();
    released.push({ tabId, url: withoutFragment(url), at: now });
}

function takeRelease(tabId, url) {
    const index = released.findIndex((r) => r.tabId === tabId && r.url === withoutFragment(url) && Date.now() - r.at <= RELEASE_MS);
    if (index >= 0)
        released.splice(index, 1);
    return index >= 0;
}

// Whether the submission may go. Without the host nothing can judge it,
// and it goes.
async function judge(tabId, url, method) {
    const open = heldTabs.get(tabId);
    if (open) {
        if (open.windowId !== null)
            api.windows.update(open.windowId, { focused: true }).catch(() => {});
        return false;
    }
    // Taken before the host answers, so that a second submission meanwhile
    // brings no second warning.
    heldTabs.set(tabId, { windowId: null });
    let answer;
    try {
        answer = await host.request({ type: 'form', tab: tabId, url, method });
    } catch (error) {
        heldTabs.delete(tabId);
        if (error instanceof HostUnreachable)
            return true;
        console.warn(`The form to ${url} could not be judged: ${error.message}`);
        return false;
    }
    if (!answer.result.hold) {
        heldTabs.delete(tabId);
        return answer.result.send;
    }
    return warn(tabId, answer.result);
}

function warn(tabId, warning) {
    return new Promise((resolve) => {
        const entry = { tabId, warning, windowId: null };
        heldTabs.set(tabId, entry);
        entry.settle = (send) => {
            waiting.delete(warning.form);
            heldTabs.delete(tabId);
            if (entry.windowId !== null)
                api.windows.remove(entry.windowId).catch(() => {});
            resolve(send);
        };
        waiting.set(warning.form, entry);
        const url = api.runtime.getURL(`form-warning.html?form=${warning.form}`);
        api.windows.create({ url, type: 'popup', width: 560, height: 340, focused: true }).then((created) => {
            if (waiting.get(warning.form) === entry)
                entry.windowId = created.id;
            else
                api.windows.remove(created.id).catch(() => {});
        }, () => answer(warning.form, { answer: 'cancel' }).catch(() => {}));
    });
}

// The user's answer, stored by the host; the submission follows the button
// even when storing a box failed, as the desktop's does.
async function answer(form, { answer: choice, thisSite = false, anySite = false }) {
    const entry = waiting.get(form);
    if (!entry)
        throw new Error('This form is no longer waiting for an answer.');
    const wanted = choice === 'continue';
    try {
        const stored = await host.request({ type: 'formAnswer', form, answer: wanted ? 'continue' : 'cancel', thisSite, anySite });
        entry.settle(stored.result.send);
        return stored.result;
    } catch (error) {
        entry.settle(wanted);
        throw error;
    }
}

// The window closed without a button: No, as the close box is.
function closed(windowId) {
    for (const [form, entry] of waiting) {
        if (entry.windowId === windowId)
            answer(form, { answer: 'cancel' }).catch(() => {});
    }
}

function fromExtensionPage(sender) {
    return sender.id === api.runtime.id && sender.url?.startsWith(api.runtime.getURL(''));
}

function received(message, sender, reply) {
    if (message?.type === 'form' && sender.id === api.runtime.id && sender.tab && typeof message.url === 'string'
        && message.url.length <= MAX_URL) {
        const tabId = sender.tab.id;
        judge(tabId, message.url, 'post').then((send) => {
            if (send)
                release(tabId, message.url);
            reply({ send });
        });
        return true;
    }
    if (!fromExtensionPage(sender))
        return false;
    if (message?.type === 'formWarning') {
        const entry = waiting.get(message.form);
        reply(entry ? { result: entry.warning } : { error: 'This form is no longer waiting for an answer.' });
        return false;
    }
    if (message?.type === 'formAnswer') {
        answer(message.form, message).then((result) => reply({ result }), (error) => reply({ error: error.message }));
        return true;
    }
    return false;
}

function heldAtNetwork({ method, url, tabId }) {
    if (method !== 'POST' || tabId < 0 || takeRelease(tabId, url))
        return {};
    return judge(tabId, url, 'post').then((send) => (send ? {} : { cancel: true }));
}

export function holdForms(nativeHost) {
    host = nativeHost;
    api.runtime.onMessage.addListener(received);
    api.windows.onRemoved.addListener(closed);
    if (holdsPostsAtNetwork) {
        api.webRequest.onBeforeRequest.addListener(heldAtNetwork,
            { urls: ['http://*/*', 'https://*/*'], types: ['main_frame', 'sub_frame'] }, ['blocking']);
    }
}
