// The background: follows each tab's navigation, gathers what the browser
// already has of the page (where it landed, its P3P headers, the cookies its
// responses and its sites' scripts set, every frame's elements), asks the
// native host for the verdict, shows it on the toolbar button and removes
// the cookies the verdict names. Each tab's last result is kept
// in storage.session under "tab-<id>", as the worker may be stopped at any
// moment.
import { api, applyCookieRules, playSound, responseHeaderOptions, responseWait, installCommand } from './browser.js';
import { MAX_COOKIES, noteHost, removeCookies, scriptCookie, withoutValue } from './cookie-store.js';
import { Host, HostUnreachable } from './host.js';
import { pageRequest } from './pages.js';

const host = new Host();
// Per tab, the page being loaded: {asked, landed, location, p3p, cookies,
// hosts, serial, round, ...}; a new check of the same page is a new round.
const loads = new Map();
// Per tab, the main frame's request and the URL it asked before any redirect.
const firstAsked = new Map();
let serial = 0;

const IDLE = { frame: 'idle', title: 'Nothing to check on this page' };
const CHECKING = { frame: 9, title: 'Checking…' };
const UNREACHABLE = {
    frame: 8,
    title: `The Corvane Pellucin host could not be reached. Install it with "${installCommand}", then load the page again.`,
};

function isWeb(url) {
    return /^https?:/i.test(url ?? '');
}

async function show(tabId, { frame, title }) {
    const path = { 16: `icons/indicator-${frame}-16.png`, 32: `icons/indicator-${frame}-32.png` };
    try {
        await api.action.setIcon({ tabId, path });
        await api.action.setTitle({ tabId, title });
    } catch {
        // The tab closed meanwhile.
    }
}

api.webNavigation.onBeforeNavigate.addListener(({ tabId, frameId, url }) => {
    if (frameId !== 0)
        return;
    // The last page's result goes with it: a menu never shows it for this one.
    api.storage.session.remove(`tab-${tabId}`);
    if (!isWeb(url)) {
        loads.delete(tabId);
        return;
    }
    // Firefox tells of one navigation again, even after its response came,
    // and of the place it was redirected to: it goes on as the same load.
    const going = loads.get(tabId);
    if (going && !going.checked && (going.asked === url || going.landed === url))
        return;
    loads.set(tabId, {
        asked: url, landed: null, location: null, p3p: [], cookies: [], hosts: new Set(), serial: ++serial, round: 0, rechecks: 0,
        responded: false, lastResponse: 0,
    });
    show(tabId, CHECKING);
});

const MAIN_FRAME = { urls: ['http://*/*', 'https://*/*'], types: ['main_frame'] };
api.webRequest.onBeforeRequest.addListener(({ tabId, requestId, url }) => {
    if (firstAsked.get(tabId)?.requestId !== requestId)
        firstAsked.set(tabId, { requestId, url });
}, MAIN_FRAME);
// Where redirects ended: the response whose headers are the page's. The load
// is of the URL first asked, which Firefox's navigation events may have
// named only after a redirect.
api.webRequest.onResponseStarted.addListener(({ tabId, requestId, url }) => {
    const load = loads.get(tabId);
    if (!load)
        return;
    load.responded = true;
    load.landed = url;
    const first = firstAsked.get(tabId);
    if (first?.requestId === requestId)
        load.asked = first.url;
}, MAIN_FRAME);

api.webRequest.onHeadersReceived.addListener(({ tabId, type, url, responseHeaders }) => {
    const load = loads.get(tabId);
    if (!load)
        return;
    noteHost(load, url);
    load.lastResponse = Date.now();
    for (const { name, value } of responseHeaders ?? []) {
        const lower = name.toLowerCase();
        if (lower === 'set-cookie' && load.cookies.length < MAX_COOKIES) {
            for (const line of (value ?? '').split('\n'))
                load.cookies.push({ url, header: withoutValue(line) });
        }
    }
    // The page's own P3P headers: those of its last response, where any
    // redirect ended.
    if (type === 'main_frame')
        load.p3p = (responseHeaders ?? []).filter(({ name }) => name.toLowerCase() === 'p3p').map(({ value }) => value ?? '');
}, { urls: ['http://*/*', 'https://*/*'] }, responseHeaderOptions);

// Parents before their children, each with its parent's place in the list.
async function frames(tabId) {
    const all = (await api.webNavigation.getAllFrames({ tabId })) ?? [];
    const ordered = [];
    const place = new Map();
    const visit = (parentId, parentIndex) => {
        for (const frame of all.filter((f) => f.parentFrameId === parentId)) {
            place.set(frame.frameId, ordered.length);
            ordered.push({ frame, parent: parentIndex });
            visit(frame.frameId, place.get(frame.frameId));
        }
    };
    visit(-1, -1);
    return Promise.all(ordered.map(async ({ frame, parent }) => ({ url: frame.url, parent, elements: await walk(tabId, frame) })));
}

// A frame's elements from its content script, which the browser may start
// a moment after the load completed; none where no script may enter
// (about:blank, a page closed to extensions).
async function walk(tabId, frame) {
    for (let attempt = 0; attempt < (isWeb(frame.url) ? 20 : 1); ++attempt) {
        try {
            const walked = await api.tabs.sendMessage(tabId, { type: 'walk' }, { frameId: frame.frameId });
            if (walked)
                return walked.elements;
        } catch {
            // Not there yet.
        }
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return [];
}

// Until the page's response has come and the tab's responses have been
// quiet, where the browser may hand them over late.
async function settled(load) {
    const deadline = Date.now() + responseWait.atMostMs;
    while (Date.now() < deadline && (!load.responded || Date.now() - load.lastResponse < responseWait.quietMs))
        await new Promise((resolve) => setTimeout(resolve, 50));
}

// A check again for a cookie written later is quiet: the page's sound was
// played.
async function check(tabId, location, { quiet = false } = {}) {
    const load = loads.get(tabId);
    if (!load)
        return;
    load.location = location;
    load.checked = true;
    const round = ++load.round;
    const current = () => loads.get(tabId)?.serial === load.serial && load.round === round;
    if (!rulesApplied)
        await fetchCookieRules();
    const walked = await frames(tabId);
    await settled(load);
    const request = { type: 'check', tab: tabId, url: load.asked, location, p3p: load.p3p, cookies: load.cookies, frames: walked };
    try {
        const answer = await host.request(request);
        if (!current())
            return;
        await removeCookies(answer.removeCookies);
        await api.storage.session.set({ [`tab-${tabId}`]: answer.result });
        const title = answer.result.tooltip ? `${answer.headline}\n\n${answer.result.tooltip}` : answer.headline;
        await show(tabId, { frame: answer.frame, title });
        if (!quiet && answer.result.sound !== undefined && answer.result.sound !== null)
            playSound(answer.result.sound);
    } catch (error) {
        if (!current())
            return;
        if (error instanceof HostUnreachable)
            await show(tabId, UNREACHABLE);
        else
            await show(tabId, { frame: 'idle', title: `The page could not be checked: ${error.message}` });
        await api.storage.session.set({ [`tab-${tabId}`]: { url: load.asked, error: error.message } });
    }
}

api.webNavigation.onCompleted.addListener(({ tabId, frameId, url }) => {
    if (frameId !== 0)
        return;
    if (!isWeb(url)) {
        show(tabId, IDLE);
        api.storage.session.remove(`tab-${tabId}`);
        return;
    }
    check(tabId, url);
});

// A cookie written while a page of the tab's sites is open is the page's:
// observed with it, or, once the page was judged, judged by checking the
// page again (a few times a page at most: a script may write on and on).
const MAX_RECHECKS = 5;
const RECHECK_DELAY_MS = 300;

api.cookies.onChanged.addListener(({ removed, cookie }) => {
    if (removed)
        return;
    for (const [tabId, load] of loads) {
        const written = scriptCookie(load, cookie);
        if (!written || load.cookies.length >= MAX_COOKIES)
            continue;
        load.cookies.push(written);
        if (load.location && !load.recheck && load.rechecks < MAX_RECHECKS) {
            ++load.rechecks;
            load.recheck = setTimeout(() => {
                load.recheck = null;
                if (loads.get(tabId) === load)
                    check(tabId, load.location, { quiet: true });
            }, RECHECK_DELAY_MS);
        }
    }
});

// What the browser refuses itself, from the host; again whenever the
// settings change, here or in another program (every open page is then
// checked again).
let rulesApplied = false;

async function fetchCookieRules() {
    try {
        await applyCookieRules((await host.request({ type: 'cookie-rules' })).result);
        rulesApplied = true;
    } catch {
        // No host: the check says so, and the next one asks again.
        rulesApplied = false;
    }
}

// In force before the first page, once the host has started.
fetchCookieRules();

host.settingsChanged = () => recheckAll();

api.tabs.onRemoved.addListener((tabId) => {
    loads.delete(tabId);
    firstAsked.delete(tabId);
    api.storage.session.remove(`tab-${tabId}`);
});

// The extension pages' requests: the menu and the policy summary of a tab's
// check, and the privacy level.
// Only the extension's own pages may ask; content scripts never change a
// setting.
api.runtime.onMessage.addListener((message, sender, reply) => {
    if (sender.id !== api.runtime.id || !sender.url?.startsWith(api.runtime.getURL('')))
        return false;
    const ask = ['menu', 'summary'].includes(message?.type) ? { type: message.type, tab: message.tab }
        : message?.type === 'level' ? { type: 'level', ...(message.set ? { set: message.set } : {}) } : pageRequest(message);
    if (!ask)
        return false;
    host.request(ask).then((answer) => {
        reply({ result: answer.result });
        if (answer.result?.closed === 'stored' || answer.result?.recheck || ask.set)
            recheckAll();
    }, (error) => reply({ error: error.message }));
    return true;
});

// Stored privacy settings (the popup's level too, and those another
// program stored), and turning the system off or on, judge every tab's page
// again, as they do in every window of the desktop browser.
function recheckAll() {
    fetchCookieRules();
    for (const [tabId, load] of loads) {
        if (load.location)
            check(tabId, load.location);
    }
}
