// Form warnings in headless Chromium, on the demo web seen through a proxy
// of the test's that notes every POST the browser sends: a form whose target
// warns is held until the warning is answered; No keeps it from the server,
// Yes sends it once; "this site" is stored where `pellucin sites` reads it,
// and the next form to that site goes unasked; a form to a site whose policy
// matches is never held; "any site", even with No, turns every warning off.
// A screenshot of the warning.
//
// Usage: node forms-test.mjs PELLUCIN_HOST PELLUCIN SOURCE_DIR SCREENSHOT_DIR
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync } from 'node:fs';
import { createServer, request as httpRequest } from 'node:http';
import { join } from 'node:path';
import { launchWithExtension } from './chromium.mjs';
import { env, fail, failures, pellucin, screenshots, serveDemoWeb, sleep, work } from './lib.mjs';

// Passes each request for a demo site on to the demo web (all on this
// machine), answers the test's own `pages`, and keeps the POSTs with their
// bodies.
function serveProxy(posts, pages) {
    const proxy = createServer((request, response) => {
        let url;
        try {
            url = new URL(request.url);
        } catch {
            response.writeHead(400).end();
            return;
        }
        const body = [];
        request.on('data', (chunk) => body.push(chunk));
        request.on('end', () => {
            if (request.method === 'POST')
                posts.push({ url: url.href, body: Buffer.concat(body).toString() });
            if (pages[url.href]) {
                response.writeHead(200, { 'Content-Type': 'text/html' }).end(pages[url.href]);
                return;
            }
            // The browser's own calls home reach nothing.
            if (!url.hostname.endsWith('.example')) {
                response.writeHead(502).end();
                return;
            }
            const upstream = httpRequest({ host: '127.0.0.1', port: url.port || 80, method: request.method, path: url.pathname + url.search,
                headers: request.headers }, (answer) => {
                response.writeHead(answer.statusCode, answer.headers);
                answer.pipe(response);
            });
            upstream.on('error', () => response.writeHead(502).end());
            upstream.end(Buffer.concat(body));
        });
    });
    return new Promise((resolve) => proxy.listen(0, '127.0.0.1', () => resolve(proxy)));
}

let browser;
let demo;
let proxy;
try {
    const posts = [];
    demo = await serveDemoWeb();
    const newsletter = demo.pages.find((p) => p.url.endsWith('/newsletter.html'))?.url;
    const shop = demo.pages.find((p) => p.url.includes('www.shop.example'))?.url;
    if (!newsletter || !shop)
        throw new Error(`the demo web did not start: ${JSON.stringify(demo.pages)}`);
    const signup = new URL('/signup', newsletter.replace('www.news.example', 'ads.example')).href;
    // A form to a site without a policy.
    const plain = demo.pages.find((p) => p.url.includes('www.plain.example'))?.url;
    const unknown = 'http://forms.test/';
    proxy = await serveProxy(posts, {
        [unknown]: `<!doctype html><title>Plain form</title><form method="post" action="${plain}"><input name="q" value="1">`
            + '<input type="submit"></form>',
    });
    const launched = await launchWithExtension([], { args: [`--proxy-server=http://127.0.0.1:${proxy.address().port}`] });
    browser = launched.browser;
    const { id } = launched;
    const page = await browser.newPage();

    const warningOpens = (timeout) => browser.waitForTarget((t) => t.url().startsWith(`chrome-extension://${id}/form-warning.html`), { timeout })
        .then((target) => target.page(), () => null);
    // An answer closes the warning's window, maybe before the key or the
    // mouse is up again.
    const closing = (action) => action.catch((error) => {
        if (!/Target closed|Session closed/.test(String(error)))
            throw error;
    });
    const postsTo = (url) => posts.filter((p) => p.url === url).length;
    // Submits the page's form; the warning's page, or null when none opened.
    const submit = async (url) => {
        await page.goto(url, { waitUntil: 'load', timeout: 60000 });
        const opened = warningOpens(30000);
        await page.click('form [type="submit"]');
        return opened;
    };
    // Whether the tab went where the page's form sends it.
    const sendsUnasked = async (url) => {
        await page.goto(url, { waitUntil: 'load', timeout: 60000 });
        const landed = page.waitForNavigation({ timeout: 30000 }).then(() => true, () => false);
        await page.click('form [type="submit"]');
        return landed;
    };
    const arrives = async (url, count) => {
        for (let i = 0; i < 300 && postsTo(url) < count; ++i)
            await sleep(100);
        return postsTo(url) === count;
    };

    // No: the form stays on the page and never reaches the server.
    let warning = await submit(newsletter);
    if (!warning) {
        fail('the newsletter form to ads.example was sent without a warning');
    } else {
        await warning.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
        const shown = await warning.evaluate(() => ({
            sentence: document.getElementById('sentence').textContent, destination: document.getElementById('destination').textContent,
            text: document.body.innerText, moreInfo: !document.getElementById('more-info').hidden,
            focused: document.activeElement?.id,
        }));
        const expected = ['The privacy policy of this form does not match your preferences.', 'This form is sent to ads.example.',
            'Would you like to continue submitting this form?', 'Do not warn me about forms on this site again',
            'Do not warn me about forms on any site', 'More Info', 'Yes', 'No'];
        const missing = expected.filter((text) => !shown.text.includes(text));
        if (missing.length || !shown.moreInfo || shown.focused !== 'no')
            fail(`the warning lacks ${JSON.stringify(missing)} (More Info ${shown.moreInfo}, focus on ${shown.focused}): ${shown.text}`);
        await warning.setViewport({ width: 560, height: 300 });
        mkdirSync(screenshots, { recursive: true });
        await warning.screenshot({ path: join(screenshots, 'webext-form-warning.png') });
        await warning.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
        await warning.screenshot({ path: join(screenshots, 'webext-form-warning-dark.png') });
        await warning.emulateMediaFeatures([]);
        await warning.click('#more-info');
        const summary = await warning.evaluate(() => ({ hidden: document.getElementById('summary').hidden, page: document.getElementById('summary').srcdoc }));
        if (summary.hidden || !/Example Ads/.test(summary.page))
            fail(`More Info does not show the policy summary of ads.example: ${summary.page.slice(0, 200)}`);
        // Submitted again meanwhile: held, without a second warning.
        await page.click('form [type="submit"]');
        await sleep(1500);
        const warnings = browser.targets().filter((t) => t.url().includes('/form-warning.html')).length;
        if (warnings !== 1)
            fail(`a form submitted again while its warning is open shows ${warnings} warnings`);
        await closing(warning.keyboard.press('Escape'));
        await sleep(2000);
        if (postsTo(signup) !== 0 || page.url() !== newsletter)
            fail(`after No the form was sent (${postsTo(signup)} POSTs to ${signup}), the tab is at ${page.url()}`);
    }

    // Yes with "this site": sent once, the site stored.
    warning = await submit(newsletter);
    if (!warning) {
        fail('the second newsletter form was sent without a warning');
    } else {
        await warning.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
        // By keyboard: the box with Space, Yes with Enter.
        await warning.focus('#this-site');
        await warning.keyboard.press('Space');
        await warning.focus('#yes');
        await closing(warning.keyboard.press('Enter'));
        if (!await arrives(signup, 1) || !posts.find((p) => p.url === signup)?.body.includes('email=reader%40example.com'))
            fail(`after Yes the form did not reach the server once with its data: ${JSON.stringify(posts)}`);
        await page.waitForFunction((url) => location.href === url, { timeout: 30000 }, signup).catch(() => fail(`after Yes the tab is at ${page.url()}`));
    }
    const sites = execFileSync(pellucin, ['sites', 'list'], { env, encoding: 'utf8' });
    const site = new URL(signup).origin;
    if (!sites.split('\n').some((line) => line.trim() === site) && !sites.includes(`${site}/`))
        fail(`"this site" is not what pellucin sites lists: ${sites}`);

    // The forms of that site, and of a site whose policy matches, go unasked.
    for (const [url, target] of [[newsletter, signup], [shop, new URL('/order', shop).href]]) {
        const before = postsTo(target);
        if (!await sendsUnasked(url) || !await arrives(target, before + 1))
            fail(`the form of ${url} did not reach ${target}`);
        if (browser.targets().some((t) => t.url().includes('/form-warning.html')))
            fail(`the form of ${url} was held although it needs no warning`);
    }
    // Without a policy: no More Info; "any site" with No cancels the form
    // and turns every warning off, so that the same form then goes unasked.
    warning = await submit(unknown);
    if (!warning) {
        fail('the form to a site without a policy was sent without a warning');
    } else {
        await warning.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
        const shown = await warning.evaluate(() => ({
            sentence: document.getElementById('sentence').textContent, moreInfo: !document.getElementById('more-info').hidden,
        }));
        if (shown.sentence !== 'No privacy policy can be found for this form.' || shown.moreInfo)
            fail(`the warning for a site without a policy says "${shown.sentence}", More Info ${shown.moreInfo ? 'shown' : 'hidden'}`);
        await warning.click('#any-site');
        await closing(warning.click('#no'));
        await sleep(2000);
        if (postsTo(plain) !== 0)
            fail('after "any site" and No the form was sent');
    }
    if (!execFileSync(pellucin, ['sites', 'list'], { env, encoding: 'utf8' }).includes('forms on any site: yes'))
        fail('"any site" is not what pellucin sites shows');
    if (!await sendsUnasked(unknown) || !await arrives(plain, 1) || browser.targets().some((t) => t.url().includes('/form-warning.html')))
        fail('with "any site" ticked the form to a site without a policy was still held');
    console.log(`the form warning held, cancelled and sent the newsletter form; screenshot in ${join(screenshots, 'webext-form-warning.png')}`);
} catch (error) {
    fail(String(error?.stack ?? error));
} finally {
    await browser?.close().catch(() => {});
    demo?.web.kill();
    proxy?.close();
    rmSync(work, { recursive: true, force: true });
}
console.log(failures.length ? 'FAILED' : 'passed');
process.exit(failures.length ? 1 : 0);
