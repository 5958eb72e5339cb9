// "No-prompt web sites": the list and the box as the host's list dialog has
// them; Delete removes a site from the page's list only, and OK sends the
// deletions and the box, which the host stores as the menu's command does.
// Delete (the key) deletes, Enter is OK, Escape is Cancel.
import { ask } from './page.js';

const form = document.getElementById('settings');
const list = document.getElementById('sites');
const box = document.getElementById('no-warnings');
const remove = document.getElementById('delete');
const status = document.getElementById('status');
const deleted = [];

function fill(state) {
    document.title = state.caption;
    document.getElementById('caption').textContent = state.caption;
    document.getElementById('text').textContent = state.text;
    list.replaceChildren(...state.sites.map((site) => new Option(site, site)));
    box.checked = state.noWarnings;
    enable();
}

function enable() {
    list.disabled = box.checked;
    remove.disabled = box.checked || list.selectedIndex < 0;
}

function deleteSelected() {
    const option = list.options[list.selectedIndex];
    if (!option || list.disabled)
        return;
    deleted.push(option.value);
    const next = Math.min(list.selectedIndex, list.options.length - 2);
    option.remove();
    list.selectedIndex = next;
    enable();
}

function close(how) {
    document.body.dataset.closed = how;
    window.close();
}

list.addEventListener('change', enable);
list.addEventListener('keydown', (event) => {
    if (event.key === 'Delete')
        deleteSelected();
});
box.addEventListener('change', () => {
    list.selectedIndex = -1;
    enable();
});
remove.addEventListener('click', deleteSelected);
form.addEventListener('submit', async (event) => {
    event.preventDefault();
    try {
        await ask({ type: 'sites', action: 'ok', deleted, noWarnings: box.checked });
        close('stored');
    } catch (error) {
        status.textContent = error.message;
    }
});
document.getElementById('cancel').addEventListener('click', () => close('cancelled'));
document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape')
        close('cancelled');
    else if (event.key === 'Enter' && event.target !== remove && event.target.id !== 'cancel') {
        event.preventDefault();
        form.requestSubmit();
    }
});

try {
    fill(await ask({ type: 'sites', action: 'open' }));
    list.focus();
} catch (error) {
    status.textContent = error.message;
    form.inert = true;
}
document.body.dataset.ready = 'true';
