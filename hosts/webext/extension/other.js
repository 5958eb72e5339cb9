// "Select Other Settings": the host's dialog gives the controls and stores
// them on OK. Enter is OK, Escape is Cancel.
import { api, ask, showMessages } from './page.js';

const form = document.getElementById('settings');
const status = document.getElementById('status');
const boxes = [...form.querySelectorAll('input[type="checkbox"]')];
const choices = [...form.querySelectorAll('select')];

function enableSounds() {
    for (const box of document.querySelectorAll('#sounds input'))
        box.disabled = form.elements.disableAllSounds.checked;
}

function close(how) {
    document.body.dataset.closed = how;
    window.close();
}

form.elements.disableAllSounds.addEventListener('change', enableSounds);
form.addEventListener('submit', async (event) => {
    event.preventDefault();
    try {
        const request = { type: 'other', action: 'ok' };
        for (const box of boxes)
            request[box.name] = box.checked;
        for (const choice of choices)
            request[choice.name] = Number(choice.value);
        const answer = await ask(request);
        if (answer.result === 'hotKeyChanged')
            await showMessages([{ text: answer.note, caption: 'Note', icon: 'none' }]);
        close(answer.result);
    } catch (error) {
        status.textContent = error.message;
    }
});
document.getElementById('cancel').addEventListener('click', () => close('cancelled'));
document.getElementById('help').addEventListener('click', () => api.tabs.create({ url: api.runtime.getURL('help.html?topic=help-othersettings.html') }));
document.addEventListener('keydown', (event) => {
    if (document.getElementById('message').open)
        return;
    if (event.key === 'Escape')
        close('cancelled');
    else if (event.key === 'Enter' && event.target.type === 'checkbox') {
        event.preventDefault();
        form.requestSubmit();
    }
});

try {
    const state = await ask({ type: 'other', action: 'open' });
    for (const box of boxes)
        box.checked = state[box.name];
    for (const choice of choices)
        choice.value = String(state[choice.name]);
    enableSounds();
    boxes[0].focus();
} catch (error) {
    status.textContent = error.message;
    form.inert = true;
}
document.body.dataset.ready = 'true';
