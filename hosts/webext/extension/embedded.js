// "Embedded Content" for a tab ("?tab=ID"): the host's window sorts the rows
// and opens an item's summary; the page draws them. Arrows move between
// rows, Enter opens the summary, Escape closes the page.
import { api, ask, labelled } from './page.js';

const tab = Number(new URLSearchParams(location.search).get('tab'));
const sorts = [];
let selected = null;

function openSummary(row, part = '') {
    if (!row?.summary)
        return;
    api.tabs.create({ url: api.runtime.getURL(`summary.html?tab=${tab}&item=${encodeURIComponent(row.texts[0])}${part}`) });
}

function select(row, element) {
    selected = row;
    for (const other of document.querySelectorAll('#rows tr'))
        other.setAttribute('aria-selected', String(other === element));
    document.getElementById('summary').disabled = !row.summary;
    document.getElementById('source').disabled = !row.summary;
}

function rowElement(row) {
    const element = document.createElement('tr');
    element.tabIndex = -1;
    element.setAttribute('aria-selected', 'false');
    for (const text of row.texts)
        element.append(Object.assign(document.createElement('td'), { textContent: text }));
    element.addEventListener('focus', () => select(row, element));
    element.addEventListener('dblclick', () => openSummary(row));
    element.addEventListener('keydown', (event) => {
        const next = { ArrowDown: element.nextElementSibling, ArrowUp: element.previousElementSibling }[event.key];
        if (next) {
            event.preventDefault();
            next.focus();
        } else if (event.key === 'Enter') {
            openSummary(row);
        }
    });
    return element;
}

function show({ caption, columns, rows, count }) {
    document.title = caption;
    document.getElementById('caption').textContent = caption;
    const headers = columns.map(({ header, width, sorted }, index) => {
        const cell = document.createElement('th');
        cell.style.width = `${width}px`;
        cell.setAttribute('aria-sort', sorted || 'none');
        const button = Object.assign(document.createElement('button'), { type: 'button', textContent: `${header}${sorted === 'ascending' ? ' ▲' : sorted === 'descending' ? ' ▼' : ''}` });
        button.addEventListener('click', () => sortBy(index));
        cell.append(button);
        return cell;
    });
    document.getElementById('headers').replaceChildren(...headers);
    const elements = rows.map(rowElement);
    document.getElementById('rows').replaceChildren(...elements);
    if (elements[0])
        elements[0].tabIndex = 0;
    document.getElementById('more').textContent = count > rows.length ? `${count - rows.length} more items are not shown.` : '';
    if (!rows.length)
        document.getElementById('status').textContent = 'The page embeds no items.';
    selected = null;
    document.getElementById('summary').disabled = document.getElementById('source').disabled = true;
}

async function load() {
    try {
        show(await ask({ type: 'embedded', tab, action: 'rows', sorts }));
    } catch (error) {
        document.getElementById('status').textContent = error.message;
    }
    document.body.dataset.ready = 'true';
}

function sortBy(column) {
    sorts.push(column);
    document.body.dataset.ready = 'false';
    load();
}

labelled(document.getElementById('help'), '&Help');
labelled(document.getElementById('summary'), 'Policy &Summary');
labelled(document.getElementById('source'), '&View P3P Source');
document.getElementById('help').addEventListener('click', () => api.tabs.create({ url: api.runtime.getURL('help.html?topic=help-embeddedcontent.html') }));
document.getElementById('summary').addEventListener('click', () => openSummary(selected));
document.getElementById('source').addEventListener('click', () => openSummary(selected, '#source'));
document.getElementById('close').addEventListener('click', () => window.close());
document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape')
        window.close();
});
load();
