// The extension's own pages in headless Chromium, on the host's settings
// that `pellucin` shares: Privacy Preference Settings changes what `pellucin
// prefs` prints and writes the rules the desktop's dialog writes for the
// same clicks; import takes a file the page is given, export downloads one.
//
// Usage: node pages-test.mjs PELLUCIN_HOST PELLUCIN SOURCE_DIR SCREENSHOT_DIR
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchWithExtension } from './chromium.mjs';
import { env, fail, failures, pellucin, screenshots, sleep, work } from './lib.mjs';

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

let browser;
try {
    mkdirSync(screenshots, { recursive: true });
    const launched = await launchWithExtension();
    browser = launched.browser;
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
    rmSync(work, { recursive: true, force: true });
}
console.log(failures.length ? 'FAILED' : 'passed');
process.exit(failures.length ? 1 : 0);
