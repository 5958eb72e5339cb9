// "Cookie History": the sites where cookies were seen and, for the chosen
// one, the sites that sent cookies on its pages, as the host's history
// window gives them. Enter and Escape close the page.
import { ask } from './page.js';

const sites = document.getElementById('sites');
const sending = document.getElementById('sending');
const status = document.getElementById('status');

const options = (names) => names.map((name) => new Option(name, name));
const left = (count, what) => (count ? `${count} more ${what} are not shown. ` : '');

async function show(site) {
    document.body.dataset.ready = 'false';
    try {
        const state = await ask({ type: 'history', ...(site ? { site } : {}) });
        if (!site) {
            sites.replaceChildren(...options(state.sites));
            status.textContent = state.sites.length ? '' : 'No cookies were seen yet.';
        }
        sites.value = state.selected;
        sending.replaceChildren(...options(state.sendingSites));
        status.textContent += left(state.sitesLeft, 'sites') + left(state.sendingSitesLeft, 'sending sites');
    } catch (error) {
        status.textContent = error.message;
    }
    document.body.dataset.ready = 'true';
}

sites.addEventListener('change', () => show(sites.value));
document.getElementById('ok').addEventListener('click', () => window.close());
document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' || (event.key === 'Enter' && event.target.tagName !== 'BUTTON'))
        window.close();
});
await show();
sites.focus();
