// "Cookie Settings" and, by Select, "Select Custom Cookie Settings": the host
// stores each as the desktop's dialogs do, and gives the line that says what
// a choice does. Enter is OK, Escape is Cancel.
import { api, ask } from './page.js';

const form = document.getElementById('settings');
const custom = document.getElementById('custom');
const status = document.getElementById('status');
const checkedValue = (name) => Number(document.querySelector(`input[name="${name}"]:checked`)?.value);
let state;

function showEffects() {
    const mode = checkedValue('mode');
    document.getElementById('effect').textContent = state.modeEffects[mode] ?? '';
    document.getElementById('select').disabled = mode !== 3;
    document.getElementById('custom-effect').textContent = state.customEffects[checkedValue('accept')]?.[checkedValue('crossSite')] ?? '';
}

function check(name, value) {
    document.querySelector(`input[name="${name}"][value="${value}"]`).checked = true;
}

async function store(request) {
    try {
        await ask({ type: 'cookies', ...request });
        return true;
    } catch (error) {
        status.textContent = error.message;
        return false;
    }
}

function close(how) {
    document.body.dataset.closed = how;
    window.close();
}

const help = (topic) => api.tabs.create({ url: api.runtime.getURL(`help.html?topic=${topic}`) });
form.addEventListener('change', showEffects);
custom.addEventListener('change', showEffects);
form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (await store({ action: 'ok', mode: checkedValue('mode') }))
        close('stored');
});
document.getElementById('cancel').addEventListener('click', () => close('cancelled'));
document.getElementById('help').addEventListener('click', () => help('help-cookiepreferences.html'));
document.getElementById('custom-help').addEventListener('click', () => help('help-customcookiepreferences.html'));
document.getElementById('select').addEventListener('click', () => {
    check('accept', state.accept);
    check('crossSite', state.crossSite);
    showEffects();
    custom.showModal();
});
// The custom dialog's OK stores its choices at once, as on the desktop.
custom.addEventListener('close', async () => {
    if (custom.returnValue !== 'ok')
        return;
    const choices = { accept: checkedValue('accept'), crossSite: checkedValue('crossSite') };
    if (await store({ action: 'custom', ...choices }))
        Object.assign(state, choices);
});
document.addEventListener('keydown', (event) => {
    if (custom.open)
        return;
    if (event.key === 'Escape')
        close('cancelled');
    else if (event.key === 'Enter' && event.target.type === 'radio') {
        event.preventDefault();
        form.requestSubmit();
    }
});

try {
    state = await ask({ type: 'cookies', action: 'open' });
    check('mode', state.mode);
    showEffects();
    document.querySelector('input[name="mode"]:checked').focus();
} catch (error) {
    status.textContent = error.message;
    form.inert = true;
}
document.body.dataset.ready = 'true';
