// The indicator's menu for the tab it was opened on: the state in words,
// the menu of its check with its greyed items, and the privacy level, which
// is the level `pellucin prefs` shows.
const api = globalThis.browser ?? globalThis.chrome;

// The tab the popup belongs to; a page opened as a tab names it in its
// query ("?tab=ID"), as the tests do.
async function tabId() {
    const named = new URLSearchParams(location.search).get('tab');
    if (named)
        return Number(named);
    const [tab] = await api.tabs.query({ active: true, currentWindow: true });
    return tab?.id;
}

// Moving the icon off the title bar means nothing for a toolbar button.
const PLACEMENT = new Set([32806, 32808]);
// The commands the extension runs: each opens its page for the tab.
const PAGES = {
    32787: 'summary.html', 32797: 'summary.html#source', 32798: 'embedded.html', 32783: 'privacy.html', 32799: 'sites.html', 32785: 'other.html',
    32784: 'cookies.html', 32782: 'history.html', 32794: 'help.html?topic=help.html', 32795: 'help.html?topic=tour.html', 32796: 'about.html',
};
// Those the host runs itself (Disable, Enable, Clear Cache, Full Policy,
// Opt-in/Opt-out Info): the popup closes once they are done, or says why not.
const HOST_COMMANDS = new Set([32780, 32791, 32801, 32788, 32790]);
// Offered besides the menu: the cookie settings and the cookie history.
const COOKIE_ITEMS = [{}, { text: 'Cookie &Settings...', command: 32784, grayed: false }, { text: 'Cookie &History...', command: 32782, grayed: false }];

async function run(command) {
    if (HOST_COMMANDS.has(command)) {
        const answer = await api.runtime.sendMessage({ type: 'command', tab, command });
        if (answer?.error) {
            document.getElementById('status').textContent = answer.error;
            return;
        }
        if (answer?.result?.open)
            await api.tabs.create({ url: answer.result.open });
        document.body.dataset.done = String(command);
        window.close();
        return;
    }
    const url = new URL(api.runtime.getURL(PAGES[command]));
    url.searchParams.set('tab', tab);
    api.tabs.create({ url: url.href });
    window.close();
}

function menuList(items) {
    const list = document.createElement('ul');
    const shown = items.filter((entry) => !PLACEMENT.has(entry.command))
        .filter((entry, index, kept) => entry.text || (index > 0 && kept[index - 1].text));
    for (const item of shown) {
        const entry = document.createElement('li');
        if (!item.text) {
            entry.setAttribute('role', 'separator');
        } else {
            const text = document.createElement('span');
            text.textContent = item.text.replace(/&(.)/g, '$1');
            entry.append(text);
            entry.setAttribute('role', 'menuitem');
            entry.setAttribute('aria-disabled', String(item.grayed));
            entry.dataset.command = item.command;
            if (!item.grayed && (PAGES[item.command] || HOST_COMMANDS.has(item.command))) {
                entry.tabIndex = 0;
                entry.addEventListener('click', () => run(item.command));
                entry.addEventListener('keydown', (event) => {
                    if (event.key === 'Enter' || event.key === ' ') {
                        event.preventDefault();
                        run(item.command);
                    }
                });
            }
            if (item.submenu) {
                entry.className = 'group';
                entry.append(menuList(item.submenu));
            }
        }
        list.append(entry);
    }
    return list;
}

// The button's title: the state in words, then the tooltip sentence.
async function showVerdict(tab) {
    const [headline, ...rest] = (await api.action.getTitle({ tabId: tab })).split('\n');
    document.getElementById('verdict').textContent = headline;
    document.getElementById('tooltip').textContent = rest.join('\n').trim();
}

async function showMenu(tab) {
    const answer = await api.runtime.sendMessage({ type: 'menu', tab });
    const menu = document.getElementById('menu');
    menu.replaceChildren(...(answer?.result?.items ? menuList([...answer.result.items, ...COOKIE_ITEMS]).children : []));
}

async function showLevel(set) {
    const answer = await api.runtime.sendMessage(set ? { type: 'level', set } : { type: 'level' });
    const status = document.getElementById('status');
    if (answer?.error) {
        status.textContent = answer.error;
        return;
    }
    document.getElementById('level').value = answer.result.level;
    status.textContent = set ? `The privacy level is now ${answer.result.level}.` : '';
}

const tab = await tabId();
document.getElementById('level').addEventListener('change', (event) => showLevel(event.target.value));
await Promise.all([showVerdict(tab), showMenu(tab), showLevel()]);
document.body.dataset.ready = 'true';
