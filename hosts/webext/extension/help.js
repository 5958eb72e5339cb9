// A help topic or the tour ("?topic=NAME"), from the data the desktop's help
// viewer shows; a link to another topic opens it here, any other link in a
// tab of its own.
import { api, ask } from './page.js';

const frame = document.getElementById('page');
const topic = new URLSearchParams(location.search).get('topic') ?? 'help.html';

function follow(event) {
    const link = event.target.closest?.('a[href]');
    if (!link)
        return;
    event.preventDefault();
    const target = link.getAttribute('href');
    if (/^[a-z-]+\.html$/.test(target))
        location.search = `?topic=${target}`;
    else if (/^https?:/i.test(target))
        api.tabs.create({ url: target });
}

try {
    const { page } = await ask({ type: 'help', topic });
    frame.addEventListener('load', () => {
        document.title = frame.contentDocument.title || document.title;
        frame.contentDocument.addEventListener('click', follow);
        frame.contentDocument.addEventListener('keydown', (event) => {
            if (event.key === 'Escape')
                window.close();
        });
        document.body.dataset.ready = 'true';
    });
    frame.srcdoc = page;
} catch (error) {
    document.getElementById('status').textContent = error.message;
    document.body.dataset.ready = 'true';
}
document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape')
        window.close();
});
