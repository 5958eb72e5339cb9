// Form warnings in headless Firefox ESR, where posts are held at the network
// too: a site of the test's own without a policy, whose server notes every
// POST. A submitted form warns and No keeps it from the server; the page's
// own form.submit(), which no submit listener sees, warns as well, and Yes
// sends it once.
//
// Usage: node forms-firefox-test.mjs PELLUCIN_HOST PELLUCIN SOURCE_DIR SCREENSHOT_DIR
import { rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { launch } from './browsers.mjs';
import { fail, failures, sleep, work } from './lib.mjs';

const FORM = '<!doctype html><title>Sign up</title><form method="post" action="/signup"><input name="email" value="reader@example.com">'
    + '<input type="submit" value="Sign up"></form>';

function serveSite(posts) {
    const server = createServer((request, response) => {
        if (request.method === 'POST')
            posts.push(request.url);
        if (request.url === '/' || request.method === 'POST')
            response.writeHead(200, { 'Content-Type': 'text/html' }).end(request.method === 'POST' ? 'Thank you.' : FORM);
        else
            response.writeHead(404).end();
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The warning's page once the browser opened it; null when none came.
async function warningPage(browser, timeoutMs) {
    for (let waited = 0; waited < timeoutMs; waited += 200) {
        for (const page of await browser.pages()) {
            if ((await page.evaluate(() => location.href).catch(() => '')).includes('/form-warning.html'))
                return page;
        }
        await sleep(200);
    }
    return null;
}

// An answer closes the warning's window, maybe before the click ended.
const closing = (action) => action.catch(() => {});

let driver;
let site;
try {
    const posts = [];
    site = await serveSite(posts);
    const url = `http://forms.example:${site.address().port}/`;
    driver = await launch('firefox', ['forms.example']);
    driver.installHost();
    const page = await driver.browser.newPage();
    await page.goto(url, { waitUntil: 'load' });

    await page.click('[type="submit"]');
    let warning = await warningPage(driver.browser, 30000);
    const sentence = await warning?.evaluate(async () => {
        while (document.body.dataset.ready !== 'true')
            await new Promise((resolve) => setTimeout(resolve, 50));
        return document.getElementById('sentence').textContent;
    });
    if (sentence !== 'No privacy policy can be found for this form.')
        fail(`a submitted form to a site without a policy: the warning says ${JSON.stringify(sentence)}`);
    await closing(warning?.click('#no') ?? Promise.resolve());
    await sleep(2000);
    if (posts.length)
        fail(`after No the form reached the server: ${posts}`);

    // The page submits the form itself: only the network sees it.
    await page.goto(url, { waitUntil: 'load' });
    await page.evaluate(() => document.forms[0].submit());
    warning = await warningPage(driver.browser, 30000);
    if (!warning) {
        fail('the page\'s own form.submit() went without a warning');
    } else {
        await closing(warning.click('#yes'));
        for (let i = 0; i < 100 && !posts.length; ++i)
            await sleep(100);
        if (posts.length !== 1)
            fail(`after Yes the page's own submission reached the server ${posts.length} times`);
    }
    console.log(`Firefox held a submitted form and a page's own form.submit(): ${posts.length} POST after Yes`);
} catch (error) {
    fail(String(error?.stack ?? error));
} finally {
    await driver?.browser.close().catch(() => {});
    site?.close();
    rmSync(work, { recursive: true, force: true });
}
console.log(failures.length ? 'FAILED' : 'passed');
process.exit(failures.length ? 1 : 0);
