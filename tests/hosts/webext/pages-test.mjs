// The extension's own pages in headless Chromium, on the host's settings
// that `pellucin` shares: Privacy Preference Settings changes what `pellucin
// prefs` prints and writes the rules the desktop's dialog writes for the
// same clicks; import takes a file the page is given, export downloads one.
// Embedded Content lists a demo page's items as its check found them, sorts
// by a column as the desktop's window does, and opens a row's summary. The
// popup greys what `pellucin check --menu` greys and runs Disable, Enable
// and Clear Cache; the cookie, other settings, no-prompt site, history, help
// and about pages show and store what the cli's commands show.
//
// Usage: node pages-test.mjs PELLUCIN_HOST PELLUCIN SOURCE_DIR SCREENSHOT_DIR
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchWithExtension } from './chromium.mjs';
import { env, fail, failures, pellucin, screenshots, serveDemoWeb, sleep, work } from './lib.mjs';

// The same clicks through the cli, which runs the desktop's dialog logic, in
// settings and data of their own.
const desktop = { ...env, XDG_CONFIG_HOME: `${work}/desktop-config`, XDG_DATA_HOME: `${work}/desktop-data` };
const prefs = (environment, ...words) => execFileSync(pellucin, ['prefs', ...words], { env: environment, encoding: 'utf8' });
const boxLines = (text) => text.split('\n').filter((line) => /^ {4}\[/.test(line)).join('\n');
// A written rule set without its time of writing.
const undated = (text) => text.replace(/crtdon="[^"]*"/, '');
const dataFile = (environment, name) => readFileSync(join(environment.XDG_DATA_HOME, 'corvane-pellucin', name), 'utf8');

const BLOCKING_RULES = `<appel:RULESET xmlns:appel="http://www.w3.org/2002/04/APPELv1" xmlns:p3p="http://www.w3.org/2002/01/P3Pv1">
  <appel:RULE behavior="block" description="telemarketing">
    <p3p:POLICY><p3p:STATEMENT><p3p:PURPOSE appel:connective="or"><p3p:telemarketing/></p3p:PURPOSE></p3p:STATEMENT></p3p:POLICY>
  </appel:RULE>
  <appel:RULE behavior="request" description="everything else"><appel:OTHERWISE/></appel:RULE>
</appel:RULESET>
`;

// The tab's check as the background keeps it.
async function checked(worker, tabId, url) {
    for (let i = 0; i < 600; ++i) {
        const stored = await worker.evaluate((key) => chrome.storage.session.get(key).then((all) => all[key]), `tab-${tabId}`);
        if (stored?.url === url)
            return stored;
        await sleep(100);
    }
    throw new Error(`${url} was not checked`);
}

const CHECK_WORDS = { 0: 'Matched', 1: 'UnMatched', [-1]: 'Unknown' };

async function embeddedContent(browser, worker, base, url) {
    const tab = await browser.newPage();
    const tabId = await worker.evaluate(() => chrome.tabs.query({ active: true, lastFocusedWindow: true }).then(([t]) => t.id));
    await tab.goto(url, { waitUntil: 'load' });
    const result = await checked(worker, tabId, url);
    const page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 500 });
    await page.goto(`${base}/embedded.html?tab=${tabId}`);
    const rows = async () => {
        await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
        return page.evaluate(() => ({
            rows: [...document.querySelectorAll('#rows tr')].map((row) => [...row.cells].map((cell) => cell.textContent)),
            sorted: [...document.querySelectorAll('#headers th')].map((cell) => cell.getAttribute('aria-sort')),
        }));
    };
    const line = (texts) => texts.join(' | ');
    const shown = await rows();
    const expected = result.embedded.map((item) => line([item.url, CHECK_WORDS[item.match], item.type, item.policy])).sort();
    if (expected.length < 2 || JSON.stringify(shown.rows.map(line).sort()) !== JSON.stringify(expected))
        fail(`Embedded Content shows ${JSON.stringify(shown.rows)}, the check found ${JSON.stringify(expected)}`);
    // URL sorted ascending byte by byte, then descending; whole rows move.
    for (const order of ['ascending', 'descending']) {
        await page.click('#headers th:nth-child(1) button');
        const sorted = await rows();
        const column = sorted.rows.map((row) => row[0]);
        const wanted = [...column].sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)) * (order === 'ascending' ? 1 : -1));
        if (JSON.stringify(column) !== JSON.stringify(wanted) || sorted.sorted[0] !== order
            || JSON.stringify(sorted.rows.map(line).sort()) !== JSON.stringify(expected))
            fail(`a click on "URL" does not sort ${order}: ${JSON.stringify(sorted)}`);
    }
    await page.screenshot({ path: join(screenshots, 'webext-embedded-content.png') });
    // Enter on a row whose check is known opens the summary of its policy.
    const known = (await rows()).rows.findIndex((row) => row[1] !== 'Unknown');
    await page.focus('#rows tr');
    for (let i = 0; i < known; ++i)
        await page.keyboard.press('ArrowDown');
    const opened = browser.waitForTarget((t) => t.url().includes('/summary.html?tab=') && t.url().includes('&item='), { timeout: 30000 });
    await page.keyboard.press('Enter');
    const summary = await (await opened).page();
    await summary.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
    const policy = await summary.evaluate(() => document.getElementById('policy').textContent);
    const row = (await rows()).rows[known];
    if (policy !== row[3] || !policy)
        fail(`the summary opened from the row ${line(row)} shows the policy ${policy}`);
    await Promise.all([summary.close(), page.close(), tab.close()]);
}

// The menu as `pellucin check --menu` prints it, without what a toolbar
// button leaves out: text and greyed, "----" for a separator.
function cliMenu(url, resolve) {
    const args = ['check', url, '--menu', ...resolve.flatMap((entry) => ['--resolve', entry])];
    const text = execFileSync(pellucin, args, { env, encoding: 'utf8' });
    return text.slice(text.indexOf('Menu:\n') + 6).split('\n').filter((line) => /^ {2}/.test(line) && !/Pellucin to Title Bar|Move Pellucin/.test(line))
        .map((line) => line.trim().replace(/&/g, '')).filter((line, index, all) => line !== '----' || all[index - 1] !== '----');
}

async function openPopup(browser, base, tabId) {
    const popup = await browser.newPage();
    await popup.setViewport({ width: 420, height: 520 });
    await popup.goto(`${base}/popup.html?tab=${tabId}`);
    await popup.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
    return popup;
}

// The popup's host menu, in the cli's words.
function popupMenu(popup) {
    return popup.evaluate(() => [...document.querySelectorAll('#menu li')].map((item) => (item.getAttribute('role') === 'separator' ? '----'
        : `${item.firstElementChild.textContent}${item.getAttribute('aria-disabled') === 'true' ? '  (greyed)' : ''}`))
        .filter((line) => !/^Cookie (Settings|History)/.test(line)))
        .then((lines) => lines.filter((line, index, all) => !(line === '----' && index === all.length - 1)));
}

async function visit(browser, worker, url) {
    const tab = await browser.newPage();
    const tabId = await worker.evaluate(() => chrome.tabs.query({ active: true, lastFocusedWindow: true }).then(([t]) => t.id));
    await worker.evaluate((key) => chrome.storage.session.remove(key), `tab-${tabId}`);
    await tab.goto(url, { waitUntil: 'load' });
    return { tab, tabId, result: await checked(worker, tabId, url) };
}

async function menuCommands(browser, worker, base, demo) {
    const title = (tabId) => worker.evaluate((id) => chrome.action.getTitle({ tabId: id }), tabId);
    const byWhat = (pattern) => demo.pages.find((p) => pattern.test(p.what)).url;
    // A page with a policy and one without: the greyed items differ.
    for (const url of [byWhat(/^a shop whose policy matches/), byWhat(/^a site without a policy/)]) {
        const { tab, tabId } = await visit(browser, worker, url);
        const popup = await openPopup(browser, base, tabId);
        const shown = await popupMenu(popup);
        const expected = cliMenu(url, demo.resolve);
        if (JSON.stringify(shown) !== JSON.stringify(expected))
            fail(`${url}: the popup's menu\n${shown.join('\n')}\nis not pellucin check --menu's\n${expected.join('\n')}`);
        await Promise.all([popup.close(), tab.close()]);
    }
    // Disable turns the tab's check off and the menu to the short one;
    // Enable checks the page again.
    const url = byWhat(/^a shop whose policy matches/);
    const { tab, tabId } = await visit(browser, worker, url);
    // The button is drawn a moment after the result is kept.
    let verdictTitle = '';
    for (let i = 0; i < 100 && (!verdictTitle || /^(Click here|Checking)/.test(verdictTitle)); ++i) {
        await sleep(100);
        verdictTitle = await title(tabId);
    }
    const settingsFile = join(env.XDG_CONFIG_HOME, 'corvane-pellucin', 'settings');
    for (const [item, wanted, stored] of [['Disable Pellucin', 'Corvane Pellucin is turned off', 'enabled=0'], ['Enable Pellucin', verdictTitle, 'enabled=1']]) {
        const popup = await openPopup(browser, base, tabId);
        if (item === 'Enable Pellucin') {
            const expected = cliMenu(url, demo.resolve);
            const shown = await popupMenu(popup);
            if (JSON.stringify(shown) !== JSON.stringify(expected) || !shown.includes('Enable Pellucin'))
                fail(`while disabled the popup shows\n${shown.join('\n')}\nnot\n${expected.join('\n')}`);
        }
        const [entry] = await popup.$$(`xpath/.//li[span[text()="${item}"]]`);
        await entry.focus();
        await popup.keyboard.press('Enter').catch(() => {}); // the popup closes itself
        // Disabled, the title is the state above the "Click here" tooltip.
        const shows = (text) => text === wanted || text.split('\n')[0] === wanted;
        let now = '';
        for (let i = 0; i < 300 && !shows(now); ++i) {
            await sleep(100);
            now = await title(tabId);
        }
        if (!shows(now) || !readFileSync(settingsFile, 'utf8').split('\n').includes(stored))
            fail(`${item}: the button says "${now}", not "${wanted}"; settings ${readFileSync(settingsFile, 'utf8').replace(/\n/g, ' ')}`);
        await popup.close().catch(() => {});
    }
    // A level chosen in the popup judges the tab again.
    {
        await worker.evaluate((key) => chrome.storage.session.remove(key), `tab-${tabId}`);
        const popup = await openPopup(browser, base, tabId);
        await popup.select('#level', 'low');
        const again = await checked(worker, tabId, url).catch(() => null);
        if (!again || !prefs(env).includes('Privacy level: low'))
            fail(`the level chosen in the popup did not judge the tab again: ${JSON.stringify(again)?.slice(0, 200)}`);
        await popup.close();
    }
    // Full Policy and Opt-in/Opt-out Info open in a tab what the desktop
    // opens in a window.
    for (const item of ['Full Policy...', 'Opt-in/Opt-out Info...']) {
        const args = ['check', url, '--command', item.replace('...', ''), ...demo.resolve.flatMap((entry) => ['--resolve', entry])];
        const expected = execFileSync(pellucin, args, { env, encoding: 'utf8' }).match(/^Opens a new window: (\S+)$/m)?.[1];
        const popup = await openPopup(browser, base, tabId);
        const opened = browser.waitForTarget((t) => t.url() === expected, { timeout: 15000 }).catch(() => null);
        const [entry] = await popup.$$(`xpath/.//li[span[text()="${item}"]]`);
        await entry.click();
        const target = await opened;
        if (!expected || !target)
            fail(`${item} did not open ${expected} in a tab`);
        await (await target?.page())?.close();
        await popup.close().catch(() => {});
    }
    // Clear Cache empties what `pellucin cache list` lists.
    const popup = await openPopup(browser, base, tabId);
    const cached = () => execFileSync(pellucin, ['cache', 'list'], { env, encoding: 'utf8' }).trim();
    const before = cached();
    const [entry] = await popup.$$('xpath/.//li[span[text()="Clear Cache"]]');
    await entry.click();
    await popup.waitForFunction(() => document.body.dataset.done === '32801', { timeout: 10000 }).catch(() => {});
    if (!before || cached())
        fail(`Clear Cache: the cache listed\n${before}\nbefore and\n${cached()}\nafter`);
    await Promise.all([popup.close().catch(() => {}), tab.close()]);
}

// An extension page opened as a tab, once it drew what the host answered.
async function openPage(browser, base, path) {
    const page = await browser.newPage();
    await page.setViewport({ width: 820, height: 560 });
    await page.goto(`${base}/${path}`);
    await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
    return page;
}

const cli = (...words) => execFileSync(pellucin, words, { env, encoding: 'utf8' });

async function settingsPages(browser, worker, base, demo) {
    // Cookie Settings: a mode and its effect line; Select's custom choices
    // stored by its own OK, the mode by the page's, as `pellucin cookies`
    // then shows them.
    let page = await openPage(browser, base, 'cookies.html');
    await page.click('input[name="mode"][value="2"]');
    const effect = await page.$eval('#effect', (line) => line.textContent);
    await page.keyboard.press('Enter').catch(() => {}); // the page closes itself
    await sleep(1000);
    if (effect !== 'This browser stores no cookie from now on.' || !cli('cookies').includes('Cookie mode: never'))
        fail(`Never allow, "${effect}", left pellucin cookies at ${cli('cookies').split('\n')[0]}`);
    page = await openPage(browser, base, 'cookies.html');
    await page.click('input[name="mode"][value="3"]');
    await page.click('#select');
    await page.click('input[name="accept"][value="2"]');
    await page.click('input[name="crossSite"][value="1"]');
    const customEffect = await page.$eval('#custom-effect', (line) => line.textContent);
    await page.screenshot({ path: join(screenshots, 'webext-cookie-settings.png') });
    await page.click('#custom-ok');
    await sleep(500);
    await page.click('#ok').catch(() => {});
    await sleep(1000);
    const cookies = cli('cookies');
    if (!cookies.includes('Cookie mode: custom') || !cookies.includes('Custom: cookies deny, cross-site cookies allow')
        || customEffect !== 'The visited site\'s cookies are deleted at once; other sites\' cookies are kept.')
        fail(`the custom cookie settings ("${customEffect}") left pellucin cookies at\n${cookies}`);
    cli('cookies', 'mode', 'match');

    // Select Other Settings: all sounds off greys the four sound boxes; a new
    // shortcut brings the restart note; `pellucin settings` shows both.
    page = await openPage(browser, base, 'other.html');
    await page.click('input[name="disableAllSounds"]');
    const greyed = await page.$$eval('#sounds input', (inputs) => inputs.every((input) => input.disabled));
    await page.select('select[name="hotKeyModifiers"]', '5');
    await page.select('select[name="hotKeyKey"]', '122');
    await page.focus('input[name="disableAnimation"]');
    await page.keyboard.press('Enter');
    const note = await page.waitForSelector('#message[open]', { timeout: 10000 }).then(() => page.$eval('#message p', (p) => p.textContent), () => '');
    await page.keyboard.press('Enter').catch(() => {});
    await sleep(500);
    const others = cli('settings');
    if (!greyed || !/all-sounds off\):\s+yes/.test(others) || !/\(hotkey\):\s+ctrl\+shift f11/.test(others) || !note.includes('restart'))
        fail(`Other settings: sound boxes ${greyed ? 'greyed' : 'not greyed'}, note "${note}", pellucin settings:\n${others}`);

    // No-prompt sites: Delete (the key) takes one site off, OK stores the rest.
    const [first, second] = demo.pages.filter((p) => /^http:\/\/www\.(shop|news)\.example/.test(p.url)).map((p) => new URL(p.url).origin);
    cli('sites', 'add', first);
    cli('sites', 'add', second);
    page = await openPage(browser, base, 'sites.html');
    const listed = await page.$$eval('#sites option', (options) => options.map((o) => o.value));
    await page.select('#sites', listed[0]);
    await page.focus('#sites');
    await page.keyboard.press('Delete');
    await page.click('#ok');
    await sleep(1000);
    const remaining = cli('sites', 'list').split('\n').filter((line) => /^ {2}http/.test(line)).map((line) => line.trim());
    if (listed.length !== 2 || JSON.stringify(remaining) !== JSON.stringify([listed[1]]))
        fail(`the no-prompt sites page listed ${listed}; after deleting the first, pellucin sites lists ${remaining}`);

    // Cookie History: the sites `pellucin cookies history` knows, and for
    // each the sites that sent cookies there.
    const { tab } = await visit(browser, worker, demo.pages.find((p) => p.url.endsWith('/cookies.html')).url);
    await tab.close();
    const history = JSON.parse(cli('cookies', 'history', '--json')).sites;
    page = await openPage(browser, base, 'history.html');
    const sites = await page.$$eval('#sites option', (options) => options.map((o) => o.value));
    if (!history.length || JSON.stringify(sites) !== JSON.stringify(history.map((entry) => entry.site).sort()))
        fail(`Cookie History lists ${sites}, pellucin cookies history ${JSON.stringify(history)}`);
    for (const entry of history) {
        await page.select('#sites', entry.site);
        await page.waitForSelector('body[data-ready="true"]');
        const sending = await page.$$eval('#sending option', (options) => options.map((o) => o.value));
        if (JSON.stringify(sending) !== JSON.stringify([...entry.thirdParty].sort()))
            fail(`Cookie History gives ${entry.site} the sending sites ${sending}, not ${entry.thirdParty}`);
    }
    await page.close();

    // Help follows its links between topics; the tour and the about box.
    page = await openPage(browser, base, 'help.html?topic=help.html');
    const frame = page.frames().find((f) => f !== page.mainFrame());
    const link = await frame.$('a[href="help-privacypreferencesettings.html"]');
    await Promise.all([page.waitForNavigation(), link.click()]);
    await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
    const topic = await page.frames().find((f) => f !== page.mainFrame()).evaluate(() => document.body.innerText);
    if (!page.url().endsWith('topic=help-privacypreferencesettings.html') || !/privacy/i.test(topic))
        fail(`a help link led to ${page.url()}: ${topic.slice(0, 100)}`);
    page = await openPage(browser, base, 'help.html?topic=tour.html');
    const tour = await page.frames().find((f) => f !== page.mainFrame()).evaluate(() => document.body.innerText);
    if (!tour.trim())
        fail('the tour page is empty');
    page = await openPage(browser, base, 'about.html');
    const about = await page.$eval('#about', (box) => box.textContent);
    const version = cli('--version').trim();
    await page.screenshot({ path: join(screenshots, 'webext-about.png') });
    if (!about.includes('Version 1.2.2  Beta') || !version.includes('1.2.2'))
        fail(`the about box says ${about}`);
    const closing = new Promise((resolve) => page.once('close', resolve));
    await page.keyboard.press('Escape').catch(() => {});
    if (!await Promise.race([closing.then(() => true), sleep(5000).then(() => false)]))
        fail('Escape does not close the about box');
}

let browser;
let demo;
try {
    mkdirSync(screenshots, { recursive: true });
    demo = await serveDemoWeb();
    const launched = await launchWithExtension(demo.resolve.map((entry) => `MAP ${entry.split(':')[0]} 127.0.0.1`));
    browser = launched.browser;
    const { worker } = launched;
    const base = `chrome-extension://${launched.id}`;

    const settled = (page) => page.waitForSelector('body[data-ready="true"]:not([data-busy="true"])', { timeout: 30000 });
    const openPrivacy = async () => {
        const page = await browser.newPage();
        await page.setViewport({ width: 900, height: 900 });
        await page.goto(`${base}/privacy.html`);
        await settled(page);
        return page;
    };
    const shown = (page) => page.evaluate(() => ({
        level: document.querySelector('input[name="level"]:checked')?.value ?? 'none',
        checked: [...document.querySelectorAll('#boxes input:checked')].map((box) => Number(box.value)),
        boxes: document.querySelectorAll('#boxes input').length,
        boxesEnabled: [...document.querySelectorAll('#boxes input')].every((box) => !box.disabled),
        importedEnabled: !document.querySelector('input[value="imported"]').disabled,
        status: document.getElementById('status').textContent,
    }));
    // A message box: its caption and text, closed with Enter.
    const message = async (page) => {
        await page.waitForSelector('#message[open]', { timeout: 30000 });
        const box = await page.evaluate(() => ({ caption: document.querySelector('#message h2').textContent, text: document.querySelector('#message p').textContent }));
        await page.keyboard.press('Enter');
        return box;
    };
    // The page closes itself once the host closed the dialog.
    const closes = (page, act) => Promise.race([new Promise((resolve) => page.once('close', () => resolve(true))), act().catch(() => {}).then(() => sleep(30000)).then(() => false)]);

    // A level chosen and confirmed with Enter is the level `pellucin prefs`
    // prints, with the boxes the page showed for it.
    let page = await openPrivacy();
    let state = await shown(page);
    if (state.boxes !== 12 || state.importedEnabled || state.level !== 'medium')
        fail(`the page opens with ${state.boxes} boxes, level ${state.level}, Imported ${state.importedEnabled ? 'enabled' : 'greyed'}`);
    await page.click('input[value="high"]');
    await settled(page);
    const high = await shown(page);
    await page.screenshot({ path: join(screenshots, 'webext-privacy-settings.png'), fullPage: true });
    await page.focus('input[value="high"]');
    if (!await closes(page, () => page.keyboard.press('Enter')))
        fail('Enter did not close the page');
    let printed = prefs(env);
    prefs(desktop, 'level', 'high');
    if (!printed.includes('Privacy level: high'))
        fail(`the level chosen in the page is not what pellucin prefs shows: ${printed.split('\n')[0]}`);
    if (boxLines(printed) !== boxLines(prefs(desktop)))
        fail(`the boxes after High differ from the desktop's:\n${boxLines(printed)}`);
    const ticked = (text) => [...text.matchAll(/^ {4}\[x\] (\d+)/gm)].map((m) => Number(m[1])).sort();
    if (JSON.stringify(ticked(printed)) !== JSON.stringify([...high.checked].sort()))
        fail(`the page showed the boxes ${high.checked} for High, pellucin prefs ticks ${ticked(printed)}`);

    // A box ticked at High makes the level Custom and changes no other box;
    // OK writes the rules the desktop writes for the same tick.
    page = await openPrivacy();
    const before = await shown(page);
    await page.click('#boxes input[value="316"]');
    await settled(page);
    state = await shown(page);
    const expected = [...before.checked.filter((id) => id !== 316), ...(before.checked.includes(316) ? [] : [316])].sort();
    if (state.level !== 'custom' || JSON.stringify([...state.checked].sort()) !== JSON.stringify(expected))
        fail(`a tick at High shows level ${state.level} and boxes ${state.checked}, not custom and ${expected}`);

    // Export downloads what `pellucin prefs export` writes for the stored
    // choices: the tick is not part of them before OK.
    const downloads = `${work}/downloads`;
    mkdirSync(downloads);
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.click('#export');
    const exported = join(downloads, 'MyPrivacyPreferences.xml');
    for (let i = 0; i < 100 && !existsSync(exported); ++i)
        await sleep(100);
    prefs(desktop, 'export', `${work}/desktop-export.xml`);
    if (!existsSync(exported) || undated(readFileSync(exported, 'utf8')) !== undated(readFileSync(`${work}/desktop-export.xml`, 'utf8')))
        fail(`Export did not download the rules of the stored choices: ${existsSync(exported) ? readFileSync(exported, 'utf8').slice(0, 200) : 'no file'}`);

    if (!await closes(page, () => page.click('#ok')))
        fail('OK at Custom did not close the page');
    printed = prefs(env);
    const tick = before.checked.includes(316) ? 'untick' : 'tick';
    prefs(desktop, tick, 'health-use');
    if (!printed.includes('Privacy level: custom') || boxLines(printed) !== boxLines(prefs(desktop)))
        fail(`after the tick pellucin prefs shows:\n${printed}`);
    if (undated(dataFile(env, 'p3ppreferences.xml')) !== undated(dataFile(desktop, 'p3ppreferences.xml')))
        fail(`the custom rules written for the page's tick are not those the desktop writes:\n${dataFile(env, 'p3ppreferences.xml')}\n${dataFile(desktop, 'p3ppreferences.xml')}`);

    // Escape cancels: the level chosen meanwhile is not kept.
    page = await openPrivacy();
    await page.click('input[value="low"]');
    await settled(page);
    if (!await closes(page, () => page.keyboard.press('Escape')) || !prefs(env).includes('Privacy level: custom'))
        fail(`Escape did not cancel the change to Low: ${prefs(env).split('\n')[0]}`);

    // Import: a file that is no rule set is refused and changes nothing; one
    // with a blocking rule warns, becomes the Imported level, and OK installs
    // it.
    page = await openPrivacy();
    writeFileSync(`${work}/not-rules.xml`, '<html><body>no rules</body></html>');
    writeFileSync(`${work}/blocking.xml`, BLOCKING_RULES);
    const input = await page.$('#file');
    await input.uploadFile(`${work}/not-rules.xml`);
    const refused = await message(page);
    await settled(page);
    state = await shown(page);
    if (refused.caption !== 'Importing Error' || refused.text !== 'Invalid Appel File' || state.level !== 'custom' || state.importedEnabled)
        fail(`a file that is no rule set: "${refused.caption}: ${refused.text}", level ${state.level}`);
    await input.uploadFile(`${work}/blocking.xml`);
    const warning = await message(page);
    await settled(page);
    state = await shown(page);
    if (warning.caption !== 'Warning' || !warning.text.includes('will not block them'))
        fail(`a blocking rule brings no warning: "${warning.caption}: ${warning.text}"`);
    if (state.level !== 'imported' || state.boxesEnabled || state.checked.length || !state.importedEnabled)
        fail(`after the import the page shows level ${state.level}, boxes ${state.boxesEnabled ? 'enabled' : 'greyed'} ${state.checked}`);
    await closes(page, () => page.click('#ok'));
    if (!prefs(env).includes('Privacy level: imported') || dataFile(env, 'appel-imported.xml') !== BLOCKING_RULES)
        fail(`OK after the import did not install the rules: ${prefs(env).split('\n')[0]}`);

    await embeddedContent(browser, worker, base, demo.pages.find((p) => p.url.includes('www.news.example') && p.url.endsWith('/')).url);
    await menuCommands(browser, worker, base, demo);
    await settingsPages(browser, worker, base, demo);

    // The page follows the browser's dark scheme.
    page = await openPrivacy();
    const colours = [];
    for (const value of ['light', 'dark']) {
        await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value }]);
        colours.push(await page.evaluate(() => getComputedStyle(document.body).color));
    }
    if (colours[0] === colours[1])
        fail(`the page keeps its colours in the dark scheme: ${colours}`);
    console.log(`privacy settings: High, a tick, export, Escape and import as the desktop does them; ${join(screenshots, 'webext-privacy-settings.png')}`);
} catch (error) {
    fail(String(error?.stack ?? error));
} finally {
    await browser?.close().catch(() => {});
    demo?.web.kill();
    rmSync(work, { recursive: true, force: true });
}
console.log(failures.length ? 'FAILED' : 'passed');
process.exit(failures.length ? 1 : 0);
