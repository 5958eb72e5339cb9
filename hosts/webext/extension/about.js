// The about box: the product and version the host gives. OK, Enter or
// Escape closes it.
import { ask } from './page.js';

const about = document.getElementById('about');
try {
    const { product, version } = await ask({ type: 'about' });
    document.getElementById('product').textContent = product;
    document.getElementById('version').textContent = version;
} catch (error) {
    document.getElementById('version').textContent = error.message;
}
about.addEventListener('close', () => window.close());
document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape')
        window.close();
});
document.getElementById('ok').focus();
document.body.dataset.ready = 'true';
